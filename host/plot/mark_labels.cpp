#include "plot/mark_labels.h"

#include <algorithm>
#include <cmath>

#include "core/messages.h"
#include "plot/messages.h"

namespace tarvel::plot {
namespace {

constexpr float kPadding = 2.0f;  // inside a box, left and right of its lines
constexpr float kRim = 1.0f;      // inside a box, above and below them
constexpr float kGap = 3.0f;      // between boxes

float widthOf(const std::string& text) {
    return ImGui::CalcTextSize(text.c_str()).x;
}

// The lines of one group of marks, in order. A line that repeats the one before is counted on it
// ("hit too soon x2"); plug-ins' lines in a row are the first of them and how many follow ("(+3
// lines)"), and when `tight`, all of a moment's plug-ins' lines are, at the first one's place, so
// that the marks of the story between them come together (the trace has every line).
std::vector<LabelLine> linesOf(const std::vector<MarkLabel>& marks, std::size_t begin,
                               std::size_t end, bool tight) {
    struct Counted {
        LabelLine line;
        std::size_t count = 1;  // the same line in a row
        std::size_t more = 0;   // plug-ins' lines gathered on it
    };
    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::vector<Counted> counted;
    std::size_t gathering = kNone;  // the plug-in's line the others gather on
    bool lastLogged = false;
    for (std::size_t i = begin; i < end; ++i) {
        const MarkLabel& m = marks[i];
        // Tight, a moment's plug-in lines gather on its first one; never another moment's.
        if (i > begin && marks[i - 1].time != m.time && !lastLogged)
            gathering = kNone;
        if (m.repeats && gathering != kNone && (tight || lastLogged)) {
            Counted& on = counted[gathering];
            if (m.text == on.line.text && on.more == 0)
                ++on.count;
            else
                ++on.more;
            lastLogged = true;
            continue;
        }
        if (!counted.empty() && !m.repeats && !counted.back().line.logged &&
            counted.back().line.text == m.text && counted.back().line.colour == m.colour) {
            ++counted.back().count;
            lastLogged = false;
            continue;
        }
        counted.push_back(Counted{LabelLine{m.text, m.colour, {}, m.repeats, {}}});
        if (m.repeats)
            gathering = counted.size() - 1;
        lastLogged = m.repeats;
    }
    std::vector<LabelLine> lines;
    for (Counted& c : counted) {
        if (c.count > 1)
            c.line.tail += host::fill(text::kLabelRepeats, {{"count", std::to_string(c.count)}});
        if (c.more > 0)
            c.line.tail += host::fill(c.more == 1 ? text::kLabelOneMoreLine : text::kLabelMoreLines,
                                      {{"count", std::to_string(c.more)}});
        lines.push_back(std::move(c.line));
    }
    return lines;
}

// The line's text cut so that it and its tail fit in `width` pixels; the tail is never cut.
void fitLine(LabelLine& line, float width) {
    line.text = fitText(line.text, width - widthOf(line.tail));
}

struct Group {
    std::size_t begin, end;
};

// The marks in groups: a mark joins the group before it when its line lies within `reach`
// pixels of that group's last one.
std::vector<Group> groupsOf(const std::vector<MarkLabel>& marks, float reach) {
    std::vector<Group> groups;
    for (std::size_t i = 0; i < marks.size(); ++i) {
        if (!groups.empty() && marks[i].x - marks[i - 1].x <= reach)
            groups.back().end = i + 1;
        else
            groups.push_back(Group{i, i + 1});
    }
    return groups;
}

// One box of `lines` for the group whose first mark's line is at `x`, each line at most
// `maxWidth` pixels wide (`maxLogged` a plug-in's). A box of more than `maxLines` lines flows them
// into columns, as many as the width between `left` and `right` holds; what even those cannot
// hold ends with how many lines more there are.
LabelBox boxOf(std::vector<LabelLine> lines, float x, float left, float right, float maxWidth,
               float maxLogged, std::size_t maxLines) {
    const float line = ImGui::GetFontSize();
    maxLines = std::max<std::size_t>(maxLines, 1);
    // (Half a pixel more: widths that add up to the room exactly fit.)
    const float room = std::max(right - left, 1.0f) + 0.5f;
    std::size_t columns = (lines.size() + maxLines - 1) / maxLines;
    // A column narrower than this says too little: fewer columns, and how many lines more.
    const float narrowest = line * 6.0f;
    const std::size_t fit =
        std::max<std::size_t>(1, static_cast<std::size_t>(room / (narrowest + kGap)));
    if (columns > fit) {
        columns = fit;
        const std::size_t kept = columns * maxLines;
        const std::size_t more = lines.size() - (kept - 1);
        lines.resize(kept - 1);
        lines.push_back(LabelLine{host::fill(text::kLabelMore, {{"count", std::to_string(more)}}),
                                  IM_COL32(200, 200, 210, 255),
                                  {},
                                  false,
                                  {}});
    }
    columns = std::max<std::size_t>(columns, 1);
    const std::size_t rows = (lines.size() + columns - 1) / columns;
    // Each column as wide as its widest line. When they do not fit side by side, plug-ins' long
    // lines are cut first (the story's marks are a word or two), to the widest width that lets
    // them; then, if need be, every line.
    const float shortLine = line * 9.0f + 2.0f * kPadding;
    std::vector<float> widths(columns, 0.0f), story(columns, 0.0f);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        LabelLine& l = lines[i];
        fitLine(l, (l.logged ? maxLogged : maxWidth) - 2.0f * kPadding);
        const float w = widthOf(l.text + l.tail) + 2.0f * kPadding;
        widths[i / rows] = std::max(widths[i / rows], w);
        // A short line is cut last, whoever wrote it; a plug-in's long line first, as far as it
        // takes.
        story[i / rows] = std::max(story[i / rows], !l.logged || w <= shortLine ? w : 0.0f);
    }
    // The columns' width with lines cut to `cap` (`floor`: what may not be cut, per column).
    auto total = [&](float cap, const std::vector<float>& floor) {
        float sum = 0.0f;
        for (std::size_t c = 0; c < columns; ++c)
            sum += std::max(floor[c], std::min(widths[c], cap));
        return sum;
    };
    auto cut = [&](const std::vector<float>& floor, bool logged) {
        float low = 0.0f, high = *std::max_element(widths.begin(), widths.end());
        for (int i = 0; i < 24; ++i) {
            const float mid = (low + high) * 0.5f;
            (total(mid, floor) <= room ? low : high) = mid;
        }
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const float keep = std::max(floor[i / rows], low);
            if (!logged || lines[i].logged)
                fitLine(lines[i], keep - 2.0f * kPadding);
        }
        for (std::size_t c = 0; c < columns; ++c)
            widths[c] = std::max(floor[c], std::min(widths[c], low));
    };
    const std::vector<float> none(columns, 0.0f);
    if (total(*std::max_element(widths.begin(), widths.end()), none) > room)
        cut(total(0.0f, story) <= room ? story : none, total(0.0f, story) <= room);

