#pragma once
// The settings screen's texts: the `ui` commands' usage, help and error lines, and the lines the
// panel host logs about a panel. Placeholders in braces are filled with host::fill().
//
// Index of this file:
// [SECTION] The panel host's lines about a panel
// [SECTION] Usage and help of the `ui` commands
// [SECTION] `ui show` lines
// [SECTION] Error lines (the console logs them)
// [SECTION] The screenshot
// [SECTION] Why an image was not written
namespace tarvel::ui::text {

//-----------------------------------------------------------------------------
// [SECTION] The panel host's lines about a panel
//-----------------------------------------------------------------------------
inline constexpr char kPanelThrew[] =
    "ui: the settings panel \"{title}\" threw and is no longer drawn";
inline constexpr char kPanelEndedWindow[] =
    "ui: the settings panel \"{title}\" ended the screen's window and is no longer drawn";
inline constexpr char kPanelLeftOpen[] =
    "ui: the settings panel \"{title}\" left Dear ImGui scopes open; the screen closes them";

// The cause of a crash in a Dear ImGui call made between two frames (core/crash.h).
inline constexpr char kCauseImGuiOutsideFrame[] = "Dear ImGui called outside the settings frame";

//-----------------------------------------------------------------------------
// [SECTION] Usage and help of the `ui` commands
//-----------------------------------------------------------------------------
inline constexpr char kFramesUsage[] = "ui frames N";
inline constexpr char kFramesHelp[] =
    "draws N frames of the settings screen with the input as it stands";
inline constexpr char kHoverUsage[] = "ui hover LABEL";
inline constexpr char kHoverHelp[] = "moves the mouse over a settings panel's item";
inline constexpr char kClickUsage[] = "ui click LABEL";
inline constexpr char kClickHelp[] = "clicks a settings panel's item";
inline constexpr char kPressUsage[] = "ui press";
inline constexpr char kPressHelp[] = "presses the left mouse button where the mouse is (one frame)";
inline constexpr char kReleaseUsage[] = "ui release";
inline constexpr char kReleaseHelp[] =
    "releases the left mouse button where the mouse is (one frame)";
inline constexpr char kDragUsage[] = "ui drag LABEL TO [FROM]";
inline constexpr char kDragHelp[] =
    "drags across a settings panel's slider, from fraction FROM of its width to TO";
inline constexpr char kTypeUsage[] = "ui type LABEL TEXT";
inline constexpr char kTypeHelp[] =
    "Ctrl+clicks a settings panel's slider, types TEXT into it and presses Enter";
inline constexpr char kShowUsage[] = "ui show";
inline constexpr char kShowHelp[] =
    "draws a frame and prints what each settings panel drew, one line per row";

//-----------------------------------------------------------------------------
// [SECTION] `ui show` lines
//-----------------------------------------------------------------------------
inline constexpr char kShowHeader[] = "ui show: panel \"{title}\"";
inline constexpr char kShowRow[] = "  {row}";
inline constexpr char kShowTooltipRow[] = "  tooltip: {row}";

//-----------------------------------------------------------------------------
// [SECTION] Error lines (the console logs them)
//-----------------------------------------------------------------------------
inline constexpr char kFramesCount[] = "ui frames: N must be a whole number from 1 to {max}";
inline constexpr char kNoItem[] = "{command}: no item \"{label}\" on any settings panel";
inline constexpr char kDragNotFinite[] = "ui drag: not a finite fraction: {text}";
inline constexpr char kTypeText[] = "ui type: TEXT must be printable ASCII";

//-----------------------------------------------------------------------------
// [SECTION] The screenshot
//-----------------------------------------------------------------------------
inline constexpr char kNoRenderer[] =
    "this tarvel-host was built without the OpenGL renderer (TARVEL_WITH_GL is OFF)";

//-----------------------------------------------------------------------------
// [SECTION] Why an image was not written
//-----------------------------------------------------------------------------
// The rest of a "not written: {why}" line (the file's own faults: files/messages.h).
inline constexpr char kNotPngName[] = "not a .png file name";
inline constexpr char kEncodeFailed[] = "cannot encode the PNG image";

}  // namespace tarvel::ui::text
