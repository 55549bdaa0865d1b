// The game's snapshots: what they show after hits and boosts through the real Tarvel module, when
// they are published, the events of the story (velocity writes, countdowns, hooks, plug-in
// lines), the subscriptions for every one of them, and what a run without a reader pays.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bakkesmod/wrappers/GameObject/CarWrapper.h"
#include "host_fixture.h"
#include "sim/game.h"

namespace tarvel::test {
namespace {

using tarvel::sim::Game;
using tarvel::sim::GameKind;
using tarvel::sim::NoteKind;
using tarvel::sim::PlayerView;
using tarvel::sim::SnapshotPtr;

std::uintptr_t addressOf(const void* record) {
    return reinterpret_cast<std::uintptr_t>(record);
}

float Length(float x, float y, float z) {
    return static_cast<float>(std::sqrt(double(x) * x + double(y) * y + double(z) * z));
}

// A game with a reader subscribed from the start, as the window and --plot have it.
struct SnapshotTest : ::testing::Test {
    tarvel::test::TestHost test;
    std::unique_ptr<Game> game = std::make_unique<Game>(test.host());
    tarvel::sim::SnapshotSubscription reader = game->onSnapshot([](const SnapshotPtr&) {});

    void SetUp() override {
        for (const char* line :
             {"sim game local", "sim player A", "sim player B", "sim player C",
              "plugin load Tarvel", "tarvel_enabled 1", "sim velocity C 1000 0 500"}) {
            ASSERT_TRUE(test.run(line)) << line;
        }
    }
    void TearDown() override {
        reader.reset();
        game.reset();
    }

