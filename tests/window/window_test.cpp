// tarvel-host --window under a virtual X server, driven with real X input: the demo tells the
// headless story, the console takes typed commands (a long line whole; Ctrl+U and Ctrl+W edit
// it), the settings panel's checkbox takes a click, two clicks on cars bump them (the first held
// still; two that arrive at once are two), the clock buttons hold and let go a played wait, a
// match plays with a car driven from the keyboard and the match button plays and stops one,
// --clock manual and --strict are honoured, the window opens at --window-size, the speed pane
// zooms, pans and fits again, twelve players keep one colour each in both panes, the panes are
// readable from 800x600 up and docs/ holds what they show, a window screenshot shows them, and a
// lost display ends the host as a close does. Without Xvfb and xdotool the tests skip; without a
// display at all --window fails with one line.
//
// TARVEL_WINDOW_SCREENSHOTS=DIR writes the readability test's screenshots of the demo into DIR
// (docs/ holds them: window.png at 1280x800, window-800x600.png, window-1920x1080.png), and the
// match test's (window-match.png).
//
// Index of this file:
// [SECTION] The fixture: a host folder, the window on the test's X server, typing and clicking
// [SECTION] Input: typed commands, the settings checkbox, cars, a long line
// [SECTION] A match: the keyboard drives a car, the button plays and stops one
// [SECTION] Time: the clock buttons, the demo's story, --clock manual and --strict
// [SECTION] What is shown: a screenshot, the panes at three sizes
// [SECTION] The end: a close, a lost display, no display at all
#include <gtest/gtest.h>
#include <signal.h>
#include <stb/stb_image.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "child_process.h"
#include "core/normalise.h"
#include "images.h"
#include "xvfb_session.h"

namespace tarvel::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// How long a wait for what the window does may take: far past its time, for a loaded machine.
constexpr auto kWait = 60s;
// The last line `window show` prints: the clock pane's last button.
constexpr char kShowEnds[] = "window: button Step 0.1 s at ";

