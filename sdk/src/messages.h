#pragma once
// The SDK library's own texts: the rules its handles report ("CALL: RULE"), printf formats.
namespace tarvel::sdk::text {

// The default report, when no host routes them: "pluginsdk: CALL: RULE".
inline constexpr char kReport[] = "pluginsdk: %s: %s\n";
// A handle used on a record of another kind: its address, the kind found, the kind wanted.
inline constexpr char kRuleWrongKind[] =
    "handle 0x%llx is %s %s, not %s %s; it reads as null (reported once per call)";
// A game object touched from a thread other than the game thread.
inline constexpr char kRuleGameThread[] =
    "allowed on the game thread only, called from another thread; ignored, it reads as null "
    "(reported once per call)";

}  // namespace tarvel::sdk::text
