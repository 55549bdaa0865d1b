// The window's frames on a render thread of their own, against console commands, hits and
// boosts on the game thread: what ThreadSanitizer checks (ctest --preset tsan runs it). The
// frames are the window's own (WindowUi with the panel host and the real Tarvel panel), drawn in
// a headless Dear ImGui context, so no display is needed; the mouse clicks the panel's checkbox
// and the cars, as a user would.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "core/game_loop.h"
#include "core/log.h"
#include "core/script.h"
#include "host_fixture.h"
#include "sim/game.h"
#include "ui/headless_context.h"
#include "ui/panel_host.h"
#include "ui/settings_screen.h"
#include "window/window_state.h"
#include "window/window_ui.h"

namespace tarvel::test {
namespace {

using window::ClockMode;
using window::ClockReading;
using window::kStepSeconds;
using window::Shown;
using window::WindowLinks;
using window::WindowState;
using window::WindowUi;

// The render thread draws in a headless context of its own (fonts built, no renderer) of this
// size, as the window would.
const ImVec2 kDisplay(1280, 800);

TEST(WindowFrames, RaceWithNothingOnTheGameThread) {
    test::TestHost t({.game = true});
    host::Host& host = t.host();
    WindowState state;
    host::Log::Subscription lines =
        host.subscribeLog([&state](const host::LogLine&) { state.changed(); });
    host::GameLoop loop(host);
    host::ScriptRunner runner(host);
    loop.setLineRunner([&runner](const std::string& line) { runner.runLine(line); });
    for (const char* line :
         {"plugin load Tarvel", "tarvel_enabled 1", "sim game local", "sim player Alice",
          "sim player Bob", "sim velocity Alice 900 200 0"}) {
        ASSERT_TRUE(host.execute(line)) << line;
    }
    state.addSnapshot(t.game().snapshot());
    sim::SnapshotSubscription snapshots = t.game().onSnapshot(
        [&state](const sim::SnapshotPtr& snapshot) { state.addSnapshot(snapshot); });

    WindowLinks links;
    links.panels = &t.session().panels();
    links.linesSince = [&host](std::uint64_t seq) { return host.linesSince(seq); };
    links.submit = [&loop](std::string line) { loop.submit(std::move(line)); };
    links.setClock = [&loop](ClockMode m) {
        loop.setWallClock(true, m == ClockMode::Slow ? 0.1 : 1.0);
    };
    links.step = [&host, &loop] { host.post([&loop] { loop.step(kStepSeconds); }); };

    std::atomic<bool> done{false};
    std::atomic<int> frames{0};
    std::thread render([&] {
        const host::HostThread renderThread;  // drawing as the host's render thread does
        ui::HeadlessContext context({.displaySize = kDisplay});
        WindowUi ui(state, links);
        for (int i = 0; !done || i < 200; ++i) {
            const Shown shown = state.shown();
            ImVec2 mouse(-1, -1);
            // Every few frames a click: on the panel's checkbox, on a car, on another car.
            const int phase = i % 12;
            if (!shown.panels.empty() && phase < 2)
                mouse = ImVec2(shown.panels[0].itemX, shown.panels[0].itemY);
            if (shown.cars.size() >= 2 && phase >= 4 && phase < 6)
                mouse = ImVec2(shown.cars[0].x, shown.cars[0].y);
            if (shown.cars.size() >= 2 && phase >= 8 && phase < 10)
                mouse = ImVec2(shown.cars[1].x, shown.cars[1].y);
            std::lock_guard turn(ui::imguiTurn());
            ui::HeadlessContext::Current current(context);
            ImGuiIO& io = ImGui::GetIO();
            io.MousePos = mouse;
            io.MouseDown[0] = phase == 1 || phase == 5 || phase == 9;
            ImGui::NewFrame();
            ui.frame(context.get(), static_cast<std::uint64_t>(i));
            ImGui::Render();
            ++frames;
        }
    });

    // Meanwhile the game thread: hits, boosts, typed lines, clock steps.
    loop.setWallClock(true, 1.0);
    for (int i = 0; i < 300; ++i) {
        loop.submit(i % 2 ? "sim bump Alice Bob" : "sim bump Bob Alice");
        if (i % 25 == 0)
            loop.submit("tarvel_enabled " + std::to_string((i / 25) % 2));
        if (i % 10 == 0)
            host.post([&loop] { loop.step(0.05); });
        ASSERT_TRUE(loop.runOnce(std::chrono::milliseconds(2)));
        ClockReading reading;
        reading.host = host.now();
        reading.rate = 1.0;
        reading.carry = 0.1;
        state.setClock(reading);
    }
    done = true;
    while (frames < 200)
        ASSERT_TRUE(loop.runOnce(std::chrono::milliseconds(2)));
    render.join();
    // What the frames' clicks submitted ran on the game thread.
    for (int i = 0; i < 5; ++i)
        loop.runOnce(std::chrono::milliseconds(1));
    EXPECT_GT(frames.load(), 0);
    EXPECT_EQ(host.misuseCount(), 0);
}

// A long `ui frames` line on the game thread: the settings screen draws its frames a turn at a
// time and lets a drawer waiting for the turn in between them, so the window's frames keep
// coming while the line runs.
TEST(WindowFrames, KeepComingWhileAUiFramesLineRuns) {
    test::TestHost t({.game = true, .screen = true});
    host::Host& host = t.host();
    ASSERT_TRUE(host.execute("plugin load Tarvel"));
    ui::SettingsScreen& screen = *t.screen();
    WindowState state;
    WindowLinks links;
    links.panels = &t.session().panels();
    links.linesSince = [&host](std::uint64_t seq) { return host.linesSince(seq); };

    constexpr std::uint64_t kFrames = 3000;
    const std::uint64_t base = screen.framesDrawn();
    std::atomic<bool> finished{false};
    std::atomic<int> drawn{0};
    std::atomic<int> during{0};  // window frames drawn while the screen was within the line
    std::thread render([&] {
        const host::HostThread renderThread;  // drawing as the host's render thread does
        ui::HeadlessContext context({.displaySize = kDisplay});
        WindowUi ui(state, links);
        for (std::uint64_t i = 0; !finished; ++i) {
            std::unique_lock turn = ui::waitForTurn();
            const std::uint64_t before = screen.framesDrawn();
            {
                ui::HeadlessContext::Current current(context);
                ImGui::NewFrame();
                ui.frame(context.get(), i);
                ImGui::Render();
            }
            const std::uint64_t after = screen.framesDrawn();
            turn.unlock();
            ++drawn;
            if (before > base && after < base + kFrames)
                ++during;
        }
    });
    while (drawn == 0)
        std::this_thread::yield();
    ASSERT_TRUE(host.execute("ui frames " + std::to_string(kFrames)));
    finished = true;
    render.join();
    EXPECT_EQ(screen.framesDrawn(), base + kFrames);
    EXPECT_GT(during.load(), 0);
}

}  // namespace
}  // namespace tarvel::test
