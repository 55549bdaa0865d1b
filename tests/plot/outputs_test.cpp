// tarvel-host's output files as a user meets them: --plot, --plot-size, --trace and
// --screenshot. A name that is not the output's kind is refused before anything runs (exit 2); a
// file that cannot be written (a missing folder, a write that fails) is said on standard error
// and the exit status is 1, never "written"; a link at the name is replaced, not followed. And
// the trace of a real run holds what the game did.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "child_process.h"
#include "files.h"
#include "host_fixture.h"
#include "images.h"

namespace tarvel::test {
namespace {

namespace fs = std::filesystem;

class OutputsTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = folder_.hostFolder() / "out";
        fs::create_directories(dir_);
        script_ = dir_ / "run.tvs";
        std::ofstream(script_) << "plugin load Tarvel\ntarvel_enabled 1\nsim game local\n"
                                  "sim player Ann\nsim player Bob\nsim velocity Ann 1000 0 0\n"
                                  "sim bump Bob Ann\nsim wait 0.1\nsim bump Bob Ann\n"
                                  "sim bump Bob Ann\nsim wait 0.1\nsim countdown\n"
                                  "tarvel_enabled 0\nsim respawn Ann\n";
    }
    // Runs tarvel-host on the script with these arguments; with `smallFiles`, from a shell
    // that first limits the files it writes to 8 KiB (sixteen of sh's 512-byte blocks) and
    // ignores the signal that would end a process writing past that, so that the write fails.
    Ran runHost(const std::vector<std::string>& args, bool smallFiles = false) {
        Command command = {.program = TARVEL_HOST_EXE,
                           .arguments = {"--host-folder", folder_.hostFolder().string(), "--script",
                                         script_.string()}};
        command.arguments.insert(command.arguments.end(), args.begin(), args.end());
        if (smallFiles) {
            command.arguments.insert(
                command.arguments.begin(),
                {"-c", "trap '' XFSZ; ulimit -f 16; exec \"$0\" \"$@\"", command.program.string()});
            command.program = "sh";
        }
        return run(std::move(command));
    }
    TestHost folder_;
    fs::path dir_;
    fs::path script_;
};

// The same refusals for every output, before the script runs (nothing of it shows).
TEST_F(OutputsTest, ANameOfAnotherKindIsRefusedBeforeAnythingRuns) {
    const struct {
        std::vector<std::string> args;
        std::string line;
    } cases[] = {
        {{"--plot", script_.string()},
         "tarvel-host: --plot: not a .png file name: " + script_.string()},
        {{"--plot", "/dev/full"}, "tarvel-host: --plot: not a .png file name: /dev/full"},
        {{"--screenshot", "/dev/full"},
         "tarvel-host: --screenshot: not a .png file name: /dev/full"},
        {{"--trace", "run.txt"}, "tarvel-host: --trace: not a .csv file name: run.txt"},
        {{"--trace", "/dev/full"}, "tarvel-host: --trace: not a .csv file name: /dev/full"},
        {{"--plot", "a.png", "--plot-size", "100x100"},
         "tarvel-host: --plot-size: expected WIDTHxHEIGHT, each a whole number from 200 to 8192: "
         "100x100"},
        {{"--plot", "a.png", "--plot-size", "1000x"},
         "tarvel-host: --plot-size: expected WIDTHxHEIGHT, each a whole number from 200 to 8192: "
         "1000x"},
        {{"--plot", "a.png", "--plot-size", "1e3x500"},
         "tarvel-host: --plot-size: expected WIDTHxHEIGHT, each a whole number from 200 to 8192: "
         "1e3x500"},
        {{"--plot", "a.png", "--plot-size", "9000x500"},
         "tarvel-host: --plot-size: expected WIDTHxHEIGHT, each a whole number from 200 to 8192: "
         "9000x500"},
        {{"--plot-size", "800x600"}, "tarvel-host: --plot-size goes with --plot"},
    };
    const std::string script = readFile(script_);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const Ran r = runHost(c.args);
        EXPECT_EQ(r.exit, exitCode(2));
        EXPECT_EQ(r.errors, c.line + "\n");
        EXPECT_EQ(r.output, "");
    }
    EXPECT_EQ(readFile(script_), script);
}

