#pragma once
// The speed plot's and the trace's texts, as the user sees them. Placeholders in braces are
// filled by the code that writes the line (host::fill).
//
// Index of this file:
// [SECTION] The image's title
// [SECTION] Labels the plot draws
// [SECTION] The trace (--trace FILE.csv): a header, then a row per sample and event
// [SECTION] The front end's lines
namespace tarvel::plot::text {

//-----------------------------------------------------------------------------
// [SECTION] The image's title
//-----------------------------------------------------------------------------
inline constexpr char kTitleStart[] = "Car speeds: ";
inline constexpr char kTitleNoGame[] = "Car speeds: no game";
inline constexpr char kTitleSeparator[] = ", ";
inline constexpr char kTitleRepeat[] = " x{count}";
inline constexpr char kGameLocal[] = "local game";
inline constexpr char kGameReplay[] = "replay";
inline constexpr char kGameOnline[] = "online game (playlist {id})";

//-----------------------------------------------------------------------------
// [SECTION] Labels the plot draws
//-----------------------------------------------------------------------------
inline constexpr char kAxisTime[] = "host clock (s)";
inline constexpr char kAxisSpeed[] = "speed (uu/s)";
inline constexpr char kLegendHit[] = "hit";
inline constexpr char kLegendBoost[] = "boost";
// The legend's last entry when not every player has room.
inline constexpr char kLegendMore[] = "+{count} more";
// A mark's label: a plug-in's line repeated, what a box has no room for, a line cut short.
inline constexpr char kLabelRepeats[] = " x{count}";
inline constexpr char kLabelMore[] = "+{count} more";
inline constexpr char kLabelOneMoreLine[] = " (+1 line)";
inline constexpr char kLabelMoreLines[] = " (+{count} lines)";
inline constexpr char kLabelCut[] = "...";
// An empty plot: in the window while the game has no car yet, and after a run that had none.
inline constexpr char kNoCarsYet[] = "no cars yet";
inline constexpr char kNoCarTookPart[] = "no car took part";
// Where each game began: its kind.
inline constexpr char kMarkLocal[] = "local";
inline constexpr char kMarkReplay[] = "replay";
inline constexpr char kMarkOnline[] = "online {id}";
inline constexpr char kMarkNoGame[] = "none";
// The notes: a countdown (the rule's multipliers reset), a plug-in's hooks on the game's
// functions coming (its rule switched on) and going, a plug-in's log line.
inline constexpr char kNoteCountdown[] = "countdown";
inline constexpr char kNoteHooked[] = "{plugin} on";
inline constexpr char kNoteUnhooked[] = "{plugin} off";
inline constexpr char kNotePluginLine[] = "{text}";

//-----------------------------------------------------------------------------
// [SECTION] The trace (--trace FILE.csv): a header, then a row per sample and event
//-----------------------------------------------------------------------------
inline constexpr char kTraceHeader[] =
    "time,game,player,team,speed,event,caller,plugin,text,class,sender,content";
inline constexpr char kTraceHit[] = "hit";
inline constexpr char kTraceBoost[] = "boost";
inline constexpr char kTraceNoCar[] = "no car";
inline constexpr char kTraceGame[] = "game {kind}";
inline constexpr char kTraceCountdown[] = "countdown";
inline constexpr char kTraceHooked[] = "on";
inline constexpr char kTraceUnhooked[] = "off";
inline constexpr char kTraceLog[] = "log";
inline constexpr char kTraceMatch[] = "match";

//-----------------------------------------------------------------------------
// [SECTION] The front end's lines
//-----------------------------------------------------------------------------
inline constexpr char kPlotWritten[] = "tarvel-host: plot written to {file}";
inline constexpr char kPlotFailed[] = "tarvel-host: plot {file} not written: {why}";
inline constexpr char kTraceWritten[] = "tarvel-host: trace written to {file}";
inline constexpr char kTraceFailed[] = "tarvel-host: trace {file} not written: {why}";
inline constexpr char kTraceNotCsv[] = "not a .csv file name";
inline constexpr char kBadPlotSize[] =
    "tarvel-host: --plot-size: expected WIDTHxHEIGHT, each a whole number from {min} to {max}: "
    "{value}";

}  // namespace tarvel::plot::text
