#pragma once
// The host's own texts: log lines, error lines and rules, each in one place so that the tests,
// the README and docs/ quote exactly what a user sees. Placeholders in braces are filled by the
// code that writes the line, with fill():
//   fill(text::kVariableValue, {{"name", "tarvel_delay"}, {"value", "0.069"}})
//
// Index of this file:
// [SECTION] Console
// [SECTION] Built-in commands
// [SECTION] Plug-ins
// [SECTION] Calls into plug-ins
// [SECTION] Crashes of a known cause (core/crash.h)
// [SECTION] Misuse: "tarvel-host: CALL: RULE"
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace tarvel::host {
// The pattern with each "{key}" that `values` names replaced by its value; other braces stay.
std::string fill(std::string_view pattern,
                 std::initializer_list<std::pair<std::string_view, std::string_view>> values);

// fill()'s work, each piece of the result handed to `put` (a std::string_view) in order: for a
// caller that may not allocate (a signal handler writing into a buffer of its own).
template <typename Put>
void fillPieces(std::string_view pattern,
                std::initializer_list<std::pair<std::string_view, std::string_view>> values,
                Put&& put) {
    for (std::size_t i = 0; i < pattern.size();) {
        if (pattern[i] == '{') {
            const std::size_t close = pattern.find('}', i);
            if (close != std::string_view::npos) {
                const std::string_view key = pattern.substr(i + 1, close - i - 1);
                bool found = false;
                for (const auto& [k, v] : values) {
                    if (k == key) {
                        put(v);
                        found = true;
                        break;
                    }
                }
                if (found) {
                    i = close + 1;
                    continue;
                }
            }
        }
        // Up to the next brace, as one piece.
        const std::size_t next = pattern.find('{', i + 1);
        const std::size_t end = next == std::string_view::npos ? pattern.size() : next;
        put(pattern.substr(i, end - i));
        i = end;
    }
}
}  // namespace tarvel::host

