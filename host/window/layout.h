#pragma once
// Where the window's panes go for its size: the clock bar across the top; Settings above Console
// on the left, Arena above Speed on the right. Three borders between them can be dragged: the
// one between the two columns and the one inside each column. The split they set is kept as
// fractions, so the panes follow the window when it is resized.
//
// Readable from 800x600 up. The left column starts wide enough for a settings panel as wide as
// Tarvel's (kSettingsWidth) where the window allows it, and no pane is made smaller than
// kMinPaneWidth x kMinPaneHeight by a drag; what still does not fit wraps (the console) or
// scrolls (a panel).
//
// Pure arithmetic, no Dear ImGui: tests/window/frame_test.cpp checks the rectangles.
namespace tarvel::window {

inline constexpr float kClockBarHeight = 36.0f;
// The borders between panes: this wide, and dragged anywhere along them.
inline constexpr float kBorder = 6.0f;
inline constexpr float kSettingsWidth = 630.0f;
inline constexpr float kMinPaneWidth = 260.0f;
inline constexpr float kMinPaneHeight = 120.0f;

struct Rect {
    float x = 0, y = 0, w = 0, h = 0;
};

enum class Border { Columns, LeftColumn, RightColumn };

// The split: the left column's share of the width, and the share of each column's height that
// its upper pane takes. A negative `left` is the default: kSettingsWidth where it fits.
struct Split {
    float left = -1.0f;
    float settings = 0.46f;
    float arena = 0.5f;
};

struct PaneLayout {
    Rect clock, settings, console, arena, speed;
    Rect columns, leftColumn, rightColumn;  // the borders
    const Rect& border(Border which) const;
};

PaneLayout layoutPanes(float width, float height, const Split& split);

// The split with `which` border dragged to `position` (x for the column border, y for the
// others, in window pixels), kept so that every pane keeps its least size where the window has
// room for it.
Split dragBorder(const Split& split, Border which, float position, float width, float height);

}  // namespace tarvel::window