    void Run(const std::string& line) { ASSERT_TRUE(test.run(line)) << line; }
    const PlayerView& Player(const SnapshotPtr& snapshot, const std::string& name) {
        for (const PlayerView& player : snapshot->players) {
            if (player.name == name)
                return player;
        }
        ADD_FAILURE() << "no player " << name;
        return snapshot->players.front();
    }
};

TEST_F(SnapshotTest, ShowsThePlayersTheirCarsAndWhatTheConsoleSet) {
    const SnapshotPtr s = game->snapshot();
    EXPECT_EQ(s->kind, GameKind::Local);
    ASSERT_EQ(s->players.size(), 3u);
    EXPECT_EQ(s->players[0].name, "A");
    EXPECT_EQ(s->players[1].shortcut, 2);
    EXPECT_EQ(s->players[1].team, 1);
    const PlayerView& c = Player(s, "C");
    ASSERT_TRUE(c.hasCar);
    EXPECT_EQ(c.car.number, 3);
    EXPECT_EQ(c.car.velocity[0], 1000.0f);
    EXPECT_EQ(c.car.velocity[2], 500.0f);
    EXPECT_FLOAT_EQ(c.car.speed, Length(1000, 0, 500));
    // `sim velocity` is the console's own set, not a boost.
    EXPECT_EQ(c.boosts, 0);
    EXPECT_TRUE(s->recentBoosts.empty());
    EXPECT_TRUE(s->recentHits.empty());
}

TEST_F(SnapshotTest, AHitAndItsBoost) {
    Run("sim bump A C");
    SnapshotPtr s = game->snapshot();
    ASSERT_EQ(s->recentHits.size(), 1u);
    EXPECT_EQ(s->recentHits[0].caller, "A");
    EXPECT_EQ(s->recentHits[0].hit, "C");
    EXPECT_DOUBLE_EQ(s->recentHits[0].time, 0.0);
    EXPECT_EQ(Player(s, "C").hits, 1);
    EXPECT_EQ(Player(s, "A").hits, 0);
    EXPECT_TRUE(s->recentBoosts.empty());

    Run("sim wait 0.1");
    s = game->snapshot();
    EXPECT_DOUBLE_EQ(s->clock, 0.1);
    const PlayerView& c = Player(s, "C");
    EXPECT_EQ(c.car.velocity[0], 1100.0f);
    EXPECT_EQ(c.car.velocity[2], 550.0f);
    EXPECT_EQ(c.boosts, 1);
    ASSERT_EQ(s->recentBoosts.size(), 1u);
    EXPECT_EQ(s->boostCount, 1u);
    EXPECT_EQ(s->hitCount, 1u);
    const auto& boost = s->recentBoosts[0];
    EXPECT_EQ(boost.player, "C");
    // When the boost's timeout fired, not when the wait ended.
    EXPECT_NEAR(boost.time, 0.069, 1e-6);
    EXPECT_FLOAT_EQ(boost.speedBefore, Length(1000, 0, 500));
    EXPECT_FLOAT_EQ(boost.speedAfter, Length(1100, 0, 550));
}

TEST_F(SnapshotTest, AQuickSeriesOfHitsGivesOneBoost) {
    Run("sim bump A C");
    Run("sim wait 0.01");
    Run("sim bump B C");
    Run("sim wait 0.2");
    const SnapshotPtr s = game->snapshot();
    ASSERT_EQ(s->recentHits.size(), 2u);
    EXPECT_EQ(s->recentHits[1].caller, "B");
    EXPECT_NEAR(s->recentHits[1].time, 0.01, 1e-9);
    EXPECT_EQ(Player(s, "C").hits, 2);
    ASSERT_EQ(s->recentBoosts.size(), 1u);
    EXPECT_NEAR(s->recentBoosts[0].time, 0.079, 1e-6);
    EXPECT_FLOAT_EQ(s->recentBoosts[0].speedAfter, Length(1000, 0, 500) * 1.2f);
}

TEST_F(SnapshotTest, HitsOnNoPlayerRespawnsAndNewGames) {
    Run("sim bump null bogus");
    SnapshotPtr s = game->snapshot();
    ASSERT_EQ(s->recentHits.size(), 1u);
    EXPECT_EQ(s->recentHits[0].caller, "");
    EXPECT_EQ(s->recentHits[0].hit, "");

    // A respawn gives a new car at rest: no boost, whatever the old car's speed was.
    Run("sim respawn C");
    s = game->snapshot();
    EXPECT_EQ(Player(s, "C").car.number, 4);
    EXPECT_EQ(Player(s, "C").car.speed, 0.0f);
    EXPECT_TRUE(s->recentBoosts.empty());

    const std::uint64_t firstGame = s->game;
    EXPECT_GT(firstGame, 0u);
    Run("sim game online 24");
    Run("sim player D nocar");
    s = game->snapshot();
    EXPECT_EQ(s->game, firstGame + 1);
    EXPECT_EQ(s->hitCount, 0u);
    EXPECT_EQ(s->kind, GameKind::Online);
    EXPECT_EQ(s->playlistId, 24);
    ASSERT_EQ(s->players.size(), 1u);
    EXPECT_FALSE(s->players[0].hasCar);
    EXPECT_TRUE(s->recentHits.empty());
}

TEST_F(SnapshotTest, PublishedAfterEachStepThatChangedSomething) {
    const std::uint64_t before = game->snapshot()->step;
    Run("tarvel_delay");  // prints a variable: nothing a snapshot shows changes
    EXPECT_EQ(game->snapshot()->step, before);
    Run("sim wait 0");
    EXPECT_EQ(game->snapshot()->step, before);
    Run("sim wait 1");  // the clock moved
    EXPECT_EQ(game->snapshot()->step, before + 1);

    // Each timeout that fired is a step of its own: the hit, then the boost, then the wait's end.
    std::vector<SnapshotPtr> seen;
    {
        tarvel::sim::SnapshotSubscription subscription =
            game->onSnapshot([&](const SnapshotPtr& s) { seen.push_back(s); });
        Run("sim bump A C");
        Run("sim wait 0.5");
    }
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0]->recentHits.size(), 1u);
    EXPECT_EQ(seen[1]->recentBoosts.size(), 1u);
    EXPECT_NEAR(seen[1]->clock, 1.069, 1e-6);
    EXPECT_DOUBLE_EQ(seen[2]->clock, 1.5);
    for (std::size_t i = 0; i < seen.size(); ++i)
        EXPECT_EQ(seen[i]->step, before + 2 + i);
    EXPECT_EQ(seen.back(), game->snapshot());
    // After the handle went, nothing more arrives.
    Run("sim bump A C");
    EXPECT_EQ(seen.size(), 3u);
}

