#pragma once
// Shrinking a failing script by delta debugging: the smallest script found, within a time budget,
// that still fails the same way by the same verdict (judge.h), each candidate played by a child of
// its own.
#include <string>
#include <vector>

#include "validate/parent/judge.h"
#include "validate/parent/run.h"

namespace tarvel::validate {

struct Shrunk {
    std::vector<std::string> lines;
    bool complete =
        true;            // false: the time budget ran out first (`lines` still fails the same way)
    int candidates = 0;  // scripts tried
};

// `prefix` (the budget lines) goes before every candidate and is not shrunk.
Shrunk shrink(const ChildSetup& setup, const std::vector<std::string>& prefix,
              std::vector<std::string> lines, const Judgement& original, const JudgeInput& input,
              double fullSeconds, int budgetSeconds);

}  // namespace tarvel::validate