    // Each line's place in the box: down a column, then the next column.
    for (LabelLine& l : lines) {
        l.text += l.tail;
        l.tail.clear();
    }
    float w = 0.0f;
    for (std::size_t c = 0; c < columns; ++c) {
        for (std::size_t r = 0; r < rows && c * rows + r < lines.size(); ++r)
            lines[c * rows + r].at = ImVec2(w + kPadding, kRim + static_cast<float>(r) * line);
        w += widths[c];
    }
    LabelBox box;
    box.anchor = x;
    box.lines = std::move(lines);
    const float h = static_cast<float>(rows) * line + 2.0f * kRim;
    // Right of its line, unless that runs past the right edge.
    const float at = std::max(left, std::min(x + 2.0f, right - w));
    box.min = ImVec2(std::floor(at), 0.0f);
    box.max = ImVec2(std::floor(at) + w, h);
    return box;
}

// Places the boxes from `top` down, in order, each as high as it goes without meeting a box
// placed before it (a box may go above the boxes it passed). False when one would reach past
// `bottom`.
bool stack(std::vector<LabelBox>& boxes, float top, float bottom) {
    auto meets = [](const LabelBox& a, float y, float h, const LabelBox& b) {
        return a.min.x < b.max.x + kGap && b.min.x < a.max.x + kGap && y < b.max.y + 1.0f &&
               b.min.y < y + h + 1.0f;
    };
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        LabelBox& box = boxes[i];
        const float h = box.max.y - box.min.y;
        // The candidates: the top, and just below each box placed.
        float best = -1.0f;
        for (std::size_t c = 0; c <= i; ++c) {
            const float y = c == i ? top : boxes[c].max.y + 1.0f;
            if ((best >= 0.0f && y >= best) || y + h > bottom)
                continue;
            bool free = true;
            for (std::size_t j = 0; j < i && free; ++j)
                free = !meets(box, y, h, boxes[j]);
            if (free)
                best = y;
        }
        if (best < 0.0f)
            return false;
        box.min.y = best;
        box.max.y = best + h;
    }
    return true;
}

}  // namespace

