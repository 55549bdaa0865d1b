// The settings screen itself: its commands' errors, a panel that throws, plug-ins unloaded while
// frames are being drawn, and the screenshot.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "ui_host.h"

namespace tarvel::test {
namespace {

using Lines = std::vector<std::string>;

TEST(ScreenCommands, BadInputGetsOneLineAndChangesNothing) {
    UiHost ui;
    ASSERT_TRUE(ui.runLines("plugin load Tarvel\nplugin load UiWatcher"));
    const struct {
        const char* command;
        const char* error;
    } cases[] = {
        {"ui frames", "ui frames: wrong arguments; usage: ui frames N"},
        {"ui frames 0", "ui frames: N must be a whole number from 1 to 100000"},
        {"ui frames 2.5", "ui frames: N must be a whole number from 1 to 100000"},
        {"ui frames many", "ui frames: N must be a whole number from 1 to 100000"},
        {"ui frames 100001", "ui frames: N must be a whole number from 1 to 100000"},
        {"ui click", "ui click: wrong arguments; usage: ui click LABEL"},
        {"ui click Disable Tarvel", "ui click: no item \"Disable Tarvel\" on any settings panel"},
        {"ui hover increment", "ui hover: no item \"increment\" on any settings panel"},
        {"ui drag Increment", "ui drag: wrong arguments; usage: ui drag LABEL TO [FROM]"},
        {"ui drag Increment far", "ui drag: wrong arguments; usage: ui drag LABEL TO [FROM]"},
        {"ui drag Multipliers 0.5", "ui drag: no item \"Multipliers\" on any settings panel"},
        {"ui drag Increment inf", "ui drag: not a finite fraction: inf"},
        {"ui drag Increment nan 0.5", "ui drag: not a finite fraction: nan"},
        {"ui drag Increment 0.5 1e400", "ui drag: not a finite fraction: 1e400"},
        {"ui drag Increment -infinity", "ui drag: not a finite fraction: -infinity"},
        {"ui type delay", "ui type: wrong arguments; usage: ui type LABEL TEXT"},
        {"ui press now", "ui press: wrong arguments; usage: ui press"},
        {"ui show all", "ui show: wrong arguments; usage: ui show"},
    };
    for (const auto& c : cases) {
        ui.takeLines();
        EXPECT_FALSE(ui.host().execute(c.command)) << c.command;
        const Lines transcript = ui.lines();
        ASSERT_FALSE(transcript.empty()) << c.command;
        EXPECT_EQ(transcript.back(), c.error) << c.command;
        EXPECT_EQ(ui.watched(), Lines{}) << c.command;
    }
}

TEST(ScreenCommands, GoWithTheScreen) {
    UiHost ui;
    ASSERT_TRUE(ui.runLines("plugin load Tarvel"));
    ui.closeScreen();
    ui.takeLines();
    EXPECT_FALSE(ui.host().execute("ui show"));
    EXPECT_EQ(ui.lastLine(), "unknown command or variable: ui");
}

TEST(ScreenPanels, APanelThatThrowsIsLoggedOnceAndTheOthersStillDraw) {
    UiHost ui;
    ASSERT_TRUE(ui.runLines("plugin load UiThrower\nplugin load Tarvel"));
    ui.takeLines();
    ASSERT_TRUE(ui.runLines("ui frames 30"));
    int noticed = 0;
    for (const std::string& line : ui.lines()) {
        if (line == "ui: the settings panel \"UiThrower\" threw and is no longer drawn")
            ++noticed;
    }
    EXPECT_EQ(noticed, 1);
    EXPECT_EQ(ui.host().pluginExceptions(), 1);
    const Lines shown = ui.show();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front(), "ui show: panel \"Tarvel\"");
    // And it can still be operated.
    ASSERT_TRUE(ui.runLines("ui click Enable Tarvel"));
    EXPECT_TRUE(ui.tarvel().cvarManagerRef->getCvar("tarvel_enabled").getBoolValue());
}

TEST(ScreenPanels, ScopesAPanelLeavesOpenAreClosedAndReportedOnce) {
    UiHost ui;
    ASSERT_TRUE(ui.runLines("plugin load UiSloppy\nplugin load Tarvel"));
    ui.takeLines();
    ASSERT_TRUE(ui.runLines("ui frames 30"));
    EXPECT_EQ(ui.lines(),
              Lines{"ui: the settings panel \"UiSloppy\" left Dear ImGui scopes open; the screen "
                    "closes them"});
    const Lines shown = ui.show();
    ASSERT_GE(shown.size(), 3u);
    EXPECT_EQ(shown[0], "ui show: panel \"UiSloppy\"");
    EXPECT_EQ(shown[1], "  sloppy");
    EXPECT_EQ(shown[2], "ui show: panel \"Tarvel\"");
    ASSERT_TRUE(ui.runLines("ui click Enable Tarvel"));
    EXPECT_TRUE(ui.tarvel().cvarManagerRef->getCvar("tarvel_enabled").getBoolValue());
}

TEST(ScreenPanels, UnloadingWhileFramesAreDrawnNeverTouchesTheGoneInstance) {
    UiHost ui;
    ASSERT_TRUE(ui.runLines("plugin load Tarvel"));
    ui.screen()->startDrawing();
    for (int round = 0; round < 20; ++round) {
        ASSERT_TRUE(ui.runLines("plugin unload Tarvel"));
        WaitForFrames(*ui.screen(), 1);
        ASSERT_TRUE(ui.runLines("plugin load Tarvel"));
        WaitForFrames(*ui.screen(), 2);
    }
    ui.screen()->stopDrawing();
    EXPECT_GE(ui.screen()->framesDrawn(), 60u);
    const Lines shown = ui.show();
    ASSERT_GT(shown.size(), 1u);
    EXPECT_EQ(shown[1], "  [ ] Enable Tarvel");
    EXPECT_EQ(ui.host().pluginExceptions(), 0);
}

TEST(ScreenPanels, AFreshInstanceIsAttachedBeforeItDraws) {
    // A reloaded module has a new copy of Dear ImGui with no context: drawing it without the
    // attach would crash.
    UiHost ui;
    ASSERT_TRUE(
        ui.runLines("plugin load Tarvel\nui frames 3\nplugin unload Tarvel\nplugin load Tarvel"));
    EXPECT_EQ(ui.show().size(), 12u);
}

TEST(Screenshot, WritesAPngOfTheScreen) {
    UiHost ui;
    ASSERT_TRUE(ui.runLines("plugin load Tarvel\nui hover delay"));
    const std::filesystem::path file = ui.hostFolder() / "screen.png";
    std::string error;
    const bool written = ui.screen()->writeScreenshot(file, &error);
#if TARVEL_WITH_GL
    ASSERT_TRUE(written) << error;
    std::ifstream in(file, std::ios::binary);
    unsigned char header[24] = {};
    in.read(reinterpret_cast<char*>(header), sizeof header);
    const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    EXPECT_TRUE(std::equal(signature, signature + 8, header));
    const auto be32 = [&](int at) {
        return (header[at] << 24) | (header[at + 1] << 16) | (header[at + 2] << 8) | header[at + 3];
    };
    EXPECT_EQ(be32(16), static_cast<int>(ui::kDisplayWidth));
    // As high as the panels' windows reach: one panel here.
    EXPECT_EQ(be32(20), 312);
    // A screenshot is just another frame: it writes no variable.
    EXPECT_EQ(ui.watched(), Lines{});
#else
    EXPECT_FALSE(written);
    EXPECT_EQ(error,
              "this tarvel-host was built without the OpenGL renderer (TARVEL_WITH_GL is OFF)");
#endif
}

TEST(Screenshot, AnUnwritablePathIsReported) {
#if TARVEL_WITH_GL
    UiHost ui;
    ASSERT_TRUE(ui.runLines("plugin load Tarvel"));
    const std::filesystem::path file = ui.hostFolder() / "no-such-dir" / "s.png";
    std::string error;
    EXPECT_FALSE(ui.screen()->writeScreenshot(file, &error));
    EXPECT_EQ(error, "cannot create a file in " + file.parent_path().string() +
                         ": No such file or directory");
#else
    GTEST_SKIP() << "built without the OpenGL renderer";
#endif
}

}  // namespace
}  // namespace tarvel::test
