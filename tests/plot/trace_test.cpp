// The trace's rows as a CSV reader sees them: every kind of row, numbers read back exactly, and
// names that need quoting. The whole road through tarvel-host is in outputs_test.cpp.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "files.h"
#include "plot/trace.h"
#include "sim/game.h"

namespace tarvel::test {
namespace {

namespace fs = std::filesystem;

using plot::HistoryRow;
using plot::isCsvName;
using plot::SpeedHistory;
using plot::TraceWriter;

std::vector<std::string> linesOf(const fs::path& file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST(Trace, HasAHeaderAndARowPerSampleAndEvent) {
    const TempFolder folder("tarvel-trace");
    const fs::path& dir = folder.path();
    TraceWriter trace;
    std::string error;
    ASSERT_TRUE(trace.open(dir / "run.csv", &error)) << error;
    SpeedHistory h;
    h.setSink([&](const HistoryRow& row) { trace.add(row); });
    sim::Snapshot s;
    s.kind = sim::GameKind::Online;
    s.playlistId = 24;
    s.game = 3;
    s.clock = 1.5;
    sim::PlayerView quoted;
    quoted.name = "He said \"hi\", ok";
    quoted.team = 1;
    quoted.hasCar = true;
    quoted.car.speed = 1118.034f;
    s.players = {quoted};
    h.add(s);
    s.clock = 1.569;
    s.players[0].car.speed = 1229.8374f;
    s.recentHits = {{1.5, "", quoted.name}};
    s.hitCount = 1;
    s.recentBoosts = {{1.569, quoted.name, 1118.034f, 1229.8374f}};
    s.boostCount = 1;
    s.recentNotes = {{1.569, sim::NoteKind::PluginLine, "Tarvel", "hit too soon, twice"},
                     {1.569, sim::NoteKind::Countdown, "", ""}};
    s.noteCount = 2;
    h.add(s);
    s.clock = 2.0;
    s.players[0].hasCar = false;
    h.add(s);
    ASSERT_TRUE(trace.finish(&error)) << error;
    const std::vector<std::string> want = {
        "time,game,player,team,speed,event",
        "1.5,3,,,,game online 24",
        "1.5,3,\"He said \"\"hi\"\", ok\",1,1118.034,",
        "1.569,3,\"He said \"\"hi\"\", ok\",1,1229.8374,",
        "1.5,3,\"He said \"\"hi\"\", ok\",1,1118.034,hit",
        "1.569,3,\"He said \"\"hi\"\", ok\",1,1229.8374,boost",
        "1.569,3,,,,\"Tarvel: hit too soon, twice\"",
        "1.569,3,,,,countdown",
        "2,3,\"He said \"\"hi\"\", ok\",1,,no car",
    };
    EXPECT_EQ(linesOf(dir / "run.csv"), want);
}

TEST(Trace, RefusesANameThatIsNotACsvFile) {
    TraceWriter trace;
    std::string error;
    EXPECT_FALSE(trace.open("run.tvs", &error));
    EXPECT_EQ(error, "not a .csv file name");
    EXPECT_TRUE(isCsvName("a.CSV"));
    EXPECT_FALSE(isCsvName(".csv"));
}

}  // namespace
}  // namespace tarvel::test