std::string fitText(const std::string& text, float width) {
    if (widthOf(text) <= width)
        return text;
    const std::string cut = text::kLabelCut;
    // The longest start of the text that fits with the mark of the cut, cut before a character.
    std::size_t low = 0, high = text.size();
    while (low < high) {
        const std::size_t mid = (low + high + 1) / 2;
        if (widthOf(text.substr(0, mid) + cut) <= width)
            low = mid;
        else
            high = mid - 1;
    }
    while (low > 0 && low < text.size() && (static_cast<unsigned char>(text[low]) & 0xC0) == 0x80)
        --low;
    return text.substr(0, low) + cut;
}

std::vector<LabelBox> layoutLabels(std::vector<MarkLabel>& marks, float left, float right,
                                   float top, float bottom) {
    if (marks.empty())
        return {};
    std::stable_sort(marks.begin(), marks.end(), [](const MarkLabel& a, const MarkLabel& b) {
        return a.time != b.time ? a.time < b.time : a.order < b.order;
    });
    const float line = ImGui::GetFontSize();
    const float width = std::max(right - left, 1.0f);
    // A line may take most of the plot's width, never more than it has.
    const float maxWidth = std::min(width, std::max(width * 0.6f, line * 12.0f));
    const float maxLogged = std::min(maxWidth, std::max(width * 0.3f, line * 10.0f));
    const std::size_t maxLines =
        static_cast<std::size_t>(std::max(1.0f, std::floor((bottom - top - 2.0f * kRim) / line)));
    // Marks at one moment first; then ever more marks gather, until the boxes fit. Many marks
    // (a long run's lines) start gathered by what a few pixels hold.
    const float start = marks.size() > 64 ? std::max(0.5f, width / 64.0f) : 0.5f;
    for (float reach = start;; reach *= 2.0f) {
        const bool last = reach > width;
        for (const bool tight : {false, true}) {
            // At the last, every mark in one box: the tightest it is.
            if (last && !tight)
                continue;
            std::vector<LabelBox> boxes;
            for (const Group& g : groupsOf(marks, last ? width + 1.0f : reach)) {
                boxes.push_back(boxOf(linesOf(marks, g.begin, g.end, tight), marks[g.begin].x, left,
                                      right, maxWidth, maxLogged,
                                      last ? maxLines : static_cast<std::size_t>(-1)));
                boxes.back().first = g.begin;
                boxes.back().last = g.end;
            }
            if (stack(boxes, top, bottom) || (last && tight))
                return boxes;
        }
    }
}

}  // namespace tarvel::plot
