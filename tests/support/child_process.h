#pragma once
// The one way a test runs another program (tarvel-host, the validator, Xvfb, xdotool, tmux): a
// program and its arguments, never a shell command line, so that no argument needs quoting and
// none is read twice.
//
//   const Ran r = run({.program = TARVEL_HOST_EXE, .arguments = {"--script", script.string()}});
//   EXPECT_EQ(r.exit, exitCode(0)) << r.errors;
//
// Standard output and standard error come back apart; with mergeErrors both go down one pipe,
// in the order the program wrote them, as a terminal shows them (for a test that compares a
// transcript). Standard input is the text given, or the null device. A child still running
// when its time limit is up is killed with everything it started, and reads as timed out.
//
// ChildProcess runs one in the background (a window, an X server, a validation to interrupt):
// what it has written so far is readable at any time, and it is killed if it still runs when
// the object goes.
//
// The arguments and the environment entries are UTF-8 on every platform. On Windows the command
// line is built as CommandLineToArgvW reads it back, and the CR LF that a program's text mode
// ends its lines with reads as LF.
#include <chrono>
#include <filesystem>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvel::test {

// How a child process ended. Compared with exitCode(n) or killedBy(SIGNAL) in an expectation,
// it prints itself in the failure message ("killed by SIGSEGV").
struct Exit {
    enum class How {
        NotStarted,  // `error` says why
        Exited,      // `code` is the exit code (on Windows also an exception's status)
        Signalled,   // `code` is the signal's number
        TimedOut,    // still running at its time limit, and killed then
    };
    How how = How::NotStarted;
    int code = 0;
    std::string error{};

    bool operator==(const Exit&) const = default;
};

Exit exitCode(int code);
Exit killedBy(int signal);
// "exit code 1", "killed by SIGSEGV", "timed out (killed)", "not started: ..."
std::string describe(const Exit& exit);
std::ostream& operator<<(std::ostream& out, const Exit& exit);

struct Command {
    // A path, or a name to look up on PATH.
    std::filesystem::path program{};
    std::vector<std::string> arguments{};
    // Standard input; without it the child reads the null device.
    std::optional<std::string> input{};
    // NAME=VALUE entries, in place of the test's own of those names.
    std::vector<std::string> environment{};
    // False: the child gets only `environment`.
    bool inheritEnvironment = true;
    // The child's working folder; empty, the test's own.
    std::filesystem::path folder{};
    // Standard error down standard output's pipe: `output` holds both, in the order written.
    bool mergeErrors = false;
    std::optional<std::chrono::milliseconds> timeLimit{};
};

struct Ran {
    Exit exit{};
    std::string output{};  // standard output (and standard error, with mergeErrors)
    std::string errors{};  // standard error
};

// Runs the command to its end (or its time limit) and returns all it wrote.
Ran run(Command command);

// Whether PATH names an executable `program`.
bool onPath(std::string_view program);

class ChildProcess {
public:
    explicit ChildProcess(Command command);  // started; exit() says if that failed
    ~ChildProcess();                         // kills it and what it started if it still runs
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // What it has written so far.
    std::string output() const;
    std::string errors() const;
    // True once standard output holds `text`; false if the child ends, or `timeout` passes,
    // first.
    bool waitForOutput(std::string_view text, std::chrono::milliseconds timeout) const;
    // How it ended, once it has (and all it wrote has been read), within `timeout`; nullopt
    // while it still runs.
    std::optional<Exit> wait(std::chrono::milliseconds timeout);
    // Waits for the end (or the time limit) and returns all it wrote.
    Ran finish();
#if !defined(_WIN32)
    // Sends the signal to the child alone (not to what it started), while it runs.
    void signal(int number);
    // Its process id, to read what /proc says of it while it runs; -1 when it did not start.
    int pid() const;
#endif

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace tarvel::test
