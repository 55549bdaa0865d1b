#pragma once
// A check that plays matches gets, besides its events, each match's recording (event::Recorded):
// what the plug-in saw of the match as plain console lines. From them the parent makes the
// check's script again without physics, for the reproduction and the shrinker: each line during
// which a match played is replaced by the recorded lines that stand for it, and the lines after
// the one the run stopped at are left out. It also tells in which match and at which moment of
// its clock the run's first fault came.
#include <cstddef>
#include <string>
#include <vector>

#include "validate/platform/channel.h"

namespace tarvel::validate {

struct MatchRecording {
    // The check's own lines (without the `prefix` of the full script), played without physics;
    // empty when no match was recorded up to the stop.
    std::vector<std::string> lines;
    // The match the first fault came in, and its clock then (m:ss.mmm since its start): empty
    // when the fault came outside a match.
    std::string seed;
    std::string clock;
};

// `full` is the script as played (its first `prefix` lines the budgets), `events` what the run
// reported, `linesRun` how many of full's lines had started when the verdict was decided.
MatchRecording matchRecording(const std::vector<std::string>& full, std::size_t prefix,
                              const std::vector<Event>& events, std::size_t linesRun);

}  // namespace tarvel::validate