// Files that cannot be written: the line on standard error, exit status 1, no "written".
TEST_F(OutputsTest, AFileThatCannotBeWrittenIsSaidOnStandardErrorWithStatusOne) {
    const std::string missing = (dir_ / "missing").string();
    const std::string noFolder =
        "cannot create a file in " + missing + ": No such file or directory";
    struct Case {
        bool needsRenderer;
        std::vector<std::string> args;
        bool smallFiles;
        std::string line;
    };
    const Case cases[] = {
        {false,
         {"--trace", missing + "/t.csv"},
         false,
         "tarvel-host: trace " + missing + "/t.csv not written: " + noFolder},
        {false,
         {"--plot", missing + "/p.png"},
         false,
         "tarvel-host: plot " + missing + "/p.png not written: " + noFolder},
        {true,
         {"--screenshot", missing + "/s.png"},
         false,
         "tarvel-host: screenshot " + missing + "/s.png not written: " + noFolder},
        {false,
         {"--plot", (dir_ / "p.png").string(), "--plot-size", "4000x3000"},
         true,
         "tarvel-host: plot " + (dir_ / "p.png").string() +
             " not written: writing failed: File too large"},
        {true,
         {"--screenshot", (dir_ / "s.png").string()},
         true,
         "tarvel-host: screenshot " + (dir_ / "s.png").string() +
             " not written: writing failed: File too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        if (c.needsRenderer && !TARVEL_WITH_GL)
            continue;
        const Ran r = runHost(c.args, c.smallFiles);
        EXPECT_EQ(r.exit, exitCode(1));
        EXPECT_NE(r.errors.find(c.line + "\n"), std::string::npos) << r.errors;
        EXPECT_EQ(r.output.find("written to"), std::string::npos) << r.output;
    }
    EXPECT_FALSE(fs::exists(dir_ / "p.png"));
    EXPECT_FALSE(fs::exists(dir_ / "s.png"));
}

TEST_F(OutputsTest, ALinkAtTheNameIsReplacedAndWhatItPointedAtKept) {
    std::ofstream(dir_ / "victim") << "precious";
    // The settings screen's screenshot needs the OpenGL renderer; the plot does not.
    std::vector<std::string> names = {"p.png"};
    std::vector<std::string> args = {"--plot", (dir_ / "p.png").string(), "--plot-size", "640x400"};
    if (TARVEL_WITH_GL) {
        names.push_back("s.png");
        args.insert(args.end(), {"--screenshot", (dir_ / "s.png").string()});
    }
    for (const std::string& name : names)
        fs::create_symlink(dir_ / "victim", dir_ / name);
    const Ran r = runHost(args);
    EXPECT_EQ(r.exit, exitCode(0)) << r.errors;
    EXPECT_NE(r.output.find("tarvel-host: plot written to " + (dir_ / "p.png").string()),
              std::string::npos);
    EXPECT_EQ(readFile(dir_ / "victim"), "precious");
    for (const std::string& name : names) {
        EXPECT_FALSE(fs::is_symlink(dir_ / name)) << name;
        EXPECT_EQ(readFile(dir_ / name).substr(1, 3), "PNG") << name;
    }
    // --plot-size: the PNG header's width and height.
    const std::string png = readFile(dir_ / "p.png");
    auto be32 = [&](std::size_t at) {
        return (static_cast<unsigned char>(png[at]) << 24) |
               (static_cast<unsigned char>(png[at + 1]) << 16) |
               (static_cast<unsigned char>(png[at + 2]) << 8) |
               static_cast<unsigned char>(png[at + 3]);
    };
    EXPECT_EQ(be32(16), 640);
    EXPECT_EQ(be32(20), 400);
}

// The trace of a real run: the hits, the boost, the stale ticket's line, the countdown, the rule
// switched, the respawn's new car at rest.
TEST_F(OutputsTest, TheTraceHoldsWhatTheGameDid) {
    const fs::path csv = dir_ / "run.csv";
    const Ran r = runHost({"--trace", csv.string()});
    ASSERT_EQ(r.exit, exitCode(0)) << r.errors;
    EXPECT_NE(r.output.find("tarvel-host: trace written to " + csv.string() + "\n"),
              std::string::npos);
    const std::string trace = readFile(csv);
    for (const char* row : {
             "time,game,player,team,speed,event,caller,plugin,text,class,sender,content\n",
             "0,0,,,,on,,Tarvel,,,,\n",
             "0,1,,,,game local,,,,,,\n",
             "0,1,Ann,0,0,,,,,,,\n",
             "0,1,Ann,0,1000,,,,,,,\n",
             "0,1,Ann,0,1000,hit,Bob,,,,,\n",
             "0.069,1,Ann,0,1100,,,,,,,\n",
             "0.069,1,Ann,0,1100,boost,,Tarvel,,,,\n",
             "0.169,1,,,,log,,Tarvel,hit too soon,,,\n",
             "0.2,1,,,,countdown,,,,,,\n",
             "0.2,1,,,,off,,Tarvel,,,,\n",
             "0.2,1,Ann,0,0,,,,,,,\n",
         }) {
        EXPECT_NE(trace.find(row), std::string::npos) << row << "in:\n" << trace;
    }
}

// The README's plot of the demo is what the tree draws now: `make demo` writes
// build/demo/speeds.png, which docs/speeds.png is a copy of. (Only a netcode line's clock
// reading, a few characters, differs from run to run.)
TEST_F(OutputsTest, TheReadmesPlotIsWhatTheTreeDraws) {
    TestHost fresh;
    const fs::path png = dir_ / "speeds.png";
    const Ran r = run({.program = TARVEL_HOST_EXE,
                       .arguments = {"--host-folder", fresh.hostFolder().string(), "--script",
                                     TARVEL_DEMO_SCRIPT, "--plot", png.string()}});
    ASSERT_EQ(r.exit, exitCode(0)) << r.errors;
    const ImageDifference d = compareImages(png, fs::path(TARVEL_DOCS_DIR) / "speeds.png");
    ASSERT_EQ(d.error, "");
    EXPECT_LT(d.share, 0.005) << "docs/speeds.png is not what the tree draws: make demo, then "
                                 "cp build/demo/speeds.png docs/";
}

}  // namespace
}  // namespace tarvel::test
