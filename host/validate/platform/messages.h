#pragma once
// The texts both sides of the channel share: the names of the rules a finding breaks (an event's
// rule, which the child sends and the parent's judge reads), the limits a child reaches, the end
// of a script, and the one error line. Placeholders in braces are filled with fill()
// (core/messages.h, included for it).
//
// Index of this file:
// [SECTION] Shared lines: the error line, the end of a script, the limits
// [SECTION] The rules a finding breaks (an event's rule)
#include "core/messages.h"

namespace tarvel::validate::text {

//-----------------------------------------------------------------------------
// [SECTION] Shared lines: the error line, the end of a script, the limits
//-----------------------------------------------------------------------------

inline constexpr char kBadArgument[] = "tarvel-host validate: {what}";
inline constexpr char kTheEnd[] = "the end of the script: every plug-in unloaded";
inline constexpr char kLimitCpu[] = "{seconds} s of CPU time";
inline constexpr char kLimitAddressSpace[] = "address space";
inline constexpr char kLimitFileSize[] = "{mib} MiB in one file";
inline constexpr char kUnknownCommand[] = "unknown";
// What a child says on standard error as its channel fails it, just before it ends.
inline constexpr char kChannelLost[] =
    "validate: the validator's channel (descriptor {descriptor}) was closed or replaced by "
    "something other than the host; the host ends here";
inline constexpr char kChannelWriteFailed[] =
    "validate: a write to the validator's channel (descriptor {descriptor}) failed: {why}; the "
    "host ends here";

//-----------------------------------------------------------------------------
// [SECTION] The rules a finding breaks (an event's rule)
//-----------------------------------------------------------------------------

inline constexpr char kRuleMisuse[] = "misuse";
inline constexpr char kRuleException[] = "exception";
inline constexpr char kRulePanel[] = "panel";
inline constexpr char kRuleProcessState[] = "process-state";
inline constexpr char kRuleLeftBehind[] = "left-behind";
inline constexpr char kRuleSlow[] = "slow";
inline constexpr char kRuleKept[] = "kept-per-call";
inline constexpr char kRuleLoud[] = "lines-per-call";
inline constexpr char kRuleIdleCpu[] = "idle-cpu";
inline constexpr char kRuleClamped[] = "clamped";
inline constexpr char kRuleQuit[] = "quit";
inline constexpr char kRuleExit[] = "exit";
inline constexpr char kRuleLimit[] = "limit";
inline constexpr char kRuleProbe[] = "probe";
inline constexpr char kRuleRegistration[] = "registration";
inline constexpr char kRuleMapped[] = "mapped";
inline constexpr char kRuleLeftovers[] = "leftovers";
inline constexpr char kRuleRss[] = "rss";
inline constexpr char kRuleVariable[] = "variable";
inline constexpr char kRuleThread[] = "thread";
inline constexpr char kRuleSetWithoutInput[] = "set-without-input";
inline constexpr char kRuleAllocations[] = "allocations";
inline constexpr char kRuleCar[] = "car";
inline constexpr char kRuleHookedTwice[] = "hooked-twice";
inline constexpr char kRuleChannel[] = "channel";
inline constexpr char kRuleLogCap[] = "log-cap";

}  // namespace tarvel::validate::text
