#pragma once
// The front end's own texts: its command line, its errors and the prompt. Placeholders in
// braces are filled with host::fill() (core/messages.h).
namespace tarvel::cli::text {

inline constexpr char kUsage[] =
    "usage: tarvel-host [--host-folder DIR] [--package-folder DIR] [--install-delay SECONDS]\n"
    "                   [--script FILE|-] [--strict] [--clock wall|manual]\n"
    "                   [--screenshot FILE.png] [--plot FILE.png]\n"
    "                   [--window [--script-pace SECONDS]] [--help]\n"
    "\n"
    "  --host-folder DIR        the host folder; modules load from DIR/plugins/<Name>.dll\n"
    "                           (default: {hostFolder})\n"
    "  --package-folder DIR     where bpm_install takes packages from\n"
    "                           (default: {packageFolder})\n"
    "  --install-delay SECONDS  host-clock seconds a bpm_install takes (default 3)\n"
    "  --script FILE|-          runs a console script (- for standard input), then exits\n"
    "  --strict                 exits with status 1 when any command line failed\n"
    "  --clock wall|manual      at the interactive prompt, whether the host clock follows the\n"
    "                           wall clock (wall, the default) or moves only with `sim wait`\n"
    "                           (manual); scripts always keep the manual clock\n"
    "  --screenshot FILE.png    writes the settings screen as a PNG (after the script, if any)\n"
    "  --plot FILE.png          writes every car's speed over the whole run as a PNG plot (at\n"
    "                           the end)\n"
    "  --window                 opens a desktop window (needs a display): the console, the\n"
    "                           settings panels, the arena and the speed plot, with the host\n"
    "                           clock following the wall clock; a --script plays in it a line\n"
    "                           at a time, and the window stays open until quit or closed\n"
    "  --script-pace SECONDS    with --window: wall-clock seconds between script lines (0.5)\n"
    "  --help                   prints this and every console command\n"
    "\n"
    "With no script, on a terminal, tarvel-host is an interactive prompt with history and Tab\n"
    "completion of command and variable names; otherwise it reads console lines from standard\n"
    "input as a script.\n";

// After the usage, in a build that has the validator.
inline constexpr char kValidateUsage[] =
    "\n"
    "tarvel-host validate PLUGIN [OPTIONS] checks a plug-in against the host's rules, each check\n"
    "in a child host of its own (tarvel-host validate --help).\n";

inline constexpr char kNeedsValue[] = "tarvel-host: {option} needs a value";
inline constexpr char kUnknownArgument[] = "tarvel-host: unknown argument: {argument}";
inline constexpr char kBadInstallDelay[] =
    "tarvel-host: --install-delay: not a number of seconds (0 or more): {value}";
inline constexpr char kBadClock[] = "tarvel-host: --clock: wall or manual, not: {value}";
inline constexpr char kCannotRead[] = "tarvel-host: cannot read the script {file}";
inline constexpr char kScreenshotWritten[] = "tarvel-host: screenshot written to {file}";
inline constexpr char kScreenshotFailed[] = "tarvel-host: screenshot {file} not written: {why}";
inline constexpr char kBadScriptPace[] =
    "tarvel-host: --script-pace: not a number of seconds (0 or more): {value}";
inline constexpr char kPaceWithoutWindow[] = "tarvel-host: --script-pace goes with --window";
inline constexpr char kScreenshotWithWindow[] =
    "tarvel-host: --screenshot draws the headless screen; in the window use `window screenshot "
    "FILE.png`";
inline constexpr char kStandardInput[] = "standard input";
inline constexpr char kStandardInputName[] = "-";
inline constexpr char kPrompt[] = "tarvel> ";

}  // namespace tarvel::cli::text
