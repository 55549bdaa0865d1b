// Frames drawn on the render thread while hits, boosts and variable changes run on the game
// thread, and clicks on the panel write variables from the render thread. Run under
// ThreadSanitizer (`ctest --preset tsan`), it must report nothing; elsewhere it still checks
// that the rule's state came through intact.
#include <gtest/gtest.h>

#include <imgui.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include "ui/headless_context.h"
#include "ui/panel_host.h"
#include "ui_host.h"

namespace tarvel::test {
namespace {

TEST(RenderThreadRaces, DrawingWhileTheGameRunsReportsNothing) {
    UiHost ui;
    ASSERT_TRUE(ui.runLines("plugin load Tarvel"));
    ASSERT_TRUE(ui.runLines(kThreePlayers));
    ASSERT_TRUE(ui.runLines("tarvel_enabled 1"));
    ui.screen()->startDrawing();
    const std::uint64_t before = ui.screen()->framesDrawn();
    for (int round = 0; round < 200; ++round) {
        // Hits and their boosts, on the game thread, while frames read the multipliers.
        ASSERT_TRUE(ui.runLines("sim bump A C\nsim bump B A"));
        WaitForFrames(*ui.screen(), 1);
        ASSERT_TRUE(ui.runLines("sim wait 0.1"));
        // Variable changes from the console, while frames read the variables.
        ASSERT_TRUE(
            ui.runLines("tarvel_multiplier_increment " + std::to_string(0.1 + (round % 5) * 0.1)));
        ASSERT_TRUE(ui.runLines("tarvel_delay " + std::to_string(0.069 + (round % 3) * 0.01)));
        // Writes from the render thread, whose callbacks run here afterwards.
        if (round % 20 == 0) {
            ASSERT_TRUE(ui.runLines("ui drag Increment 0.1 0.05"));
        }
        if (round % 50 == 0) {
            ASSERT_TRUE(ui.runLines("sim countdown"));
        }
    }
    ui.screen()->stopDrawing();
    EXPECT_GT(ui.screen()->framesDrawn(), before);
    EXPECT_EQ(ui.host().misuseCount(), 0);
    EXPECT_EQ(ui.host().pluginExceptions(), 0);
    EXPECT_GT(ui.tarvel().hitCounts[2], 0);
}

// A second drawer, as a window is: its own thread, its own context, a panel host of its own,
// taking turns at Dear ImGui with the headless screen, while plug-ins come and go.
TEST(RenderThreadRaces, TwoDrawersTakeTurnsWhilePluginsComeAndGo) {
    UiHost ui;
    ASSERT_TRUE(ui.runLines("plugin load Tarvel"));
    ui::PanelHost panels(ui.host());
    std::atomic<bool> done{false};
    std::atomic<int> frames{0};
    std::thread window([&] {
        const host::HostThread renderThread;  // drawing as the host's render thread does
        ui::HeadlessContext context;
        // At least one frame, however late this thread gets to run.
        do {
            {
                std::lock_guard turn(ui::imguiTurn());
                ui::HeadlessContext::Current current(context);
                ImGui::NewFrame();
                panels.drawPanels(context.get());
                ImGui::Render();
            }
            ++frames;
            // A window waits for the display between frames (and lets the other drawer in).
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        } while (!done.load());
    });
    ui.screen()->startDrawing();
    for (int round = 0; round < 30; ++round) {
        ASSERT_TRUE(ui.runLines("plugin unload Tarvel"));
        ASSERT_TRUE(ui.runLines("plugin load Tarvel"));
        ASSERT_TRUE(ui.runLines("ui click Enable Tarvel"));
        (void)panels.panelTitles();
    }
    ui.screen()->stopDrawing();
    done = true;
    window.join();
    EXPECT_GT(frames.load(), 0);
    EXPECT_EQ(ui.host().misuseCount(), 0);
    EXPECT_EQ(ui.host().pluginExceptions(), 0);
}

}  // namespace
}  // namespace tarvel::test