std::string environmentValue(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

//-----------------------------------------------------------------------------
// [SECTION] The fixture: a host folder, the window on the test's X server, typing and clicking
//-----------------------------------------------------------------------------

// A fresh host folder holding Tarvel.dll, removed afterwards.
class HostFolder {
public:
    HostFolder() {
        std::string pattern = (fs::temp_directory_path() / "tarvel-window-XXXXXX").string();
        root_ = mkdtemp(pattern.data());
        fs::create_directories(root_ / "plugins");
        fs::copy_file(fs::path(TARVEL_PLUGINS_DIR) / "Tarvel.dll",
                      root_ / "plugins" / "Tarvel.dll");
    }
    ~HostFolder() {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    const fs::path& root() const { return root_; }

private:
    fs::path root_;
};

struct Point {
    int x = 0;
    int y = 0;
};

class WindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (haveXvfbTools())
            server_ = std::make_unique<Xvfb>();
    }
    static void TearDownTestSuite() { server_.reset(); }

    void SetUp() override {
        // CI sets TARVEL_REQUIRE_XVFB, so that missing tools fail there instead of skipping.
        if (!server_ && !environmentValue("TARVEL_REQUIRE_XVFB").empty())
            FAIL() << "Xvfb and xdotool are not installed (TARVEL_REQUIRE_XVFB is set)";
        if (!server_)
            GTEST_SKIP() << "Xvfb and xdotool are not installed";
        ASSERT_FALSE(server_->display().empty()) << "Xvfb did not start";
    }

    const std::string& display() const { return server_->display(); }
    std::string output() const { return host_->output(); }
    std::string errors() const { return host_->errors(); }
    // Waits until the host's standard output holds `text`.
    bool shows(const std::string& text, std::chrono::milliseconds timeout = kWait) const {
        return host_->waitForOutput(text, timeout);
    }

    // Starts tarvel-host --window (with `script`, if any, played at no pace, and `options`)
    // and focuses it.
    // With `workingFolder`, the host runs there, its host folder given as `host` (relative).
    void open(const std::vector<std::string>& script = {},
              const std::vector<std::string>& options = {}, const fs::path& workingFolder = {}) {
        std::vector<std::string> args = {
            "--host-folder", workingFolder.empty() ? folder_.root().string() : std::string("host"),
            "--package-folder", TARVEL_PACKAGE_DIR, "--window"};
        if (!script.empty()) {
            const fs::path file = folder_.root() / "script.tvs";
            std::ofstream s(file);
            for (const std::string& line : script)
                s << line << "\n";
            args.insert(args.end(), {"--script", file.string(), "--script-pace", "0"});
        }
        args.insert(args.end(), options.begin(), options.end());
        std::vector<std::string> environment = {"DISPLAY=" + display(),
                                                "HOME=" + environmentValue("HOME"),
                                                "PATH=" + environmentValue("PATH")};
        // A sanitizer build's options reach the host too.
        for (const char* name : {"TSAN_OPTIONS", "ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
            if (!environmentValue(name).empty())
                environment.push_back(std::string(name) + "=" + environmentValue(name));
        }
        host_ = std::make_unique<ChildProcess>(Command{.program = TARVEL_HOST_EXE,
                                                       .arguments = std::move(args),
                                                       .environment = std::move(environment),
                                                       .inheritEnvironment = false,
                                                       .folder = workingFolder});
        std::optional<std::string> id =
            xdotool(display(), {"search", "--sync", "--onlyvisible", "--name", "^tarvel-host$"});
        ASSERT_TRUE(id) << errors();
        window_ = id->substr(0, id->find('\n'));
        ASSERT_TRUE(xdotool(display(), {"windowfocus", "--sync", window_}));
        const std::optional<std::string> geometry =
            xdotool(display(), {"getwindowgeometry", "--shell", window_});
        ASSERT_TRUE(geometry);
        std::smatch m;
        ASSERT_TRUE(std::regex_search(*geometry, m, std::regex("X=(\\d+)\\s+Y=(\\d+)")));
        origin_ = {std::stoi(m[1]), std::stoi(m[2])};
    }

    // Types a console line into the focused input and presses Enter.
    void type(const std::string& line, int delay = 15) {
        ASSERT_TRUE(xdotool(display(), {"type", "--delay", std::to_string(delay), line}));
        ASSERT_TRUE(xdotool(display(), {"key", "Return"}));
    }

    // Moves the pointer to a point in window pixels. (Without --sync: xdotool's waits for a
    // move that never comes when the pointer is there already.)
    void point(Point p) {
        ASSERT_TRUE(xdotool(display(), {"mousemove", std::to_string(origin_.x + p.x),
                                        std::to_string(origin_.y + p.y)}));
    }

    // Clicks at a point in window pixels.
    void click(Point p) {
        point(p);
        // A frame with the pointer there before the press, as a hand would give it.
        std::this_thread::sleep_for(150ms);
        ASSERT_TRUE(xdotool(display(), {"click", "1"}));
        std::this_thread::sleep_for(150ms);
    }

    // The last `window show` line that matches `pattern`, its numbers.
    std::vector<int> shown(const std::string& pattern) {
        const std::string text = output();
        std::vector<int> numbers;
        const std::regex re(pattern);
        for (auto it = std::sregex_iterator(text.begin(), text.end(), re);
             it != std::sregex_iterator(); ++it) {
            numbers.clear();
            for (std::size_t i = 1; i < it->size(); ++i)
                numbers.push_back(std::stoi((*it)[i]));
        }
        return numbers;
    }

    // The console's input line: clicking it gives it the keyboard back.
    Point consoleInput() {
        const std::vector<int> pane =
            shown("window: pane Console at (\\d+) (\\d+) size (\\d+) (\\d+)");
        EXPECT_EQ(pane.size(), 4u);
        if (pane.size() != 4)
            return {};
        return {pane[0] + pane[2] / 2, pane[1] + pane[3] - 16};
    }

    // How often `text` stands in the output so far.
    std::size_t count(const std::string& text) const {
        const std::string all = output();
        std::size_t n = 0;
        for (std::size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1))
            ++n;
        return n;
    }
    // Waits until `text` stands in the output `n` times.
    bool waitForCount(const std::string& text, std::size_t n,
                      std::chrono::milliseconds timeout = kWait) const {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (count(text) < n) {
            if (std::chrono::steady_clock::now() >= end)
                return false;
            std::this_thread::sleep_for(25ms);
        }
        return true;
    }

    // `window show`, and waits for all it prints. Its last line is the clock pane's last button:
    // until that is read, what was read of it (the machine loaded, the host halfway through
    // writing it) would leave the last show's lines the latest.
    void showAndWait() {
        const std::size_t before = count(kShowEnds);
        type("window show");
        ASSERT_TRUE(waitForCount(kShowEnds, before + 1)) << output();
    }
    // What the last `window show` printed, from its echoed line on.
    std::string lastShow() const {
        const std::string all = output();
        const std::size_t at = all.rfind("> window show\n");
        return at == std::string::npos ? std::string() : all.substr(at);
    }

    // Aims at a car as it moves: points at it (and presses, with `press`) where a `window show`
    // puts it, until the next show says `what` of it. On a loaded machine the pointer may come
    // after the car has left the radius it is picked within; a hand would aim again from where it
    // has got to, and so does this, a few times.
    bool aimAt(const std::string& car, const std::string& what, bool press) {
        for (int attempt = 0; attempt < 10; ++attempt) {
            showAndWait();
            const std::vector<int> at = shown("window: car " + car + " at (\\d+) (\\d+)");
            if (at.size() != 2)
                return false;
            if (press) {
                click({at[0], at[1]});
            } else {
                point({at[0], at[1]});
                std::this_thread::sleep_for(200ms);
            }
            showAndWait();
            const std::string shownNow = lastShow();
            if (shownNow.find(what) != std::string::npos)
                return true;
            // A press that missed picks nothing; one that picked another car is no miss.
            if (press && shownNow.find("'s car is held still") != std::string::npos)
                return false;
        }
        return false;
    }

    // A folder as a user of the README has it, for the README's pictures (so that what the
    // console shows names no folder of this machine): examples/demo.tvs, a host folder `host`
    // holding Tarvel.dll, and docs/ for the pictures. open(..., neutralFolder()) plays there.
    fs::path neutralFolder() {
        const fs::path work = folder_.root() / "work";
        fs::create_directories(work / "host" / "plugins");
        fs::create_directories(work / "examples");
        fs::create_directories(work / "docs");
        fs::copy_file(fs::path(TARVEL_PLUGINS_DIR) / "Tarvel.dll", work / "host/plugins/Tarvel.dll",
                      fs::copy_options::overwrite_existing);
        fs::copy_file(TARVEL_DEMO_SCRIPT, work / "examples/demo.tvs",
                      fs::copy_options::overwrite_existing);
        return work;
    }

    // Where the window shows `name`'s car, once a frame has drawn it ({} when none does soon).
    std::vector<int> carOf(const std::string& name) {
        const auto end = std::chrono::steady_clock::now() + kWait;
        for (;;) {
            showAndWait();
            std::vector<int> at = shown("window: car " + name + " at (\\d+) (\\d+)");
            if (at.size() == 2 || std::chrono::steady_clock::now() >= end)
                return at;
            std::this_thread::sleep_for(50ms);
        }
    }

    // The headless transcript of a script, run in a host folder as fresh as this one.
    std::string headless(const fs::path& script) {
        HostFolder fresh;
        const Ran ran =
            run({.program = TARVEL_HOST_EXE,
                 .arguments = {"--host-folder", fresh.root().string(), "--package-folder",
                               TARVEL_PACKAGE_DIR, "--script", script.string()},
                 .inheritEnvironment = false,
                 .timeLimit = kWait});
        EXPECT_EQ(ran.exit, exitCode(0)) << ran.errors;
        return host::Normaliser().replace(fresh.root().string(), "<host folder>").text(ran.output);
    }
    // This run's transcript, as headless() masks it.
    std::string transcript() const {
        return host::Normaliser().replace(folder_.root().string(), "<host folder>").text(output());
    }

    // The window's size, as X gives it.
    void resize(int width, int height) {
        ASSERT_TRUE(xdotool(display(), {"windowsize", "--sync", window_, std::to_string(width),
                                        std::to_string(height)}));
    }

    HostFolder folder_;
    std::unique_ptr<ChildProcess> host_;
    std::string window_;
    Point origin_;

    static std::unique_ptr<Xvfb> server_;
};

