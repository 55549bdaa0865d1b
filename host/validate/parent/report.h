#pragma once
// The validation's report: a line per check as it ends, the summary, JSON and JUnit files.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "validate/parent/judge.h"

namespace tarvel::validate {

struct Outcome {
    std::string name;
    int round = 0;  // 0-based; shown when there are several
    Status status = Status::Passed;
    double seconds = 0;
    std::string message;
    std::uint64_t seed = 0;
    std::string repro;  // the reproduction script, when one was written
    int reproLines = 0;
    std::string command;  // the command that shows the fault again
    int events = 0;
    std::vector<std::string> notes;
};

struct Report {
    std::string plugin;
    std::uint64_t seed = 0;
    int strictness = 0;
    int rounds = 1;
    std::vector<Outcome> outcomes;
};

// The lines of one check's outcome, as printed when it ends.
std::vector<std::string> outcomeLines(const Outcome& o, int rounds);
// The closing lines: events per second, the counts.
std::vector<std::string> summaryLines(const Report& report);
// 1 when any check FAILED or CRASHED, else 0.
int exitStatus(const Report& report);

// False when the file could not be written whole.
bool writeJson(const std::filesystem::path& file, const Report& report);
bool writeJunit(const std::filesystem::path& file, const Report& report);

// Seconds as the report shows them ("0.25").
std::string secondsText(double seconds);

}  // namespace tarvel::validate
