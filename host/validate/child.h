#pragma once
// Running one check's script: in a child process of its own under a watchdog (or, for
// debugging, in this process), and judging its transcript.
#include <filesystem>
#include <string>
#include <vector>

#include "validate/validate.h"

namespace tarvel::validate {

// Where and how children run.
struct ChildSetup {
    std::filesystem::path executable;     // this very tarvel-host
    std::filesystem::path stagedFolder;   // a host folder holding only the module under test
    std::filesystem::path packageFolder;  // what bpm_install copies from
    std::filesystem::path workFolder;     // scratch space: one folder per run, removed after it
    bool inProcess = false;
};

struct RunResult {
    enum class End { Exited, Signalled, TimedOut };
    End end = End::Exited;
    int status = 0;  // exit status, or the signal
    double seconds = 0;
    std::vector<std::string> lines;  // standard output and standard error, in order
};

// Runs `script` against a fresh copy of the staged host folder.
RunResult runScriptChild(const ChildSetup& setup, const std::vector<std::string>& script,
                         int timeoutMs);

struct Judgement {
    Status status = Status::Passed;
    std::string message;    // what happened, for anything but PASSED
    std::string signature;  // the kind of failure, to tell "fails the same way" when shrinking
    std::vector<std::string> notes;
    // How many of the script's lines had started when the deciding event came: nothing after
    // them can have caused it.
    std::size_t linesRun = 0;
};

// Applies the rules every check shares: a hang, a signal, a sanitizer report, a host-misuse
// report, an exception escaping, a fault marker fail; a warning marker warns.
Judgement judge(const RunResult& run, int timeoutMs);

// The child's side: `tarvel-host validate --replay SCRIPT`. Returns its exit status.
int replayMain(const std::filesystem::path& script, const host::Options& options);

// Writes `script` to `file`, a line each. False when it cannot be written.
bool writeScript(const std::filesystem::path& file, const std::vector<std::string>& script);

// Runs `script` in this process, its log captured (--in-process).
RunResult runScriptHere(const ChildSetup& setup, const std::vector<std::string>& script);

// Text of a transcript line without what differs between runs (clock readings, addresses).
std::string normalised(std::string_view line);

}  // namespace tarvel::validate
