// The SDK's game-object handles against the simulated game's records: null handles, shared
// copies, addresses read back, and handles of the wrong kind.
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <thread>
#include <vector>

#include "bakkesmod/wrappers/Engine/ArrayWrapper.h"
#include "bakkesmod/wrappers/GameEvent/ServerWrapper.h"
#include "bakkesmod/wrappers/GameObject/CarWrapper.h"
#include "bakkesmod/wrappers/GameObject/PriWrapper.h"
#include "tarvel/game_objects.h"

namespace tarvel::test {
namespace {

std::uintptr_t addr(const void* p) {
    return reinterpret_cast<std::uintptr_t>(p);
}

// A small world: one game of playlist 24 with two players, Ann (with a car) and Bob (a
// spectator of no team without a car or a name).
struct World : ::testing::Test {
    game::Playlist playlist;
    game::Server server;
    game::Pri ann, bob;
    game::Name annName{"Ann"};
    game::Car annCar;
    std::vector<game::Pri*> list{&ann, &bob};

    std::vector<std::string> reports;

    void SetUp() override {
        playlist.id = 24;
        server.playlist = &playlist;
        server.pris.data = list.data();
        server.pris.count = 2;
        server.pris.capacity = 2;
        ann.name = &annName;
        ann.car = &annCar;
        ann.team = 1;
        ann.shortcut = 3;
        annCar.pri = &ann;
        annCar.velocity = Vector(1000, 0, 500);
        bob.spectator = true;
        bob.team = 255;
        game::setWrongKindReporter([this](std::string_view call, std::string_view rule) {
            reports.push_back(std::string(call) + ": " + std::string(rule));
        });
    }
    void TearDown() override { game::setWrongKindReporter({}); }
};

TEST_F(World, HandlesReadTheRecordsAtTheirAddresses) {
    ServerWrapper s(addr(&server));
    ASSERT_TRUE(s);
    GameSettingPlaylistWrapper pl = s.GetPlaylist();
    ASSERT_TRUE(pl);
    EXPECT_EQ(pl.memory_address, addr(&playlist));
    EXPECT_EQ(pl.GetPlaylistId(), 24);

    ArrayWrapper<PriWrapper> pris = s.GetPRIs();
    ASSERT_TRUE(pris);
    ASSERT_EQ(pris.Count(), 2);
    PriWrapper a = pris.Get(0);
    EXPECT_EQ(a.memory_address, addr(&ann));
    EXPECT_EQ(a.GetPlayerName().ToString(), "Ann");
    EXPECT_EQ(a.GetTeamNum(), 1);
    EXPECT_EQ(a.GetSpectatorShortcut(), 3);
    EXPECT_FALSE(a.IsSpectator());
    CarWrapper car = a.GetCar();
    EXPECT_EQ(car.memory_address, addr(&annCar));
    EXPECT_EQ(car.GetVelocity(), Vector(1000, 0, 500));
    EXPECT_EQ(car.GetPRI().memory_address, addr(&ann));

    PriWrapper b = pris.Get(1);
    EXPECT_TRUE(b.IsSpectator());
    EXPECT_EQ(b.GetTeamNum(), 255);
    EXPECT_FALSE(b.GetCar());
    EXPECT_TRUE(b.GetPlayerName().IsNull());
    EXPECT_EQ(b.GetPlayerName().ToString(), "");

    // Indices outside the array give null handles; the count is read at each call.
    EXPECT_FALSE(pris.Get(2));
    EXPECT_FALSE(pris.Get(-1));
    server.pris.count = 1;
    EXPECT_EQ(pris.Count(), 1);
    EXPECT_FALSE(pris.Get(1));
    EXPECT_TRUE(reports.empty());
}

TEST_F(World, CopiesShareTheObject) {
    CarWrapper car(addr(&annCar));
    CarWrapper copy = car;
    copy.SetVelocity(Vector(1, 2, 3));
    EXPECT_EQ(car.GetVelocity(), Vector(1, 2, 3));
    EXPECT_EQ(annCar.velocity, Vector(1, 2, 3));
    // Wrapping the same address again is the same object too.
    EXPECT_EQ(CarWrapper(addr(&annCar)).GetVelocity(), Vector(1, 2, 3));
    // Players and games are actors as well.
    ActorWrapper(addr(&ann)).SetVelocity(Vector(4, 5, 6));
    EXPECT_EQ(ann.velocity, Vector(4, 5, 6));
    EXPECT_TRUE(reports.empty());
}

TEST_F(World, NullHandlesReadZeroAndIgnoreWrites) {
    CarWrapper car(0);
    PriWrapper pri(0);
    ServerWrapper s(0);
    ArrayWrapper<PriWrapper> pris(0);
    EXPECT_TRUE(car.IsNull());
    EXPECT_FALSE(static_cast<bool>(car));
    EXPECT_EQ(car.GetVelocity(), Vector());
    car.SetVelocity(Vector(1, 1, 1));
    EXPECT_EQ(car.GetVelocity(), Vector());
    EXPECT_FALSE(car.GetPRI());
    EXPECT_FALSE(pri.GetCar());
    EXPECT_FALSE(pri.IsSpectator());
    EXPECT_EQ(pri.GetSpectatorShortcut(), 0);
    EXPECT_EQ(pri.GetTeamNum(), 0);
    EXPECT_TRUE(pri.GetPlayerName().IsNull());
    EXPECT_FALSE(s.GetPlaylist());
    EXPECT_EQ(s.GetPlaylist().GetPlaylistId(), 0);
    EXPECT_FALSE(s.GetPRIs());
    EXPECT_EQ(s.GetPRIs().Count(), 0);
    EXPECT_FALSE(pris.Get(0));
    EXPECT_EQ(UnrealStringWrapper(0).ToString(), "");
    EXPECT_TRUE(reports.empty()) << "a null handle is an ordinary case, not a misuse";
}

// A handle of the wrong kind reads as zero, writes nothing, and each call is reported once.
TEST_F(World, WrongKindIsReportedOncePerCallAndReadsZero) {
    const int before = game::wrongKindCount();
    PriWrapper carAsPlayer(addr(&annCar));
    EXPECT_FALSE(carAsPlayer.GetCar());
    EXPECT_FALSE(carAsPlayer.GetCar());
    EXPECT_EQ(carAsPlayer.GetSpectatorShortcut(), 0);
    CarWrapper playerAsCar(addr(&ann));
    EXPECT_FALSE(playerAsCar.GetPRI());
    ServerWrapper playerAsGame(addr(&ann));
    EXPECT_FALSE(playerAsGame.GetPRIs());
    ActorWrapper playlistAsActor(addr(&playlist));
    playlistAsActor.SetVelocity(Vector(9, 9, 9));
    EXPECT_EQ(playlistAsActor.GetVelocity(), Vector());
    EXPECT_EQ(playlist.id, 24);
    UnrealStringWrapper carAsText(addr(&annCar));
    EXPECT_EQ(carAsText.ToString(), "");

    EXPECT_EQ(game::wrongKindCount() - before, 8);
    const std::string car = "0x" + [&] {
        char b[32];
        std::snprintf(b, sizeof b, "%llx", static_cast<unsigned long long>(addr(&annCar)));
        return std::string(b);
    }();
    ASSERT_EQ(reports.size(), 7u);  // GetCar twice: reported once
    EXPECT_EQ(reports[0], "PriWrapper::GetCar: handle " + car +
                              " is a car, not a player; it reads as null (reported once per call)");
    EXPECT_EQ(reports[1].rfind(
                  "PriWrapper::GetSpectatorShortcut: handle " + car + " is a car, not a player", 0),
              0u);
    EXPECT_NE(reports[2].find("VehicleWrapper::GetPRI: "), std::string::npos);
    EXPECT_NE(reports[2].find(" is a player, not a car;"), std::string::npos);
    EXPECT_NE(reports[3].find("GameEventWrapper::GetPRIs: "), std::string::npos);
    EXPECT_NE(reports[3].find(" is a player, not a game;"), std::string::npos);
    EXPECT_NE(reports[4].find("ActorWrapper::SetVelocity: "), std::string::npos);
    EXPECT_NE(reports[4].find(" is a playlist, not an actor;"), std::string::npos);
    EXPECT_NE(reports[5].find("ActorWrapper::GetVelocity: "), std::string::npos);
    EXPECT_NE(reports[6].find("UnrealStringWrapper::ToString: "), std::string::npos);

    // Setting the reporter again starts the once-per-call memory afresh.
    game::setWrongKindReporter(
        [this](std::string_view call, std::string_view) { reports.push_back(std::string(call)); });
    EXPECT_FALSE(carAsPlayer.GetCar());
    EXPECT_EQ(reports.back(), "PriWrapper::GetCar");
}

// A record the game destroyed carries Kind::Dead until its memory is reused; a handle that reads
// it in that window is reported as reading a destroyed object.
TEST_F(World, DeadRecordIsReported) {
    game::Car dead;
    dead.kind = game::Kind::Dead;
    EXPECT_EQ(CarWrapper(addr(&dead)).GetVelocity(), Vector());
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find(" is a destroyed object, not an actor;"), std::string::npos);
}

// Game objects belong to the thread the host names, and to any thread while it names none. Each
// use asks about the naming as it stands: a thread that used handles well before is refused once
// another thread is named, and let in again when none is.
TEST_F(World, HandlesAreTheNamedGameThreadsAlone) {
    const PriWrapper pri(addr(&ann));
    auto onAnotherThread = [&] {
        int shortcut = -1;
        std::thread([&] { shortcut = pri.GetSpectatorShortcut(); }).join();
        return shortcut;
    };
    const std::string refused =
        "PriWrapper::GetSpectatorShortcut: allowed on the game thread only, called from another "
        "thread; ignored, it reads as null (reported once per call)";

    EXPECT_EQ(pri.GetSpectatorShortcut(), 3);
    EXPECT_EQ(onAnotherThread(), 3);
    EXPECT_TRUE(reports.empty());

    game::setGameThread(std::this_thread::get_id());
    EXPECT_EQ(pri.GetSpectatorShortcut(), 3);
    EXPECT_EQ(onAnotherThread(), 0);
    EXPECT_EQ(reports, std::vector<std::string>{refused});

    // Another thread named: this one is refused (the same call, so not reported again).
    std::promise<void> done;
    std::thread named([ended = done.get_future()]() mutable { ended.wait(); });
    game::setGameThread(named.get_id());
    EXPECT_EQ(pri.GetSpectatorShortcut(), 0);
    EXPECT_EQ(PriWrapper(addr(&ann)).GetCar().memory_address, 0u);
    EXPECT_EQ(reports, (std::vector<std::string>{
                           refused,
                           "PriWrapper::GetCar: allowed on the game thread only, called from "
                           "another thread; ignored, it reads as null (reported once per call)"}));

    game::setGameThread({});
    EXPECT_EQ(pri.GetSpectatorShortcut(), 3);
    EXPECT_EQ(onAnotherThread(), 3);
    done.set_value();
    named.join();
}

}  // namespace
}  // namespace tarvel::test
