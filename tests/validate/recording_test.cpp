// A match check's script made again from its matches' recordings (validate/parent/recording.h):
// which lines the recorded ones stand in for, which are left out, and where in its match a fault
// came.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "validate/child/replay.h"
#include "validate/parent/recording.h"

namespace tarvel::test {
namespace {

using validate::Event;
namespace event = validate::event;

// The budgets (one line), the check's lines, then a line the run never reached.
const std::vector<std::string> kFull = {
    "validate budget hook 3",                 // 0: the prefix
    "plugin load P",                          // 1
    "sim game local",                         // 2
    "sim match start 1v1 seed=77 minutes=1",  // 3
    "sim wait 5",                             // 4
    "sim wait 5",                             // 5
    "plugin unload P",                        // 6
};

event::Recorded rec(std::string line) {
    return event::Recorded{std::move(line)};
}

TEST(MatchRecording, RecordedLinesStandInForTheLinesTheyCameIn) {
    const std::vector<Event> events = {
        event::Line{0},
        event::Line{1},
        event::Line{2},
        event::Line{3},
        rec("// a match of seed 77"),
        rec("sim player blue1 team=0"),
        rec("sim countdown"),
        event::Line{4},
        rec("sim velocity blue1 1 2 0"),
        rec("sim wait 1.25"),
        rec("sim bump blue1 orange1"),
        event::Fault{"car", "non-finite", "the car of blue1 ...", 4, false},
        rec("sim wait 3.75"),
    };
    const validate::MatchRecording r = validate::matchRecording(kFull, 1, events, 5);
    const std::vector<std::string> expected = {
        "plugin load P",           "sim game local",         "// a match of seed 77",
        "sim player blue1 team=0", "sim countdown",          "sim velocity blue1 1 2 0",
        "sim wait 1.25",           "sim bump blue1 orange1", "sim wait 3.75"};
    EXPECT_EQ(r.lines, expected);  // line 5 and after never ran: left out
    EXPECT_EQ(r.seed, "77");
    EXPECT_EQ(r.clock, "0:01.250");
}

TEST(MatchRecording, AFaultOutsideAMatchIsPlacedInNone) {
    struct Case {
        const char* what;
        std::vector<Event> events;
        bool lines;  // a recording to play
    } cases[] = {
        {"no match at all",
         {event::Line{1}, event::Line{2}, event::Fault{"misuse", "x", "m", 2, false}},
         false},
        {"after the match ended",
         {event::Line{3}, rec("sim countdown"), event::Line{4}, rec("sim wait 2"),
          rec(std::string(validate::kRecordedMatchEnd)), rec("sim wait 3"), event::Line{5},
          event::Fault{"misuse", "x", "m", 5, false}},
         true},
        {"a warning only",
         {event::Line{3}, rec("sim countdown"), event::Fault{"slow", "x", "m", 3, true}},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const validate::MatchRecording r = validate::matchRecording(kFull, 1, c.events, 6);
        EXPECT_EQ(r.seed, "");
        EXPECT_EQ(r.clock, "");
        EXPECT_EQ(r.lines.empty(), !c.lines);
    }
}

}  // namespace
}  // namespace tarvel::test
