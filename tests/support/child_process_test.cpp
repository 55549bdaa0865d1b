// The tests' one child-process runner (child_process.h), on a helper program that does one thing
// a run (child_helper.cpp): arguments arrive whole with no shell between, how a child ended is
// told one way, the input, the environment, the folder, the two streams apart and in order, the
// time limit, and a program that cannot start.
#include "child_process.h"
#include "files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace tarvel::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

Command helper(std::vector<std::string> arguments) {
    return {.program = fs::path(TARVEL_CHILD_HELPER).make_preferred(),
            .arguments = std::move(arguments)};
}

// Each argument as the program sees it: nothing split, joined, expanded or unquoted.
TEST(ChildProcess, ArgumentsArriveWhole) {
    const std::vector<std::string> words = {
        "plain", "two words",   "",      "a \"quoted\" word", "back\\slash", "trailing\\",
        "\\\"",  "\\\\\"x\\\\", "$HOME", "'single'",          "*",           "a;b|c&d>e",
        "日本",  "\ttab"};
    std::vector<std::string> arguments = {"args"};
    arguments.insert(arguments.end(), words.begin(), words.end());
    std::string expected;
    for (const std::string& w : words)
        expected += "[" + w + "]\n";
    const Ran r = run(helper(arguments));
    EXPECT_EQ(r.exit, exitCode(0)) << r.errors;
    EXPECT_EQ(r.output, expected);
}

TEST(ChildProcess, TellsHowItEnded) {
    struct Case {
        std::vector<std::string> arguments;
        Exit exit;
        std::string said;
    };
    std::vector<Case> cases = {
        {{"exit", "0"}, exitCode(0), "exit code 0"},
        {{"exit", "3"}, exitCode(3), "exit code 3"},
        {{"exit", "255"}, exitCode(255), "exit code 255"},
    };
#if !defined(_WIN32)
    cases.push_back({{"crash"}, killedBy(SIGSEGV), "killed by SIGSEGV"});
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        const Exit exit = run(helper(c.arguments)).exit;
        EXPECT_EQ(exit, c.exit);
        EXPECT_EQ(describe(exit), c.said);
    }
    // Not a signal and its number, nor an exit code of 128 and more: the two differ.
    EXPECT_NE(exitCode(128 + 11), killedBy(11));
}

// Standard input is what the test gives (more than a pipe holds, while the child writes as much
// back), or the null device.
TEST(ChildProcess, StandardInputIsTheTextGivenOrNothing) {
    std::string large;
    for (int i = 0; large.size() < (1u << 20); ++i)
        large += "line " + std::to_string(i) + "\n";
    for (const std::string& text : {std::string("a\nb\n"), large}) {
        Command command = helper({"echo"});
        command.input = text;
        const Ran r = run(std::move(command));
        EXPECT_EQ(r.exit, exitCode(0));
        EXPECT_EQ(r.output.size(), text.size());
        EXPECT_TRUE(r.output == text);
    }
    const Ran none = run(helper({"echo"}));
    EXPECT_EQ(none.exit, exitCode(0));
    EXPECT_EQ(none.output, "");
}

TEST(ChildProcess, TheEnvironmentIsTheTestsOwnWithTheEntriesGiven) {
#if defined(_WIN32)
    _putenv("TARVEL_CHILD_TEST=own");
#else
    ::setenv("TARVEL_CHILD_TEST", "own", 1);
#endif
    struct Case {
        const char* name;
        std::vector<std::string> environment;
        bool inherit;
        const char* seen;
    } const cases[] = {
        {"inherited", {}, true, "own\n"},
        {"given in its place", {"TARVEL_CHILD_TEST=given"}, true, "given\n"},
        {"not inherited", {"OTHER=1"}, false, "(unset)\n"},
        {"only what is given", {"TARVEL_CHILD_TEST=alone"}, false, "alone\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Command command = helper({"env", "TARVEL_CHILD_TEST"});
        command.environment = c.environment;
        command.inheritEnvironment = c.inherit;
        EXPECT_EQ(run(std::move(command)).output, c.seen);
    }
#if defined(_WIN32)
    _putenv("TARVEL_CHILD_TEST=");
#else
    ::unsetenv("TARVEL_CHILD_TEST");
#endif
}

// A name the child opens is found in the folder given.
TEST(ChildProcess, RunsInTheFolderGiven) {
    const TempFolder temp("tarvel-child");
    const fs::path& folder = temp.path();
    std::ofstream(folder / "marker.txt", std::ios::binary) << "here\n";
    Command command = helper({"read", "marker.txt"});
    command.folder = folder;
    const Ran r = run(std::move(command));
    EXPECT_EQ(r.exit, exitCode(0)) << r.errors;
    EXPECT_EQ(r.output, "here\n");
}

// Apart, each stream holds its own lines; merged, one holds both in the order written.
TEST(ChildProcess, StandardErrorApartOrMergedInOrder) {
    const Ran apart = run(helper({"interleave"}));
    EXPECT_EQ(apart.output, "out 1\nout 2\n");
    EXPECT_EQ(apart.errors, "err 1\nerr 2\n");
    Command command = helper({"interleave"});
    command.mergeErrors = true;
    const Ran merged = run(std::move(command));
    EXPECT_EQ(merged.output, "out 1\nerr 1\nout 2\nerr 2\n");
    EXPECT_EQ(merged.errors, "");
}

TEST(ChildProcess, AChildPastItsTimeLimitIsKilled) {
    Command command = helper({"ready"});
    command.timeLimit = 500ms;
    const Ran r = run(std::move(command));
    EXPECT_EQ(r.exit.how, Exit::How::TimedOut);
    EXPECT_EQ(describe(r.exit), "still running after 500 ms, killed");
    EXPECT_EQ(r.output, "ready\n");
}

#if !defined(_WIN32)
// What the child started goes at the time limit too, so that the run ends although the child's
// own child still holds its standard output.
TEST(ChildProcess, TheTimeLimitEndsWhatTheChildStarted) {
    Command command = helper({"orphan"});
    command.timeLimit = 1s;
    const Ran r = run(std::move(command));
    EXPECT_EQ(r.exit, exitCode(0));
    EXPECT_EQ(r.output, "ready\n");
}

TEST(ChildProcess, ARunningChildTakesASignal) {
    ChildProcess child(helper({"ready"}));
    ASSERT_TRUE(child.waitForOutput("ready", 20s)) << child.errors();
    EXPECT_EQ(child.wait(10ms), std::nullopt);
    child.signal(SIGTERM);
    EXPECT_EQ(child.finish().exit, killedBy(SIGTERM));
}
#endif

// One still running when the object goes is killed, not waited for.
TEST(ChildProcess, OneStillRunningIsKilledWhenItGoes) {
    ChildProcess child(helper({"ready"}));
    EXPECT_TRUE(child.waitForOutput("ready", 20s)) << child.errors();
}

TEST(ChildProcess, AProgramThatCannotStartSaysWhy) {
    const Ran r = run({.program = fs::temp_directory_path() / "no-such-program-here"});
    EXPECT_EQ(r.exit.how, Exit::How::NotStarted);
    EXPECT_NE(describe(r.exit).find("not started: "), std::string::npos) << describe(r.exit);
    EXPECT_FALSE(onPath("no-such-program-here"));
}

}  // namespace
}  // namespace tarvel::test