TEST_F(SnapshotTest, KeepsTheMostRecentEventsAndNeverChangesOneAReaderHolds) {
    const SnapshotPtr held = game->snapshot();
    const std::uint64_t heldStep = held->step;
    const std::size_t keep = tarvel::sim::Snapshot::kRecentEvents;
    const int bumps = static_cast<int>(keep) + 8;
    // The players take turns as the caller, so each hit says which bump it was.
    const char* callers[] = {"A", "B"};
    for (int i = 0; i < bumps; ++i)
        Run(std::string("sim bump ") + callers[i % 2] + " C; sim wait 0.01");
    const SnapshotPtr s = game->snapshot();
    EXPECT_EQ(s->hitCount, static_cast<std::uint64_t>(bumps));
    ASSERT_EQ(s->recentHits.size(), keep);
    EXPECT_EQ(s->recentHits.back().caller, callers[(bumps - 1) % 2]);
    EXPECT_NEAR(s->recentHits.back().time, (bumps - 1) * 0.01, 1e-6);
    EXPECT_NEAR(s->recentHits.front().time, (bumps - keep) * 0.01, 1e-6);
    // Each hit's boost landed before the next hit (the delay is 0.069 s, the hits 0.01 s apart,
    // so all but the last went stale, and the last is still pending).
    EXPECT_EQ(s->boostCount, 0u);
    Run("sim wait 1");
    EXPECT_EQ(game->snapshot()->boostCount, 1u);
    // Snapshots are recycled once nobody holds them: one a reader keeps stays as it was.
    EXPECT_EQ(held->step, heldStep);
    EXPECT_TRUE(held->recentHits.empty());
    EXPECT_EQ(held->hitCount, 0u);
    EXPECT_EQ(Player(held, "C").car.velocity[0], 1000.0f);
}

TEST_F(SnapshotTest, TheClockMovedByTheHostIsAStep) {
    // As a loop that follows the wall clock moves it, outside any console command.
    const std::uint64_t before = game->snapshot()->step;
    test.host().advance(0.25);
    EXPECT_EQ(game->snapshot()->step, before + 1);
    EXPECT_DOUBLE_EQ(game->snapshot()->clock, 0.25);
}

TEST_F(SnapshotTest, AVelocityWrittenThroughTheSdkIsAnEventWithItsWriter) {
    Run("sim bump A C; sim wait 0.1");
    SnapshotPtr s = game->snapshot();
    ASSERT_EQ(s->recentBoosts.size(), 1u);
    const tarvel::sim::BoostEvent& boost = s->recentBoosts[0];
    EXPECT_EQ(boost.writer, "Tarvel");
    EXPECT_EQ(boost.car, 3);
    EXPECT_EQ(boost.before[0], 1000.0f);
    EXPECT_EQ(boost.before[2], 500.0f);
    EXPECT_EQ(boost.after[0], 1100.0f);
    EXPECT_EQ(boost.after[2], 550.0f);

    // The game's own writes are none: `sim velocity` and a respawn.
    Run("sim velocity C 10 0 0; sim respawn C");
    EXPECT_EQ(game->snapshot()->boostCount, 1u);

    // Host code writing through a handle (posted work here) is an event with no plug-in; a write
    // of the same velocity is still a write.
    tarvel::game::Car* car = game->findPlayer("A")->car;
    test.host().post([&] { ActorWrapper(addressOf(car)).SetVelocity(Vector(5.0f, 0.0f, 0.0f)); });
    test.host().runPosted();
    test.host().post([&] { ActorWrapper(addressOf(car)).SetVelocity(Vector(5.0f, 0.0f, 0.0f)); });
    test.host().runPosted();
    s = game->snapshot();
    EXPECT_EQ(Player(s, "A").boosts, 2);
    ASSERT_EQ(s->recentBoosts.size(), 3u);
    EXPECT_EQ(s->recentBoosts[1].writer, "");
    EXPECT_EQ(s->recentBoosts[1].speedBefore, 0.0f);
    EXPECT_EQ(s->recentBoosts[1].speedAfter, 5.0f);
    EXPECT_EQ(s->recentBoosts[2].speedBefore, 5.0f);

    // Writes to what no player drives, or to a player's record, are no car's.
    test.host().post([&] {
        ActorWrapper(addressOf(game->bogusCar())).SetVelocity(Vector(1.0f, 0.0f, 0.0f));
        ActorWrapper(addressOf(game->findPlayer("B"))).SetVelocity(Vector(1.0f, 0.0f, 0.0f));
    });
    test.host().runPosted();
    EXPECT_EQ(game->snapshot()->boostCount, 3u);
}

