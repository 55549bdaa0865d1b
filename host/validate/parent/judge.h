#pragma once
// The verdict on one run of a check's script, read from the child's typed events and from how it
// ended, never from its transcript. PASSED means: every line ran, the script's end was reported,
// and nothing was found.
#include <cstddef>
#include <string>
#include <vector>

#include "validate/parent/run.h"

namespace tarvel::validate {

enum class Status { Passed, Warning, Skipped, Failed, Crashed };

// "PASSED", "WARNING", "SKIPPED", "FAILED", "CRASHED".
const char* statusName(Status status);

struct Judgement {
    Status status = Status::Passed;
    std::string message;    // what happened, for anything but PASSED
    std::string signature;  // the kind of failure, to tell "fails the same way" when shrinking
    std::vector<std::string> notes;
    // How many of the script's lines had started when the deciding event came: nothing after
    // them can have caused it.
    std::size_t linesRun = 0;
    // The shrunk script of a hang shows it only under a watchdog of its own.
    bool hang = false;
};

struct Verdict {
    std::string plugin;  // the plug-in under test: a load of it refused is a fault
    const std::vector<std::string>* script = nullptr;
    Watchdog watchdog;
    // Lines before the check's own (its budget lines): reports number the check's lines from 1.
    std::size_t prefix = 0;
};

Judgement judge(const RunResult& run, const Verdict& verdict);

// Text of a transcript line without what differs between runs (clock readings, addresses).
std::string normalised(std::string_view line);

}  // namespace tarvel::validate
