/*
 * Turns a window size and a Split into rectangles, and a dragged border back into a Split. Both
 * directions go through within(), so a drag stops at the same least sizes the layout enforces. The
 * upper or left pane's size is floored and its neighbour takes the remainder, so panes and borders
 * meet without gaps or overlap. Nothing is stored here: the caller carries the Split from call to
 * call.
 */
#include "window/layout.h"

#include <algorithm>
#include <cmath>

namespace tarvel::window {
namespace {

// `value` within [low, high]; the middle of the range when it is too small to hold both ends.
float within(float value, float low, float high) {
    // std::clamp is undefined when high < low. At width 500 the range is 260 to 234, so the left
    // column gets 247 and the right, after the border, 247 too.
    if (high < low)
        return std::floor((low + high) * 0.5f);
    return std::clamp(value, low, high);
}

float leftWidth(float width, const Split& split) {
    // By default 800 wide gives 440 (the 55% cap), 1280 gives 630, and 1920 gives 806 (42%
    // overtakes kSettingsWidth).
    const float wanted = split.left < 0.0f
                             ? std::max(std::min(kSettingsWidth, width * 0.55f), width * 0.42f)
                             : split.left * width;
    return std::floor(within(wanted, kMinPaneWidth, width - kBorder - kMinPaneWidth));
}

float upperHeight(float height, float share) {
    return std::floor(
        within(share * (height - kBorder), kMinPaneHeight, height - kBorder - kMinPaneHeight));
}

float bodyTop() {
    return kClockBarHeight + kBorder;
}

}  // namespace

const Rect& PaneLayout::border(Border which) const {
    switch (which) {
        case Border::LeftColumn:
            return leftColumn;
        case Border::RightColumn:
            return rightColumn;
        case Border::Columns:
            break;
    }
    return columns;
}

PaneLayout layoutPanes(float width, float height, const Split& split) {
    PaneLayout l;
    width = std::max(width, 1.0f);
    const float top = bodyTop();
    // Even at this floor of 12 pixels each pane gets 3, not a negative height.
    const float body = std::max(height - top, 2.0f * kBorder);
    const float left = leftWidth(width, split);
    const float right = width - left - kBorder;
    const float settings = upperHeight(body, split.settings);
    const float arena = upperHeight(body, split.arena);

    l.clock = {0, 0, width, kClockBarHeight};
    l.settings = {0, top, left, settings};
    l.leftColumn = {0, top + settings, left, kBorder};
    l.console = {0, top + settings + kBorder, left, body - settings - kBorder};
    l.columns = {left, top, kBorder, body};
    l.arena = {left + kBorder, top, right, arena};
    l.rightColumn = {left + kBorder, top + arena, right, kBorder};
    l.speed = {left + kBorder, top + arena + kBorder, right, body - arena - kBorder};
    return l;
}

Split dragBorder(const Split& split, Border which, float position, float width, float height) {
    Split s = split;
    const float body = std::max(height - bodyTop(), 2.0f * kBorder);
    switch (which) {
        case Border::Columns: {
            // The border's left edge follows the pointer.
            const float left =
                within(position - kBorder * 0.5f, kMinPaneWidth, width - kBorder - kMinPaneWidth);
            s.left = left / std::max(width, 1.0f);
            break;
        }
        case Border::LeftColumn:
        case Border::RightColumn: {
            const float upper = within(position - bodyTop() - kBorder * 0.5f, kMinPaneHeight,
                                       body - kBorder - kMinPaneHeight);
            // Inverse of upperHeight(), so both must divide by the same height: at 600 high, y 321
            // gives 276 / 552 = 0.5.
            const float share = upper / std::max(body - kBorder, 1.0f);
            (which == Border::LeftColumn ? s.settings : s.arena) = share;
            break;
        }
    }
    return s;
}

}  // namespace tarvel::window
