// tarvel-host --window under a virtual X server, driven with real X input: the console takes
// typed commands, the settings panel's checkbox takes a click, two clicks on cars bump them,
// and a window screenshot shows the panes. Without Xvfb and xdotool the tests skip; without a
// display at all --window fails with one line.
#include <gtest/gtest.h>
#include <signal.h>
#include <stb/stb_image.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "xvfb_session.h"

namespace tarvel::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto kWait = 20s;

std::string environmentValue(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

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
    fs::path out() const { return folder_.root() / "out.txt"; }
    fs::path err() const { return folder_.root() / "err.txt"; }
    std::string output() const { return readFile(out()); }

    // Starts tarvel-host --window (with `script`, if any, played at no pace) and focuses it.
    void open(const std::vector<std::string>& script = {}) {
        std::vector<std::string> argv = {TARVEL_HOST_EXE,         "--host-folder",
                                         folder_.root().string(), "--package-folder",
                                         TARVEL_PACKAGE_DIR,      "--window"};
        if (!script.empty()) {
            const fs::path file = folder_.root() / "script.tvs";
            std::ofstream s(file);
            for (const std::string& line : script)
                s << line << "\n";
            argv.insert(argv.end(), {"--script", file.string(), "--script-pace", "0"});
        }
        std::vector<std::string> environment = {"DISPLAY=" + display(),
                                                "HOME=" + environmentValue("HOME"),
                                                "PATH=" + environmentValue("PATH")};
        // A sanitizer build's options reach the host too.
        for (const char* name : {"TSAN_OPTIONS", "ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
            if (!environmentValue(name).empty())
                environment.push_back(std::string(name) + "=" + environmentValue(name));
        }
        host_ = std::make_unique<Child>(argv, environment, out(), err());
        std::optional<std::string> id =
            xdotool(display(), "search --sync --onlyvisible --name '^tarvel-host$'");
        ASSERT_TRUE(id) << readFile(err());
        window_ = id->substr(0, id->find('\n'));
        ASSERT_TRUE(xdotool(display(), "windowfocus --sync " + window_));
        const std::optional<std::string> geometry =
            xdotool(display(), "getwindowgeometry --shell " + window_);
        ASSERT_TRUE(geometry);
        std::smatch m;
        ASSERT_TRUE(std::regex_search(*geometry, m, std::regex("X=(\\d+)\\s+Y=(\\d+)")));
        origin_ = {std::stoi(m[1]), std::stoi(m[2])};
    }

    // Types a console line into the focused input and presses Enter.
    void type(const std::string& line) {
        ASSERT_TRUE(xdotool(display(), "type --delay 15 '" + line + "'"));
        ASSERT_TRUE(xdotool(display(), "key Return"));
    }

    // Clicks at a point in window pixels.
    void click(Point p) {
        ASSERT_TRUE(xdotool(display(), "mousemove --sync " + std::to_string(origin_.x + p.x) + " " +
                                           std::to_string(origin_.y + p.y)));
        // A frame with the pointer there before the press, as a hand would give it.
        std::this_thread::sleep_for(150ms);
        ASSERT_TRUE(xdotool(display(), "click 1"));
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

    void showAndWait() {
        const std::size_t before = output().size();
        type("window show");
        ASSERT_TRUE(waitForText(out(), "window: pane Speed", kWait));
        (void)before;
    }

    HostFolder folder_;
    std::unique_ptr<Child> host_;
    std::string window_;
    Point origin_;

    static std::unique_ptr<Xvfb> server_;
};

std::unique_ptr<Xvfb> WindowTest::server_;

TEST_F(WindowTest, TypedCommandsRunAndTheirLinesReachStandardOutput) {
    open();
    type("plugin load Tarvel");
    ASSERT_TRUE(waitForText(out(), "plugin: loaded Tarvel", kWait)) << output();
    type("tarvel_enabled 1");
    type("tarvel_enabled");
    ASSERT_TRUE(waitForText(out(), "tarvel_enabled = 1", kWait)) << output();
    // Typed lines are echoed as a script's are, so the console shows what printed what.
    EXPECT_NE(output().find("> tarvel_enabled 1\n"), std::string::npos);

    type("quit");
    EXPECT_EQ(host_->wait(kWait), 0);
}

TEST_F(WindowTest, TheSettingsCheckboxTakesAClick) {
    open({"plugin load Tarvel"});
    ASSERT_TRUE(waitForText(out(), "plugin: loaded Tarvel", kWait)) << output();
    showAndWait();
    std::vector<int> panel = shown(
        "window: panel Tarvel at (\\d+) (\\d+) size (\\d+) (\\d+), first item at (\\d+) (\\d+)");
    ASSERT_EQ(panel.size(), 6u) << output();
    const Point input = consoleInput();

    click({panel[4], panel[5]});  // "Enable Tarvel"
    click(input);
    type("tarvel_enabled");
    ASSERT_TRUE(waitForText(out(), "tarvel_enabled = 1", kWait)) << output();

    click({panel[4], panel[5]});
    click(input);
    type("tarvel_enabled");
    ASSERT_TRUE(waitForText(out(), "tarvel_enabled = 0", kWait)) << output();
}

TEST_F(WindowTest, ClickingTwoCarsBumpsTheSecondWithTheFirst) {
    open({"plugin load Tarvel", "sim game local", "sim player Alice", "sim player Bob"});
    ASSERT_TRUE(waitForText(out(), "sim: Bob joined", kWait)) << output();
    showAndWait();
    const std::vector<int> alice = shown("window: car Alice at (\\d+) (\\d+)");
    const std::vector<int> bob = shown("window: car Bob at (\\d+) (\\d+)");
    ASSERT_EQ(alice.size(), 2u) << output();
    ASSERT_EQ(bob.size(), 2u) << output();

    // Hovering shows the car's tooltip (the input line keeps the keyboard meanwhile).
    ASSERT_TRUE(xdotool(display(), "mousemove --sync " + std::to_string(origin_.x + alice[0]) +
                                       " " + std::to_string(origin_.y + alice[1])));
    std::this_thread::sleep_for(200ms);
    type("window show");
    ASSERT_TRUE(waitForText(out(), "window: the tooltip of Alice's car shows", kWait)) << output();

    click({alice[0], alice[1]});
    click({bob[0], bob[1]});
    ASSERT_TRUE(waitForText(out(), "> sim bump Alice Bob\nsim: Alice bumps Bob", kWait))
        << output();
}

TEST_F(WindowTest, AScreenshotShowsThePanes) {
    open({"plugin load Tarvel", "sim game local", "sim player Alice", "sim player Bob",
          "sim velocity Alice 800 300 0"});
    ASSERT_TRUE(waitForText(out(), "sim: Alice velocity set", kWait)) << output();
    showAndWait();
    const fs::path png = folder_.root() / "window.png";
    type("window screenshot " + png.string());
    ASSERT_TRUE(waitForText(out(), "window: screenshot written to " + png.string(), kWait))
        << output();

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
    ASSERT_TRUE(waitForText(out(), "ready in 3 s", kWait)) << output();
    EXPECT_FALSE(waitForText(out(), "bpm_install: installed package 166", 4s)) << output();
    click({run[0], run[1]});
    EXPECT_TRUE(waitForText(out(), "bpm_install: installed package 166", kWait)) << output();
}

TEST_F(WindowTest, ClosingTheWindowEndsTarvelHost) {
    open();
    // SDL turns SIGTERM into the same quit event that closing the window gives.
    host_->signal(SIGTERM);
    EXPECT_EQ(host_->wait(kWait), 0) << readFile(err());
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
        Child host({TARVEL_HOST_EXE, "--host-folder", folder.root().string(), "--window"},
                   c.environment, folder.root() / "out.txt", folder.root() / "err.txt");
        EXPECT_EQ(host.wait(kWait), 2);
        const std::string err = readFile(folder.root() / "err.txt");
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_EQ(err.rfind("tarvel-host: --window: no window: ", 0), 0u) << err;
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
    }
}

}  // namespace
}  // namespace tarvel::test
