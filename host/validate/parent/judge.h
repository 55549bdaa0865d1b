#pragma once
// The judge: the verdict on one run of a script, read from the child's typed events and from how
// it ended, never from its transcript. Every rule that decides a verdict is here, in one table in
// judge.cpp, in the order in which they decide: the first rule that finds something gives the
// verdict. PASSED means that no rule found anything: every line ran, the script's end was
// reported, and nothing was found.
#include <cstddef>
#include <string>
#include <vector>

#include "validate/parent/run.h"

namespace tarvel::validate {

enum class Status { Passed, Warning, Skipped, Failed, Crashed };

// "PASSED", "WARNING", "SKIPPED", "FAILED", "CRASHED".
const char* statusName(Status status);

// What the judge is told besides the run: what was played, and what it must find.
struct JudgeInput {
    std::string plugin;  // the plug-in under test: a load of it refused is a fault
    const std::vector<std::string>* script = nullptr;
    Watchdog watchdog;
    // Lines before the check's own (its budget lines): reports number the check's lines from 1.
    std::size_t prefix = 0;
    // The run is the plug-in's first load (discovery): a refusal is the verdict in the host's own
    // words, and a plug-in that never finished loading is FAILED.
    bool mustLoad = false;
};

struct Judgement {
    Status status = Status::Passed;
    std::string message;    // what happened, for anything but PASSED
    std::string signature;  // the kind of failure, to tell "fails the same way" when shrinking
    std::vector<std::string> notes;
    // How many of the script's lines had started when the deciding event came (all that started,
    // when nothing decided): nothing after them can have caused it.
    std::size_t linesRun = 0;
    // The shrunk script of a hang shows it only under a watchdog of its own.
    bool hang = false;
};

Judgement judge(const RunResult& run, const JudgeInput& input);

// The verdict on a reproduction played by a plain host (`--strict --script`), which has no
// channel: it shows the fault when it exited with a failing status or was killed by a signal; a
// hang shows when the host was stopped after outliving the watchdog.
bool replayShowsFault(const process::Exit& exit, bool hang);

// Text of a transcript line without what differs between runs (clock readings, addresses).
std::string normalised(std::string_view line);

}  // namespace tarvel::validate
