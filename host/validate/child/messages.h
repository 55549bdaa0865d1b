#pragma once
// The texts of a validation's child and of the probes in every headless host: the markers in the
// log, the watch's findings and the probes' findings. Placeholders in braces are filled with
// fill() (core/messages.h, included for it); the texts both sides share are
// platform/messages.h's.
//
// Index of this file:
// [SECTION] The replay's command line
// [SECTION] The verdict of a reproduction
// [SECTION] Markers in the log, for people
// [SECTION] The watch's findings
// [SECTION] The probes' findings
#include "validate/platform/messages.h"

namespace tarvel::validate::text {

//-----------------------------------------------------------------------------
// [SECTION] The replay's command line
//-----------------------------------------------------------------------------

inline constexpr char kCannotRead[] = "cannot read the script {file}";
inline constexpr char kBadChannel[] = "--channel: no report channel {channel}";
inline constexpr char kCannotWriteCrashFile[] = "--crash-file: cannot write {file}";
// A plain host's stand-in for the channel (`validate watch`), written to by what is not the host.
inline constexpr char kStandInForeign[] =
    "a process other than the host (pid {pid}, `{command}`) wrote to the validator's channel";
inline constexpr char kStandInForged[] =
    "the validator's channel was written by something other than the host ({count} messages "
    "that are not the host's)";

//-----------------------------------------------------------------------------
// [SECTION] The verdict of a reproduction
//-----------------------------------------------------------------------------

// {count} is "1 fault", "2 faults" (warning, warnings).
inline constexpr char kVerdictFailed[] = "validate verdict: {count} (above)";
inline constexpr char kVerdictWarned[] = "validate verdict: {count} (above)";

//-----------------------------------------------------------------------------
// [SECTION] Markers in the log, for people
//-----------------------------------------------------------------------------

inline constexpr char kFaultPrefix[] = "validate: FAULT: ";
inline constexpr char kWarningPrefix[] = "validate: WARNING: ";
inline constexpr char kEndOfScript[] = "validate: end of script";

//-----------------------------------------------------------------------------
// [SECTION] The watch's findings
//-----------------------------------------------------------------------------

inline constexpr char kStateChanged[] =
    "{plugin} changed {what} {where}: it was {before}, it is now {after}";
inline constexpr char kFullStateChanged[] =
    "{what} changed {where}: it was {before}, it is now {after}";
inline constexpr char kTheModule[] = "the module";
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
inline constexpr char kNoCallSince[] = "with no call into a plug-in since the last look";
inline constexpr char kAtTheEnd[] = "by the end of the script";
inline constexpr char kLeftBehind[] = "{plugin} left {what} behind after its unload: {item}";
inline constexpr char kADescriptor[] = "an open file descriptor";
inline constexpr char kAThread[] = "a running thread";
inline constexpr char kALibrary[] = "a loaded library";
inline constexpr char kAProcess[] = "a child process";
inline constexpr char kSlow[] =
    "slow: {factor}x the reference on {call}: {plugin} takes {mean} us a call in {count} calls, "
    "the reference {reference} us (the budget is {budget} us)";
inline constexpr char kSlowNoReference[] =
    "slow: over the budget on {call}: {plugin} takes {mean} us a call in {count} calls (the "
    "budget is {budget} us)";
inline constexpr char kKeepsPerCall[] =
    "{plugin} keeps {size} per {per}: the process's memory (resident, or the heap in use) grew by "
    "{grown} over {count} calls of {call}";
inline constexpr char kLogsPerCall[] =
    "{plugin} logs {lines} lines per {per} ({total} lines in {count} calls of {call})";
// What a rule cannot measure on this platform: a note ("not-measured" and why).
inline constexpr char kNotMeasuredNote[] = "not-measured";
inline constexpr char kNotMeasuredIdle[] =
    "a plug-in's threads while the game idles: not measured here: the platform does not say what "
    "each thread has had of the CPUs";
inline constexpr char kNotMeasuredProcesses[] =
    "child processes left at an unload: not measured here: the job object ends them with the "
    "child, unread";
inline constexpr char kIdleCpu[] =
    "{plugin}'s thread {thread} used {percent} % of a core while the game was idle ({ms} ms)";
inline constexpr char kPerHit[] = "hit";
inline constexpr char kPerFrame[] = "frame";
inline constexpr char kPerTimeout[] = "timeout";
inline constexpr char kPerCall[] = "call of {call}";
inline constexpr char kClamped[] =
    "{plugin} set {variable} to {asked} in its {call}, outside its limits; the host kept {kept}";
inline constexpr char kPluginsCall[] = "{plugin}'s {call}";
inline constexpr char kPluginRan[] = "{plugin}";
inline constexpr char kPluginRanFrom[] = "{plugin}, from its {call},";
inline constexpr char kAPlugin[] = "a plug-in";
inline constexpr char kPluginQuit[] = "{who} ran `quit`: the host would have ended there";
inline constexpr char kEndedBeforeVerdict[] =
    "the script ended before its last line, `validate verdict`, ran";
inline constexpr char kPluginExitCalled[] = "{call} called exit(): it ended the host";
// {lines}: "1 line", "3 lines".
inline constexpr char kLogCap[] =
    "{plugin} wrote {mib} MiB of log in one run: {lines} per call of its {call}";
inline constexpr char kLogCapHost[] = "the host wrote {mib} MiB of log in one run";
inline constexpr char kPluginQuickExitCalled[] = "{call} called _exit({status}): it ended the host";
inline constexpr char kLimitDescriptors[] = "open descriptors";
inline constexpr char kDescriptorLimit[] =
    "reached the limit of {limit} open descriptors {where}: the next open fails";
inline constexpr char kOutOfMemory[] =
    "reached the limit of {mib} MiB of address space (an allocation failed) in {call}";
inline constexpr char kTheHost[] = "the host's own code";

//-----------------------------------------------------------------------------
// [SECTION] The probes' findings
//-----------------------------------------------------------------------------

inline constexpr char kProbeInCallback[] =
    "{command}: {plugin} is running (a probe runs from the console, never from a plug-in's own "
    "call); not run";
inline constexpr char kProbeHelp[] = "the validator's own probe (see tarvel-host validate)";
inline constexpr char kCarNotFinite[] = "the car of {player} has a non-finite velocity {x} {y} {z}";
inline constexpr char kCarImplausible[] =
    "implausible speed: the car of {player} goes at {speed} uu/s (velocity {x} {y} {z}), beyond "
    "any the game can hold ({limit} uu/s)";
inline constexpr char kCarAbsurd[] =
    "the car of {player} has an absurd velocity {x} {y} {z} (above {limit} in a component)";
inline constexpr char kReadOutOfLimits[] =
    "{name} reads {value} as a float, outside its limits {min}..{max}";
inline constexpr char kReadNotFinite[] = "{name} reads {value} as a float";
inline constexpr char kNanLimit[] = "{name} has a NaN limit: {min}..{max}";
inline constexpr char kInvertedLimits[] = "{name} has inverted limits: {min}..{max}";
inline constexpr char kDefaultNotNumber[] =
    "{name} has limits, so it holds numbers, but its default `{value}` is not a finite number";
inline constexpr char kDefaultOutside[] =
    "the default {value} of {name} lies outside its own limits {min}..{max}";
inline constexpr char kValueNotNumber[] =
    "{name} has limits, so it holds numbers, but it holds the text `{value}`, not a finite number";
inline constexpr char kRecordField[] = "the registration record's {field} {problem}";
inline constexpr char kRecordNote[] =
    "SDK {sdk}, class {className}, name {pluginName}, version {version}, type {type}";
inline constexpr char kTwoInstances[] =
    "getPlugin gave a second instance besides the first (each call must give the one instance)";
inline constexpr char kNoInstanceGiven[] = "getPlugin gave no instance";
inline constexpr char kStillMapped[] =
    "{file} is still mapped after its unload: the module was not closed, so its static "
    "clean-up did not run";
inline constexpr char kStillMappedUnique[] =
    "{file} is still mapped after its unload: it defines {count} symbols of GNU unique binding "
    "(STB_GNU_UNIQUE: {symbols}), which keep a module loaded for good; build it with "
    "-fno-gnu-unique";
inline constexpr char kAndMore[] = " and {count} more";
inline constexpr char kLeftovers[] =
    "{count} of {name}'s registrations (variables, callbacks, bindings, hooks, timeouts, "
    "posted tasks) survived its unload";
inline constexpr char kHookedTwice[] =
    "{plugin} holds {count} hooks of one kind on {function}: one run of it calls {plugin} {count} "
    "times";
inline constexpr char kCallbackThread[] = "a change callback of {name} ran off the game thread";
inline constexpr char kSetWithoutInput[] =
    "{name} was set {count} times in {frames} frames without input";
inline constexpr char kAllocationsPerFrame[] =
    "the panel of {name} allocated {count} times in {frames} frames without input ({per} per "
    "frame)";
inline constexpr char kRssGrowth[] =
    "RSS grew by {kib} KiB over {cycles} load/unload cycles (more than {limit} KiB)";
inline constexpr char kHeapGrowth[] =
    "the heap in use grew by {kib} KiB over {cycles} load/unload cycles (more than {limit} KiB)";
inline constexpr char kNotLoaded[] = "{command}: {name} is not loaded";
inline constexpr char kIsLoaded[] = "{command}: {name} is loaded";
inline constexpr char kNotAPluginName[] =
    "validate entries: not a plug-in name: {name} (letters, digits, '_', '-' and '.')";
inline constexpr char kCannotOpenModule[] = "validate entries: cannot open {file}: {reason}";
inline constexpr char kNoSuchVariable[] = "validate: no variable {name}";
inline constexpr char kNoScreen[] = "validate: this host has no settings screen";
inline constexpr char kBadIdle[] =
    "validate idle: not a number of milliseconds from 1 to 10000: {value}";
inline constexpr char kBadFrames[] = "validate: not a number of frames from 1 to 1000: {value}";
inline constexpr char kBadBudget[] = "validate budget: not a number of microseconds: {value}";
inline constexpr char kRenderSetKind[] = "validate render-set: KIND is float, int or text";
inline constexpr char kNoPlayer[] = "{command}: no player named {name}";
inline constexpr char kSenderNeedsValue[] = "validate message: {kind} needs a value";
inline constexpr char kUnknownSenderKind[] =
    "validate message: unknown sender {kind} (live NAME, gone, forged NUMBER, bogus, absent)";
inline constexpr char kNothingRemembered[] = "validate message: no player remembered yet";
inline constexpr char kNoMessageClass[] = "validate message: no CLASS";
inline constexpr char kMessageRefused[] = "validate message: {why}";
inline constexpr char kNoGameFunction[] = "validate run: unknown caller {kind} (null, bogus, NAME)";

}  // namespace tarvel::validate::text
