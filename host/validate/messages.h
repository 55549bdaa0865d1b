#pragma once
// The validator's own texts: its report lines, its error lines, the check descriptions, the
// findings of its probes and its watch, and the names of the rules a finding breaks. Placeholders
// in braces are filled with fill() (core/messages.h, included for it).
//
// Index of this file:
// [SECTION] Command line
// [SECTION] Report
// [SECTION] Verdicts (what happened, then where)
// [SECTION] Reproduction scripts
// [SECTION] Markers in the log, for people
// [SECTION] The rules a finding breaks (an event's rule)
// [SECTION] The watch's findings
// [SECTION] The probes' findings
#include "core/messages.h"

namespace tarvel::validate::text {

//-----------------------------------------------------------------------------
// [SECTION] Command line
//-----------------------------------------------------------------------------
inline constexpr char kUsage[] =
    "usage: tarvel-host validate PLUGIN [--strictness 1..10] [--seed N] [--repeat N]\n"
    "                            [--only CHECK[,CHECK...]] [--skip CHECK[,CHECK...]]\n"
    "                            [--timeout-ms N] [--shrink-seconds N] [--json FILE]\n"
    "                            [--junit FILE] [--repro-dir DIR] [--in-process]\n"
    "                            [--host-folder DIR] [--package-folder DIR]\n"
    "       tarvel-host validate --list\n"
    "       tarvel-host validate --replay SCRIPT [--host-folder DIR] [--package-folder DIR]\n"
    "PLUGIN is a plug-in in the host folder's plugins/ or a module file. Each check is a seeded\n"
    "script played by a child tarvel-host of its own; --list names the checks.\n";
// The frame for a command-line error: {what} takes a whole sentence such as kNoPlugin or a filled
// kBadSeed.
inline constexpr char kBadArgument[] = "tarvel-host validate: {what}";
inline constexpr char kNeedsValue[] = "{option} needs a value";
inline constexpr char kUnknownOption[] = "unknown argument: {option}";
inline constexpr char kBadStrictness[] = "--strictness: not a whole number from 1 to 10: {value}";
// The upper bound is 2^63 - 1, the largest signed 64-bit integer, so a seed fits that type and is
// not negative.
inline constexpr char kBadSeed[] =
    "--seed: not a whole number from 0 to 9223372036854775807: {value}";
inline constexpr char kBadRepeat[] = "--repeat: not a whole number from 1 to 1000: {value}";
// From a tenth of a second to one hour (3600000 ms).
inline constexpr char kBadTimeout[] =
    "--timeout-ms: not a whole number of milliseconds from 100 to 3600000: {value}";
// Zero is a valid value here, unlike for --timeout-ms; the upper bound of 86400 s is one day.
inline constexpr char kBadShrinkSeconds[] =
    "--shrink-seconds: not a whole number of seconds from 0 to 86400: {value}";
// --only and --skip both take check names, so the option is a placeholder.
inline constexpr char kUnknownCheck[] = "{option}: unknown check: {name} (see --list)";
inline constexpr char kNoPlugin[] = "no PLUGIN given";
inline constexpr char kTwoPlugins[] = "more than one PLUGIN: {first} and {second}";
inline constexpr char kNoSuchPlugin[] = "no plug-in {plugin}: no module file {file}";
inline constexpr char kNotAModuleName[] =
    "cannot use {file} as a plug-in module: its name must be letters, digits, '_', '-' and '.', "
    "ending in .dll";
inline constexpr char kCannotStage[] = "cannot prepare a host folder in {folder}: {reason}";
inline constexpr char kCannotWrite[] = "{option}: cannot write {file}";
inline constexpr char kCannotRead[] = "cannot read the script {file}";
// --channel is not among the options that kUsage lists.
inline constexpr char kBadChannel[] = "--channel: no report channel {channel}";
inline constexpr char kNotAvailable[] =
    "tarvel-host validate: not available on this platform (it needs POSIX processes)";

//-----------------------------------------------------------------------------
// [SECTION] Report
//-----------------------------------------------------------------------------
inline constexpr char kHeader[] =
    "validate: {plugin}, seed {seed}, strictness {strictness}{repeat}";
// Starts with its own comma because {repeat} in kHeader follows the strictness directly: with 3
// rounds the line ends "strictness 5, 3 rounds", and with an empty {repeat} nothing dangles.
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
// Ends in a space so that a command can follow it directly.
inline constexpr char kTimeoutPrefix[] = "timeout {seconds} ";
inline constexpr char kProgress[] = "validate: running {name} ({index} of {count})...";
inline constexpr char kShrinking[] = "validate: shrinking the script of {name}...";
inline constexpr char kSummary[] = "{passed} passed, {failed} failed{rest}";
// Starts with "; " so that it can follow the failed count as kSummary's {rest}: "3 passed, 1
// failed; skipped: NAME".
inline constexpr char kSummaryNamed[] = "; {status}: {names}";
// The rate is per second of checks: 1200 events in 4 s read as 300 events/s.
inline constexpr char kEventsLine[] =
    "validate: {events} events in {seconds} s of checks ({rate} events/s)";
inline constexpr char kInterrupted[] =
    "validate: interrupted by {signal}; its child and temporary folder are gone";
// A parenthesis with a leading space, to be appended to another line.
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

//-----------------------------------------------------------------------------
// [SECTION] Verdicts (what happened, then where)
//-----------------------------------------------------------------------------
inline constexpr char kAtLine[] = "{message} (at line {number}: `{line}`)";
inline constexpr char kTheEnd[] = "the end of the script: every plug-in unloaded";
inline constexpr char kTimedOut[] = "timed out: line {number} ran for more than {ms} ms: `{line}`";
inline constexpr char kOutOfTime[] =
    "ran out of its time ({seconds} s) at line {number} of {lines}: `{line}`";
inline constexpr char kCrashed[] = "killed by {signal}, at line {number}: `{line}`";
// Continues a verdict that is already complete, hence the leading semicolon.
inline constexpr char kBeforeThat[] = "; before that: {fault}";
// {limit} takes a noun phrase, not a bare number. With kLimitCpu at 10 s it reads "reached the
// limit of 10 s of CPU time, at line ...".
inline constexpr char kLimitReached[] = "reached the limit of {limit}, at line {number}: `{line}`";
inline constexpr char kLimitCpu[] = "{seconds} s of CPU time";
inline constexpr char kNotStarted[] = "the child host did not start: {why}";
inline constexpr char kExitedEarly[] =
    "the host exited with status {status} at line {number}, before the end of its script: "
    "`{line}`";
inline constexpr char kStoppedEarly[] =
    "the script stopped after line {number} of {lines}, before its end: `{line}`";
inline constexpr char kMalformedChannel[] =
    "the report channel carried {count} lines that are no event (something else wrote to it)";
inline constexpr char kRefusedInCheck[] = "the plug-in did not load: {reason}";
inline constexpr char kNeverLoaded[] = "the plug-in never finished loading";
inline constexpr char kNotLoadedCheck[] = "not loaded: {reason}";

//-----------------------------------------------------------------------------
// [SECTION] Reproduction scripts
//-----------------------------------------------------------------------------
inline constexpr char kWatchCommand[] = "validate watch";
// kEndedBeforeVerdict and kVerdictFailed spell this command out themselves, so a change here must
// be made there too.
inline constexpr char kVerdictCommand[] = "validate verdict";
// {micros} is a number of microseconds, the unit kBadBudget names when it rejects one.
inline constexpr char kBudgetCommand[] = "validate budget {call} {micros}";
inline constexpr char kVerdictFailed[] = "validate verdict: {count} faults (above)";
inline constexpr char kSanitizerLog[] = "sanitizer";
// What UndefinedBehaviorSanitizer's report lines hold ("FILE:LINE:COLUMN: runtime error: ...").
inline constexpr char kUbsanMarker[] = ": runtime error: ";

//-----------------------------------------------------------------------------
// [SECTION] Markers in the log, for people
//-----------------------------------------------------------------------------
inline constexpr char kFaultPrefix[] = "validate: FAULT: ";
inline constexpr char kWarningPrefix[] = "validate: WARNING: ";
inline constexpr char kEndOfScript[] = "validate: end of script";

//-----------------------------------------------------------------------------
// [SECTION] The rules a finding breaks (an event's rule)
//-----------------------------------------------------------------------------
inline constexpr char kRuleMisuse[] = "misuse";
// Rule words are passed as watch.fault's first argument. The second narrows the finding to its
// subject, for example a variable name with the problem, or a module's file name.
inline constexpr char kRuleException[] = "exception";
inline constexpr char kRulePanel[] = "panel";
inline constexpr char kRuleProcessState[] = "process-state";
// For what stays in the process after an unload, such as descriptors, threads and libraries.
// Registrations that survive in the host come under kRuleLeftovers instead.
inline constexpr char kRuleLeftBehind[] = "left-behind";
inline constexpr char kRuleSlow[] = "slow";
inline constexpr char kRuleClamped[] = "clamped";
inline constexpr char kRuleQuit[] = "quit";
inline constexpr char kRuleExit[] = "exit";
inline constexpr char kRuleLimit[] = "limit";
inline constexpr char kRuleProbe[] = "probe";
// Covers the registration record's fields, a missing `exports` symbol, and a create entry that
// gives no instance or a second one.
inline constexpr char kRuleRecord[] = "record";
// Raised by checkClosed when a module file is still mapped although its plug-in is gone.
inline constexpr char kRuleMapped[] = "mapped";
inline constexpr char kRuleLeftovers[] = "leftovers";
inline constexpr char kRuleRss[] = "rss";
// Covers limits, default, stored value and float reading; the problem word after the variable's
// name tells them apart.
inline constexpr char kRuleVariable[] = "variable";
inline constexpr char kRuleThread[] = "thread";
inline constexpr char kRuleSetWithoutInput[] = "set-without-input";
inline constexpr char kRuleAllocations[] = "allocations";
inline constexpr char kRuleCar[] = "car";
inline constexpr char kRuleHookedTwice[] = "hooked-twice";

//-----------------------------------------------------------------------------
// [SECTION] The watch's findings
//-----------------------------------------------------------------------------
inline constexpr char kStateChanged[] =
    "{plugin} changed {what} {where}: it was {before}, it is now {after}";
// Names no plug-in, for a change that is not pinned on one; kStateChanged is the form that does.
inline constexpr char kFullStateChanged[] =
    "{what} changed {where}: it was {before}, it is now {after}";
inline constexpr char kTheModule[] = "the module";
// This and the next few are phrases for {where}. "its" points back to the plug-in that
// kStateChanged names first, as in "demo changed the locale in its onLoad: ...".
inline constexpr char kInCall[] = "in its {call}";
inline constexpr char kBeforeCall[] =
    "before a call into it (on another thread of its, or earlier)";
inline constexpr char kInLoadingModule[] =
    "while its module was loaded (its static initialisation)";
inline constexpr char kInLoading[] =
    "while {plugin} loaded (static initialisation, create entry, onLoad)";
inline constexpr char kInUnloading[] =
    "while {plugin} unloaded (onUnload, release entry, destructor, static clean-up)";
inline constexpr char kInCallsSince[] = "in one of the calls since the last look ({calls})";
// "Look" means one reading of the watched state: a change is only known to lie between two
// readings, so {where} can be no more exact than that.
inline constexpr char kNoCallSince[] = "with no call into a plug-in since the last look";
inline constexpr char kAtTheEnd[] = "by the end of the script";
inline constexpr char kLeftBehind[] = "{plugin} left {what} behind after its unload: {item}";
// These three carry their article because they fill {what} in kLeftBehind: "demo left a running
// thread behind after its unload: ...".
inline constexpr char kADescriptor[] = "an open file descriptor";
inline constexpr char kAThread[] = "a running thread";
inline constexpr char kALibrary[] = "a loaded library";
// The factor relates the two means: 50 us a call against a reference of 10 us is 5x. The budget is
// given as well, since it is the bound that was passed.
inline constexpr char kSlow[] =
    "slow: {factor}x the reference on {call}: {plugin} takes {mean} us a call in {count} calls, "
    "the reference {reference} us (the budget is {budget} us)";
inline constexpr char kSlowNoReference[] =
    "slow: over the budget on {call}: {plugin} takes {mean} us a call in {count} calls (the "
    "budget is {budget} us)";
inline constexpr char kClamped[] =
    "{plugin} set {variable} to {asked} in its {call}, outside its limits; the host kept {kept}";
inline constexpr char kPluginsCall[] = "{plugin}'s {call}";
inline constexpr char kPluginRan[] = "{plugin}";
// The trailing comma closes the inserted phrase when this fills {who} in kPluginQuit: "demo, from
// its onLoad, ran `quit`: ...".
inline constexpr char kPluginRanFrom[] = "{plugin}, from its {call},";
inline constexpr char kAPlugin[] = "a plug-in";
inline constexpr char kPluginQuit[] = "{who} ran `quit`: the host would have ended there";
inline constexpr char kEndedBeforeVerdict[] =
    "the script ended before its last line, `validate verdict`, ran";
inline constexpr char kPluginExitCalled[] = "{call} called exit(): it ended the host";
// This and the next are noun phrases that fit {limit} in kLimitReached.
inline constexpr char kLimitAddressSpace[] = "address space";
inline constexpr char kLimitDescriptors[] = "open descriptors";
inline constexpr char kDescriptorLimit[] =
    "reached the limit of {limit} open descriptors {where}: the next open fails";
inline constexpr char kOutOfMemory[] =
    "reached the limit of {mib} MiB of address space (an allocation failed) in {call}";
inline constexpr char kTheHost[] = "the host's own code";

//-----------------------------------------------------------------------------
// [SECTION] The probes' findings
//-----------------------------------------------------------------------------
inline constexpr char kProbeHelp[] = "the validator's own probe (see tarvel-host validate)";
// checkGame fills this and kCarAbsurd from one list of values, so the list also carries a {limit}
// that has no place here.
inline constexpr char kCarNotFinite[] = "the car of {player} has a non-finite velocity {x} {y} {z}";
inline constexpr char kCarAbsurd[] =
    "the car of {player} has an absurd velocity {x} {y} {z} (above {limit} in a component)";
// checkVariable writes "-" for a bound the variable does not have, so a lower limit of 0 alone
// reads "0..-".
inline constexpr char kReadOutOfLimits[] =
    "{name} reads {value} as a float, outside its limits {min}..{max}";
inline constexpr char kReadNotFinite[] = "{name} reads {value} as a float";
inline constexpr char kNanLimit[] = "{name} has a NaN limit: {min}..{max}";
// Used only when both limits exist and neither is NaN, because checkVariable tests for NaN first.
inline constexpr char kInvertedLimits[] = "{name} has inverted limits: {min}..{max}";
inline constexpr char kDefaultNotNumber[] =
    "{name} has limits, so it holds numbers, but its default `{value}` is not a finite number";
// {value} is the default's own text, not the number parsed from it.
inline constexpr char kDefaultOutside[] =
    "the default {value} of {name} lies outside its own limits {min}..{max}";
inline constexpr char kValueNotNumber[] =
    "{name} has limits, so it holds numbers, but it holds the text `{value}`, not a finite number";
// The two parts join into one sentence: "class name" and "is null" give "the registration record's
// class name is null".
inline constexpr char kRecordField[] = "the registration record's {field} {problem}";
// Sent as a note for the report, not as a fault; the texts from the plug-in pass through
// printable() first.
inline constexpr char kRecordNote[] =
    "SDK {sdk}, class {className}, name {pluginName}, version {version}, type {type}";
inline constexpr char kTwoInstances[] =
    "getPlugin gave a second instance besides the first (each call must give the one instance)";
inline constexpr char kNoInstanceGiven[] = "getPlugin gave no instance";
// Used when the module file shows no unique-binding symbols; otherwise kStillMappedUnique names
// that cause.
inline constexpr char kStillMapped[] =
    "{file} is still mapped after its unload: the module was not closed, so its static "
    "clean-up did not run";
inline constexpr char kStillMappedUnique[] =
    "{file} is still mapped after its unload: it defines {count} symbols of GNU unique binding "
    "(STB_GNU_UNIQUE: {symbols}), which keep a module loaded for good; build it with "
    "-fno-gnu-unique";
// Follows the four symbols checkClosed names: with 7 symbols the list ends " and 3 more".
inline constexpr char kAndMore[] = " and {count} more";
inline constexpr char kLeftovers[] =
    "{count} of {name}'s registrations (variables, callbacks, bindings, hooks, timeouts, "
    "posted tasks) survived its unload";
// {count} is at least 2, since checkGame passes over a single hook.
inline constexpr char kHookedTwice[] =
    "{plugin} holds {count} hooks of one kind on {function}: one run of it calls {plugin} {count} "
    "times";
inline constexpr char kCallbackThread[] = "a change callback of {name} ran off the game thread";
// {count} is how many times the change callback ran during the frames.
inline constexpr char kSetWithoutInput[] =
    "{name} was set {count} times in {frames} frames without input";
// {per} is the allocations divided by the frames, to one decimal: 45 allocations in 30 frames give
// 1.5.
inline constexpr char kAllocationsPerFrame[] =
    "the panel of {name} allocated {count} times in {frames} frames without input ({per} per "
    "frame)";
// A growth equal to the limit is accepted. Only one of this and kHeapGrowth is reported: the
// heap's figure decides where the C library gives one.
inline constexpr char kRssGrowth[] =
    "RSS grew by {kib} KiB over {cycles} load/unload cycles (more than {limit} KiB)";
inline constexpr char kHeapGrowth[] =
    "the heap in use grew by {kib} KiB over {cycles} load/unload cycles (more than {limit} KiB)";
// {command} is a placeholder because several probes need a loaded plug-in; kIsLoaded serves those
// that need it gone.
inline constexpr char kNotLoaded[] = "{command}: {name} is not loaded";
inline constexpr char kIsLoaded[] = "{command}: {name} is loaded";
inline constexpr char kNotAPluginName[] =
    "validate entries: not a plug-in name: {name} (letters, digits, '_', '-' and '.')";
inline constexpr char kCannotOpenModule[] = "validate entries: cannot open {file}: {reason}";
inline constexpr char kNoSuchVariable[] = "validate: no variable {name}";
inline constexpr char kNoScreen[] = "validate: this host has no settings screen";
// The bounds repeat those in frameCount() and must change together with them.
inline constexpr char kBadFrames[] = "validate: not a number of frames from 1 to 1000: {value}";
inline constexpr char kBadBudget[] = "validate budget: not a number of microseconds: {value}";
inline constexpr char kRenderSetKind[] = "validate render-set: KIND is float, int or text";
inline constexpr char kNoPlayer[] = "{command}: no player named {name}";
// Concerns `live` and `forged`, the sender kinds that take a further word.
inline constexpr char kSenderNeedsValue[] = "validate message: {kind} needs a value";
inline constexpr char kUnknownSenderKind[] =
    "validate message: unknown sender {kind} (live NAME, gone, forged NUMBER, bogus, absent)";
// Answers the sender kind `gone` when no `validate remember` has stored a player.
inline constexpr char kNothingRemembered[] = "validate message: no player remembered yet";
inline constexpr char kNoMessageClass[] = "validate message: no CLASS";
inline constexpr char kMessageRefused[] = "validate message: {why}";
// Given for any operand that car() cannot resolve, the hit car as well as the caller.
inline constexpr char kNoGameFunction[] = "validate run: unknown caller {kind} (null, bogus, NAME)";

}  // namespace tarvel::validate::text