std::unique_ptr<Xvfb> WindowTest::server_;

//-----------------------------------------------------------------------------
// [SECTION] Input: typed commands, the settings checkbox, cars, a long line
//-----------------------------------------------------------------------------

TEST_F(WindowTest, TypedCommandsRunAndTheirLinesReachStandardOutput) {
    open();
    type("plugin load Tarvel");
    ASSERT_TRUE(shows("plugin: loaded Tarvel")) << output();
    type("tarvel_enabled 1");
    type("tarvel_enabled");
    ASSERT_TRUE(shows("tarvel_enabled = 1")) << output();
    // Typed lines are echoed as a script's are, so the console shows what printed what.
    EXPECT_NE(output().find("> tarvel_enabled 1\n"), std::string::npos);

    type("quit");
    EXPECT_EQ(host_->wait(kWait), exitCode(0)) << output() << errors();
}

TEST_F(WindowTest, TheSettingsCheckboxTakesAClick) {
    open({"plugin load Tarvel"});
    ASSERT_TRUE(shows("plugin: loaded Tarvel")) << output();
    showAndWait();
    std::vector<int> panel = shown(
        "window: panel Tarvel at (\\d+) (\\d+) size (\\d+) (\\d+), first item at (\\d+) (\\d+)");
    ASSERT_EQ(panel.size(), 6u) << output();
    const Point input = consoleInput();

    click({panel[4], panel[5]});  // "Enable Tarvel"
    click(input);
    type("tarvel_enabled");
    ASSERT_TRUE(shows("tarvel_enabled = 1")) << output();

    click({panel[4], panel[5]});
    click(input);
    type("tarvel_enabled");
    ASSERT_TRUE(shows("tarvel_enabled = 0")) << output();
}

// A car moving fast is picked by a press near it; the first car picked stands still until the
// second press, which bumps the second with the first.
TEST_F(WindowTest, ClickingTwoCarsBumpsTheSecondWithTheFirst) {
    open({"plugin load Tarvel", "sim game local", "sim player Alice", "sim player Bob",
          "sim velocity Alice 1300 0 0"});
    ASSERT_TRUE(shows("sim: Alice velocity set")) << output();

    // Hovering shows the car's tooltip (the input line keeps the keyboard meanwhile), which
    // names the player's spectator shortcut.
    ASSERT_TRUE(aimAt("Alice", "window: the tooltip of Alice's car shows", false)) << output();
    EXPECT_NE(lastShow().find("window: tooltip: spectator shortcut 1\n"), std::string::npos)
        << lastShow();

    ASSERT_TRUE(aimAt("Alice", "window: Alice's car is held still (picked first)", true))
        << output();
    const std::vector<int> held = shown("window: car Alice at (\\d+) (\\d+)");
    std::this_thread::sleep_for(300ms);
    showAndWait();
    EXPECT_EQ(shown("window: car Alice at (\\d+) (\\d+)"), held);
    const std::vector<int> bob = shown("window: car Bob at (\\d+) (\\d+)");
    ASSERT_EQ(bob.size(), 2u) << output();
    click({bob[0], bob[1]});
    ASSERT_TRUE(shows("> sim bump Alice Bob\nsim: Alice bumps Bob")) << output();
}

// A click is a click however short: two clicks that reach the window at once (a tool's, a quick
// double tap) are two clicks. Here the first picks Alice's car and the second lets it go again,
// so that clicking Bob, then Alice, bumps Alice with Bob.
TEST_F(WindowTest, AnInstantClickIsAClick) {
    open({"plugin load Tarvel", "sim game local", "sim player Alice", "sim player Bob"});
    ASSERT_TRUE(shows("sim: Bob joined")) << output();
    const std::vector<int> alice = carOf("Alice");
    const std::vector<int> bob = carOf("Bob");
    ASSERT_EQ(alice.size(), 2u) << output();
    ASSERT_EQ(bob.size(), 2u) << output();
    point({alice[0], alice[1]});
    std::this_thread::sleep_for(150ms);
    // One xdotool run: both clicks reach the window before its next frame.
    ASSERT_TRUE(
        xdotool(display(), {"mousedown", "1", "mouseup", "1", "mousedown", "1", "mouseup", "1"}));
    std::this_thread::sleep_for(150ms);
    click({bob[0], bob[1]});
    click({alice[0], alice[1]});
    EXPECT_TRUE(shows("> sim bump Bob Alice\nsim: Bob bumps Alice")) << output();
    EXPECT_EQ(output().find("sim bump Alice Bob"), std::string::npos) << output();
}

// The input line edits as a shell's prompt does: Ctrl+U deletes what lies before the cursor,
// Ctrl+W the word before it.
TEST_F(WindowTest, CtrlUAndCtrlWEditTheInputLine) {
    open({"plugin load Tarvel"});
    ASSERT_TRUE(shows("plugin: loaded Tarvel")) << output();
    ASSERT_TRUE(xdotool(display(), {"type", "--delay", "15", "tarvel_delay 7 //"}));
    ASSERT_TRUE(xdotool(display(), {"key", "ctrl+u"}));
    ASSERT_TRUE(xdotool(display(), {"type", "--delay", "15", "tarvel_delay 1.5 nonsense  "}));
    ASSERT_TRUE(xdotool(display(), {"key", "ctrl+w"}));
    ASSERT_TRUE(xdotool(display(), {"key", "Return"}));
    ASSERT_TRUE(shows("> tarvel_delay 1.5\n")) << output();
    type("tarvel_delay");
    EXPECT_TRUE(shows("tarvel_delay = 1.5\n")) << output();
    EXPECT_EQ(output().find("nonsense"), std::string::npos) << output();
}

// --window-size opens the window at that size.
TEST_F(WindowTest, TheWindowOpensAtTheSizeAsked) {
    open({}, {"--window-size", "900x640"});
    showAndWait();
    EXPECT_EQ(shown("window: (\\d+)x(\\d+), "), (std::vector<int>{900, 640})) << output();
}

// A typed line is never cut: the input line grows with it.
TEST_F(WindowTest, ALongTypedLineRunsWhole) {
    open({"plugin load Tarvel"});
    ASSERT_TRUE(shows("plugin: loaded Tarvel")) << output();
    type(std::string(1008, ' ') + "tarvel_delay 1.25", 1);
    type("tarvel_delay");
    EXPECT_TRUE(shows("tarvel_delay = 1.25\n")) << output();
}