TEST_F(SnapshotTest, AWriteFromAnotherThreadIsReportedAndNotRecorded) {
    tarvel::game::Car* car = game->findPlayer("A")->car;
    const int misuses = test.host().misuseCount();
    std::thread([&] { ActorWrapper(addressOf(car)).SetVelocity(Vector(7.0f, 0.0f, 0.0f)); }).join();
    EXPECT_EQ(test.host().misuseCount(), misuses + 1);
    EXPECT_EQ(Player(game->snapshot(), "A").boosts, 0);
}

// Countdowns, a plug-in's hooks on the game's functions coming and going, and its log lines, in
// the order they happened, across games.
TEST_F(SnapshotTest, NotesTellTheStoryAsTheHostSawIt) {
    Run("sim bump A C; sim bump B C; sim wait 0.1");  // the first ticket goes stale
    Run("sim countdown");
    Run("tarvel_enabled 0");
    Run("tarvel_enabled 0");  // no hooks to remove: no second note
    Run("sim game replay");
    Run("tarvel_enabled 1");
    Run("plugin unload Tarvel");
    const SnapshotPtr s = game->snapshot();
    struct Want {
        NoteKind kind;
        const char* plugin;
        const char* text;
    } want[] = {
        {NoteKind::Hooked, "Tarvel", ""},  // SetUp's tarvel_enabled 1
        {NoteKind::PluginLine, "Tarvel", "hit too soon"},
        {NoteKind::Countdown, "", ""},
        {NoteKind::Unhooked, "Tarvel", ""},
        {NoteKind::Hooked, "Tarvel", ""},
        {NoteKind::Unhooked, "Tarvel", ""},  // the unload took its hooks
    };
    // Before these: the netcode client's line at load.
    ASSERT_EQ(s->recentNotes.size(), std::size(want) + 1);
    EXPECT_EQ(s->noteCount, s->recentNotes.size());
    EXPECT_EQ(s->recentNotes[0].kind, NoteKind::PluginLine);
    for (std::size_t i = 0; i < std::size(want); ++i) {
        const tarvel::sim::NoteEvent& note = s->recentNotes[i + 1];
        EXPECT_EQ(note.kind, want[i].kind) << i;
        EXPECT_EQ(note.plugin, want[i].plugin) << i;
        EXPECT_EQ(note.text, want[i].text) << i;
    }
    EXPECT_NEAR(s->recentNotes[2].time, 0.069, 1e-6);
}

