// The window's parts that need no display: the speed history gathered from snapshots, the
// arena's made-up motion, the console's completion and quoting, the plot's title.
#include <gtest/gtest.h>

#include "plot/plot_image.h"
#include "plot/speed_history.h"
#include "sim/game.h"
#include "window/arena.h"
#include "window/window_ui.h"

namespace tarvel::window {
namespace {

sim::PlayerView player(const std::string& name, float speed, int team = 0, int car = 1) {
    sim::PlayerView p;
    p.name = name;
    p.team = static_cast<std::uint8_t>(team);
    p.hasCar = true;
    p.car.number = car;
    p.car.velocity[0] = speed;
    p.car.speed = speed;
    return p;
}

sim::Snapshot snapshot(double clock, std::vector<sim::PlayerView> players,
                       sim::GameKind kind = sim::GameKind::Local, std::uint64_t game = 1) {
    sim::Snapshot s;
    s.clock = clock;
    s.kind = kind;
    s.game = game;
    s.players = std::move(players);
    return s;
}

TEST(SpeedHistory, KeepsEachSpeedChangeOnceAsAStepCurve) {
    plot::SpeedHistory h;
    h.add(snapshot(0.0, {player("Alice", 0)}));
    h.add(snapshot(1.0, {player("Alice", 1000)}));
    h.add(snapshot(1.5, {player("Alice", 1000)}));  // no change: no sample
    h.add(snapshot(2.0, {player("Alice", 1100)}));
    ASSERT_EQ(h.players().size(), 1u);
    const auto& s = h.players()[0].samples;
    ASSERT_EQ(s.size(), 3u);
    float speed = 0;
    ASSERT_TRUE(plot::speedAt(h.players()[0], 1.7, &speed));
    EXPECT_EQ(speed, 1000.0f);
    EXPECT_EQ(h.topSpeed(), 1100.0f);
    EXPECT_EQ(h.lastTime(), 2.0);
}

TEST(SpeedHistory, TakesEveryEventOnceFromTheSnapshotsRollingLists) {
    plot::SpeedHistory h;
    sim::Snapshot a = snapshot(1.0, {player("Alice", 1000), player("Bob", 0, 1, 2)});
    a.recentHits = {{1.0, "Bob", "Alice"}};
    a.hitCount = 1;
    h.add(a);
    h.add(a);             // the same snapshot again: nothing new
    sim::Snapshot b = a;  // a second, identical hit at the same time
    b.recentHits.push_back({1.0, "Bob", "Alice"});
    b.hitCount = 2;
    h.add(b);
    sim::Snapshot c = b;  // the oldest rolled out of the list, a boost came in
    c.clock = 1.1;
    c.recentHits.erase(c.recentHits.begin());
    c.recentBoosts = {{1.1, "Alice", 1000.0f, 1200.0f}};
    c.boostCount = 1;
    c.players[0] = player("Alice", 1200);
    h.add(c);
    h.add(c);
    EXPECT_EQ(h.hits().size(), 2u);
    ASSERT_EQ(h.boosts().size(), 1u);
    EXPECT_EQ(h.boosts()[0].speed, 1200.0f);
    EXPECT_EQ(h.hits()[0].speed, 1000.0f);  // where Alice's curve stood when she was hit
}

TEST(SpeedHistory, MarksEachGameAndEndsTheCurvesOfPlayersWhoLeft) {
    plot::SpeedHistory h;
    h.add(snapshot(0.0, {}, sim::GameKind::None, 0));
    h.add(snapshot(1.0, {player("Alice", 500)}, sim::GameKind::Local, 1));
    h.add(snapshot(2.0, {}, sim::GameKind::Local, 2));  // `sim game local` again: empty
    h.add(snapshot(3.0, {player("Alice", 0)}, sim::GameKind::Replay, 3));
    sim::Snapshot online = snapshot(4.0, {}, sim::GameKind::Online, 4);
    online.playlistId = 6;
    h.add(online);
    ASSERT_EQ(h.games().size(), 4u);
    EXPECT_EQ(h.games()[1].time, 2.0);
    EXPECT_EQ(h.games()[3].playlistId, 6);
    float speed = 0;
    EXPECT_FALSE(plot::speedAt(h.players()[0], 2.5, &speed));  // no car between the games
    EXPECT_TRUE(plot::speedAt(h.players()[0], 3.5, &speed));
}

TEST(SpeedHistory, ForgetsWhatLiesBeforeTheWindowButKeepsTheValueThere) {
    plot::SpeedHistory h;
    for (int t = 0; t < 10; ++t)
        h.add(snapshot(t, {player("Alice", static_cast<float>(t * 100))}));
    h.forgetBefore(5.5);
    float speed = 0;
    ASSERT_TRUE(plot::speedAt(h.players()[0], 5.5, &speed));
    EXPECT_EQ(speed, 500.0f);
    EXPECT_EQ(h.players()[0].samples.size(), 5u);
}

TEST(ArenaMotion, CarsBounceOffTheWallsAndTheirArrowsTurnWithThem) {
    struct Case {
        float position, velocity;
        double seconds;
        float want;
        float sign;
    } cases[] = {
        {0, 1000, 1.0, 1000, 1},      // free run
        {4000, 1000, 0.2, 3992, -1},  // one wall: 4200 is 104 past it
        {0, 1000, 16.384, 0, 1},      // there and back across the pitch twice
        {0, -1000, 5.0, -3192, -1},   // the far wall
    };
    for (const Case& c : cases) {
        float sign = 1;
        const float got = bounce(c.position, c.velocity, c.seconds, kPitchHalfWidth, &sign);
        EXPECT_NEAR(got, c.want, 0.5f) << c.position << " " << c.velocity << " " << c.seconds;
        EXPECT_EQ(sign, c.sign);
    }
}

TEST(ArenaMotion, NewCarsSpawnInTheirHalfAndMoveWithTheClock) {
    ArenaMotion m;
    sim::Snapshot s = snapshot(0.0, {player("Alice", 0, 0, 1), player("Bob", 0, 1, 2)});
    s.players[0].car.velocity[1] = 500;  // along the pitch
    m.update(s, 0.0);
    ASSERT_EQ(m.cars().size(), 2u);
    EXPECT_LT(m.cars()[0].y, 0.0f);
    EXPECT_GT(m.cars()[1].y, 0.0f);
    const float start = m.cars()[0].y;
    m.update(s, 2.0);
    EXPECT_NEAR(m.cars()[0].y, start + 1000.0f, 0.5f);
    // A respawn is a new car: back to the spawn point.
    s.players[0].car.number = 3;
    m.update(s, 3.0);
    EXPECT_NEAR(m.cars()[0].y, start, 0.5f);
}

TEST(ConsoleInput, CompletesNamesAndQuotesWhatTheConsoleWouldSplit) {
    const std::vector<std::string> names = {"plugin",        "plugin load",  "plugin list",
                                            "plugin unload", "tarvel_delay", "tarvel_enabled"};
    std::vector<std::string> choices;
    EXPECT_EQ(WindowUi::complete("tarvel_e", names, &choices), "tarvel_enabled ");
    EXPECT_EQ(WindowUi::complete("plugin lo", names, &choices), "plugin load ");
    EXPECT_EQ(WindowUi::complete("sim wait 1; tarvel_d", names, &choices),
              "sim wait 1; tarvel_delay ");
    choices.clear();
    EXPECT_EQ(WindowUi::complete("plugin l", names, &choices), "plugin l");
    EXPECT_EQ(choices, (std::vector<std::string>{"plugin list", "plugin load"}));
    EXPECT_EQ(WindowUi::complete("nothing", names, &choices), "nothing");

    EXPECT_EQ(consoleWord("Alice"), "Alice");
    EXPECT_EQ(consoleWord("Mary Ann"), "\"Mary Ann\"");
    EXPECT_EQ(consoleWord("a;b"), "\"a;b\"");
    EXPECT_EQ(consoleWord(""), "\"\"");
}

}  // namespace
}  // namespace tarvel::window

namespace tarvel::plot {
namespace {

TEST(PlotTitle, NamesTheGamesOfTheRun) {
    SpeedHistory h;
    EXPECT_EQ(runTitle(h), "Car speeds: no game");
    sim::Snapshot s;
    s.kind = sim::GameKind::Local;
    s.game = 1;
    h.add(s);
    s.kind = sim::GameKind::Replay;
    s.game = 2;
    s.clock = 1;
    h.add(s);
    s.kind = sim::GameKind::Online;
    s.game = 3;
    s.playlistId = 6;
    s.clock = 2;
    h.add(s);
    EXPECT_EQ(runTitle(h), "Car speeds: local game, replay, online game (playlist 6)");
}

}  // namespace
}  // namespace tarvel::plot