// Lines typed in one burst, their keys a millisecond apart (as a loaded machine delivers what
// was typed meanwhile), each run as typed: what a frame takes of them is FrameInput's
// (frame_test.cpp has its rules).
TEST_F(WindowTest, LinesTypedInOneBurstEachRun) {
    open({"plugin load Tarvel"});
    ASSERT_TRUE(shows("plugin: loaded Tarvel")) << output();
    // One xdotool run (`type` would take every word after it as text to type).
    std::vector<std::string> keys = {"key", "--delay", "1"};
    for (const std::string line : {"tarvel_delay 1.5", "tarvel_delay"}) {
        for (const char c : line) {
            keys.push_back(c == ' '   ? "space"
                           : c == '_' ? "underscore"
                           : c == '.' ? "period"
                                      : std::string(1, c));
        }
        keys.push_back("Return");
    }
    ASSERT_TRUE(xdotool(display(), keys));
    EXPECT_TRUE(shows("> tarvel_delay 1.5\n")) << output();
    EXPECT_TRUE(shows("> tarvel_delay\ntarvel_delay = 1.5\n")) << output();
}

//-----------------------------------------------------------------------------
// [SECTION] A match: the keyboard drives a car, the button plays and stops one
//-----------------------------------------------------------------------------

// --match plays a match with Tarvel on; a click on the field gives the keyboard to blue1, which
// no bot drives: held Up and Shift drive it off its kickoff spot, and a click on the
// console's input line gives the keys back to it.
TEST_F(WindowTest, AMatchPlaysAndTheKeyboardDrivesACar) {
    const fs::path work = neutralFolder();
    open({}, {"--match"}, work);
    ASSERT_TRUE(shows("> sim match start 3v3 bots=5\n")) << output();
    ASSERT_TRUE(shows("match: 3 v 3, 5 min, seed 1, 5 bots (normal)")) << output();
    EXPECT_NE(output().find("> tarvel_enabled 1\n"), std::string::npos) << output();
    ASSERT_TRUE(shows("match 0:03.000: go", 30s)) << output();
    showAndWait();
    const std::vector<int> arena = shown("window: pane Arena at (\\d+) (\\d+) size (\\d+) (\\d+)");
    ASSERT_EQ(arena.size(), 4u) << output();
    const Point input = consoleInput();

    click({arena[0] + arena[2] / 2, arena[1] + arena[3] / 2});
    ASSERT_TRUE(xdotool(display(), {"keydown", "Up", "keydown", "Shift_L"}));
    std::this_thread::sleep_for(2000ms);
    ASSERT_TRUE(xdotool(display(), {"keyup", "Shift_L", "keyup", "Up"}));
    click(input);
    type("sim match show");
    ASSERT_TRUE(shows("match:   blue1 (blue, driven): speed ")) << output();
    // Nothing else drives it: it left its kickoff spot (-2048, -2560) only by the keyboard.
    const std::string text = output();
    std::smatch m;
    ASSERT_TRUE(std::regex_search(
        text, m,
        std::regex(R"(blue1 \(blue, driven\): speed \d+ uu/s, boost \d+, at (-?\d+) (-?\d+))")))
        << text;
    EXPECT_GT(std::hypot(std::stoi(m[1]) + 2048.0, std::stoi(m[2]) + 2560.0), 1500.0) << text;
    // TARVEL_WINDOW_SCREENSHOTS=DIR keeps a screenshot of the match (docs/window-match.png),
    // taken in the neutral folder as the readability test's are. (The match plays on the wall
    // clock, its bots with it, so no two screenshots are alike: this one is not compared.)
    if (!environmentValue("TARVEL_WINDOW_SCREENSHOTS").empty()) {
        type("window screenshot docs/window-match.png");
        ASSERT_TRUE(shows("window: screenshot written to docs/window-match.png")) << output();
        fs::copy_file(work / "docs/window-match.png",
                      fs::path(environmentValue("TARVEL_WINDOW_SCREENSHOTS")) / "window-match.png",
                      fs::copy_options::overwrite_existing);
    }
    // The keys went back to the console: what was typed ran, and drives nothing.
    type("window show");
    ASSERT_TRUE(waitForCount("window: pane Speed", 2)) << output();
    EXPECT_EQ(output().find("window: the keyboard drives"), std::string::npos) << output();
}

// The clock bar's button plays the same match, and stops it.
TEST_F(WindowTest, TheMatchButtonPlaysAndStopsAMatch) {
    open();
    showAndWait();
    const std::vector<int> play = shown("window: button Play a match at (\\d+) (\\d+)");
    ASSERT_EQ(play.size(), 2u) << output();
    click({play[0], play[1]});
    ASSERT_TRUE(shows("> plugin load Tarvel\n")) << output();
    ASSERT_TRUE(shows("match: 3 v 3, 5 min, seed 1, 5 bots (normal)")) << output();
    showAndWait();
    const std::vector<int> stop = shown("window: button Stop the match at (\\d+) (\\d+)");
    ASSERT_EQ(stop.size(), 2u) << output();
    click({stop[0], stop[1]});
    ASSERT_TRUE(shows("> sim match stop\n")) << output();
    ASSERT_TRUE(shows(": stopped: blue ")) << output();
}

// Without Tarvel's module in the host folder the button's match plays without it, and says so.
TEST_F(WindowTest, AMatchWithoutTarvelsModuleSaysSo) {
    fs::remove(folder_.root() / "plugins" / "Tarvel.dll");
    open({}, {"--match"});
    ASSERT_TRUE(shows("match: 3 v 3, 5 min, seed 1, 5 bots (normal)")) << output();
    EXPECT_NE(output().find("window: no " + (folder_.root() / "plugins" / "Tarvel.dll").string() +
                            ": the match plays without Tarvel\n"),
              std::string::npos)
        << output();
    EXPECT_EQ(output().find("plugin load Tarvel"), std::string::npos) << output();
}

//-----------------------------------------------------------------------------
// [SECTION] Time: the clock buttons, the demo's story, --clock manual and --strict
//-----------------------------------------------------------------------------

