// The simulated game through its console commands and its C++ side, and what a plug-in sees of
// it through the SDK (the SimProbe test plug-in).
//
//   1. SimHost: a test host with the game
//   2. Commands that work, with the lines they print (kGood)
//   3. Commands that fail, with their one line, changing nothing (kBad)
//   4. The game state and the records behind the handles
//   5. Through a plug-in (Probe)
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bakkesmod/wrappers/GameEvent/ServerWrapper.h"
#include "bakkesmod/wrappers/GameObject/CarWrapper.h"
#include "core/host.h"
#include "host_fixture.h"
#include "sim/game.h"

#ifndef SIM_PROBE_MODULE
#error "SIM_PROBE_MODULE: the path of SimProbe.dll"
#endif

namespace tarvel::test {
namespace {

using tarvel::host::Host;
using tarvel::sim::Game;
using tarvel::sim::GameKind;
using Lines = std::vector<std::string>;

// How the console shows a failed command's error line.
std::string errorLine(const std::string& message) {
    // The message comes back unchanged, so a failed command is expected to log its bare error with
    // no prefix. Tests of error lines pass their expected text through here, which leaves one
    // place to edit if the console ever decorates errors.
    return message;
}

// Clearing the module list makes a SimHost start without plug-ins, so the lines a test compares
// come from the console and the game alone. A test that wants a plug-in adds it afterwards, as
// Probe does in SetUp.
tarvel::test::TestHostOptions noModules() {
    tarvel::test::TestHostOptions options;
    options.modules.clear();
    return options;
}

// The test host (a fresh temporary host folder, no modules unless asked) with the simulated game.
struct SimHost {
    // The order of these three members matters: the host pointer is taken from the test host, and
    // the game is built on that host. Moving the game above either of them would make it use an
    // uninitialized member.
    tarvel::test::TestHost test{noModules()};
    Host* host = &test.host();
    std::unique_ptr<Game> game = std::make_unique<Game>(*host);

    // The game holds on to the host it was built with, so it has to go while the test host still
    // exists. After a test has reset the game itself, this reset finds an empty pointer and does
    // nothing.
    ~SimHost() { game.reset(); }

