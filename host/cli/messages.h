#pragma once
// The front end's own texts: its command line, its errors and the prompt. Placeholders in
// braces are filled with host::fill() (core/messages.h).
namespace tarvel::cli::text {

// The options' meanings, for --help (each a row of main.cpp's table, which adds the default).
inline constexpr char kHelpHostFolder[] =
    "the host folder; modules load from DIR/plugins/<Name>.dll";
inline constexpr char kHelpInstallDelay[] = "host-clock seconds a bpm_install takes, 0 to 3600";
inline constexpr char kHelpScript[] = "runs a console script (- for standard input), then exits";
inline constexpr char kHelpStrict[] = "exits with status 1 when any command line failed";
inline constexpr char kHelpClock[] =
    "at the interactive prompt, and in the window once its script\n"
    "has played, whether the host clock follows the wall clock\n"
    "(wall) or moves only with `sim wait` (manual). A script\n"
    "runs on its own time: the clock stands still between its\n"
    "lines and moves only with its `sim wait`s";
inline constexpr char kHelpScreenshot[] =
    "writes the settings screen as a PNG (after the script, if any)";
inline constexpr char kHelpPlot[] =
    "writes every car's speed over the whole run as a PNG plot (at\nthe end)";
inline constexpr char kHelpPlotSize[] = "with --plot: the plot's size in pixels";
inline constexpr char kHelpTrace[] =
    "writes every car's speed and every event of the run as CSV rows\n"
    "(the README's \"The trace\" says what each column holds)";
inline constexpr char kHelpWindow[] =
    "opens a desktop window (needs a display): the console, the\n"
    "settings panels, the arena and the speed plot; a --script\n"
    "plays in it a line at a time, each `sim wait S` over S wall\n"
    "seconds, and the window stays open until quit or closed";
inline constexpr char kHelpMatch[] =
    "with --window: then plays a match (Tarvel loaded and on,\n"
    "three against three, the keyboard drives blue1)";
inline constexpr char kHelpScriptPace[] =
    "with --window: wall-clock seconds between script lines, the\n"
    "host clock standing still, 0 to 3600";
inline constexpr char kHelpWindowSize[] = "with --window: the window's size in pixels as it opens";
inline constexpr char kHelpHelp[] = "prints this and every console command";
// What --help says after the options.
inline constexpr char kUsageTail[] =
    "With no script, on a terminal, tarvel-host is an interactive prompt with Tab completion\n"
    "of command and variable names and a history kept between sessions (in\n"
    "$XDG_STATE_HOME/tarvel-host, else ~/.local/state/tarvel-host); Ctrl-C drops the typed\n"
    "line, and on an empty line leaves, as Ctrl-D and `quit` do. Otherwise it reads console\n"
    "lines from standard input as a script.\n";

// After the usage, in a build that has the validator.
inline constexpr char kValidateUsage[] =
    "\n"
    "tarvel-host validate PLUGIN [OPTIONS] checks a plug-in against the host's rules, each check\n"
    "in a child host of its own (tarvel-host validate --help).\n";

// A word of the command line it cannot take: app/messages.h's line, or an option's row's.
inline constexpr char kBadArgument[] = "tarvel-host: {why}";
// What the rows of main.cpp's table refuse (each said after "tarvel-host: ").
inline constexpr char kBadSeconds[] = "{option}: not a number of seconds from 0 to {max}: {value}";
inline constexpr char kBadChoice[] = "{option}: {choices}, not: {value}";
inline constexpr char kCannotRead[] = "tarvel-host: cannot read the script {file}";
inline constexpr char kStoppedBySignal[] =
    "tarvel-host: stopped by {signal}; the plug-ins are unloaded and the outputs written";
inline constexpr char kScreenshotWritten[] = "tarvel-host: screenshot written to {file}";
inline constexpr char kScreenshotFailed[] = "tarvel-host: screenshot {file} not written: {why}";
inline constexpr char kBadOutputName[] = "tarvel-host: {option}: {why}: {file}";
inline constexpr char kPlotSizeWithoutPlot[] = "tarvel-host: --plot-size goes with --plot";
inline constexpr char kPaceWithoutWindow[] = "tarvel-host: --script-pace goes with --window";
inline constexpr char kMatchWithoutWindow[] = "tarvel-host: --match goes with --window";
inline constexpr char kWindowSizeWithoutWindow[] = "tarvel-host: --window-size goes with --window";
inline constexpr char kBadWindowSize[] =
    "tarvel-host: --window-size: expected WIDTHxHEIGHT, each a whole number from {min} to {max}: "
    "{value}";
inline constexpr char kScreenshotWithWindow[] =
    "tarvel-host: --screenshot draws the headless screen; in the window use `window screenshot "
    "FILE.png`";
inline constexpr char kCannotStartWindow[] = "tarvel-host: --window: cannot start {file}: {why}";
inline constexpr char kStandardInput[] = "standard input";
inline constexpr char kStandardInputName[] = "-";
inline constexpr char kPrompt[] = "tarvel> ";
inline constexpr char kHistoryNotKept[] = "tarvel-host: history not kept in {file}: {why}";
inline constexpr char kHistoryNotTrimmed[] = "tarvel-host: history {file} not trimmed: {why}";
inline constexpr char kHistoryNotWritten[] =
    "tarvel-host: history not kept in {file}: it could not be written to";

}  // namespace tarvel::cli::text