// The host clock follows the wall clock unless paused: a bpm_install (3 s of host clock) does not
// finish while the clock stands, and does once it runs again.
TEST_F(WindowTest, TheClockButtonsPauseAndRunTheHostClock) {
    open();
    showAndWait();
    const std::vector<int> pause = shown("window: button Pause at (\\d+) (\\d+)");
    const std::vector<int> run = shown("window: button x1 at (\\d+) (\\d+)");
    ASSERT_EQ(pause.size(), 2u) << output();
    ASSERT_EQ(run.size(), 2u) << output();
    const Point input = consoleInput();
    click({pause[0], pause[1]});
    click(input);
    type("bpm_install 166");
    ASSERT_TRUE(shows("ready in 3 s")) << output();
    EXPECT_FALSE(shows("bpm_install: installed package 166", 4s)) << output();
    click({run[0], run[1]});
    EXPECT_TRUE(shows("bpm_install: installed package 166")) << output();
}

// The demo in the window prints what it prints headless: the clock stands still between its
// lines, and each `sim wait` is played over its wall seconds, so every boost lands when the
// script says.
TEST_F(WindowTest, TheDemoTellsTheHeadlessStory) {
    const std::string expected = headless(TARVEL_DEMO_SCRIPT);
    open({}, {"--script", TARVEL_DEMO_SCRIPT, "--script-pace", "0.01"});
    ASSERT_TRUE(shows("window: script " TARVEL_DEMO_SCRIPT " played", 60s)) << output();
    host_->signal(SIGTERM);
    ASSERT_EQ(host_->wait(kWait), exitCode(0)) << errors();
    std::string got = transcript();
    const std::string played =
        "window: script " TARVEL_DEMO_SCRIPT " played; the window stays open\n";
    const std::size_t at = got.find(played);
    ASSERT_NE(at, std::string::npos) << got;
    got.erase(at, played.size());
    EXPECT_EQ(got, expected);
}

// --clock manual after the script: the clock moves only with `sim wait`, played over its wall
// seconds at the buttons' rate (Pause holds it, Step lets it on); --strict counts a failed line.
TEST_F(WindowTest, TheManualClockMovesWithPlayedWaitsAndStrictCounts) {
    open({"nosuch"}, {"--clock", "manual", "--strict", "--install-delay", "1"});
    ASSERT_TRUE(shows("played; the window stays open")) << output();
    showAndWait();
    const std::vector<int> pause = shown("window: button Pause at (\\d+) (\\d+)");
    const std::vector<int> run = shown("window: button x1 at (\\d+) (\\d+)");
    const std::vector<int> step = shown("window: button Step 0.1 s at (\\d+) (\\d+)");
    ASSERT_EQ(step.size(), 2u) << output();
    const Point input = consoleInput();
    type("bpm_install 166");
    ASSERT_TRUE(shows("ready in 1 s")) << output();
    EXPECT_FALSE(shows("installed package 166", 1500ms)) << output();

    // A held wait goes on by Step, ten of them a second of host clock.
    click({pause[0], pause[1]});
    click(input);
    type("sim wait 0.5; help");
    ASSERT_TRUE(shows("> sim wait 0.5; help")) << output();
    EXPECT_FALSE(shows("commands (NAME prints", 1s)) << output();
    for (int i = 0; i < 5; ++i)
        click({step[0], step[1]});
    EXPECT_TRUE(shows("commands (NAME prints", kWait)) << output();
    EXPECT_FALSE(shows("installed package 166", 100ms)) << output();

    // At x1 the rest of the install's second plays out.
    click({run[0], run[1]});
    click(input);
    type("sim wait 0.6");
    EXPECT_TRUE(shows("bpm_install: installed package 166")) << output();
    type("quit");
    EXPECT_EQ(host_->wait(kWait), exitCode(1)) << output();
}

//-----------------------------------------------------------------------------
// [SECTION] What is shown: a screenshot, the panes at three sizes
//-----------------------------------------------------------------------------

TEST_F(WindowTest, AScreenshotShowsThePanes) {
    open({"plugin load Tarvel", "sim game local", "sim player Alice", "sim player Bob",
          "sim velocity Alice 800 300 0"});
    ASSERT_TRUE(shows("sim: Alice velocity set")) << output();
    showAndWait();
    // The window's family answers wrong arguments and `help` as every family does.
    type("window screenshot");
    ASSERT_TRUE(shows("window screenshot: wrong arguments; usage: window screenshot FILE.png\n"))
        << output();
    type("window show extra");
    ASSERT_TRUE(shows("window show: wrong arguments; usage: window show\n")) << output();
    type("help window");
    ASSERT_TRUE(shows("  window show                     prints where")) << output();
    const fs::path png = folder_.root() / "window.png";
    type("window screenshot " + png.string());
    ASSERT_TRUE(shows("window: screenshot written to " + png.string())) << output();

    int width = 0, height = 0, channels = 0;
    std::unique_ptr<unsigned char, void (*)(void*)> pixels(
        stbi_load(png.c_str(), &width, &height, &channels, 4), stbi_image_free);
    ASSERT_TRUE(pixels);
    EXPECT_EQ(width, 1280);
    EXPECT_EQ(height, 800);
    auto at = [&](int x, int y) {
        const unsigned char* p = pixels.get() + (static_cast<std::size_t>(y) * width + x) * 4;
        return (p[0] << 16) | (p[1] << 8) | p[2];
    };
    // Not a blank image: many colours (text, the pitch, the curves).
    std::vector<int> colours;
    for (int y = 0; y < height; y += 3) {
        for (int x = 0; x < width; x += 3)
            colours.push_back(at(x, y));
    }
    std::sort(colours.begin(), colours.end());
    colours.erase(std::unique(colours.begin(), colours.end()), colours.end());
    EXPECT_GT(colours.size(), 40u);
    // The arena pane holds the green pitch, and its centre is pitch (or a line on it).
    const std::vector<int> arena = shown("window: pane Arena at (\\d+) (\\d+) size (\\d+) (\\d+)");
    ASSERT_EQ(arena.size(), 4u);
    int green = 0;
    for (int y = arena[1]; y < arena[1] + arena[3]; y += 4) {
        for (int x = arena[0]; x < arena[0] + arena[2]; x += 4)
            green += at(x, y) == 0x225c34;
    }
    EXPECT_GT(green, arena[2] * arena[3] / 16 / 4) << "the arena shows no pitch";
    // The console pane shows text: light pixels on its dark background.
    const std::vector<int> console =
        shown("window: pane Console at (\\d+) (\\d+) size (\\d+) (\\d+)");
    ASSERT_EQ(console.size(), 4u);
    int light = 0;
    for (int y = console[1]; y < console[1] + console[3]; ++y) {
        for (int x = console[0]; x < console[0] + console[2]; ++x)
            light += (at(x, y) & 0xff) > 180;
    }
    EXPECT_GT(light, 500) << "the console shows no text";
}