    // For commands that must succeed. A failed assertion returns from this helper only, so the
    // calling test is marked as failed but carries on with its next statement. The assertion macro
    // also requires the helper to return void.
    void run(const std::string& line) { ASSERT_TRUE(host->execute(line)) << line; }
    // Runs one line and returns the lines it logged.
    Lines lines(const std::string& line, bool* ok = nullptr) {
        // Without this, the result would also hold what setup commands logged. It also means that
        // a call discards the earlier transcript, so a test must keep the returned lines if it
        // needs them later.
        host->clearTranscript();
        // The outcome is handed back instead of asserted, so the same helper serves commands that
        // are meant to fail. A caller that passes no pointer ignores success or failure and looks
        // at the lines alone.
        const bool result = host->execute(line).ok;
        if (ok)
            *ok = result;
        return host->transcript();
    }
    // The printed state doubles as a snapshot: BadCommand takes it before and after a command and
    // compares the two.
    Lines show() { return lines("sim show"); }
};

// One row of kGood. The rows are independent, since each runs in its own SimHost, and can be
// reordered or added to freely as long as the names differ.
struct CommandCase {
    // Becomes the last part of the test's name, so it must be unique within the table and made of
    // letters, digits and underscores, as GoogleTest requires.
    const char* name;
    // Run in order before the command under test. They must succeed, and what they print is not
    // compared.
    Lines setup;
    // May hold several commands separated by semicolons, as in NewGameStartsEmpty; the expected
    // output then covers them all.
    std::string command;
    // The complete log of the command, in order, so an extra line fails the test as surely as a
    // missing one. Velocities appear as the stored floats: 16777217 has no exact float, so it is
    // expected back as 16777216.
    Lines output;
};

// Each command that works, with the exact lines it prints.
const CommandCase kGood[] = {
    {"GameLocal", {}, "sim game local", {"sim: local game"}},
    {"GameOnline", {}, "sim game online 24", {"sim: online game, playlist 24"}},
    {"GameReplay", {}, "sim game replay", {"sim: replay"}},
    {"GameNone", {"sim game local"}, "sim game none", {"sim: no game"}},
    {"NewGameStartsEmpty",
     {"sim game local", "sim player Ann"},
     "sim game online 7; sim show",
     {"sim: online game, playlist 7", "sim: online game, playlist 7", "sim:   no players"}},
    {"PlayerDefaults",
     {"sim game local"},
     "sim player Ann",
     {"sim: Ann joined: team 0, shortcut 1, car 1"}},
    {"SecondPlayerDefaults",
     {"sim game local", "sim player Ann"},
     "sim player Bob",
     {"sim: Bob joined: team 1, shortcut 2, car 2"}},
    {"DefaultShortcutIsJoinPosition",
     {"sim game local", "sim player Ann shortcut=7"},
     "sim player Bob",
     {"sim: Bob joined: team 1, shortcut 2, car 2"}},
    {"PlayerAllOptions",
     {"sim game local"},
     "sim player Cy team=255 shortcut=9 spectator nocar",
     {"sim: Cy joined: team 255, shortcut 9, spectator, no car"}},
    {"SpectatorHasACar",
     {"sim game local"},
     "sim player Cy spectator",
     {"sim: Cy joined: team 0, shortcut 1, spectator, car 1"}},
    {"ShortcutZero",
     {"sim game local"},
     "sim player Dee shortcut=0",
     {"sim: Dee joined: team 0, shortcut 0, car 1"}},
    {"SharedShortcut",
     {"sim game local", "sim player Ann"},
     "sim player Bob shortcut=1",
     {"sim: Bob joined: team 1, shortcut 1, car 2"}},
    {"PlayerInReplay",
     {"sim game replay"},
     "sim player Ann",
     {"sim: Ann joined: team 0, shortcut 1, car 1"}},
    {"VelocitySet",
     {"sim game local", "sim player Ann"},
     "sim velocity Ann 1000 0 500",
     {"sim: Ann velocity set to 1000 0 500"}},
    {"VelocityRead",
     {"sim game local", "sim player Ann", "sim velocity Ann 1000 0 500.5"},
     "sim velocity Ann",
     {"Ann velocity 1000 0 500.5"}},
    {"VelocityNumberForms",
     {"sim game local", "sim player Ann", "sim velocity Ann -1e3 0.25 +3"},
     "sim velocity Ann",
     {"Ann velocity -1000 0.25 3"}},
    // Each component as the shortest text that reads back as the same float: two floats a
    // digit apart in the seventh place print apart.
    {"VelocityShortestText",
     {"sim game local", "sim player Ann"},
     "sim velocity Ann 6873.959 6873.961 0.1",
     {"sim: Ann velocity set to 6873.959 6873.961 0.1"}},
    {"VelocityReadShortestText",
     {"sim game local", "sim player Ann", "sim velocity Ann 1e30 -0.000001 16777217"},
     "sim velocity Ann",
     {"Ann velocity 1e+30 -1e-06 16777216"}},
    {"VelocityStartsAtZero",
     {"sim game local", "sim player Ann"},
     "sim velocity Ann",
     {"Ann velocity 0 0 0"}},
    {"Respawn",
     {"sim game local", "sim player Ann", "sim player Bob"},
     "sim respawn Ann",
     {"sim: Ann respawned in car 3"}},
    {"RespawnResetsVelocity",
     {"sim game local", "sim player Ann", "sim velocity Ann 1 2 3", "sim respawn Ann"},
     "sim velocity Ann",
     {"Ann velocity 0 0 0"}},
    {"RespawnGivesACarlessPlayerACar",
     {"sim game local", "sim player Cy nocar"},
     "sim respawn Cy",
     {"sim: Cy respawned in car 1"}},
    {"Bump",
     {"sim game local", "sim player Ann", "sim player Bob"},
     "sim bump Ann Bob",
     {"sim: Ann bumps Bob"}},
    {"BumpNullAndBogus", {"sim game local"}, "sim bump null bogus", {"sim: null bumps bogus"}},
    {"BumpCarlessPlayer",
     {"sim game local", "sim player Ann", "sim player Cy nocar"},
     "sim bump Cy Ann",
     {"sim: Cy bumps Ann"}},
    {"Countdown", {"sim game local"}, "sim countdown", {"sim: countdown begins"}},
    {"ShowNoGame", {}, "sim show", {"sim: no game"}},
    {"ShowEmptyGame", {"sim game local"}, "sim show", {"sim: local game", "sim:   no players"}},
    {"Show",
     {"sim game online 24", "sim player Ann team=1 shortcut=3", "sim velocity Ann 1000 0 500",
      "sim player Cy team=255 spectator nocar", "sim player Dee", "sim respawn Dee"},
     "sim show",
     {"sim: online game, playlist 24",
      "sim:   1. Ann: team 1, shortcut 3, car 1, velocity 1000 0 500",
      "sim:   2. Cy: team 255, shortcut 2, spectator, no car",
      "sim:   3. Dee: team 0, shortcut 3, car 3, velocity 0 0 0"}},
};

// GoogleTest finds this overload through the argument's namespace and uses it to describe the
// parameter in its messages. It has to stay in the same namespace as CommandCase to be found.
void PrintTo(const CommandCase& c, std::ostream* os) {
    *os << c.name;
}

// Holds no state of its own; the test body builds its SimHost, so nothing carries over from one
// row to the next.
class GoodCommand : public ::testing::TestWithParam<CommandCase> {};

// Checks both halves of a good command: the exact lines and the success flag. A command that
// printed the right text but reported failure would not pass.
TEST_P(GoodCommand, PrintsItsLines) {
    const CommandCase& c = GetParam();
    SimHost sim;
    for (const std::string& line : c.setup)
        sim.run(line);
    // Starts at the value that fails the check below, so the test passes only if the helper really
    // stored a success.
    bool ok = false;
    EXPECT_EQ(sim.lines(c.command, &ok), c.output);
    EXPECT_TRUE(ok);
}

// The lambda turns the row's name into the test's suffix, giving for example
// Sim/GoodCommand.PrintsItsLines/GameLocal in place of a bare index that would shift when rows are
// inserted.
INSTANTIATE_TEST_SUITE_P(Sim, GoodCommand, ::testing::ValuesIn(kGood),
                         [](const auto& info) { return std::string(info.param.name); });

// The world every bad command starts from, unless the case says "no game".
const Lines kWorld = {"sim game local", "sim player Ann", "sim player Bob", "sim player Cy nocar",
                      "sim velocity Ann 1 2 3"};

// One row of kBad: a command that must be refused, with the single line that explains why.
struct BadCase {
    const char* name;
    // True runs kWorld first. False leaves the host without a game, which is how the rows
    // expecting "there is no game" get their error.
    bool inGame;
    // A std::string and not a C string, because PlayerNulInName carries a NUL inside the name.
    // That row gives its length, 17, explicitly; built from the literal alone, the text would stop
    // after "De.
    std::string command;
    std::string error;
};

// Rows are chosen so that one rule alone can refuse them. Dee is not in kWorld, so her rows fail
// on their options and not as duplicates. Limits are probed just outside: team 256 fails here
// while kGood accepts 255. Likewise 1e40 does not fit a float, while 1e30 is accepted there.
const BadCase kBad[] = {
    {"GameNoKind", true, "sim game",
     "sim game: wrong arguments; usage: sim game local | sim game online PLAYLIST_ID | sim game "
     "replay | sim game none"},
    {"GameUnknownKind", true, "sim game lan",
     "sim game: unknown game kind 'lan' (local, online, replay, none)"},
    {"GameOnlineNoPlaylist", true, "sim game online",
     "sim game: wrong arguments; usage: sim game local | sim game online PLAYLIST_ID | sim game "
     "replay | sim game none"},
    {"GameOnlineBadPlaylist", true, "sim game online 24x",
     "sim game: '24x' is not a valid playlist id"},
    {"GameOnlineNegativePlaylist", true, "sim game online -1",
     "sim game: '-1' is not a valid playlist id"},
    {"GameOnlineHugePlaylist", true, "sim game online 99999999999",
     "sim game: '99999999999' is not a valid playlist id"},
    {"GameLocalExtra", true, "sim game local 24",
     "sim game: wrong arguments; usage: sim game local | sim game online PLAYLIST_ID | sim game "
     "replay | sim game none"},
    {"PlayerNoName", true, "sim player",
     "sim player: wrong arguments; usage: sim player NAME [team=T] [shortcut=N] [spectator] "
     "[nocar]"},
    {"PlayerNoGame", false, "sim player Ann",
     "sim player: there is no game; start one with `sim game`"},
    {"PlayerDuplicate", true, "sim player Ann",
     "sim player: there is already a player named 'Ann'"},
    {"PlayerReservedNull", true, "sim player null",
     "sim player: 'null' is reserved for `sim bump`"},
    {"PlayerReservedBogus", true, "sim player bogus",
     "sim player: 'bogus' is reserved for `sim bump`"},
    {"PlayerNulInName", true, std::string("sim player \"De\0e\"", 17),
     "sim player: a player name cannot hold a NUL byte"},
    {"PlayerTeamTooBig", true, "sim player Dee team=256",
     "sim player: '256' is not a valid team number (0..255)"},
    {"PlayerTeamEmpty", true,
     "sim player Dee team=", "sim player: '' is not a valid team number (0..255)"},
    {"PlayerTeamNegative", true, "sim player Dee team=-1",
     "sim player: '-1' is not a valid team number (0..255)"},
    {"PlayerShortcutNegative", true, "sim player Dee shortcut=-1",
     "sim player: '-1' is not a valid spectator shortcut (0 or more)"},
    {"PlayerShortcutFraction", true, "sim player Dee shortcut=1.5",
     "sim player: '1.5' is not a valid spectator shortcut (0 or more)"},
    {"PlayerUnknownOption", true, "sim player Dee colour=red",
     "sim player: unknown option 'colour=red' (team=T, shortcut=N, spectator, nocar)"},
    {"PlayerOptionWithoutValue", true, "sim player Dee team",
     "sim player: unknown option 'team' (team=T, shortcut=N, spectator, nocar)"},
    {"PlayerRepeatedOption", true, "sim player Dee team=1 team=2",
     "sim player: option 'team' given twice"},
    {"PlayerRepeatedFlag", true, "sim player Dee nocar nocar",
     "sim player: option 'nocar' given twice"},
    {"VelocityUnknownPlayer", true, "sim velocity Zed",
     "sim velocity: no player named 'Zed' in the game"},
    {"VelocityTwoNumbers", true, "sim velocity Ann 1 2",
     "sim velocity: wrong arguments; usage: sim velocity NAME [X Y Z]"},
    {"VelocityNoName", true, "sim velocity",
     "sim velocity: wrong arguments; usage: sim velocity NAME [X Y Z]"},
    {"VelocityNotANumber", true, "sim velocity Ann 1 2 x",
     "sim velocity: 'x' is not a valid number"},
    {"VelocityDoublePlus", true, "sim velocity Ann ++1 2 3",
     "sim velocity: '++1' is not a valid number"},
    {"VelocityLonePlus", true, "sim velocity Ann + 2 3", "sim velocity: '+' is not a valid number"},
    {"VelocityTrailingText", true, "sim velocity Ann 1 2m 3",
     "sim velocity: '2m' is not a valid number"},
    {"VelocityNaN", true, "sim velocity Ann 1 2 nan", "sim velocity: 'nan' is not a valid number"},
    {"VelocityInfinite", true, "sim velocity Ann inf 2 3",
     "sim velocity: 'inf' is not a valid number"},
    {"VelocityOutOfRange", true, "sim velocity Ann 1 2 1e40",
     "sim velocity: '1e40' is not a valid number"},
    {"VelocityNoCar", true, "sim velocity Cy", "sim velocity: player 'Cy' has no car"},
    {"VelocitySetNoCar", true, "sim velocity Cy 1 2 3", "sim velocity: player 'Cy' has no car"},
    {"VelocityNoGame", false, "sim velocity Ann",
     "sim velocity: there is no game; start one with `sim game`"},
    {"RespawnNoName", true, "sim respawn", "sim respawn: wrong arguments; usage: sim respawn NAME"},
    {"RespawnUnknownPlayer", true, "sim respawn Zed",
     "sim respawn: no player named 'Zed' in the game"},
    {"RespawnNoGame", false, "sim respawn Ann",
     "sim respawn: there is no game; start one with `sim game`"},
    {"BumpOneName", true, "sim bump Ann", "sim bump: wrong arguments; usage: sim bump CALLER HIT"},
    {"BumpThreeNames", true, "sim bump Ann Bob Cy",
     "sim bump: wrong arguments; usage: sim bump CALLER HIT"},
    {"BumpUnknownCaller", true, "sim bump Zed Ann", "sim bump: no player named 'Zed' in the game"},
    {"BumpUnknownHit", true, "sim bump Ann Zed", "sim bump: no player named 'Zed' in the game"},
    {"BumpNoGame", false, "sim bump null null",
     "sim bump: there is no game; start one with `sim game`"},
    {"CountdownExtra", true, "sim countdown now",
     "sim countdown: wrong arguments; usage: sim countdown"},
    {"CountdownNoGame", false, "sim countdown",
     "sim countdown: there is no game; start one with `sim game`"},
    {"ShowExtra", true, "sim show all", "sim show: wrong arguments; usage: sim show"},
};

// The same printing hook as for CommandCase; each row type needs its own overload.
void PrintTo(const BadCase& c, std::ostream* os) {
    *os << c.name;
}

// Separate from GoodCommand because a parameterized fixture is tied to one row type.
class BadCommand : public ::testing::TestWithParam<BadCase> {};

// A bad command fails with its one error line and leaves the game as it was.
TEST_P(BadCommand, FailsWithOneLineAndChangesNothing) {
    const BadCase& c = GetParam();
    SimHost sim;
    // Without a game the snapshot below is still meaningful: it holds the line "sim: no game", so
    // a refused command that started a game would be noticed.
    if (c.inGame) {
        for (const std::string& line : kWorld)
            sim.run(line);
    }
    // Must be taken after the world is built and before the command. With kWorld it shows Ann in
    // car 1 at velocity 1 2 3, Bob in car 2, and Cy without a car.
    const Lines before = sim.show();
    // Starts as true, the value that fails the check below, so a result that was never stored
    // cannot pass for a failure.
    bool ok = true;
    // Comparing with a one-element list also rules out a second line, such as a success message
    // printed after the error.
    EXPECT_EQ(sim.lines(c.command, &ok), Lines{errorLine(c.error)});
    EXPECT_FALSE(ok);
    // Catches a command that applied part of its arguments before refusing the rest, such as a
    // player added before the bad option was read. The comparison reaches as far as what `sim
    // show` prints.
    EXPECT_EQ(sim.show(), before);
}

INSTANTIATE_TEST_SUITE_P(Sim, BadCommand, ::testing::ValuesIn(kBad),
                         [](const auto& info) { return std::string(info.param.name); });

// An unknown `sim` word is the console's to report; it lists the sim commands there are.
TEST(SimGame, UnknownSimWordListsTheCommands) {
    SimHost sim;
    bool ok = true;
    const Lines out = sim.lines("sim dance", &ok);
    EXPECT_FALSE(ok);
    // Fatal on purpose: the checks below read the first element, which an empty result would not
    // have.
    ASSERT_EQ(out.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The rest of the line is left open because it depends on which commands are registered.
    EXPECT_EQ(out[0].rfind("sim: unknown subcommand: dance (try: ", 0), 0u) << out[0];
    for (const char* name : {"sim game", "sim player", "sim velocity", "sim respawn", "sim bump",
                             "sim countdown", "sim show"}) {
        // Looks for each name anywhere in the line, so neither the order of the list nor
        // additional commands in it break the test.
        EXPECT_NE(out[0].find(name), std::string::npos) << name;
    }
}

// What the game answers for GameWrapper's game queries, kind by kind.
TEST(SimGame, GameStateOfEachKind) {
    SimHost sim;
    Game& g = *sim.game;
    // The game registers with the host when it is constructed, before any match is started;
    // CommandsGoWithTheGame checks the other end of that lifetime.
    EXPECT_EQ(sim.host->gameState(), &g);
    // Expected answers for one kind. The two last flags say which query hands out the running
    // game's address; the other query must give 0.
    struct Row {
        GameKind kind;
        bool inGame, online, replay, onlineIsGame, serverIsGame;
        // The -1 belongs to this test, not to the SDK: a null playlist handle reads its id as 0,
        // which would look like a real id.
        int playlist;  // -1: none
    };
    // The game is reachable through one query at a time: as the online game when online, as the
    // server for local games and replays, and through neither when there is none. Being "in game"
    // is true for the local kind alone.
    const Row rows[] = {
        {GameKind::None, false, false, false, false, false, -1},
        {GameKind::Local, true, false, false, false, true, -1},
        {GameKind::Online, false, true, false, true, false, 24},
        {GameKind::Replay, false, false, true, false, true, -1},
    };
    // One Game object passes through the rows in turn, so this also covers replacing a running
    // game with one of another kind, and state left over from the previous row would show up.
    for (const Row& r : rows) {
        SCOPED_TRACE(static_cast<int>(r.kind));
        // The playlist is passed for every kind, though only the online row expects to read it
        // back. The others must ignore it.
        g.startGame(r.kind, 24);
        EXPECT_EQ(g.kind(), r.kind);
        // Read again after each start, since an address from the previous game must not be relied
        // on. With no game the pointer is null and this becomes 0, which the handle below treats
        // as a null server.
        const auto self = reinterpret_cast<std::uintptr_t>(g.server());
        EXPECT_EQ(g.server() != nullptr, r.kind != GameKind::None);
        EXPECT_EQ(g.isInGame(), r.inGame);
        EXPECT_EQ(g.isInOnlineGame(), r.online);
        EXPECT_EQ(g.isInReplay(), r.replay);
        EXPECT_EQ(g.onlineGame(), r.onlineIsGame ? self : 0u);
        EXPECT_EQ(g.gameEventAsServer(), r.serverIsGame ? self : 0u);
        // With no game the chain runs on a null handle: GetPlaylist gives another null handle, and
        // the test for it selects -1.
        GameSettingPlaylistWrapper playlist = ServerWrapper(self).GetPlaylist();
        EXPECT_EQ(playlist ? playlist.GetPlaylistId() : -1, r.playlist);
    }
}

TEST(SimGame, PlayersInJoinOrderThroughTheHandles) {
    SimHost sim;
    Game& g = *sim.game;
    // A refusal from the C++ side is a null pointer, with no exception. Here the name is fine and
    // the missing game is the reason.
    EXPECT_EQ(g.addPlayer("Ann"), nullptr) << "no game yet";
    g.startGame(GameKind::Local);
    // Enough players to make the game's array grow several times.
    std::vector<tarvel::game::Pri*> added;
    // Players 5 and 6 differ from the rest in one option each, so a mix-up between spectating and
    // having no car would be seen: number 5 watches but still has a car, number 6 has none but
    // does not watch.
    for (int i = 0; i < 20; ++i) {
        tarvel::sim::PlayerOptions o;
        o.name = "P" + std::to_string(i);
        if (i == 5)
            o.spectator = true;
        if (i == 6)
            o.car = false;
        // The pointers are kept while more players join. The later comparisons therefore also
        // check that growing the array does not move the player records themselves.
        added.push_back(g.addPlayer(o));
        ASSERT_NE(added.back(), nullptr);
    }
    EXPECT_EQ(g.addPlayer("P3"), nullptr) << "names are unique";
    EXPECT_EQ(g.addPlayer(""), nullptr);
    EXPECT_EQ(g.addPlayer("bogus"), nullptr);
    // Checks join order and, since it comes after the refused names, that none of those left an
    // entry behind.
    EXPECT_EQ(g.players(), added);

    // Reads the same players again the way a plug-in would, starting from the server address.
    ArrayWrapper<PriWrapper> pris = ServerWrapper(g.gameEventAsServer()).GetPRIs();
    ASSERT_EQ(pris.Count(), 20);
    for (int i = 0; i < 20; ++i) {
        PriWrapper pri = pris.Get(i);
        EXPECT_EQ(pri.memory_address, reinterpret_cast<std::uintptr_t>(added[i]));
        EXPECT_EQ(pri.GetPlayerName().ToString(), "P" + std::to_string(i));
        // The default shortcut is the join position counted from 1, and the default teams
        // alternate. For i = 5 that means shortcut 6 and team 1.
        EXPECT_EQ(pri.GetSpectatorShortcut(), i + 1);
        EXPECT_EQ(pri.GetTeamNum(), i % 2);
        EXPECT_EQ(pri.IsSpectator(), i == 5);
        EXPECT_EQ(static_cast<bool>(pri.GetCar()), i != 6);
        // Where there is a car, it must lead back to the same player, so both directions of the
        // link are covered.
        if (i != 6) {
            EXPECT_EQ(pri.GetCar().GetPRI().memory_address, pri.memory_address);
        }
        EXPECT_EQ(g.findPlayer("P" + std::to_string(i)), added[i]);
    }
    EXPECT_EQ(g.findPlayer("Zed"), nullptr);
    // The bogus car is a live car that nobody drives, and no player's.
    CarWrapper bogus(reinterpret_cast<std::uintptr_t>(g.bogusCar()));
    EXPECT_TRUE(bogus);
    EXPECT_FALSE(bogus.GetPRI());
    // Player cars are numbered from 1, so 0 marks a car outside that numbering.
    EXPECT_EQ(g.carNumber(g.bogusCar()), 0);
}

// A respawn destroys the old car: the new one is another record, and the old address is no
// longer any player's car. (Reading through the old address is a use-after-free, which the
// sanitizer build would catch; it is not done here.)
TEST(SimGame, RespawnReplacesAndFreesTheCar) {
    SimHost sim;
    Game& g = *sim.game;
    g.startGame(GameKind::Local);
    tarvel::game::Pri* ann = g.addPlayer("Ann");
    g.addPlayer("Bob");
    // Only the address and the number are taken from this pointer, and both before the respawn.
    // Afterwards it dangles and must not be followed.
    tarvel::game::Car* old = ann->car;
    const auto oldAddress = reinterpret_cast<std::uintptr_t>(old);
    const int oldNumber = g.carNumber(old);
    tarvel::game::Car* fresh = g.respawn(*ann);
    EXPECT_EQ(ann->car, fresh);
    EXPECT_EQ(fresh->pri, ann);
    // Numbers tell the two cars apart even if they share an address. Ann had 1 and Bob has 2, so
    // the next is 3; the number of a destroyed car is not given out again.
    EXPECT_NE(g.carNumber(fresh), oldNumber);
    EXPECT_EQ(g.carNumber(fresh), 3);
    // The allocator may hand the freed memory straight back to the new car; if it did not, no
    // player holds the old address any more.
    if (reinterpret_cast<std::uintptr_t>(fresh) != oldAddress) {
        for (const tarvel::game::Pri* p : g.players()) {
            EXPECT_NE(reinterpret_cast<std::uintptr_t>(p->car), oldAddress);
        }
    }
    // A handle on the player follows the current link, so it arrives at the new car without being
    // told of the respawn.
    EXPECT_EQ(PriWrapper(reinterpret_cast<std::uintptr_t>(ann)).GetCar().memory_address,
              reinterpret_cast<std::uintptr_t>(fresh));
}

// While the game runs, a handle of the wrong kind is a misuse in the host's log, once per call.
TEST(SimGame, WrongKindHandlesAreReportedInTheHostLog) {
    SimHost sim;
    sim.run("sim game local; sim player Ann");
    const auto car = reinterpret_cast<std::uintptr_t>(sim.game->findPlayer("Ann")->car);
    // Large enough for the prefix, 16 digits of a 64-bit address and the terminator, 19 characters
    // in all.
    char hex[32];
    std::snprintf(hex, sizeof hex, "0x%llx", static_cast<unsigned long long>(car));
    // The calls below go straight to the SDK and not through lines(), so the transcript has to be
    // emptied by hand for the exact comparison at the end.
    sim.host->clearTranscript();
    // Taken as a starting point so that the check counts just the reports made here, whatever was
    // counted earlier.
    const int before = sim.host->misuseCount();
    // Wrapping a car's address as a player is accepted without a report; the mismatch is found
    // when a method is called. Two identical calls then add one to the count and one line to the
    // log.
    PriWrapper carAsPlayer(car);
    EXPECT_FALSE(carAsPlayer.GetCar());
    EXPECT_FALSE(carAsPlayer.GetCar());
    EXPECT_EQ(sim.host->misuseCount() - before, 1);
    EXPECT_EQ(sim.host->transcript(),
              Lines{std::string("tarvel-host: PriWrapper::GetCar: handle ") + hex +
                    " is a car, not a player; it reads as null (reported once per call)"});
}

// The game's commands go with the game; the host's own `sim wait` stays.
TEST(SimGame, CommandsGoWithTheGame) {
    SimHost sim;
    sim.run("sim game local");
    // Destroys the game early while the host lives on. The later call to lines() is still valid
    // because it uses the host alone.
    sim.game.reset();
    EXPECT_EQ(sim.host->gameState(), nullptr);
    bool ok = true;
    EXPECT_EQ(sim.lines("sim show", &ok),
              Lines{errorLine("sim: unknown subcommand: show (try: sim wait)")});
    EXPECT_FALSE(ok);
}

// Through a real plug-in: the probe logs what its hooks see through the SDK's handles.
struct Probe : ::testing::Test {
    // GoogleTest builds a new fixture for each test, so every one starts with its own host,
    // plug-in and world.
    SimHost sim;
    void SetUp() override {
        // This makes the module available to the host under a name; the hooks are installed by the
        // load that follows. If loading fails, the fatal assertion in SetUp keeps the test body
        // from running.
        sim.test.addModule(SIM_PROBE_MODULE, "SimProbe");
        ASSERT_TRUE(sim.host->loadPlugin("SimProbe"));
        for (const std::string& line : kWorld)
            sim.run(line);
    }
    // The probe's lines among what the command logged.
    Lines probe(const std::string& command) {
        Lines out;
        for (const std::string& l : sim.lines(command)) {
            // Drops the command's own line, such as "sim: Ann bumps Bob", and keeps the plug-in's.
            // An empty result therefore means that no hook logged anything.
            if (l.rfind("probe: ", 0) == 0)
                out.push_back(l);
        }
        return out;
    }
};

// The caller arrives as a handle and the hit car as an address in the parameters, so the pairs are
// tried in both orders to show that the two are not swapped.
TEST_F(Probe, BumpGivesTheCallerAndTheHitCarInTheParameterBlock) {
    EXPECT_EQ(probe("sim bump Ann Bob"), Lines{"probe: bump caller Ann, hit Bob"});
    EXPECT_EQ(probe("sim bump Bob Ann"), Lines{"probe: bump caller Bob, hit Ann"});
    EXPECT_EQ(probe("sim bump null Ann"), Lines{"probe: bump caller null, hit Ann"});
    // Keeps two cases apart: bogus is a real car without a driver, whereas null is no car at all.
    EXPECT_EQ(probe("sim bump Ann bogus"), Lines{"probe: bump caller Ann, hit car without player"});
    // A bump is between cars, so a player without one is seen as null on either side, although the
    // command itself succeeds and prints the name Cy.
    EXPECT_EQ(probe("sim bump Cy Ann"), Lines{"probe: bump caller null, hit Ann"});
    EXPECT_EQ(probe("sim bump Ann Cy"), Lines{"probe: bump caller Ann, hit null"});
    // After a respawn the bump reports the new car, which still leads to its player.
    sim.run("sim respawn Bob");
    EXPECT_EQ(probe("sim bump Ann Bob"), Lines{"probe: bump caller Ann, hit Bob"});
    // A failed command runs nothing.
    EXPECT_EQ(probe("sim bump Ann Zed"), Lines{});
}

// Follows one plug-in through three kinds of game without reloading it, so its hooks must keep
// working when the game is replaced.
TEST_F(Probe, CountdownSeesTheGameStateOfEachKind) {
    EXPECT_EQ(
        probe("sim countdown"),
        Lines{"probe: countdown: in game 1, online 0, replay 0, online game none, server the game, "
              "playlist -1, players 3"});
    // Starting a game drops the old players: the count goes from the three of kWorld to the one
    // added next.
    sim.run("sim game online 24");
    sim.run("sim player Ann");
    EXPECT_EQ(
        probe("sim countdown"),
        Lines{"probe: countdown: in game 0, online 1, replay 0, online game the game, server none, "
              "playlist 24, players 1"});
    // Nobody joins the replay, so the player count is 0, while the game itself is found through
    // the server query and not the online one.
    sim.run("sim game replay");
    EXPECT_EQ(
        probe("sim countdown"),
        Lines{"probe: countdown: in game 0, online 0, replay 1, online game none, server the game, "
              "playlist -1, players 0"});
}

}  // namespace
}  // namespace tarvel::test
