// The tarvel-host front end as a user runs it: scripts (from a file or standard input), the
// failure summary and exit status (--strict), `quit`, bad command lines, --help.
#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "files.h"
#include "host_fixture.h"

namespace tarvel::test {
namespace {

namespace fs = std::filesystem;

class Cli : public ::testing::Test {
protected:
    void SetUp() override {
        // A fresh host folder from the fixture; the host itself runs in the child process.
        folder_ = std::make_unique<TestHost>(TestHostOptions{.modules = {"Tarvel"}});
    }
    // tarvel-host on the fixture's host folder, with these arguments after --host-folder.
    Command host(std::vector<std::string> args) const {
        args.insert(args.begin(), {"--host-folder", folder_->hostFolder().string()});
        return {.program = TARVEL_HOST_EXE, .arguments = std::move(args)};
    }
    // The same, run with standard error in the output (in order) and the null device as input.
    Ran runMerged(std::vector<std::string> args) const {
        Command command = host(std::move(args));
        command.mergeErrors = true;
        return run(std::move(command));
    }
    fs::path writeScript(const std::string& text) {
        fs::path file = folder_->hostFolder() / "script.tvs";
        std::ofstream(file) << text;
        return file;
    }
    std::unique_ptr<TestHost> folder_;
};

TEST_F(Cli, AScriptEchoesItsCommandsAndSummarisesFailures) {
    fs::path script = writeScript(
        "// a comment line is not echoed\n"
        "\n"
        "plugin load Tarvel\n"
        "tarvel_delay 0.5; tarvel_delay   \n"
        "nosuch\n"
        "tarvel_delay x // bad\n");
    const Ran r = run(host({"--script", script.string()}));
    EXPECT_EQ(r.exit, exitCode(0)) << r.errors;
    EXPECT_NE(r.output.find("> plugin load Tarvel\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("plugin: loaded Tarvel (Tarvel 1.0.0.43)\n"), std::string::npos);
    EXPECT_NE(r.output.find("> tarvel_delay 0.5; tarvel_delay\ntarvel_delay = 0.5\n"),
              std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("> nosuch\nunknown command or variable: nosuch\n"), std::string::npos);
    EXPECT_NE(r.output.find("> tarvel_delay x // bad\ntarvel_delay: not a number: x\n"),
              std::string::npos);
    EXPECT_NE(r.output.find("tarvel-host: " + script.string() + ": 2 of 4 command lines failed\n"),
              std::string::npos)
        << r.output;
    EXPECT_EQ(r.output.find("comment"), std::string::npos);
}

TEST_F(Cli, AScriptWithoutFailuresPrintsNoSummaryAndQuitEndsIt) {
    fs::path script = writeScript("sim wait 1\nquit\nnosuch\n");
    const Ran r = run(host({"--script", script.string()}));
    EXPECT_EQ(r.exit, exitCode(0)) << r.errors;
    EXPECT_EQ(r.output, "> sim wait 1\n> quit\n");
}

// `quit` ends its own line too: nothing after it runs.
TEST_F(Cli, QuitEndsItsLineAndTheScript) {
    fs::path script = writeScript("plugin load Tarvel;quit;sim game local;sim show\nsim show\n");
    const Ran r = run(host({"--script", script.string()}));
    EXPECT_EQ(r.exit, exitCode(0)) << r.errors;
    EXPECT_NE(r.output.find("> plugin load Tarvel;quit;sim game local;sim show\n"),
              std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("plugin: loaded Tarvel (Tarvel 1.0.0.43)\n"), std::string::npos);
    EXPECT_EQ(r.output.find("sim: local game"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("> sim show"), std::string::npos) << r.output;
}

// --strict: exit status 1 when any command line failed, from a file or standard input; a
// script without failures still exits 0.
TEST_F(Cli, StrictExitsWithOneWhenAnyLineFailed) {
    struct Case {
        std::string script;
        bool strict;
        int status;
    };
    const Case cases[] = {
        {"sim wait 1\nnosuch\nsim wait 1\n", true, 1},
        {"sim wait 1\nnosuch\nsim wait 1\n", false, 0},
        {"sim wait 1; nosuch\n", true, 1},
        {"nosuch; quit\n", true, 1},
        {"sim wait 1\n// fine\n", true, 0},
        {"quit\nnosuch\n", true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script + (c.strict ? " --strict" : ""));
        const fs::path script = writeScript(c.script);
        std::vector<std::string> strict;
        if (c.strict)
            strict.push_back("--strict");
        std::vector<std::string> fromFile = strict;
        fromFile.insert(fromFile.end(), {"--script", script.string()});
        const Ran r = run(host(fromFile));
        EXPECT_EQ(r.exit, exitCode(c.status)) << r.output;
        Command piped = host(strict);
        piped.input = readFile(script);
        const Ran fromInput = run(std::move(piped));
        EXPECT_EQ(fromInput.exit, exitCode(c.status)) << fromInput.output;
    }
}

// Standard output is a terminal's view of the log: a control character in a line (here a
// carriage return inside a quoted player name) is shown escaped, not acted on or dropped.
TEST_F(Cli, StandardOutputShowsControlCharactersEscaped) {
    fs::path script = writeScript("sim game local; sim player \"A\rB\"\n");
    const Ran r = run(host({"--script", script.string()}));
    EXPECT_EQ(r.exit, exitCode(0)) << r.errors;
    EXPECT_EQ(r.output,
              "> sim game local; sim player \"A\\x0dB\"\nsim: local game\n"
              "sim: A\\x0dB joined: team 0, shortcut 1, car 1\n");
}

TEST_F(Cli, ReadsStandardInputWithDashOrWithoutATerminal) {
    for (const std::vector<std::string>& how :
         {std::vector<std::string>{"--script", "-"}, std::vector<std::string>{}}) {
        SCOPED_TRACE(how.empty() ? "" : "--script -");
        Command command = host(how);
        command.input = "sim wait 1\nplugin list\n";
        const Ran r = run(std::move(command));
        EXPECT_EQ(r.exit, exitCode(0)) << r.errors;
        EXPECT_EQ(r.output, "> sim wait 1\n> plugin list\nplugin list: no plug-ins loaded\n");
    }
}

#if !defined(_WIN32)
// A script from a pipe (a named one, or a shell's <(...)) runs its lines as they come, as standard
// input does: the second line is written only once the first has run.
TEST_F(Cli, AScriptFromAPipeRunsItsLinesAsTheyCome) {
    const fs::path fifo = folder_->hostFolder() / "script.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ChildProcess child(host({"--script", fifo.string()}));
    std::ofstream writer(fifo);  // opens once the host has opened its end
    writer << "sim game local\n" << std::flush;
    EXPECT_TRUE(child.waitForOutput("sim: local game", std::chrono::seconds(30))) << child.output();
    writer << "sim player ann\n";
    writer.close();
    const Ran r = child.finish();
    EXPECT_EQ(r.exit, exitCode(0)) << r.errors;
    EXPECT_NE(r.output.find("sim: ann joined"), std::string::npos) << r.output;
}
#endif

// Anything on the command line that is not understood exits 2 with one line: an unknown word, a
// flag given a value, an option without one, a duration outside its range, a script that cannot
// be read (a folder among them, with --strict or not).
TEST_F(Cli, BadCommandLinesAndUnreadableScriptsExitWithTwo) {
    struct Bad {
        std::vector<std::string> args;
        std::string message;
    };
    const fs::path missing = folder_->hostFolder() / "missing.tvs";
    const fs::path folder = folder_->hostFolder() / "plugins";
    const Bad cases[] = {
        {{"--script", missing.string()}, "tarvel-host: cannot read the script " + missing.string()},
        {{"--script", folder.string()}, "tarvel-host: cannot read the script " + folder.string()},
        {{"--strict", "--script", folder.string()},
         "tarvel-host: cannot read the script " + folder.string()},
        {{"--frobnicate"}, "tarvel-host: unknown argument: --frobnicate"},
        {{"-x"}, "tarvel-host: unknown argument: -x"},
        {{"stray"}, "tarvel-host: unknown argument: stray"},
        {{"--strict=0"}, "tarvel-host: --strict takes no value: --strict=0"},
        {{"--help=yes"}, "tarvel-host: --help takes no value: --help=yes"},
        {{"--window=1"}, "tarvel-host: --window takes no value: --window=1"},
        {{"--script"}, "tarvel-host: --script needs a value"},
        {{"--script="}, "tarvel-host: --script needs a value"},
        {{"--host-folder="}, "tarvel-host: --host-folder needs a value"},
        {{"--install-delay", "soon"},
         "tarvel-host: --install-delay: not a number of seconds from 0 to 3600: soon"},
        {{"--install-delay", "1e308"},
         "tarvel-host: --install-delay: not a number of seconds from 0 to 3600: 1e308"},
        {{"--install-delay=-1"},
         "tarvel-host: --install-delay: not a number of seconds from 0 to 3600: -1"},
        {{"--install-delay", "3600.5"},
         "tarvel-host: --install-delay: not a number of seconds from 0 to 3600: 3600.5"},
        {{"--install-delay", "nan"},
         "tarvel-host: --install-delay: not a number of seconds from 0 to 3600: nan"},
        {{"--window", "--script-pace", "1e10"},
         "tarvel-host: --script-pace: not a number of seconds from 0 to 3600: 1e10"},
        {{"--window", "--script-pace=0x10"},
         "tarvel-host: --script-pace: not a number of seconds from 0 to 3600: 0x10"},
        {{"--script-pace", "1"}, "tarvel-host: --script-pace goes with --window"},
        {{"--window-size", "800x600"}, "tarvel-host: --window-size goes with --window"},
        {{"--window", "--window-size", "800"},
         "tarvel-host: --window-size: expected WIDTHxHEIGHT, each a whole number from 200 to "
         "8192: 800"},
        {{"--window", "--window-size=100x600"},
         "tarvel-host: --window-size: expected WIDTHxHEIGHT, each a whole number from 200 to "
         "8192: 100x600"},
        {{"--window", "--window-size", "800x600.5"},
         "tarvel-host: --window-size: expected WIDTHxHEIGHT, each a whole number from 200 to "
         "8192: 800x600.5"},
        {{"--window", "--window-size="}, "tarvel-host: --window-size needs a value"},
        {{"--clock", "sometimes"}, "tarvel-host: --clock: wall or manual, not: sometimes"},
        {{"--clock=Wall"}, "tarvel-host: --clock: wall or manual, not: Wall"},
        {{"--clock"}, "tarvel-host: --clock needs a value"},
    };
    for (const Bad& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const Ran r = runMerged(c.args);
        EXPECT_EQ(r.exit, exitCode(2));
        EXPECT_NE(r.output.find(c.message + "\n"), std::string::npos) << r.output;
    }
}

// The same options, each in both of its forms, and durations at the ends of their ranges.
TEST_F(Cli, GoodCommandLinesRunTheScript) {
    const fs::path script = writeScript("bpm_install 166; sim wait 3600\n");
    const std::vector<std::string> cases[] = {{"--install-delay", "0"},
                                              {"--install-delay=3600"},
                                              {"--install-delay", "1e3"},
                                              {"--clock=manual", "--strict"},
                                              {"--clock", "wall", "--install-delay", "+2.5"}};
    for (std::vector<std::string> args : cases) {
        SCOPED_TRACE(testing::PrintToString(args));
        args.insert(args.end(), {"--script", script.string()});
        const Ran r = runMerged(args);
        EXPECT_EQ(r.exit, exitCode(0)) << r.output;
        EXPECT_NE(r.output.find("bpm_install: installed package 166"), std::string::npos)
            << r.output;
    }
}

TEST_F(Cli, HelpListsTheOptionsAndEveryCommand) {
    const Ran r = run(host({"--help"}));
    EXPECT_EQ(r.exit, exitCode(0));
    for (const char* wanted :
         {"usage: tarvel-host [--host-folder DIR]", "  --script FILE|-", "  --strict ",
          "  --clock wall|manual ", "  help ", "  plugin load NAME ", "  plugin unload NAME ",
          "  plugin list ", "  sim wait SECONDS ", "  quit "}) {
        EXPECT_NE(r.output.find(wanted), std::string::npos) << wanted;
    }
    // The usage is this build's own: the window's options where it has the window, and
    // --window --help prints the same.
    for (const char* window :
         {"  --window ", "  --script-pace SECONDS ", "[--window]", "[--script-pace SECONDS]"})
        EXPECT_EQ(r.output.find(window) != std::string::npos, TARVEL_HOST_HAS_WINDOW != 0)
            << window;
    const Ran withWindow = run(host({"--window", "--help"}));
    EXPECT_EQ(withWindow.exit, exitCode(0));
    EXPECT_EQ(withWindow.output, r.output);
    // The options' part fits in 100 columns, but for a default folder's path, which is not
    // broken; a meaning's lines stand under one another.
    std::istringstream options(r.output.substr(0, r.output.find("\ncommands (")));
    for (std::string line; std::getline(options, line);) {
        if (line.find("(default: /") == std::string::npos) {
            EXPECT_LE(line.size(), 100u) << line;
        }
    }
    EXPECT_NE(r.output.find("  --clock wall|manual      at the interactive prompt, and in the "
                            "window once its script\n" +
                            std::string(27, ' ') + "has played"),
              std::string::npos)
        << r.output;
}

#if !defined(_WIN32)
// The interactive prompt in a real terminal (tmux): Tab completes names, the host clock follows
// the wall clock while nobody types (--clock wall, the default) or stays still (manual), Ctrl-C
// drops a typed line as in a shell, and the history is kept between sessions.
class Prompt : public Cli {
protected:
    void SetUp() override {
        Cli::SetUp();
        if (!onPath("tmux"))
            GTEST_SKIP() << "tmux is not installed";
        // A server of each test's own: the one the test before killed may still be on its way
        // out under the same name, and a session asked of it then fails ("server exited
        // unexpectedly").
        static int servers = 0;
        socket_ = "tarvel-prompt-" + std::to_string(::getpid()) + "-" + std::to_string(++servers);
    }
    void TearDown() override {
        if (!socket_.empty())
            tmux({"kill-server"});
    }
    // tmux on the test's own server.
    Ran tmux(std::vector<std::string> args) {
        args.insert(args.begin(), {"-L", socket_});
        return run({.program = "tmux", .arguments = std::move(args)});
    }
    // The prompt's history goes to the test's own state folder (XDG_STATE_HOME), or, with
    // `home`, to HOME/.local/state with no XDG_STATE_HOME. The shell around the host survives
    // Ctrl-C (its trap) and shows the host's exit status. The shell takes the folder and the
    // host's command as its arguments, so nothing is quoted for it.
    // Each start is a session of its own: the one before stays (its shell sleeps) until the
    // server goes at the end, because killing the last session ends the server, and a session
    // asked for while it ends finds it gone ("server exited unexpectedly").
    void start(const std::vector<std::string>& options, bool home = false) {
        session_ = "p" + std::to_string(++sessions_);
        const fs::path wrapper = folder_->hostFolder() / "prompt.sh";
        std::ofstream(wrapper)
            << "trap : INT\n"
               "if [ \"$1\" = home ]; then unset XDG_STATE_HOME; export HOME=\"$2\"\n"
               "else export XDG_STATE_HOME=\"$2\"; fi\n"
               "shift 2\n"
               "\"$@\"\n"
               "echo \"status=$?\"\n"
               "sleep 60\n";
        const Command command = host(options);
        std::vector<std::string> args = {"new-session", "-d",  "-s", session_,
                                         "-x",          "200", "-y", "50"};
        args.insert(args.end(),
                    {"sh", wrapper.string(), home ? "home" : "state",
                     (home ? homeFolder() : stateFolder()).string(), command.program.string()});
        args.insert(args.end(), command.arguments.begin(), command.arguments.end());
        const Ran started = tmux(args);
        ASSERT_EQ(started.exit, exitCode(0)) << started.errors;
    }
    fs::path stateFolder() const { return folder_->hostFolder() / "state"; }
    fs::path homeFolder() const { return folder_->hostFolder() / "home"; }
    // Keys as tmux send-keys takes them ("Tab", "Enter", or literal text).
    void keys(const std::vector<std::string>& what) {
        std::vector<std::string> args = {"send-keys", "-t", session_};
        args.insert(args.end(), what.begin(), what.end());
        tmux(args);
    }
    std::string screen() { return tmux({"capture-pane", "-p", "-t", session_}).output; }
    // Waits (up to ten seconds) until the screen shows `text`.
    bool shows(const std::string& text) {
        for (int i = 0; i < 100; ++i) {
            if (screen().find(text) != std::string::npos)
                return true;
            ::usleep(100 * 1000);
        }
        return false;
    }
    std::string socket_;
    std::string session_;
    int sessions_ = 0;
};

TEST_F(Prompt, TabCompletesNamesAndTheClockFollowsTheWallClock) {
    start({"--install-delay", "0.5"});
    ASSERT_TRUE(shows("tarvel>"));
    keys({"plu", "Tab", "lo", "Tab", "Tarvel", "Enter"});
    ASSERT_TRUE(shows("tarvel> plugin load Tarvel")) << screen();
    // NetcodePlugin is missing: the install (0.5 s) and the netcode client's retry (2 s) run on
    // the wall clock while the prompt waits.
    EXPECT_TRUE(shows("plugin: loaded NetcodePlugin")) << screen();
    keys({"tarvel_en", "Tab", "Enter"});
    EXPECT_TRUE(shows("tarvel_enabled = 0")) << screen();
    keys({"quit", "Enter"});
}

// Ctrl-C drops what is typed and gives a fresh prompt, as in a shell; on an empty line it
// leaves, as Ctrl-D and `quit` do: every plug-in unloaded, status 0.
TEST_F(Prompt, CtrlCDropsTheTypedLineAndEachWayOutLeavesCleanly) {
    start({});
    ASSERT_TRUE(shows("tarvel>"));
    keys({"plugin load Tarvel", "Enter"});
    ASSERT_TRUE(shows("plugin: loaded Tarvel")) << screen();
    keys({"tarvel_enabl"});
    ASSERT_TRUE(shows("tarvel> tarvel_enabl")) << screen();
    keys({"C-c"});
    ASSERT_TRUE(shows("tarvel> tarvel_enabl^C\ntarvel>")) << screen();
    keys({"tarvel_delay", "Enter"});
    ASSERT_TRUE(shows("tarvel> tarvel_delay\ntarvel_delay = 0.069")) << screen();
    EXPECT_EQ(screen().find("tarvel_enabltarvel_delay"), std::string::npos) << screen();

    const std::vector<std::string> ways[] = {{"C-c"}, {"C-d"}, {"quit", "Enter"}};
    for (const std::vector<std::string>& leave : ways) {
        SCOPED_TRACE(leave[0]);
        start({});
        ASSERT_TRUE(shows("tarvel>"));
        keys({"plugin load Tarvel", "Enter"});
        ASSERT_TRUE(shows("plugin: loaded Tarvel")) << screen();
        keys(leave);
        EXPECT_TRUE(shows("plugin: unloaded Tarvel")) << screen();
        EXPECT_TRUE(shows("status=0")) << screen();
    }
}

// What was typed comes back with Up in the next session: the lines that held a command, each
// once in a row, kept in $XDG_STATE_HOME/tarvel-host/history (else ~/.local/state/...).
TEST_F(Prompt, TheHistoryIsKeptBetweenSessions) {
    for (const bool home : {false, true}) {
        SCOPED_TRACE(home ? "HOME" : "XDG_STATE_HOME");
        start({}, home);
        ASSERT_TRUE(shows("tarvel>"));
        keys({"help", "Enter", "sim show", "Enter", "sim show", "Enter", "// only a comment",
              "Enter"});
        keys({"   ", "Enter", "quit", "Enter"});
        ASSERT_TRUE(shows("status=0")) << screen();
        const fs::path file =
            (home ? homeFolder() / ".local" / "state" : stateFolder()) / "tarvel-host" / "history";
        EXPECT_EQ(readFile(file), "help\nsim show\nquit\n");

        start({}, home);
        ASSERT_TRUE(shows("tarvel>"));
        keys({"Up"});
        EXPECT_TRUE(shows("tarvel> quit")) << screen();
        keys({"Up", "Up"});
        EXPECT_TRUE(shows("tarvel> help")) << screen();
        keys({"C-c"});
        EXPECT_TRUE(shows("tarvel> help^C\ntarvel>")) << screen();
        keys({"C-c"});
        EXPECT_TRUE(shows("status=0")) << screen();
    }
}

// The history past its 1,000 lines is trimmed at the start through the one writer of a user's
// files (a fresh file beside it, renamed into place), so nothing planted in the state folder
// turns the trim into a write elsewhere: a link at the old fixed temporary name is left alone,
// and the folder's mode is set on the folder itself, not through a link at its name. A link at
// `history` itself is the user's way of keeping it elsewhere: appended and trimmed through.
TEST_F(Prompt, TheHistoryIsTrimmedThroughItsOneWriterAndNoPlantedLink) {
    std::string longHistory;
    for (int i = 1; i <= 1100; ++i)
        longHistory += "line " + std::to_string(i) + "\n";
    std::string trimmed;
    for (int i = 101; i <= 1100; ++i)
        trimmed += "line " + std::to_string(i) + "\n";
    trimmed += "quit\n";
    const fs::path outside = folder_->hostFolder() / "outside";
    const fs::path folder = stateFolder() / "tarvel-host";
    struct Case {
        const char* what;
        std::function<void()> plant;
        std::function<void()> check;
    };
    const Case cases[] = {
        {"a link at the old temporary name",
         [&] {
             fs::create_directories(folder);
             std::ofstream(folder / "history") << longHistory;
             std::ofstream(outside / "victim") << "victim\n";
             fs::create_symlink(outside / "victim", folder / "history.new");
         },
         [&] {
             EXPECT_EQ(readFile(outside / "victim"), "victim\n");
             EXPECT_EQ(readFile(folder / "history"), trimmed);
             EXPECT_TRUE(fs::is_symlink(folder / "history.new"));
             std::vector<std::string> names;
             for (const fs::directory_entry& e : fs::directory_iterator(folder))
                 names.push_back(e.path().filename().string());
             std::sort(names.begin(), names.end());
             EXPECT_EQ(names, (std::vector<std::string>{"history", "history.new"}));
         }},
        {"a link at the folder's name",
         [&] {
             fs::create_directories(outside / "shared");
             fs::permissions(outside / "shared", fs::perms(0755));
             fs::create_directories(stateFolder());
             fs::create_directory_symlink(outside / "shared", folder);
         },
         [&] {
             EXPECT_EQ(fs::status(outside / "shared").permissions() & fs::perms::all,
                       fs::perms(0755));
             EXPECT_EQ(readFile(outside / "shared" / "history"), "quit\n");
         }},
        {"a link at the history's own name",
         [&] {
             fs::create_directories(folder);
             std::ofstream(outside / "kept") << longHistory;
             fs::create_symlink(outside / "kept", folder / "history");
         },
         [&] {
             EXPECT_TRUE(fs::is_symlink(folder / "history"));
             EXPECT_EQ(readFile(outside / "kept"), trimmed);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(stateFolder());
        fs::remove_all(outside);
        fs::create_directories(outside);
        c.plant();
        start({});
        ASSERT_TRUE(shows("tarvel>"));
        keys({"quit", "Enter"});
        ASSERT_TRUE(shows("status=0")) << screen();
        c.check();
        if (fs::is_directory(folder) && !fs::is_symlink(folder)) {
            EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms(0700));
        }
    }
}

// SIGHUP (the terminal gone) or SIGTERM at the prompt ends it as `quit` does: the outputs are
// written and every plug-in unloaded.
TEST_F(Prompt, AHangUpEndsThePromptWithItsOutputsWritten) {
    const fs::path plot = folder_->hostFolder() / "prompt.png";
    start({"--plot", plot.string()});
    ASSERT_TRUE(shows("tarvel>"));
    keys({"plugin load Tarvel", "Enter"});
    ASSERT_TRUE(shows("plugin: loaded Tarvel")) << screen();
    tmux({"kill-session", "-t", session_});  // the terminal hangs up: SIGHUP
    bool written = false;
    for (int i = 0; i < 100 && !written; ++i) {
        written = fs::exists(plot);
        ::usleep(100 * 1000);
    }
    EXPECT_TRUE(written);
}

TEST_F(Prompt, TheManualClockStaysStill) {
    start({"--install-delay", "0.5", "--clock", "manual"});
    ASSERT_TRUE(shows("tarvel>"));
    keys({"bpm_install 166", "Enter"});
    ASSERT_TRUE(shows("ready in 0.5 s")) << screen();
    ::usleep(1500 * 1000);
    EXPECT_EQ(screen().find("installed package"), std::string::npos) << screen();
    keys({"sim wait 0.5", "Enter"});
    EXPECT_TRUE(shows("bpm_install: installed package 166")) << screen();
    keys({"quit", "Enter"});
}
#endif

#if !defined(_WIN32)
// The window is a build of the front end of its own, which only --window starts: a headless run
// loads no SDL2 (ld.so's own trace of the files it loads, LD_DEBUG=files).
TEST_F(Cli, AHeadlessRunLoadsNoSDL2) {
    const fs::path script = writeScript("sim game local\n");
    Command command = host({"--script", script.string()});
    command.environment = {"LD_DEBUG=files"};
    const Ran r = run(std::move(command));
    EXPECT_EQ(r.exit, exitCode(0));
    ASSERT_NE(r.errors.find("libpluginsdk.so"), std::string::npos) << "no trace:\n" << r.errors;
    EXPECT_EQ(r.errors.find("libSDL2"), std::string::npos) << r.errors;
}

// A tarvel-host without its window build beside it (copied alone) refuses --window in one line.
TEST_F(Cli, WindowWithoutTheWindowBuildFailsWithOneLine) {
    const fs::path alone = folder_->hostFolder() / "alone";
    fs::create_directories(alone);
    fs::copy_file(TARVEL_HOST_EXE, alone / "tarvel-host");
    const Ran r =
        run({.program = alone / "tarvel-host", .arguments = {"--window"}, .mergeErrors = true});
    EXPECT_EQ(r.exit, exitCode(2));
#if TARVEL_HOST_HAS_WINDOW
    EXPECT_EQ(r.output, "tarvel-host: --window: cannot start " +
                            (alone / "tarvel-host-window").string() +
                            ": No such file or directory\n");
#else
    EXPECT_EQ(r.output,
              "tarvel-host: --window: this tarvel-host was built without the window (SDL2 was not "
              "found when it was configured)\n");
#endif
}
#endif

}  // namespace
}  // namespace tarvel::test