// The speed pane follows the clock, fitted to the run, until the user moves it: the mouse wheel
// zooms around the pointer, a drag pans, a double click fits it to the run again.
TEST_F(WindowTest, TheSpeedPaneZoomsPansAndFitsAgain) {
    open({}, {"--script", TARVEL_DEMO_SCRIPT, "--script-pace", "0"});
    ASSERT_TRUE(shows("played; the window stays open", 60s)) << output();
    const std::regex span(
        "window: speed pane shows (\\S+) s to (\\S+) s of host clock, ([a-z ]+);");
    auto spanNow = [&] {
        showAndWait();
        const std::string text = output();
        std::vector<std::smatch> all;
        std::smatch m;
        struct Span {
            double from = 0, to = 0;
            bool follows = false;
        } got;
        for (auto it = std::sregex_iterator(text.begin(), text.end(), span);
             it != std::sregex_iterator(); ++it) {
            got = {std::stod((*it)[1]), std::stod((*it)[2]),
                   (*it)[3] == "fitted to the run and following the clock"};
        }
        return got;
    };
    const auto fitted = spanNow();
    ASSERT_TRUE(fitted.follows) << output();
    EXPECT_LT(fitted.from, 6.0);  // the first car came at 6 s
    const std::vector<int> pane = shown("window: pane Speed at (\\d+) (\\d+) size (\\d+) (\\d+)");
    ASSERT_EQ(pane.size(), 4u);
    const Point middle{pane[0] + pane[2] / 2, pane[1] + pane[3] / 2};

    // Two notches of the wheel in: a narrower span, around the pointer.
    point(middle);
    std::this_thread::sleep_for(150ms);
    ASSERT_TRUE(xdotool(display(), {"click", "--repeat", "2", "--delay", "80", "4"}));
    std::this_thread::sleep_for(200ms);
    const auto zoomed = spanNow();
    EXPECT_FALSE(zoomed.follows);
    EXPECT_LT(zoomed.to - zoomed.from, (fitted.to - fitted.from) * 0.8);
    EXPECT_GT(zoomed.from, fitted.from);

    // A drag to the right shows earlier time, as long a span.
    ASSERT_TRUE(xdotool(display(), {"mousedown", "1"}));
    for (int dx = 10; dx <= 80; dx += 10) {
        point({middle.x + dx, middle.y});
        std::this_thread::sleep_for(30ms);
    }
    ASSERT_TRUE(xdotool(display(), {"mouseup", "1"}));
    std::this_thread::sleep_for(200ms);
    const auto panned = spanNow();
    EXPECT_FALSE(panned.follows);
    EXPECT_LT(panned.from, zoomed.from);
    EXPECT_NEAR(panned.to - panned.from, zoomed.to - zoomed.from, (zoomed.to - zoomed.from) * 0.05);
    // The clock runs on; the moved pane stays where it was put.
    std::this_thread::sleep_for(500ms);
    const auto later = spanNow();
    EXPECT_DOUBLE_EQ(later.from, panned.from);
    EXPECT_DOUBLE_EQ(later.to, panned.to);

    // A click is no drag, however far the pointer came to make it: the move and the press in
    // one go, as a touch or a warped pointer gives them.
    point({pane[0] + 10, pane[1] - 40});
    std::this_thread::sleep_for(150ms);
    ASSERT_TRUE(xdotool(display(), {"mousemove", std::to_string(origin_.x + middle.x),
                                    std::to_string(origin_.y + middle.y), "click", "1"}));
    std::this_thread::sleep_for(200ms);
    const auto clicked = spanNow();
    EXPECT_DOUBLE_EQ(clicked.from, panned.from);
    EXPECT_DOUBLE_EQ(clicked.to, panned.to);

    // A double click: fitted and following again, the clock's time since reached.
    point(middle);
    std::this_thread::sleep_for(150ms);
    ASSERT_TRUE(xdotool(display(), {"click", "--repeat", "2", "--delay", "60", "1"}));
    std::this_thread::sleep_for(200ms);
    const auto again = spanNow();
    EXPECT_TRUE(again.follows);
    EXPECT_NEAR(again.from, fitted.from, 0.05);  // its margin grows with the span
    EXPECT_GT(again.to, fitted.to);
}

// A label is cut to the room it has; the pointer on it shows its marks as the run kept them, in
// the order they happened, each with its time.
TEST_F(WindowTest, ALabelShowsItsMarksUnderThePointer) {
    open({}, {"--script", TARVEL_DEMO_SCRIPT, "--script-pace", "0"});
    ASSERT_TRUE(shows("played; the window stays open", 60s)) << output();
    showAndWait();
    // The first car's moment, crowded with the netcode client's lines.
    const std::vector<int> box =
        shown("window: speed label at (\\d+) (\\d+) size (\\d+) (\\d+): Netco");
    ASSERT_EQ(box.size(), 4u) << lastShow();
    EXPECT_EQ(lastShow().find("window: the tooltip of the speed label"), std::string::npos);
    point({box[0] + box[2] / 2, box[1] + box[3] / 2});
    std::this_thread::sleep_for(300ms);
    showAndWait();
    const std::string show = lastShow();
    EXPECT_NE(show.find("window: the tooltip of the speed label at " + std::to_string(box[0]) +
                        " " + std::to_string(box[1]) + " shows"),
              std::string::npos)
        << show;
    std::size_t at = 0;
    for (const std::string line :
         {"window: tooltip: 6 s  NetcodeManager function (NetcodeManager::NetcodeLoadLoop) failed. "
          "NetcodePlugin is not loaded.\n",
          "window: tooltip: 6 s  local\n", "Parsed message:...\n", "window: tooltip: 6 s  local\n",
          "window: tooltip: 6 s  Tarvel on\n"}) {
        const std::size_t found = show.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << show;
        at = found + line.size();
    }
}

