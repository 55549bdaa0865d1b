// The window's parts that need no display: the speed history gathered from snapshots, the
// arena's made-up motion, the console's completion, quoting and keyboard focus, the panes'
// layout, the script clock's played waits, the plot's title.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include "core/normalise.h"
#include "core/script.h"
#include "host_fixture.h"
#include "player_views.h"
#include "plot/plot_image.h"
#include "plot/speed_history.h"
#include "sim/game.h"
#include "ui/headless_context.h"
#include "window/arena.h"
#include "window/arena_pane.h"
#include "window/console_focus.h"
#include "window/console_pane.h"
#include "window/layout.h"
#include "window/match_view.h"
#include "window/script_clock.h"
#include "window/window_ui.h"

namespace tarvel::test {
namespace {

using plot::runTitle;
using plot::SpeedHistory;
using window::ArenaMotion;
using window::Border;
using window::bounce;
using window::ClockMode;
using window::ClockPhase;
using window::ClockReading;
using window::ConsoleFocus;
using window::ConsolePane;
using window::dragBorder;
using window::kBorder;
using window::kMinPaneHeight;
using window::kMinPaneWidth;
using window::kPitchHalfWidth;
using window::kSettingsWidth;
using window::layoutPanes;
using window::PaneLayout;
using window::Rect;
using window::ScriptClock;
using window::Split;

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
    h.add(snapshot(0.0, {playerView({.name = "Alice", .speed = 0})}));
    h.add(snapshot(1.0, {playerView({.name = "Alice", .speed = 1000})}));
    h.add(snapshot(1.5, {playerView({.name = "Alice", .speed = 1000})}));  // no change: no sample
    h.add(snapshot(2.0, {playerView({.name = "Alice", .speed = 1100})}));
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
    sim::Snapshot a = snapshot(1.0, {playerView({.name = "Alice", .speed = 1000}),
                                     playerView({.name = "Bob", .speed = 0, .team = 1, .car = 2})});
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
    c.players[0] = playerView({.name = "Alice", .speed = 1200});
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
    h.add(snapshot(1.0, {playerView({.name = "Alice", .speed = 500})}, sim::GameKind::Local, 1));
    h.add(snapshot(2.0, {}, sim::GameKind::Local, 2));  // `sim game local` again: empty
    h.add(snapshot(3.0, {playerView({.name = "Alice", .speed = 0})}, sim::GameKind::Replay, 3));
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
    sim::Snapshot s = snapshot(0.0, {playerView({.name = "Alice", .speed = 0, .team = 0, .car = 1}),
                                     playerView({.name = "Bob", .speed = 0, .team = 1, .car = 2})});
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

TEST(ArenaMotion, AHeldCarStandsStillUntilItIsLetGo) {
    ArenaMotion m;
    sim::Snapshot s = snapshot(0.0, {playerView({.name = "Alice", .speed = 1300}),
                                     playerView({.name = "Bob", .speed = 900, .team = 1})});
    m.update(s, 0.0);
    m.hold("Alice");
    const float x = m.cars()[0].x;
    m.update(s, 0.5);
    EXPECT_EQ(m.cars()[0].x, x);
    EXPECT_NE(m.cars()[1].x, m.cars()[1].x - 1.0f);
    EXPECT_TRUE(m.moving());  // Bob still does
    m.hold("");
    m.update(s, 1.0);
    EXPECT_NEAR(m.cars()[0].x, x + 650.0f, 0.5f);  // on from where it stood, not from a jump
}

TEST(ConsoleFocus, TheKeysWaitWhileTheInputLineTakesTheKeyboard) {
    ConsoleFocus f;
    // The window opens: the input line is asked for until it is active; the keys wait.
    EXPECT_TRUE(f.focusWindow());
    EXPECT_TRUE(f.focusInput());
    EXPECT_TRUE(f.holdKeys());
    EXPECT_FALSE(f.inputDrawn(false, false));
    EXPECT_TRUE(f.focusInput());
    EXPECT_TRUE(f.holdKeys());
    EXPECT_FALSE(f.inputDrawn(true, false));
    EXPECT_FALSE(f.focusInput());
    EXPECT_FALSE(f.holdKeys());
    EXPECT_FALSE(f.settling());

    // Enter lets go of the input line: taken back at once, and the next keys wait for it.
    EXPECT_TRUE(f.inputDrawn(true, true));
    EXPECT_FALSE(f.inputActive());
    EXPECT_TRUE(f.holdKeys());
    EXPECT_TRUE(f.settling());
    f.inputDrawn(true, false);
    EXPECT_FALSE(f.holdKeys());

    // A panel appears while the input line has the keyboard: the console's window takes the
    // focus back, the input line stays active through the frame, the keys go on.
    f.panelAppeared();
    EXPECT_TRUE(f.focusWindow());
    EXPECT_FALSE(f.focusInput());
    EXPECT_TRUE(f.keepInputActive());
    EXPECT_FALSE(f.holdKeys());
    f.inputDrawn(true, false);
    EXPECT_FALSE(f.focusWindow());

    // The user clicks a panel's slider to type into it: the keys go there, unheld.
    f.inputDrawn(false, false);
    EXPECT_FALSE(f.holdKeys());
    EXPECT_FALSE(f.keepInputActive());
    // A panel appearing now, or a click done elsewhere (a car), gives the input line back.
    f.panelAppeared();
    EXPECT_TRUE(f.focusInput());
    EXPECT_TRUE(f.holdKeys());
    f.inputDrawn(true, false);
    f.inputDrawn(false, false);
    f.giveBack();
    EXPECT_TRUE(f.focusInput());
    EXPECT_TRUE(f.holdKeys());
}

// The panes at the three sizes the screenshots show: inside the window, apart, each at least its
// least size, and the settings column as wide as Tarvel's panel where the window allows it.
// A match in the arena pane, drawn in a headless frame as the window draws it: the cars at their
// places on the field, a demolished one marked where it was, the keyboard's car found, a click on
// the field handing it the keys, the keys held sent as its controls whenever they change, and
// Esc taking them back (its car gets no keys then).
TEST(MatchPane, DrawsTheFieldAndTheKeysDriveTheCarNoBotDrives) {
    using namespace window;
    sim::Snapshot s = snapshot(
        10.0, {playerView({.name = "blue1"}), playerView({.name = "orange1", .team = 1, .car = 2}),
               playerView({.name = "orange2", .team = 1, .car = 3})});
    s.match.running = true;
    s.match.length = 300.0;
    s.match.cars.resize(3);
    s.match.cars[0] = {.onField = true, .driven = true, .x = 0.0f, .y = -2000.0f};
    s.match.cars[1] = {.onField = true, .x = 1000.0f, .y = 2000.0f};
    s.match.cars[2] = {.demolished = true, .x = 0.0f, .y = 2000.0f};
    EXPECT_EQ(keyboardCar(s), "blue1");
    WindowState state;
    state.addSnapshot(std::make_shared<const sim::Snapshot>(s));
    std::vector<std::pair<std::string, DriveKeys>> sent;
    WindowLinks links;
    links.drive = [&sent](std::string name, DriveKeys keys) {
        sent.emplace_back(std::move(name), keys);
    };

    ui::HeadlessContext context({.displaySize = ImVec2(1280, 800)});
    std::lock_guard turn(ui::imguiTurn());
    ui::HeadlessContext::Current current(context);
    ImGuiIO& io = ImGui::GetIO();
    // The keys' indices as the SDL backend gives them (its scancodes).
    io.KeyMap[ImGuiKey_UpArrow] = 82;
    io.KeyMap[ImGuiKey_DownArrow] = 81;
    io.KeyMap[ImGuiKey_LeftArrow] = 80;
    io.KeyMap[ImGuiKey_RightArrow] = 79;
    io.KeyMap[ImGuiKey_A] = 4;
    io.KeyMap[ImGuiKey_Escape] = 41;
    WindowUi ui(state, links);
    std::uint64_t frames = 0;
    auto frame = [&] {
        ImGui::NewFrame();
        ui.frame(context.get(), frames++);
        ImGui::Render();
        return state.shown();
    };
    Shown shown = frame();
    ASSERT_EQ(shown.cars.size(), 2u);
    EXPECT_EQ(shown.cars[0].name, "blue1");
    // The field's y runs across the pane, x down it: blue's half on the left.
    EXPECT_LT(shown.cars[0].x, shown.cars[1].x);
    EXPECT_LT(shown.cars[0].y, shown.cars[1].y);
    // orange2's wreck: as far along the field as orange1, as far across as blue1.
    ASSERT_EQ(shown.wrecks.size(), 1u);
    EXPECT_EQ(shown.wrecks[0].name, "orange2");
    EXPECT_FLOAT_EQ(shown.wrecks[0].x, shown.cars[1].x);
    EXPECT_FLOAT_EQ(shown.wrecks[0].y, shown.cars[0].y);
    EXPECT_TRUE(shown.driving.empty());

    io.KeysDown[82] = true;  // Up, before the keyboard is the car's: nothing is sent
    frame();
    EXPECT_TRUE(sent.empty());
    const auto arena = std::find_if(shown.panes.begin(), shown.panes.end(),
                                    [](const ShownRect& r) { return r.name == "Arena"; });
    ASSERT_NE(arena, shown.panes.end());
    io.MousePos = ImVec2(arena->x + arena->w * 0.5f, arena->y + arena->h * 0.5f);
    frame();
    io.MouseDown[0] = true;
    frame();
    io.MouseDown[0] = false;
    shown = frame();
    EXPECT_EQ(shown.driving, "blue1");
    io.KeyShift = true;
    io.KeysDown[4 + ('D' - 'A')] = true;  // D steers right
    frame();
    frame();  // no change: nothing more is sent
    io.KeysDown[82] = false;
    io.KeysDown[4 + ('S' - 'A')] = true;  // S brakes
    frame();
    io.KeysDown[41] = true;  // Esc
    shown = frame();
    EXPECT_TRUE(shown.driving.empty());
    const std::vector<std::pair<std::string, DriveKeys>> expected = {
        {"blue1", {1.0f, 0.0f, false}},  // Up, held when the click came
        {"blue1", {1.0f, 1.0f, true}},
        {"blue1", {-1.0f, 1.0f, true}},
        {"blue1", {0.0f, 0.0f, false}},  // the keys went back: the car gets none
    };
    EXPECT_EQ(sent, expected);
}

TEST(Layout, EveryPaneFitsFrom800x600Up) {
    auto overlap = [](const Rect& a, const Rect& b) {
        return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
    };
    for (const auto& [w, h] : {std::pair{800.0f, 600.0f}, {1280.0f, 800.0f}, {1920.0f, 1080.0f}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        const PaneLayout l = layoutPanes(w, h, Split{});
        const Rect panes[] = {l.settings, l.console, l.arena, l.speed};
        const Rect all[] = {l.clock, l.settings, l.console,    l.arena,
                            l.speed, l.columns,  l.leftColumn, l.rightColumn};
        float area = 0.0f;
        for (std::size_t i = 0; i < std::size(all); ++i) {
            const Rect& r = all[i];
            EXPECT_GE(r.x, 0.0f);
            EXPECT_GE(r.y, 0.0f);
            EXPECT_LE(r.x + r.w, w);
            EXPECT_LE(r.y + r.h, h);
            area += r.w * r.h;
            for (std::size_t j = i + 1; j < std::size(all); ++j)
                EXPECT_FALSE(overlap(r, all[j])) << i << " and " << j;
        }
        // Together they cover the window but for the gap under the clock bar.
        EXPECT_FLOAT_EQ(area, w * h - w * kBorder);
        for (const Rect& r : panes) {
            EXPECT_GE(r.w, kMinPaneWidth);
            EXPECT_GE(r.h, kMinPaneHeight);
        }
        EXPECT_GE(l.settings.w, std::min(kSettingsWidth, w * 0.55f));
        EXPECT_GE(l.settings.w, std::floor(w * 0.42f));
    }
}

TEST(Layout, BordersDragWithinTheLeastSizesAndTheSplitFollowsAResize) {
    Split s = dragBorder(Split{}, Border::Columns, 10.0f, 1280, 800);
    EXPECT_EQ(layoutPanes(1280, 800, s).settings.w, kMinPaneWidth);
    s = dragBorder(s, Border::Columns, 5000.0f, 1280, 800);
    EXPECT_EQ(layoutPanes(1280, 800, s).arena.w, kMinPaneWidth);
    s = dragBorder(s, Border::Columns, 700.0f + kBorder * 0.5f, 1280, 800);
    EXPECT_EQ(layoutPanes(1280, 800, s).settings.w, 700.0f);
    // The split is kept as shares: the same share of a larger window.
    EXPECT_EQ(layoutPanes(1920, 1080, s).settings.w, std::floor(700.0f / 1280.0f * 1920.0f));

    s = dragBorder(s, Border::LeftColumn, 0.0f, 1280, 800);
    EXPECT_EQ(layoutPanes(1280, 800, s).settings.h, kMinPaneHeight);
    s = dragBorder(s, Border::RightColumn, 10000.0f, 1280, 800);
    EXPECT_EQ(layoutPanes(1280, 800, s).speed.h, kMinPaneHeight);
    const PaneLayout l = layoutPanes(1280, 800, s);
    EXPECT_EQ(l.leftColumn.y, l.settings.y + l.settings.h);
    EXPECT_EQ(l.rightColumn.y + kBorder, l.speed.y);
}

// A script played in the window: its waits held (paused) and let go a step at a time by another
// thread, as the clock buttons do, print what the same lines print headless.
TEST(ScriptClock, WaitsHeldAndSteppedTellTheHeadlessStory) {
    const std::vector<std::string> script = {
        "plugin load Tarvel", "tarvel_enabled 1",
        "sim game local",     "sim player Alice",
        "sim player Bob",     "sim velocity Bob 1000 0 0",
        "sim bump Alice Bob", "sim wait 0.02",
        "sim bump Alice Bob", "sim wait 0.3",
        "sim velocity Bob",   "sim bump Bob Alice; sim wait 0.1",
        "sim velocity Alice", "sim wait 0; sim wait 0.05"};
    auto play = [&](bool played) {
        test::TestHost t({.game = true});
        host::Host& host = t.host();
        ClockReading last;
        int held = 0;  // readings of a wait being played, and held
        ScriptClock clock(
            host,
            [&](const ClockReading& r) {
                last = r;
                held += r.phase == ClockPhase::Playing && r.rate == 0.0;
            },
            60);
        clock.setMode(ClockMode::Paused);
        clock.setPlaying(played, true);
        std::atomic<bool> done{false};
        std::thread stepper([&] {
            while (!done) {
                clock.step(0.05);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        host::ScriptRunner runner(host);
        for (const std::string& line : script) {
            clock.beforeLine();
            runner.runLine(line);
            clock.publishStill();
            EXPECT_EQ(last.phase, ClockPhase::Still) << line;
        }
        done = true;
        stepper.join();
        EXPECT_EQ(host.now(), 0.47);
        EXPECT_EQ(held > 0, played);
        host::Normaliser n;
        n.replace(t.hostFolder().string(), "<host folder>");
        return n.lines(host.transcript());
    };
    const std::vector<std::string> headless = play(false);
    EXPECT_EQ(play(true), headless);
    // The story itself: a boost from the second hit only, after "hit too soon" for the first.
    const auto has = [&](const std::string& text) {
        return std::any_of(headless.begin(), headless.end(),
                           [&](const std::string& l) { return l.find(text) != std::string::npos; });
    };
    EXPECT_TRUE(has("Bob velocity 1200")) << ::testing::PrintToString(headless);
}

// Paused, the clock holds a wait, not the lines around it: a line that does not move the clock
// runs, and the clock is published, without a step.
TEST(ScriptClock, PausedItHoldsNoLineThatDoesNotMoveTheClock) {
    test::TestHost t({.game = true});
    host::Host& host = t.host();
    ScriptClock clock(
        host, [](const ClockReading&) {}, 60);
    clock.setPlaying(true, false);
    // A wait played (a twentieth of a second at x1), then the clock paused.
    clock.beforeLine();
    ASSERT_TRUE(host.execute("sim wait 0.05"));
    clock.publishStill();
    clock.setMode(ClockMode::Paused);
    std::atomic<bool> done{false};
    std::atomic<bool> rescued{false};
    std::thread guard([&] {
        // Had a line been held, nothing but a release would let it go.
        for (int i = 0; i < 500 && !done; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!done) {
            rescued = true;
            clock.release();
        }
    });
    for (const char* line : {"sim game local", "sim wait 0", "sim show"}) {
        clock.beforeLine();
        EXPECT_TRUE(host.execute(line)) << line;
        clock.publishStill();
        clock.publishStill();  // again, as every turn of the window's loop does
    }
    done = true;
    guard.join();
    EXPECT_FALSE(rescued);
}

TEST(ScriptClock, AReleasedClockLetsAHeldWaitEndAtOnce) {
    test::TestHost t({.game = true});
    host::Host& host = t.host();
    ScriptClock clock(
        host, [](const ClockReading&) {}, 60);
    clock.setMode(ClockMode::Paused);
    clock.setPlaying(true, true);
    std::thread closer([&] {
        // Once the wait is held, the window closes.
        while (!clock.step(0.0))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        clock.release();
    });
    clock.beforeLine();
    ASSERT_TRUE(host.execute("sim wait 1000"));
    clock.publishStill();
    closer.join();
    EXPECT_EQ(host.now(), 1000.0);
}

TEST(ConsoleInput, CompletesNamesOutsideQuotesAndComments) {
    const host::CompletionNames names = {
        {"plugin list", "plugin load", "plugin unload", "sim bump", "sim wait"},
        {"tarvel_delay", "tarvel_enabled"}};
    struct Case {
        const char* line;
        const char* completed;
        std::vector<std::string> choices;
    } cases[] = {
        {"tarvel_e", "tarvel_enabled ", {}},
        {"plugin lo", "plugin load ", {}},
        {"sim wait 1; tarvel_d", "sim wait 1; tarvel_delay ", {}},
        // The prompt's rules, the window's too: blanks as typed, quotes and comments.
        {"sim  bu", "sim  bump ", {}},
        {"sim wait 1 // tarvel_d", "sim wait 1 // tarvel_d", {}},
        {"tarvel_delay \"tarvel_d", "tarvel_delay \"tarvel_d", {}},
        // An escaped quote leaves the quote open; an escaped backslash before it closes it.
        {"sim player \"a\\\"; tarvel_d", "sim player \"a\\\"; tarvel_d", {}},
        {"sim player \"a\\\\\"; tarvel_d", "sim player \"a\\\\\"; tarvel_delay ", {}},
        {"plugin l", "plugin l", {"list", "load"}},
        {"tarvel_", "tarvel_", {"tarvel_delay", "tarvel_enabled"}},
        {"nothing", "nothing", {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> choices;
        EXPECT_EQ(ConsolePane::complete(c.line, names, &choices), c.completed) << c.line;
        EXPECT_EQ(choices, c.choices) << c.line;
    }
}

}  // namespace
}  // namespace tarvel::test

namespace tarvel::test {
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
}  // namespace tarvel::test
