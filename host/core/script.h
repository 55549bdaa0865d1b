#pragma once
// The script runner: how tarvel-host plays a console script (a file, standard input, the
// window's --script), so that every front end shows a script the same way.
//
//   - Each line that holds a command is echoed first as "> LINE" (text::kEchoPrefix, trailing
//     blanks dropped), so a transcript shows which line printed what.
//   - A UTF-8 byte-order mark at the start of the first line is skipped (editors write one).
//   - Blank lines and lines holding only a comment are neither echoed nor counted.
//   - A line fails when any command on it fails; the run goes on with the next line.
//   - `quit` ends its own line and the script.
//   - A line longer than kMaxLineBytes (core/console.h) fails with one line, and the script
//     stops there: nothing past the limit is read (a script of /dev/zero costs a mebibyte).
//   - A stop check, when set, is asked before each line: once it says stop, no further line is
//     read (a signal to the host).
//   - At the end, when any line failed, one summary line: "tarvel-host: NAME: F of N command
//     lines failed".
#include <istream>
#include <string>
#include <string_view>

#include "core/host.h"

namespace tarvel::host {

// [game thread]
class ScriptRunner {
public:
    explicit ScriptRunner(Host& host) : host_(host) {}

    // Asked before each line that run() reads: true stops the script there. A plain function,
    // so that a signal handler's flag can answer it.
    using StopCheck = bool (*)();
    void setStopCheck(StopCheck stop) { stop_ = stop; }
    // Whether the last run() ended because the stop check said so.
    bool stopped() const { return stopped_; }
    // Whether the last run() ended at a line longer than kMaxLineBytes.
    bool endedAtLongLine() const { return longLine_; }

    // Runs every line of `in` until its end or `quit`; `name` names the script in the summary.
    // Returns the number of lines that failed.
    int run(std::istream& in, std::string_view name);
    // Runs one line as run() would (echo, count, quit), without a summary: for a front end that
    // paces a script itself. Returns 1 if the line failed, else 0.
    int runLine(std::string_view line);
    // Writes the summary line for the lines run so far, if any failed.
    void summarise(std::string_view name);

    bool quitRequested() const { return quit_; }
    int linesRun() const { return total_; }
    int linesFailed() const { return failed_; }

    // Whether a line holds a command (anything but blanks and a comment).
    // [any thread]
    static bool hasCommand(std::string_view line);

    // The next line of `in` into `line`, without its line end: Line, or End when nothing is
    // left (or reading failed), or TooLong when the line holds more than kMaxLineBytes: then
    // `line` holds its first kMaxLineBytes bytes and nothing after them has been read.
    // [any thread]
    enum class Read { Line, End, TooLong };
    static Read readLine(std::istream& in, std::string& line);
    // All of `in`, for a front end that reads a script whole before it runs it, but nothing past
    // the first kMaxLineBytes + 1 bytes of a line longer than the limit: run() stops there.
    // [any thread]
    static std::string readScript(std::istream& in);

private:
    Host& host_;
    bool first_ = true;  // no line run yet
    int total_ = 0;
    int failed_ = 0;
    bool quit_ = false;
    StopCheck stop_ = nullptr;
    bool stopped_ = false;
    bool longLine_ = false;
};

}  // namespace tarvel::host