// Twelve players over two games, the second with the first's six in another order and six new:
// each keeps one colour in the arena and in the speed pane's legend, twelve colours in all, and
// the arena draws each car in it.
TEST_F(WindowTest, TwelvePlayersKeepOneColourEachInBothPanes) {
    std::vector<std::string> script = {"plugin load Tarvel", "sim game local"};
    const std::vector<std::string> first = {"Ann", "Bob", "Cy", "Dee", "Eve", "Fay"};
    const std::vector<std::string> second = {"Gus", "Fay", "Hal", "Eve", "Dee", "Ida",
                                             "Jo",  "Cy",  "Bob", "Kim", "Lee", "Ann"};
    for (const std::string& name : first)
        script.push_back("sim player " + name);
    script.push_back("sim wait 0.5");
    script.push_back("sim game local");
    for (const std::string& name : second)
        script.push_back("sim player " + name);
    open(script);
    ASSERT_TRUE(shows("played; the window stays open")) << output();
    std::vector<int> last = carOf(second.back());
    ASSERT_EQ(last.size(), 2u) << output();
    // Each car's middle in a screenshot is its colour, where the `window show` after it puts the
    // car. A loaded machine may take the screenshot from a frame whose arena still differed (a
    // car placed as the second game filled): a hand would look again, and so does this, a few
    // times; a colour that is wrong is wrong in every look.
    std::set<std::string> colours;
    std::vector<std::string> wrong;
    for (int look = 0; look < 4; ++look) {
        colours.clear();
        wrong.clear();
        const fs::path png = folder_.root() / ("twelve-" + std::to_string(look) + ".png");
        type("window screenshot " + png.string());
        ASSERT_TRUE(shows("window: screenshot written to " + png.string())) << output();
        showAndWait();
        int width = 0, height = 0, channels = 0;
        std::unique_ptr<unsigned char, void (*)(void*)> pixels(
            stbi_load(png.c_str(), &width, &height, &channels, 4), stbi_image_free);
        ASSERT_TRUE(pixels);
        const std::string text = lastShow();
        for (const std::string& name : second) {
            SCOPED_TRACE(name);
            const std::regex car("window: car " + name +
                                 " at (\\d+) (\\d+), colour #([0-9a-f]{6})");
            const std::regex legend("window: speed legend " + name +
                                    " at \\d+ \\d+, colour #([0-9a-f]{6})");
            std::smatch c, l;
            ASSERT_TRUE(std::regex_search(text, c, car)) << text;
            ASSERT_TRUE(std::regex_search(text, l, legend)) << text;
            const std::string carColour = c[3];
            EXPECT_EQ(carColour, std::string(l[1]));
            colours.insert(carColour);
            const int x = std::stoi(c[1]);
            const int y = std::stoi(c[2]);
            ASSERT_TRUE(x >= 0 && y >= 0 && x < width && y < height) << text;
            const unsigned char* p = pixels.get() + (static_cast<std::size_t>(y) * width + x) * 4;
            char drawn[8];
            std::snprintf(drawn, sizeof drawn, "%02x%02x%02x", p[0], p[1], p[2]);
            if (drawn != carColour)
                wrong.push_back(name + ": drawn #" + drawn + ", its colour #" + carColour);
        }
        if (wrong.empty())
            break;
    }
    EXPECT_TRUE(wrong.empty()) << ::testing::PrintToString(wrong);
    EXPECT_EQ(colours.size(), 12u);
}

