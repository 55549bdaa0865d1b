#pragma once
// The labels of the speed plot's marks (games, countdowns, rules switched, plug-ins' lines,
// goals): every one drawn, none past the plot's edges, those of one moment in the order things
// happened, so that what happened last reads last.
//
// Each label is a box of lines at the top of the axes, beside the line of the mark it names.
// Marks close enough that their boxes would collide gather into one box, their lines in time
// order; boxes that still meet are stacked, the later below the earlier. How close is close
// enough grows until the boxes fit in the height they may take. A plug-in's line repeated is one
// line ("hit too soon x2"), plug-ins' lines in a row are the first and how many follow ("(+3
// lines)"), a line wider than a box may be is cut ("...", a plug-in's line sooner than the other
// marks', whose words are few; the count after it is kept), and a box with more lines than fit ends
// with how many more there are. When nothing else fits, every mark is in one box, its lines flowing
// down into columns. The trace (--trace) has every line whole.
//
// Inside a Dear ImGui frame (the text is measured in the current font).
#include <cstdint>
#include <string>
#include <vector>

#include <imgui.h>

namespace tarvel::plot {

// A mark to label.
struct MarkLabel {
    float x = 0.0f;  // where its line is drawn
    double time = 0.0;
    std::uint64_t order = 0;  // among the marks of one moment, the order they happened in
    ImU32 colour = 0;
    std::string text;
    bool repeats = false;  // a plug-in's line: the same text in a row is gathered
};

struct LabelLine {
    std::string text;
    ImU32 colour = 0;
    // While the box is laid out: what follows the text and is never cut (" x2", " (+3 lines)");
    // then part of the text.
    std::string tail;
    bool logged = false;  // a plug-in's line: cut shorter than the story's marks
    ImVec2 at;            // its top left in its box
};

struct LabelBox {
    ImVec2 min, max;
    float anchor = 0.0f;  // the line of its first mark
    std::vector<LabelLine> lines;
    // The marks it labels, marks[first] to marks[last - 1] as layoutLabels ordered them: their
    // texts whole, for a tooltip.
    std::size_t first = 0, last = 0;
};

// Lays the labels of `marks` out between `left` and `right`, from `top` down to `bottom` at the
// most. Orders `marks` by time, those of one moment in the order they happened.
std::vector<LabelBox> layoutLabels(std::vector<MarkLabel>& marks, float left, float right,
                                   float top, float bottom);

// The text cut to at most `width` pixels, "..." standing for what is cut.
std::string fitText(const std::string& text, float width);

}  // namespace tarvel::plot
