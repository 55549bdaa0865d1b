#pragma once
// The texts every front end's command line shares (app/command_line.h): what it says of a word it
// cannot take, and of the options every front end has. Each front end puts its own name before
// them ("tarvel-host: ", "tarvel-host validate: "). Placeholders in braces are filled with
// host::fill() (core/messages.h).
namespace tarvel::app::text {

inline constexpr char kUnknownArgument[] = "unknown argument: {argument}";
inline constexpr char kNeedsValue[] = "{option} needs a value";
inline constexpr char kTakesNoValue[] = "{option} takes no value: {argument}";
inline constexpr char kHelpPackageFolder[] = "where bpm_install takes packages from";

}  // namespace tarvel::app::text
