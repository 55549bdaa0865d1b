#pragma once
// The texts of the validator's parent: its command line and errors, the report, the verdicts and
// the reproduction scripts it writes. Placeholders in braces are filled with fill()
// (core/messages.h, included for it); the texts both sides share are platform/messages.h's.
//
// Index of this file:
// [SECTION] Command line
// [SECTION] Report
// [SECTION] Verdicts (what happened, then where)
// [SECTION] Reproduction scripts
#include "validate/platform/messages.h"

namespace tarvel::validate::text {

//-----------------------------------------------------------------------------
// [SECTION] Command line
//-----------------------------------------------------------------------------

// After the first form of the usage, which the options' rows draw (arguments.cpp).
inline constexpr char kUsageForms[] =
    "       tarvel-host validate --list | --help\n"
    "       tarvel-host validate --replay SCRIPT [--host-folder DIR] [--package-folder DIR]\n"
    "PLUGIN is a plug-in in the host folder's plugins/ or a module file. Each check is a seeded\n"
    "script played by a child tarvel-host of its own; --list names the checks.\n";
// The options' meanings, for --help (each a row of arguments.cpp's table, which adds the
// default).
inline constexpr char kHelpStrictness[] =
    "how many events, cycles and frames a check sends (never their kinds)";
inline constexpr char kHelpSeed[] =
    "the seed every check's script comes from; the printed one replays the run";
inline constexpr char kSeedDefault[] = "the clock's, printed first";
inline constexpr char kHelpRepeat[] =
    "runs every check N times, with fresh seeds drawn from the first";
inline constexpr char kHelpOnly[] = "runs only these checks (--list names them)";
inline constexpr char kOnlyDefault[] = "every check";
inline constexpr char kHelpSkip[] = "leaves these checks out";
inline constexpr char kHelpTimeout[] =
    "a line that runs longer is a hang (three times that in a sanitizer build)";
inline constexpr char kHelpShrinkSeconds[] =
    "how long a failing check's script is shrunk; then the smallest found is kept";
inline constexpr char kHelpJson[] = "writes the report as JSON";
inline constexpr char kHelpJunit[] = "writes the report as JUnit XML";
inline constexpr char kHelpReproDir[] =
    "where a failing check leaves its scripts, in a folder of the run's own";
inline constexpr char kHelpInProcess[] =
    "plays the scripts in this process, for a debugger: no watchdog, no limits";
inline constexpr char kHelpMemcheck[] =
    "runs each check's child under Valgrind's memcheck: a plug-in's invalid reads and writes, "
    "uninitialised values, invalid frees and lost blocks fail (many times slower)";
inline constexpr char kHelpHostFolder[] = "the host folder a plug-in named PLUGIN is found in";
inline constexpr char kHelpList[] = "names the checks, one line each, and what each does";
inline constexpr char kHelpReplay[] =
    "plays SCRIPT as a validation's child does (exit status 1 on a fault)";
inline constexpr char kHelpHelp[] = "prints this";
inline constexpr char kBadStrictness[] = "--strictness: not a whole number from 1 to 10: {value}";
inline constexpr char kBadSeed[] =
    "--seed: not a whole number from 0 to 9223372036854775807: {value}";
inline constexpr char kBadRepeat[] = "--repeat: not a whole number from 1 to 1000: {value}";
inline constexpr char kBadTimeout[] =
    "--timeout-ms: not a whole number of milliseconds from 100 to 3600000: {value}";
inline constexpr char kBadShrinkSeconds[] =
    "--shrink-seconds: not a whole number of seconds from 0 to 86400: {value}";
inline constexpr char kUnknownCheck[] = "{option}: unknown check: {name} (see --list)";
inline constexpr char kNoPlugin[] = "no PLUGIN given";
inline constexpr char kNoCheckLeft[] = "--only and --skip leave no check to run";
inline constexpr char kTwoPlugins[] = "more than one PLUGIN: {first} and {second}";
inline constexpr char kNoSuchPlugin[] = "no plug-in {plugin}: no module file {file}";
inline constexpr char kNotAModuleName[] =
    "cannot use {file} as a plug-in module: its name must be letters, digits, '_', '-' and '.', "
    "ending in .dll";
inline constexpr char kCannotStage[] = "cannot prepare a host folder in {folder}: {reason}";
inline constexpr char kCannotWrite[] = "{option}: cannot write {file}";
inline constexpr char kMemcheckNotOnWindows[] =
    "--memcheck: Valgrind runs the Linux build of tarvel-host only";
inline constexpr char kMemcheckNotSanitized[] =
    "--memcheck: not in a sanitizer build, whose sanitizers find these errors themselves";
inline constexpr char kNoValgrind[] = "--memcheck: no valgrind on PATH (Debian's package valgrind)";
inline constexpr char kNoSuppressions[] = "--memcheck: no suppression file {file}";
inline constexpr char kMemcheckInProcess[] =
    "--memcheck runs each check in a child of its own, which --in-process has none of";

//-----------------------------------------------------------------------------
// [SECTION] Report
//-----------------------------------------------------------------------------

inline constexpr char kHeader[] =
    "validate: {plugin}, seed {seed}, strictness {strictness}{repeat}";
inline constexpr char kRepeatSuffix[] = ", {count} rounds";
inline constexpr char kInProcessNote[] =
    "validate: in this process (--in-process): no watchdog, no resource limits, and a crash ends "
    "the validator; what a plug-in changes in the process stays for the checks after it, so "
    "those do not see it again";
inline constexpr char kNoReference[] =
    "validate: no reference plug-in at {file}: slowness is judged by fixed budgets alone";
inline constexpr char kCheckLine[] = "{status} {name} ({seconds} s)";
inline constexpr char kRoundName[] = "{name} [round {round} of {rounds}]";
inline constexpr char kDetailLine[] = "  {message}";
inline constexpr char kReproLine[] = "  reproduction: {file} ({lines})";
inline constexpr char kReproCommand[] = "  shows it again: {command}";
inline constexpr char kTimeoutPrefix[] = "timeout {seconds} ";
inline constexpr char kProgress[] = "validate: running {name} ({index} of {count})...";
inline constexpr char kShrinking[] = "validate: shrinking the script of {name}...";
inline constexpr char kSummary[] = "{passed} passed, {failed} failed{rest}";
inline constexpr char kSummaryNamed[] = "; {status}: {names}";
inline constexpr char kEventsLine[] =
    "validate: {events} events in {seconds} s of checks ({rate} events/s)";
inline constexpr char kInterrupted[] =
    "validate: interrupted by {signal}; its child and temporary folder are gone";
inline constexpr char kNoRepro[] = " (no reproduction: cannot make a folder in {folder})";
inline constexpr char kShrinkStopped[] =
    "shrinking stopped after its {seconds} s; the script kept is the smallest found that fails "
    "the same way";
inline constexpr char kReproUnshrunk[] =
    "the shrunk script did not show the fault on its own; the reproduction is the whole script";
inline constexpr char kReproFlaky[] =
    "the fault did not show again when the script was played on its own (it may depend on "
    "timing)";
inline constexpr char kListensToNone[] = "the plug-in listens to no variable of another plug-in";
inline constexpr char kHasNoVariables[] = "the plug-in registers no variable";

//-----------------------------------------------------------------------------
// [SECTION] Verdicts (what happened, then where)
//-----------------------------------------------------------------------------

inline constexpr char kAtLine[] = "{message} (at line {number}: `{line}`)";
inline constexpr char kTimedOut[] = "timed out: line {number} ran for more than {ms} ms: `{line}`";
inline constexpr char kOutOfTime[] =
    "ran out of its time ({seconds} s) at line {number} of {lines}: `{line}`";
inline constexpr char kCrashed[] = "killed by {signal}, at line {number}: `{line}`";
// A crash whose cause the child's host knew (core/crash.h).
inline constexpr char kCrashedBecause[] = "killed by {signal}: {cause}, at line {number}: `{line}`";
inline constexpr char kBeforeThat[] = "; before that: {fault}";
inline constexpr char kLimitReached[] = "reached the limit of {limit}, at line {number}: `{line}`";
inline constexpr char kNotStarted[] = "the child host did not start: {why}";
inline constexpr char kExitedEarly[] =
    "the host exited with status {status} at line {number}, before the end of its script: "
    "`{line}`";
inline constexpr char kStoppedEarly[] =
    "the script stopped after line {number} of {lines}, before its end: `{line}`";
inline constexpr char kExitedAfterEnd[] =
    "the host ended with status {status} after the end of its script, not by its own way out";
inline constexpr char kForeignWriter[] =
    "a process other than the host (pid {pid}, `{command}`) wrote to the validator's channel";
inline constexpr char kForgedChannel[] =
    "the validator's channel was written by something other than the host ({count} messages "
    "that are not the host's)";
inline constexpr char kChannelClosed[] =
    "{plugin} closed or replaced the validator's channel (descriptor {descriptor}) at line "
    "{number}: `{line}`";
inline constexpr char kChannelBroken[] =
    "the host could not write to the validator's channel (descriptor {descriptor}) at line "
    "{number}, and ended (its transcript says why): `{line}`";
inline constexpr char kRefusedInCheck[] = "the plug-in did not load: {reason}";
inline constexpr char kNeverLoaded[] = "the plug-in never finished loading";
inline constexpr char kNotLoadedCheck[] = "not loaded: {reason}";
// What a check's pass leaves out on Windows.
inline constexpr char kNotMeasuredHere[] = "not measured here: {reason}";
inline constexpr char kNotOnWindowsLoadUnload[] =
    "the heap in use, by the byte (Windows gives the working set only, by pages), and "
    "descriptors left behind (the host has no count of them there)";
inline constexpr char kNotOnWindowsPanel[] =
    "allocations per frame (a module allocates through its own C++ runtime, which the host's "
    "count does not see)";
inline constexpr char kMemcheckError[] =
    "memcheck: {what}, in {plugin}'s {function} ({file}:{line})";
inline constexpr char kMemcheckErrorNoFile[] = "memcheck: {what}, in {plugin}'s {function}";
inline constexpr char kNotReproducible[] =
    "not reproducible with the same seed: the plug-in depends on something other than its inputs "
    "(time, randomness, uninitialised memory): {difference}";
inline constexpr char kRunsDiffer[] = "first {first}; then {second}";
inline constexpr char kTranscriptsDiffer[] =
    "the transcripts differ at line {number}: `{first}`, then `{second}`";
inline constexpr char kNoLine[] = "(no line)";
inline constexpr char kFileOutside[] =
    "{plugin} {change} a file outside its data folder (the host folder's data/): {file}";
// What became of a file, and where it is (the child's folders as a plug-in sees them).
inline constexpr char kFileCreated[] = "created";
inline constexpr char kFileChanged[] = "changed";
inline constexpr char kFileRemoved[] = "removed";
inline constexpr char kFileInHome[] = "{path} in $HOME";
inline constexpr char kFileInWorkingFolder[] = "{path} in the working folder";
inline constexpr char kFileInTemporary[] = "{path} in $TMPDIR";
inline constexpr char kFileInHostFolder[] = "{path} in the host folder";
// A check played from some strictness on only.
inline constexpr char kFromStrictness[] = "played from strictness {strictness} on";
// Where in its matches a check that plays them failed.
inline constexpr char kInMatch[] = " (in the match of seed {seed}, at {clock} of its clock)";

//-----------------------------------------------------------------------------
// [SECTION] Reproduction scripts
//-----------------------------------------------------------------------------

inline constexpr char kWatchCommand[] = "validate watch";
inline constexpr char kVerdictCommand[] = "validate verdict";
inline constexpr char kBudgetCommand[] = "validate budget {call} {micros}";
inline constexpr char kUnderMemcheck[] = "validate memcheck";
inline constexpr char kSanitizerLog[] = "sanitizer";
// What UndefinedBehaviorSanitizer's report lines hold ("FILE:LINE:COLUMN: runtime error: ...").
inline constexpr char kUbsanMarker[] = ": runtime error: ";

}  // namespace tarvel::validate::text
