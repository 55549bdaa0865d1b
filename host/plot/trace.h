#pragma once
// --trace FILE.csv: the run as a table, for people who analyse it in their own tools. A header
// line (plot/messages.h kTraceHeader), then one row per sample and per event, in the order the
// history took them in (host-clock order). The README's "The trace" says what every column holds;
// in short:
//
//   time,game,player,team,speed,event,caller,plugin,text,class,sender,content
//   1.5,2,Carol,0,1118.034,,,,,,,                 a sample: Carol's speed from 1.5 s on
//   1.5,2,Carol,0,1118.034,hit,Alice,,,,,          Alice's car hit hers, at that speed
//   1.569,2,Carol,0,1229.8374,boost,,Tarvel,,,,    Tarvel wrote her car's velocity
//   2,2,Carol,0,,no car,,,,,,                      she has no car from here on
//   3,3,,,,game local,,,,,,                        game 3 began: a local game
//   3.2,3,,,,countdown,,,,,,                       the countdown began
//   3.3,3,,,,on,,Tarvel,,,,                        Tarvel hooked the game's functions
//   3.4,3,,,,log,,Tarvel,hit too soon,,,           a line Tarvel logged, whole
//   3.5,3,,,,log,,Tarvel,"(C: 12)   Parsed message:
//   PluginClassName: Tarvel
//   Sender: Alice
//   MessageContent: gg",Tarvel,Alice,gg            the netcode client's parsed message
//   9,3,,,,match,,,goal for blue by Ann: 1-0,,,    a match's goal, its end, and at its end a
//   9,3,Ann,0,,match,,,"bumps given 2, ...",,,     row per player: its summary
//
// Fields holding a comma, a quote or a line break are quoted, quotes doubled (RFC 4180). Written
// at full detail as the run goes (nothing of it is kept in memory), through a ReplacingFile: the
// file appears whole when the run ends, or not at all.
#include <filesystem>
#include <string>

#include "files/replacing_file.h"
#include "plot/speed_history.h"

namespace tarvel::plot {

// Whether `file` names a CSV file: a name ending in ".csv" (any case) with something before it.
bool isCsvName(const std::filesystem::path& file);

class TraceWriter {
public:
    // Starts the file (its header); false with one line in *error when it cannot.
    bool open(const std::filesystem::path& file, std::string* error);
    // A SpeedHistory sink.
    void add(const HistoryRow& row);
    // Ends the file and puts it in place; false with one line in *error when it could not.
    bool finish(std::string* error);

private:
    files::ReplacingFile file_;
    std::string line_;  // reused for every row
};

}  // namespace tarvel::plot
