// The trace's rows as a CSV reader sees them: every kind of row, numbers read back exactly, and
// names that need quoting. The whole road through tarvel-host is in outputs_test.cpp.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "files.h"
#include "netcode/client_log.h"
#include "plot/trace.h"
#include "sim/game.h"

namespace tarvel::test {
namespace {

namespace fs = std::filesystem;

using plot::HistoryRow;
using plot::isCsvName;
using plot::SpeedHistory;
using plot::TraceWriter;

// Every kind of row, each in the columns the README gives, and every field that needs quoting
// quoted: a name with quotes and a comma, a plug-in's line of several lines, the netcode
// client's parsed message with its fields in columns of their own, the end of a game without
// another (`sim game none`).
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
    s.recentHits = {{1.5, "Ann", quoted.name}};
    s.hitCount = 1;
    s.recentBoosts = {{1.569, quoted.name, 1118.034f, 1229.8374f, "Tarvel"}};
    s.boostCount = 1;
    const std::string block =
        "(C: 12)   Parsed message:\nPluginClassName: Tarvel\nSender: Ann\nMessageContent: a, \"b\"";
    s.recentNotes = {
        {1.569, sim::NoteKind::PluginLine, "Tarvel", "hit too soon, twice\r\nand more"},
        {1.569, sim::NoteKind::Countdown, "", ""},
        {1.569, sim::NoteKind::Hooked, "Tarvel", ""},
        {1.569, sim::NoteKind::PluginLine, "Tarvel", block}};
    s.noteCount = 4;
    h.add(s);
    s.clock = 2.0;
    s.players[0].hasCar = false;
    h.add(s);
    sim::Snapshot none;
    none.kind = sim::GameKind::None;
    none.clock = 2.5;
    none.step = 9;
    h.add(none);
    ASSERT_TRUE(trace.finish(&error)) << error;
    const std::string want =
        "time,game,player,team,speed,event,caller,plugin,text,class,sender,content\n"
        "1.5,3,,,,game online 24,,,,,,\n"
        "1.5,3,\"He said \"\"hi\"\", ok\",1,1118.034,,,,,,,\n"
        "1.569,3,\"He said \"\"hi\"\", ok\",1,1229.8374,,,,,,,\n"
        "1.5,3,\"He said \"\"hi\"\", ok\",1,1118.034,hit,Ann,,,,,\n"
        "1.569,3,\"He said \"\"hi\"\", ok\",1,1229.8374,boost,,Tarvel,,,,\n"
        "1.569,3,,,,log,,Tarvel,\"hit too soon, twice\r\nand more\",,,\n"
        "1.569,3,,,,countdown,,,,,,\n"
        "1.569,3,,,,on,,Tarvel,,,,\n"
        "1.569,3,,,,log,,Tarvel,\"(C: 12)   Parsed message:\nPluginClassName: Tarvel\nSender: "
        "Ann\nMessageContent: a, \"\"b\"\"\",Tarvel,Ann,\"a, \"\"b\"\"\"\n"
        "2,3,\"He said \"\"hi\"\", ok\",1,,no car,,,,,,\n"
        "2.5,0,,,,game none,,,,,,\n";
    EXPECT_EQ(readFile(dir / "run.csv"), want);
}

// What the netcode client's parsed-message block holds, read back, and what is no such block.
TEST(Trace, ReadsTheNetcodeClientsParsedMessage) {
    struct Case {
        const char* text;
        bool parsed;
        const char* pluginClass;
        const char* sender;
        const char* content;
    } const cases[] = {
        {"(C: 1)   Parsed message:\nPluginClassName: Tarvel\nSender: NULL\nMessageContent: hi",
         true, "Tarvel", "NULL", "hi"},
        {"Parsed message:\nPluginClassName: \nSender: \nMessageContent: ", true, "", "", ""},
        {"(C: 1)   Parsed message:\nPluginClassName: T\nSender: A\nMessageContent: two\nlines",
         true, "T", "A", "two\nlines"},
        {"(C: 1)   Receiving message: [Tarvel][0]hi", false, "", "", ""},
        {"(C: 1)   Parsed message:\nPluginClassName: Tarvel\nMessageContent: hi", false, "", "",
         ""},
        {"(C: 1)   Parsed message:\nPluginClassName: Tarvel", false, "", "", ""},
        {"", false, "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        netcode_host::ParsedMessageFields fields;
        ASSERT_EQ(netcode_host::readParsedMessage(c.text, &fields), c.parsed);
        if (!c.parsed)
            continue;
        EXPECT_EQ(fields.pluginClass, c.pluginClass);
        EXPECT_EQ(fields.sender, c.sender);
        EXPECT_EQ(fields.content, c.content);
    }
}

TEST(Trace, RefusesANameThatIsNotACsvFile) {
    TraceWriter trace;
    std::string error;
    EXPECT_FALSE(trace.open("run.tvs", &error));
    EXPECT_EQ(error, "not a .csv file name");
    // The extension matches in any case, but something must stand before it.
    EXPECT_TRUE(isCsvName("a.CSV"));
    EXPECT_FALSE(isCsvName(".csv"));
}

}  // namespace
}  // namespace tarvel::test
