#pragma once
// The front end's own texts: its command line, its errors and the prompt. Placeholders in
// braces are filled with host::fill() (core/messages.h).
namespace tarvel::cli::text {

inline constexpr char kUsage[] =
    "usage: tarvel-host [--host-folder DIR] [--package-folder DIR] [--install-delay SECONDS]\n"
    "                   [--script FILE|-] [--strict] [--clock wall|manual]\n"
    "                   [--screenshot FILE.png] [--plot FILE.png [--plot-size WxH]]\n"
    "                   [--trace FILE.csv]{windowSynopsis} [--help]\n"
    "\n"
    "  --host-folder DIR        the host folder; modules load from DIR/plugins/<Name>.dll\n"
    "                           (default: {hostFolder})\n"
    "  --package-folder DIR     where bpm_install takes packages from\n"
    "                           (default: {packageFolder})\n"
    "  --install-delay SECONDS  host-clock seconds a bpm_install takes, 0 to 3600 (default 3)\n"
    "  --script FILE|-          runs a console script (- for standard input), then exits\n"
    "  --strict                 exits with status 1 when any command line failed\n"
    "  --clock wall|manual      at the interactive prompt, and in the window once its script\n"
    "                           has played, whether the host clock follows the wall clock\n"
    "                           (wall, the default) or moves only with `sim wait` (manual).\n"
    "                           A script runs on its own time: the clock stands still between\n"
    "                           its lines and moves only with its `sim wait`s\n"
    "  --screenshot FILE.png    writes the settings screen as a PNG (after the script, if any)\n"
    "  --plot FILE.png          writes every car's speed over the whole run as a PNG plot (at\n"
    "                           the end)\n"
    "  --plot-size WxH          the plot's size in pixels (default 1000x560)\n"
    "  --trace FILE.csv         writes every car's speed and every event of the run as CSV rows\n"
    "                           (time,game,player,team,speed,event)\n"
    "{windowOptions}"
    "  --help                   prints this and every console command\n"
    "\n"
    "With no script, on a terminal, tarvel-host is an interactive prompt with Tab completion\n"
    "of command and variable names and a history kept between sessions (in\n"
    "$XDG_STATE_HOME/tarvel-host, else ~/.local/state/tarvel-host); Ctrl-C drops the typed\n"
    "line, and on an empty line leaves, as Ctrl-D and `quit` do. Otherwise it reads console\n"
    "lines from standard input as a script.\n";

// The window's part of the usage, in a build that has the window (TARVEL_WITH_WINDOW).
inline constexpr char kUsageWindowSynopsis[] =
    "\n                   [--window [--script-pace SECONDS]]";
inline constexpr char kUsageWindowOptions[] =
    "  --window                 opens a desktop window (needs a display): the console, the\n"
    "                           settings panels, the arena and the speed plot; a --script\n"
    "                           plays in it a line at a time, each `sim wait S` over S wall\n"
    "                           seconds, and the window stays open until quit or closed\n"
    "  --script-pace SECONDS    with --window: wall-clock seconds between script lines, the\n"
    "                           host clock standing still, 0 to 3600 (default 0.5)\n";

// After the usage, in a build that has the validator.
inline constexpr char kValidateUsage[] =
    "\n"
    "tarvel-host validate PLUGIN [OPTIONS] checks a plug-in against the host's rules, each check\n"
    "in a child host of its own (tarvel-host validate --help).\n";

inline constexpr char kNeedsValue[] = "tarvel-host: {option} needs a value";
inline constexpr char kTakesNoValue[] = "tarvel-host: {option} takes no value: {argument}";
inline constexpr char kUnknownArgument[] = "tarvel-host: unknown argument: {argument}";
inline constexpr char kBadSeconds[] =
    "tarvel-host: {option}: not a number of seconds from 0 to {max}: {value}";
inline constexpr char kBadChoice[] = "tarvel-host: {option}: {choices}, not: {value}";
inline constexpr char kCannotRead[] = "tarvel-host: cannot read the script {file}";
inline constexpr char kStoppedBySignal[] =
    "tarvel-host: stopped by {signal}; the plug-ins are unloaded and the outputs written";
inline constexpr char kScreenshotWritten[] = "tarvel-host: screenshot written to {file}";
inline constexpr char kScreenshotFailed[] = "tarvel-host: screenshot {file} not written: {why}";
inline constexpr char kBadOutputName[] = "tarvel-host: {option}: {why}: {file}";
inline constexpr char kPlotSizeWithoutPlot[] = "tarvel-host: --plot-size goes with --plot";
inline constexpr char kPaceWithoutWindow[] = "tarvel-host: --script-pace goes with --window";
inline constexpr char kScreenshotWithWindow[] =
    "tarvel-host: --screenshot draws the headless screen; in the window use `window screenshot "
    "FILE.png`";
inline constexpr char kCannotStartWindow[] = "tarvel-host: --window: cannot start {file}: {why}";
inline constexpr char kStandardInput[] = "standard input";
inline constexpr char kStandardInputName[] = "-";
inline constexpr char kPrompt[] = "tarvel> ";
inline constexpr char kHistoryNotKept[] = "tarvel-host: history not kept in {file}: {why}";
inline constexpr char kHistoryNotWritten[] =
    "tarvel-host: history not kept in {file}: it could not be written to";

}  // namespace tarvel::cli::text