namespace tarvel::host::text {

//-----------------------------------------------------------------------------
// [SECTION] Console
//-----------------------------------------------------------------------------
inline constexpr char kUnknownCommand[] = "unknown command or variable: {name}";
inline constexpr char kUnterminatedQuote[] = "console: unterminated quote in: {line}";
inline constexpr char kUnknownSubcommand[] = "{word}: unknown subcommand: {sub} (try: {list})";
inline constexpr char kMissingSubcommand[] = "{word}: missing subcommand (try: {list})";
inline constexpr char kVariableValue[] = "{name} = {value}";
// A value set from the console beyond a limit is kept at the limit, and said so.
inline constexpr char kVariableBelowMinimum[] =
    "{name}: {text} is below its minimum; set to {value}";
inline constexpr char kVariableAboveMaximum[] =
    "{name}: {text} is above its maximum; set to {value}";
inline constexpr char kVariableTooManyValues[] =
    "{name}: expected one value, got {count} (quote a value that holds blanks)";
inline constexpr char kNotANumber[] = "not a number: {text}";
inline constexpr char kOutOfFloatRange[] = "out of a float's range: {text}";
inline constexpr char kLineTooLong[] =
    "console: a line of {bytes} bytes is refused: a line holds at most {max} bytes";
inline constexpr char kNotFinite[] = "not a finite number: {text}";
inline constexpr char kEchoPrefix[] = "> ";
// A script line past the limit: the runner reads no further.
inline constexpr char kScriptLineTooLong[] =
    "tarvel-host: {name}: line {number} is longer than {max} bytes; refused, and the script "
    "stops there";
// The script runner's closing line, when any line failed.
inline constexpr char kScriptSummary[] =
    "tarvel-host: {name}: {failed} of {total} command lines failed";
// Every command's line for words it cannot take (usageError, core/host.h).
inline constexpr char kWrongArguments[] = "{command}: wrong arguments; usage: {usage}";
inline constexpr char kHelpHeader[] =
    "commands (NAME prints a console variable, NAME VALUE sets it; ';' separates commands, "
    "'//' starts a comment):";

//-----------------------------------------------------------------------------
// [SECTION] Built-in commands
//-----------------------------------------------------------------------------
inline constexpr char kSimWaitUsage[] = "sim wait SECONDS";
inline constexpr char kSimWaitHelp[] = "advances the host clock, firing the timeouts that fall due";
inline constexpr char kSimWaitNotSeconds[] =
    "sim wait: not a number of seconds (0 or more): {text}";
inline constexpr char kSimWaitNested[] =
    "sim wait: the clock is already advancing (called from a timeout or a match's step); ignored";
inline constexpr char kClockPastEnd[] =
    "sim wait: {seconds} seconds from {now} would take the host clock past its end at {end} "
    "seconds; not advanced";
inline constexpr char kHelpUsage[] = "help [NAME]";
inline constexpr char kHelpHelp[] =
    "lists every command and variable, or what NAME is (a command, a family: sim, a variable)";
inline constexpr char kHelpUnknown[] =
    "help: no command, family of commands or variable named {name}";
// After the commands, `help` lists the variables; `help NAME` of a variable says all of it.
inline constexpr char kHelpVariablesHeader[] =
    "variables (help NAME prints one's value, default and limits):";
inline constexpr char kHelpVariable[] = "{name}: {description}";
inline constexpr char kHelpVariableNoDescription[] = "(no description)";
inline constexpr char kHelpVariableValue[] = "  value    {value}";
inline constexpr char kHelpVariableDefault[] = "  default  {default}";
inline constexpr char kHelpVariableLimits[] = "  limits   {limits}";
inline constexpr char kHelpVariableRange[] = "from {min} to {max}";
inline constexpr char kHelpVariableAtLeast[] = "at least {min}";
inline constexpr char kHelpVariableAtMost[] = "at most {max}";
inline constexpr char kHelpVariableNoLimits[] = "none";
inline constexpr char kQuitUsage[] = "quit";
inline constexpr char kQuitHelp[] = "leaves tarvel-host (ends the line and a script early)";
inline constexpr char kPluginLoadUsage[] = "plugin load NAME";
inline constexpr char kPluginLoadHelp[] = "loads plugins/NAME.dll from the host folder";
inline constexpr char kPluginUnloadUsage[] = "plugin unload NAME";
inline constexpr char kPluginUnloadHelp[] = "unloads a loaded plug-in";
inline constexpr char kPluginListUsage[] = "plugin list";
inline constexpr char kPluginListHelp[] = "lists the loaded plug-ins";

//-----------------------------------------------------------------------------
// [SECTION] Plug-ins
//-----------------------------------------------------------------------------
inline constexpr char kPluginLoaded[] = "plugin: loaded {name} ({pluginName} {version})";
inline constexpr char kPluginUnloaded[] = "plugin: unloaded {name}";
inline constexpr char kPluginListNone[] = "plugin list: no plug-ins loaded";
inline constexpr char kPluginListEntry[] =
    "{name}: {pluginName} {version}, class {className}, {file}";
inline constexpr char kBadPluginName[] =
    "plugin load: not a plug-in name: {name} (letters, digits, '_', '-' and '.')";
inline constexpr char kAlreadyLoaded[] = "plugin load {name}: already loaded";
inline constexpr char kSameModule[] =
    "plugin load {name}: {file} is the module plug-in {holder} is loaded from; refused";
inline constexpr char kNoModuleFile[] = "plugin load {name}: no module file {file}";
inline constexpr char kCannotOpen[] = "plugin load {name}: cannot open {file}: {reason}";
// A module file shorter than its headers say (module::cutShort): the reason kCannotOpen gives.
inline constexpr char kModuleCutShort[] =
    "the file is cut short: its {part} ends at byte {end}, the file holds {size} bytes";
// A module refused before the loader sees it (Windows): what its imports lack, each DLL's part
// joined with "; ". Wine would bind a missing function to a stub and load the module.
inline constexpr char kImportsUnresolved[] =
    "its imports do not resolve against the DLLs it would load with: {missing}";
inline constexpr char kImportMissing[] = "{dll} has no {functions}";
inline constexpr char kImportDllNotFound[] = "{dll} is not found";
inline constexpr char kImportOrdinal[] = "ordinal {ordinal}";
inline constexpr char kAndMore[] = "{shown} and {more} more";
inline constexpr char kNoExports[] =
    "plugin load {name}: {file} has no registration record `exports`; refused";
inline constexpr char kWrongVersion[] =
    "plugin load {name}: {file} was built for SDK version {found}, this host needs {wanted}; "
    "refused";
inline constexpr char kNoCreateEntry[] =
    "plugin load {name}: the registration record of {file} has no create entry; refused";
inline constexpr char kNoInstance[] =
    "plugin load {name}: the create entry gave no instance; refused";
inline constexpr char kOnLoadFailed[] = "plugin load {name}: onLoad failed; unloaded again";
inline constexpr char kNotLoaded[] = "plugin unload {name}: not loaded";
inline constexpr char kUnloadBusy[] =
    "plugin unload {name}: {name} is running (a plug-in cannot unload itself from its own "
    "callback); not unloaded";
inline constexpr char kLoadBusy[] = "plugin load {name}: {name} is being unloaded; not loaded";

//-----------------------------------------------------------------------------
// [SECTION] Calls into plug-ins
//-----------------------------------------------------------------------------
inline constexpr char kPluginThrew[] = "tarvel-host: {plugin}: {call} threw: {what}";
// Worded to fit the {what} place of kPluginThrew, since a thrown object of another type has no
// what() to quote.
inline constexpr char kUnknownException[] = "an exception that is not a std::exception";
inline constexpr char kHostOwner[] = "host";

//-----------------------------------------------------------------------------
// [SECTION] Crashes of a known cause (core/crash.h)
//-----------------------------------------------------------------------------
inline constexpr char kCrashed[] = "tarvel-host: crashed: {what}";
// What it was, when a plug-in's call ran on the crashing thread.
inline constexpr char kCrashInCall[] = "{cause}, in {plugin}'s {call}";
inline constexpr char kCauseStackOverflow[] = "stack overflow on the game thread";

//-----------------------------------------------------------------------------
// [SECTION] Misuse: "tarvel-host: CALL: RULE"
//-----------------------------------------------------------------------------
inline constexpr char kMisusePrefix[] = "tarvel-host: ";
inline constexpr char kRuleGameThread[] =
    "allowed on the game thread only, called from another thread; ignored";
inline constexpr char kRulePluginThread[] =
    "allowed on the host's game thread and render threads only, called from a thread the host "
    "did not start (the plug-in's own); ignored";
inline constexpr char kRuleUnloading[] = "the calling plug-in has been unloaded; ignored";
// The quotes around {name} make an empty name, or one with blanks at its ends, visible in the
// line.
inline constexpr char kRuleBadCvarName[] =
    "not a variable name: \"{name}\" (letters, digits and '_', not starting with a digit); "
    "not registered";
inline constexpr char kRuleCvarNameIsCommand[] =
    "\"{name}\" is the first word of a console command, so the console could never reach the "
    "variable; not registered";
// "Not finite" covers NaN and both infinities, so by this rule an infinite limit is no way to ask
// for no limit.
inline constexpr char kRuleCvarBadMin[] =
    "{name}: its minimum is not a finite number ({limit}); not registered";
inline constexpr char kRuleCvarBadMax[] =
    "{name}: its maximum is not a finite number ({limit}); not registered";
// {why} is a clause in the middle of the sentence, so it needs no closing punctuation:
// "tarvel_delay: not a number: abc; value unchanged".
inline constexpr char kRuleCvarValue[] = "{name}: {why}; value unchanged";
// The refusal outlasts the line that caused it: after one at depth 9, a later line at depth 2 is
// refused too while the same outermost line is still running.
inline constexpr char kRuleCommandsNested[] =
    "{plugin}'s {call} ran \"{line}\" nested {depth} deep in plug-ins' console lines; refused, "
    "and so is every line nested in the outermost one until it returns";
inline constexpr char kRuleRunsNested[] =
    "{function} run nested {depth} deep (last by {plugin}); refused, and so is every run nested "
    "in the outermost one until it returns";
// Suppose the last callback saw 1 and set 2: the 2 is dropped and {value} is 1, so the variable
// still agrees with what its callbacks were told.
inline constexpr char kRuleCvarSetInCallback[] =
    "{name}: set from its own change callbacks in {rounds} rounds in a row; the last set is "
    "dropped, the value stays the one the last callback saw ({value})";

}  // namespace tarvel::host::text
