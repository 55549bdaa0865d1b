/*
 * Keeps the validator's wording in one place as compile-time character arrays, from the command
 * line through the report and the verdicts to what a child process writes. A text with braces is a
 * template, so its placeholder names are a contract with the code that fills it: renaming one
 * means changing the key passed there too. Some texts are built to nest inside others, which is
 * why they start with a comma, a semicolon or no program name. The marker texts are also a
 * protocol between child and parent, so both sides must use the same constants.
 */
#pragma once
// The validator's own texts: its report lines, its error lines, the check descriptions and the
// marker lines its child processes write. Placeholders in braces are filled with fill().
namespace tarvel::validate::text {

// --- command line
inline constexpr char kUsage[] =
    "usage: tarvel-host validate PLUGIN [--strictness 1..10] [--seed N] [--repeat N]\n"
    "                            [--only CHECK[,CHECK...]] [--timeout-ms N] [--json FILE]\n"
    "                            [--junit FILE] [--repro-dir DIR] [--in-process]\n"
    "                            [--host-folder DIR] [--package-folder DIR]\n"
    "       tarvel-host validate --list\n"
    "       tarvel-host validate --replay SCRIPT [--host-folder DIR] [--package-folder DIR]\n";
// Wraps one of the messages below, which leave out the program name: with kNeedsValue inside it
// reads "tarvel-host validate: --seed needs a value". kNotAvailable already carries the name and
// would show it twice.
inline constexpr char kBadArgument[] = "tarvel-host validate: {what}";
inline constexpr char kNeedsValue[] = "{option} needs a value";
inline constexpr char kUnknownOption[] = "unknown argument: {option}";
inline constexpr char kBadStrictness[] = "--strictness: not a whole number from 1 to 10: {value}";
// The upper bound is the largest value a 64-bit unsigned seed can hold.
inline constexpr char kBadSeed[] = "--seed: not a whole number from 0 to 2^64-1: {value}";
inline constexpr char kBadRepeat[] = "--repeat: not a whole number from 1 to 1000: {value}";
// The range runs from a tenth of a second to one hour (60 * 60 * 1000 ms).
inline constexpr char kBadTimeout[] =
    "--timeout-ms: not a whole number of milliseconds from 100 to 3600000: {value}";
inline constexpr char kUnknownCheck[] = "--only: unknown check: {name} (see --list)";
inline constexpr char kNoPlugin[] = "no PLUGIN given";
inline constexpr char kTwoPlugins[] = "more than one PLUGIN: {first} and {second}";
inline constexpr char kNoSuchPlugin[] = "no plug-in {plugin}: no module file {file}";
inline constexpr char kNotAModuleName[] =
    "cannot use {file} as a plug-in module: its name must be letters, digits, '_', '-' and '.', "
    "ending in .dll";
inline constexpr char kCannotStage[] = "cannot prepare a host folder in {folder}: {reason}";
inline constexpr char kCannotWrite[] = "cannot write {file}";
inline constexpr char kCannotRead[] = "cannot read the script {file}";
inline constexpr char kNotAvailable[] =
    "tarvel-host validate: not available on this platform (it needs POSIX processes)";

// --- report
inline constexpr char kHeader[] =
    "validate: {plugin}, seed {seed}, strictness {strictness}{repeat}";
// Fills {repeat} in kHeader, hence the leading comma. A single round leaves that place empty, so
// the header ends after the strictness.
inline constexpr char kRepeatSuffix[] = ", {count} rounds";
inline constexpr char kCheckLine[] = "{status} {name} ({seconds} s)";
inline constexpr char kDetailLine[] = "  {message}";
inline constexpr char kReproLine[] =
    "  reproduction: {file} ({lines}; run: tarvel-host --host-folder {folder} --script {file})";
// {index} counts from 1, so the first of 12 checks shows "(1 of 12)".
inline constexpr char kProgress[] = "validate: running {name} ({index} of {count})...";
inline constexpr char kShrinking[] = "validate: shrinking the script of {name}...";
inline constexpr char kSummary[] = "{passed} passed, {failed} failed{rest}";
// Goes into {rest} of kSummary. The leading "; " lets one follow another, and an empty {rest}
// leaves just "5 passed, 0 failed".
inline constexpr char kSummaryNamed[] = "; {status}: {names}";
inline constexpr char kEventsLine[] =
    "validate: {events} events in {seconds} s of checks ({rate} events/s)";

// --- verdicts (what was tried, then what happened)
inline constexpr char kTimedOut[] = "timed out after {ms} ms, while running `{line}`";
inline constexpr char kCrashed[] = "killed by {signal}, while running `{line}`";
inline constexpr char kExitedEarly[] =
    "the host exited with status {status} before the end of its script, while running `{line}`";
// {fault} takes a whole message, to which this adds the line it came after.
inline constexpr char kAfterLine[] = "{fault} (after `{line}`)";
// The last line of every reproduction script: the game check the child makes after every line.
inline constexpr char kCheckGameCommand[] = "validate check-game";
// "(above)" holds only if the findings themselves are written before this line.
inline constexpr char kCheckGameFailed[] = "validate check-game: the game shows a fault (above)";
// The line `validate check-game` names as the one its findings came after.
inline constexpr char kCheckGameLine[] = "the lines before";
inline constexpr char kNothingRun[] = "the check's script was empty";
inline constexpr char kRssFigure[] = "RSS grew by {kib} KiB over {cycles} load/unload cycles";

// --- markers the child writes (the parent reads them back from its transcript)
inline constexpr char kMarkerPrefix[] = "validate: ";
// This and the next two begin with kMarkerPrefix as well, so a reader must test for the longer
// prefixes before the general one.
inline constexpr char kFaultPrefix[] = "validate: FAULT: ";
inline constexpr char kWarningPrefix[] = "validate: WARNING: ";
inline constexpr char kNotePrefix[] = "validate: NOTE: ";
inline constexpr char kDiscovered[] = "validate: discovered ";
inline constexpr char kEndOfScript[] = "validate: end of script";
// Does not begin with kMarkerPrefix, so a search for that prefix alone passes over it.
inline constexpr char kRunning[] = "> ";

// --- faults found by the child's own commands
inline constexpr char kCarNotFinite[] = "the car of {player} has a non-finite velocity {x} {y} {z}";
// The limit applies to each component, not to the length: with a limit of 100, a velocity of 90 90
// 90 is within it although its length is about 156.
inline constexpr char kCarAbsurd[] =
    "the car of {player} has an absurd velocity {x} {y} {z} (above {limit} in a component)";
inline constexpr char kReadOutOfLimits[] =
    "{name} reads {value} as a float, outside its limits {min}..{max}";
// Separate from the limits message because NaN compares false with both bounds, so a plain range
// test would let it through.
inline constexpr char kReadNotFinite[] = "{name} reads {value} as a float";
inline constexpr char kRecordField[] = "the registration record's {field} {problem}";
inline constexpr char kTwoInstances[] =
    "getPlugin gave a second instance besides the first (each call must give the one instance)";
inline constexpr char kNoInstanceGiven[] = "getPlugin gave no instance";
inline constexpr char kStillMapped[] =
    "{file} is still mapped after its unload: the module was not closed, so its static "
    "clean-up did not run";
inline constexpr char kLeftovers[] =
    "{count} of {name}'s registrations (variables, callbacks, bindings, hooks, timeouts, "
    "posted tasks) survived its unload";
// {plugin} and {count} each appear twice, and every occurrence needs the same value.
inline constexpr char kHookedTwice[] =
    "{plugin} holds {count} hooks of one kind on {function}: one run of it calls {plugin} {count} "
    "times";
inline constexpr char kCallbackThread[] = "a change callback of {name} ran off the game thread";
inline constexpr char kSetWithoutInput[] =
    "{name} was set {count} times in {frames} frames without input";
// {per} is {count} divided by {frames}: 120 allocations in 60 frames give 2 per frame.
inline constexpr char kAllocationsPerFrame[] =
    "the panel of {name} allocated {count} times in {frames} frames ({per} per frame)";
inline constexpr char kRssGrowth[] =
    "RSS grew by {kib} KiB over {cycles} load/unload cycles (more than {limit} KiB)";
// The bare figures in a fixed order, growth and then cycles; kRssFigure words the same two for a
// reader.
inline constexpr char kRssNote[] = "rss {kib} {cycles}";
inline constexpr char kNotLoaded[] = "validate: {name} is not loaded";
inline constexpr char kNoSuchVariable[] = "validate: no variable {name}";
inline constexpr char kNoScreen[] = "validate: this host has no settings screen";
// Only live and forged take a further word; gone, bogus and absent stand alone.
inline constexpr char kUnknownSenderKind[] =
    "validate message: unknown sender {kind} (live NAME, gone, forged NUMBER, bogus, absent)";
inline constexpr char kNothingRemembered[] = "validate message: no player remembered yet";
inline constexpr char kNoGameFunction[] = "validate run: unknown caller {kind} (null, bogus, NAME)";

}  // namespace tarvel::validate::text