// A publish reuses a spent snapshot's storage and copies only the players changed since: every
// snapshot still shows every player as the game has them, and lists the ones that changed.
TEST_F(SnapshotTest, AReusedSnapshotShowsEveryPlayerAsTheGameHasThem) {
    int checked = 0;
    std::vector<std::size_t> changed;
    tarvel::sim::SnapshotSubscription check = game->onSnapshot([&](const SnapshotPtr& s) {
        ASSERT_EQ(s->players.size(), game->players().size());
        for (std::size_t i = 0; i < s->players.size(); ++i) {
            const tarvel::game::Car* car = game->players()[i]->car;
            const PlayerView& view = s->players[i];
            ASSERT_EQ(view.hasCar, car != nullptr) << i;
            EXPECT_EQ(view.car.number, game->carNumber(car)) << i;
            EXPECT_EQ(view.car.velocity[0], car->velocity.X) << i;
            EXPECT_EQ(view.car.velocity[2], car->velocity.Z) << i;
        }
        changed = s->changedPlayers;
        ++checked;
    });
    const char* lines[] = {"sim velocity A 10 0 1",
                           "sim bump B C",
                           "sim wait 0.1",
                           "sim velocity B 20 0 2",
                           "sim respawn A",
                           "sim wait 0.5",
                           "sim velocity C 30 0 3",
                           "sim bump A B; sim bump C A",
                           "sim wait 0.1",
                           "sim velocity A 40 0 4",
                           "sim wait 1",
                           "sim velocity B 50 0 5"};
    for (const char* line : lines) {
        Run(line);
        if (std::string(line) == "sim velocity C 30 0 3") {
            EXPECT_EQ(changed, std::vector<std::size_t>{2});
        }
    }
    EXPECT_GE(checked, static_cast<int>(std::size(lines)));
}

TEST_F(SnapshotTest, ASubscriptionMayOutliveTheGameAndRemoveItselfInItsCallback) {
    int calls = 0;
    tarvel::sim::SnapshotSubscription self;
    self = game->onSnapshot([&](const SnapshotPtr&) {
        ++calls;
        self.reset();
    });
    tarvel::sim::SnapshotSubscription late = game->onSnapshot([](const SnapshotPtr&) {});
    Run("sim bump A B");
    Run("sim bump A B");
    EXPECT_EQ(calls, 1);
    const SnapshotPtr kept = game->snapshot();
    EXPECT_TRUE(late);
    game.reset();
    EXPECT_FALSE(late);  // it holds nothing once the game is gone
    late.reset();        // nothing to do
    EXPECT_EQ(kept->players.size(), 3u);
}

// Without a reader nothing is built or recorded at a step; the counts on the players stay, and
// a reader that comes late gets the game as it stands.
TEST(SnapshotsWithoutAReader, AStepBuildsAndRecordsNothing) {
    tarvel::test::TestHost test;
    Game game(test.host());
    for (const char* line : {"sim game local", "sim player A", "sim player B", "plugin load Tarvel",
                             "tarvel_enabled 1", "sim velocity B 100 0 0", "sim bump A B",
                             "sim wait 0.1", "sim countdown"}) {
        ASSERT_TRUE(test.run(line)) << line;
    }
    EXPECT_EQ(game.snapshotsBuilt(), 0u);
    std::vector<SnapshotPtr> seen;
    tarvel::sim::SnapshotSubscription reader =
        game.onSnapshot([&](const SnapshotPtr& s) { seen.push_back(s); });
    const SnapshotPtr s = game.snapshot();
    EXPECT_EQ(game.snapshotsBuilt(), 1u);
    ASSERT_EQ(s->players.size(), 2u);
    EXPECT_EQ(s->players[1].hits, 1);
    EXPECT_EQ(s->players[1].boosts, 1);
    EXPECT_EQ(s->players[1].car.velocity[0], 110.0f);
    EXPECT_TRUE(s->recentHits.empty());
    EXPECT_TRUE(s->recentBoosts.empty());
    EXPECT_TRUE(s->recentNotes.empty());
    // From now on every step is published, with its events.
    ASSERT_TRUE(test.run("sim bump A B"));
    ASSERT_EQ(seen.size(), 2u);  // the pull above, then the bump
    EXPECT_EQ(seen.back()->recentHits.size(), 1u);
    reader.reset();
    ASSERT_TRUE(test.run("sim bump A B; sim wait 1"));
    EXPECT_EQ(game.snapshotsBuilt(), 2u);
}

}  // namespace
}  // namespace tarvel::test