// The panes at 800x600, 1280x800 and 1920x1080, after the demo: inside the window, apart, none
// smaller than its least size, the settings panel as wide as its contents or scrolled sideways
// (the console wraps its lines), and the speed pane telling the story: the run's events across
// most of its width, the legend's key inside it.
//
// The README's pictures are these screenshots: the demo is played as the README has a user play
// it, from a folder of its own (examples/demo.tvs, a host folder `host`, the pictures into docs/),
// so that what the console shows names no folder of this machine; and docs/ holds what the tree
// draws (but for the clock's reading and the arena, whose cars move on the wall clock).
// TARVEL_WINDOW_SCREENSHOTS=DIR writes them into DIR instead of comparing (DIR=docs renews them).
TEST_F(WindowTest, ThePanesAreReadableFrom800x600Up) {
    const fs::path work = neutralFolder();
    open({}, {"--script", "examples/demo.tvs", "--script-pace", "0"}, work);
    ASSERT_TRUE(shows("window: script examples/demo.tvs played; the window stays open", 60s))
        << output();
    struct Size {
        int width, height;
        const char* file;
    } const sizes[] = {{800, 600, "window-800x600.png"},
                       {1920, 1080, "window-1920x1080.png"},
                       {1280, 800, "window.png"}};
    // The screenshots first, so that they show the demo's own lines in the console; the pointer
    // on nothing (on a label it would show its tooltip): the clock bar's top right, inside the
    // window at every size (the window grows from its top left).
    point({795, 3});
    for (const Size& size : sizes) {
        resize(size.width, size.height);
        std::this_thread::sleep_for(300ms);
        const std::string png = std::string("docs/") + size.file;
        type("window screenshot " + png);
        ASSERT_TRUE(shows("window: screenshot written to " + png)) << output();
    }
    const std::string keep = environmentValue("TARVEL_WINDOW_SCREENSHOTS");
    for (const Size& size : sizes) {
        if (!keep.empty()) {
            fs::copy_file(work / "docs" / size.file, fs::path(keep) / size.file,
                          fs::copy_options::overwrite_existing);
        }
    }
    for (const Size& size : sizes) {
        SCOPED_TRACE(size.file);
        resize(size.width, size.height);
        std::this_thread::sleep_for(300ms);
        showAndWait();
        EXPECT_EQ(shown("window: (\\d+)x(\\d+), "), (std::vector<int>{size.width, size.height}));
        struct Pane {
            std::string name;
            int x, y, w, h;
        };
        std::vector<Pane> panes;
        for (const char* name : {"Clock", "Settings", "Console", "Arena", "Speed"}) {
            const std::vector<int> r =
                shown(std::string("window: pane ") + name + " at (\\d+) (\\d+) size (\\d+) (\\d+)");
            ASSERT_EQ(r.size(), 4u) << name;
            panes.push_back({name, r[0], r[1], r[2], r[3]});
        }
        if (keep.empty()) {
            // All but what changes from run to run: the clock bar (its reading, and how far its
            // buttons stand after it) and the arena (its cars move on the wall clock). What is
            // left differs only in the digits of the netcode client's lines (each says the CPU
            // time it was written at), a few characters of a label.
            const ImageDifference d =
                compareImages(work / "docs" / size.file, fs::path(TARVEL_DOCS_DIR) / size.file, 48,
                              {{panes[0].x, panes[0].y, panes[0].w, panes[0].h},
                               {panes[3].x, panes[3].y, panes[3].w, panes[3].h}});
            ASSERT_EQ(d.error, "");
            EXPECT_LT(d.share, 0.0002) << "docs/" << size.file << " is not what the tree draws ("
                                       << d.share * 100.0 << " % of its pixels differ): "
                                       << "TARVEL_WINDOW_SCREENSHOTS=docs "
                                          "build/default/bin/window_xvfb_tests "
                                          "--gtest_filter='*Readable*' draws it again";
        }
        for (std::size_t i = 0; i < panes.size(); ++i) {
            const Pane& p = panes[i];
            EXPECT_GE(p.x, 0) << p.name;
            EXPECT_GE(p.y, 0) << p.name;
            EXPECT_LE(p.x + p.w, size.width) << p.name;
            EXPECT_LE(p.y + p.h, size.height) << p.name;
            if (p.name != "Clock") {
                EXPECT_GE(p.w, 260) << p.name;
                EXPECT_GE(p.h, 120) << p.name;
            }
            for (std::size_t j = i + 1; j < panes.size(); ++j) {
                const Pane& q = panes[j];
                const bool apart =
                    p.x + p.w <= q.x || q.x + q.w <= p.x || p.y + p.h <= q.y || q.y + q.h <= p.y;
                EXPECT_TRUE(apart) << p.name << " and " << q.name;
            }
        }
        const std::vector<int> panel = shown(
            "window: panel Tarvel at \\d+ \\d+ size (\\d+) \\d+, first item at \\d+ \\d+, contents "
            "(\\d+) wide");
        ASSERT_EQ(panel.size(), 2u) << output();
        EXPECT_GE(panel[1], 600) << "Tarvel's panel draws 600 pixels wide";
        const std::string last = output().substr(output().rfind("window: panel Tarvel"));
        const bool scrolls = last.substr(0, last.find('\n')).ends_with(", scrolled sideways");
        EXPECT_TRUE(panel[1] <= panel[0] || scrolls) << last.substr(0, last.find('\n'));
        // The story across most of the speed pane's width, the clock's idle time since a break.
        const std::vector<int> span =
            shown("its axes from (\\d+) to (\\d+), the run's events from (\\d+) to (\\d+)");
        ASSERT_EQ(span.size(), 4u) << output();
        EXPECT_GT(span[3] - span[2], (span[1] - span[0]) * 3 / 4) << size.file;
        // The legend's key inside the pane, and every player of the demo in it.
        const Pane& speed = panes.back();
        for (const char* entry : {"hit", "boost", "Alice", "Bob", "Carol", "Dave"}) {
            const std::vector<int> at =
                shown(std::string("window: speed legend ") + entry + " at (\\d+) (\\d+)");
            ASSERT_EQ(at.size(), 2u) << entry;
            EXPECT_GE(at[0], speed.x) << entry;
            EXPECT_LE(at[0] + 20, speed.x + speed.w) << entry;
            EXPECT_GE(at[1], speed.y) << entry;
            EXPECT_LE(at[1] + 13, speed.y + speed.h) << entry;
        }
    }
}

//-----------------------------------------------------------------------------
// [SECTION] The end: a close, a lost display, no display at all
//-----------------------------------------------------------------------------

TEST_F(WindowTest, ClosingTheWindowEndsTarvelHost) {
    open();
    // SDL turns SIGTERM into the same quit event that closing the window gives.
    host_->signal(SIGTERM);
    EXPECT_EQ(host_->wait(kWait), exitCode(0)) << errors();
}

// The display lost from outside (the X connection killed, or the window destroyed by another
// client) ends tarvel-host as closing the window does: status 0, the plot written, every plug-in
// unloaded, and one line that says why.
TEST_F(WindowTest, ALostDisplayEndsTheHostAsACloseDoes) {
    for (const char* how : {"windowkill", "windowclose"}) {
        SCOPED_TRACE(how);
        const fs::path plot = folder_.root() / (std::string(how) + ".png");
        open({"plugin load Tarvel"}, {"--plot", plot.string()});
        ASSERT_TRUE(shows("plugin: loaded Tarvel")) << output();
        ASSERT_TRUE(xdotool(display(), {how, window_}));
        EXPECT_EQ(host_->wait(kWait), exitCode(0)) << errors();
        const std::string text = output();
        EXPECT_NE(text.find("window: the display is gone"), std::string::npos) << text;
        EXPECT_NE(text.find("tarvel-host: plot written to " + plot.string()), std::string::npos)
            << text;
        EXPECT_NE(text.find("plugin: unloaded Tarvel"), std::string::npos) << text;
        EXPECT_TRUE(fs::exists(plot));
        EXPECT_EQ(errors(), "");
    }
}

// No display at all: one line, status 2. SDL would quietly pick its off-screen driver, which
// shows nothing; that counts as no display too.
TEST(WindowWithoutDisplay, FailsWithOneLine) {
    HostFolder folder;
    struct Case {
        const char* name;
        std::vector<std::string> environment;
        const char* says;
    } cases[] = {
        {"no display variables", {}, "no display"},
        {"SDL's off-screen driver", {"SDL_VIDEODRIVER=offscreen"}, "no window"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Ran ran = run({.program = TARVEL_HOST_EXE,
                             .arguments = {"--host-folder", folder.root().string(), "--window"},
                             .environment = c.environment,
                             .inheritEnvironment = false,
                             .timeLimit = kWait});
        EXPECT_EQ(ran.exit, exitCode(2));
        const std::string& err = ran.errors;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_EQ(err.rfind("tarvel-host: --window: no window: ", 0), 0u) << err;
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
    }
}

}  // namespace
}  // namespace tarvel::test
