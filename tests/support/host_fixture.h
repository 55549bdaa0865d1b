#pragma once
// The one host fixture for tests: a real tarvel::host::Host, assembled by the composition root
// (app::Session) as tarvel-host assembles it, over a fresh temporary host folder.
//
//   TEST_F(HostTest, LoadsTarvel) {
//       ASSERT_TRUE(run("plugin load Tarvel"));
//       run("tarvel_delay");
//       EXPECT_EQ(lastLine(), "tarvel_delay = 0.069");
//   }
//
// TestHost makes <tmp>/tarvel-test-XXXX/plugins/, copies the built modules it is asked for
// (Tarvel.dll by default) into it, and points the package folder at the build's package folder
// (where NetcodePlugin.dll is built), so `bpm_install` works as in the real tree; or, with
// ownPackageFolder, at a fresh <tmp>/tarvel-test-XXXX/package/ that the test fills. The folder is
// removed when the TestHost goes. Log lines go to the transcript only (set TARVEL_TEST_VERBOSE=1
// in the environment to see them on standard output too).
//
// By default it is the bare host (host/core alone). `game` adds the simulated game and the
// netcode commands, `screen` the settings screen's headless driver, as tarvel-host has them.
// Whatever a test adds on top of the host (a game of its own, say) it destroys before the
// TestHost (declare it after).
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "app/session.h"
#include "core/host.h"

namespace tarvel::sim {
class Game;
}
namespace tarvel::ui {
class SettingsScreen;
}

namespace tarvel::test {

// Where the build puts the modules.
std::filesystem::path builtPluginsDir();  // <build>/host/plugins: Tarvel.dll
std::filesystem::path builtPackageDir();  // <build>/package: NetcodePlugin.dll

struct TestHostOptions {
    // Modules copied from builtPluginsDir() or builtPackageDir() into the fresh plugins folder,
    // by name without ".dll".
    std::vector<std::string> modules{"Tarvel"};
    double installDelaySeconds = 3.0;
    bool keepCallbacksAfterUnload = false;
    // The simulated game and the netcode commands (`sim ...`, `bpm_install`).
    bool game = false;
    // The settings screen's headless driver (`ui ...`); one at a time per process.
    bool screen = false;
    // An empty package folder of the test's own (packageDir()) instead of the build's.
    bool ownPackageFolder = false;
};

class TestHost {
public:
    explicit TestHost(TestHostOptions options = {});
    ~TestHost();  // the session goes first (it unloads every plug-in), then the folder
    TestHost(const TestHost&) = delete;
    TestHost& operator=(const TestHost&) = delete;

    host::Host& host() { return session_->host(); }
    app::Session& session() { return *session_; }
    // With TestHostOptions::game.
    sim::Game& game() { return session_->game(); }
    // With TestHostOptions::screen (nullptr after closeScreen()).
    ui::SettingsScreen* screen() { return session_->screen(); }
    void closeScreen() { session_->closeScreen(); }
    const std::filesystem::path& hostFolder() const { return folder_; }
    std::filesystem::path pluginsDir() const { return folder_ / "plugins"; }
    // With TestHostOptions::ownPackageFolder.
    std::filesystem::path packageDir() const { return folder_ / "package"; }

    // Copies a module file into plugins/ as <name>.dll (name defaults to the file's own).
    void addModule(const std::filesystem::path& file, std::string name = {});

    // Runs one console line; false if any command on it failed.
    bool run(std::string_view line) { return host().execute(line).ok; }
    // Runs console lines, one command line per text line (blank ones skipped); false if any of
    // them failed.
    bool runLines(std::string_view lines);
    // Every log line so far.
    std::vector<std::string> lines() const { return session_->host().transcript(); }
    // The lines logged since the last takeLines() (or since the start); forgets them, so
    // lines() starts over as well.
    std::vector<std::string> takeLines();
    // The last log line, or "" when there is none.
    std::string lastLine() const;
    // Runs the line and returns the lines it logged.
    std::vector<std::string> runAndTake(std::string_view line);
    // lines() for a failure message: "transcript:" and a line each, indented.
    std::string linesText() const;

private:
    std::filesystem::path folder_;
    std::unique_ptr<app::Session> session_;
};

// A GoogleTest fixture holding one TestHost, made with options() (override it to change them).
class HostTest : public ::testing::Test {
protected:
    virtual TestHostOptions options() const { return {}; }

    void SetUp() override { test_ = std::make_unique<TestHost>(options()); }
    void TearDown() override { test_.reset(); }

    TestHost& testHost() { return *test_; }
    host::Host& host() { return test_->host(); }
    bool run(std::string_view line) { return test_->run(line); }
    std::vector<std::string> lines() const { return test_->lines(); }
    std::vector<std::string> takeLines() { return test_->takeLines(); }
    std::string lastLine() const { return test_->lastLine(); }
    std::vector<std::string> runAndTake(std::string_view line) { return test_->runAndTake(line); }

private:
    std::unique_ptr<TestHost> test_;
};

}  // namespace tarvel::test
