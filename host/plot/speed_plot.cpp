// The speed plot's drawing.
//
// Index of this file:
// [SECTION] Colours, labels, ticks
// [SECTION] Layout
// [SECTION] Drawing
#include "plot/speed_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "core/messages.h"
#include "plot/messages.h"
#include "sim/game.h"

namespace tarvel::plot {
namespace {

constexpr ImU32 kAxisColour = IM_COL32(200, 200, 210, 255);
constexpr ImU32 kGridColour = IM_COL32(70, 74, 84, 255);
constexpr ImU32 kGameColour = IM_COL32(130, 200, 130, 255);
constexpr ImU32 kCountdownColour = IM_COL32(235, 200, 90, 255);
constexpr ImU32 kRuleColour = IM_COL32(205, 150, 255, 255);
constexpr ImU32 kLineNoteColour = IM_COL32(170, 172, 182, 255);
constexpr ImU32 kTextColour = IM_COL32(230, 230, 235, 255);
constexpr ImU32 kBackground = IM_COL32(22, 24, 28, 255);
constexpr ImU32 kMatchColour = IM_COL32(120, 205, 255, 255);
constexpr ImU32 kBreakBand = IM_COL32(38, 41, 48, 255);
constexpr ImU32 kLabelBackground = IM_COL32(22, 24, 28, 215);
constexpr float kMarkSize = 5.0f;
constexpr float kLineWidth = 2.0f;
// A fitted span's margin at each end: of the span, and at least this many seconds.
constexpr double kFitMargin = 0.03;
constexpr double kLeastFitMargin = 0.02;
// The least span a fitted plot shows (one moment's events, alone).
constexpr double kLeastSpan = 0.5;
// The share of the axes' height the marks' labels may take.
constexpr float kLabelsShare = 0.5f;
constexpr float kLeastLabelRows = 6.0f;
constexpr float kMostLabelsShare = 0.7f;
// The legend's rows, in lines, and the widest name it shows, in lines.
constexpr float kLegendRow = 1.3f;
constexpr float kLegendName = 10.0f;

ImU32 noteColour(sim::NoteKind kind) {
    switch (kind) {
        case sim::NoteKind::Countdown:
            return kCountdownColour;
        case sim::NoteKind::Hooked:
        case sim::NoteKind::Unhooked:
            return kRuleColour;
        case sim::NoteKind::PluginLine:
            return kLineNoteColour;
        case sim::NoteKind::Match:
            break;
    }
    return kMatchColour;
}

// A player's summary at a match's end is the trace's, not a mark.
bool isSummary(const sim::NoteEvent& note) {
    return note.kind == sim::NoteKind::Match && !note.player.empty();
}

// A step of 1, 2 or 5 times a power of ten that cuts `span` into about `parts` parts.
double niceStep(double span, int parts) {
    if (!(span > 0.0))
        return 1.0;
    const double raw = span / parts;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0}) {
        if (raw <= m * power)
            return m * power;
    }
    return 10.0 * power;
}

// A hit: a ring, drawn under the curves so that dense hits leave the lines visible.
void hitMark(ImDrawList* draw, ImVec2 p, ImU32 colour) {
    draw->AddCircle(p, kMarkSize - 1.0f, colour, 8, 1.5f);
}

// A boost: a triangle in the player's colour with an outline, drawn over the curves.
void boostMark(ImDrawList* draw, ImVec2 p, ImU32 colour) {
    const float r = kMarkSize + 1.0f;
    const ImVec2 a(p.x, p.y - r - 2.0f), b(p.x - r, p.y + r - 2.0f), c(p.x + r, p.y + r - 2.0f);
    draw->AddTriangleFilled(a, b, c, colour);
    draw->AddTriangle(a, b, c, kMarkOutline, 1.5f);
}

// Two pixels wide, on whole pixels: crisp in its own colour.
// Skips a player's mark that would land within kMarkSpacing pixels of its mark drawn before:
// marks that close overlap into the same band, so a dense run looks the same, and the draw list
// (and the renderer's memory) stays small. Fixed size, so a frame allocates nothing; players
// sharing a slot just skip less.
class MarkFilter {
public:
    static constexpr float kMarkSpacing = 2.0f;
    bool fresh(std::size_t series, ImVec2 p) {
        Last& last = last_[series % kSlots];
        if (last.series == series && std::fabs(p.x - last.at.x) < kMarkSpacing &&
            std::fabs(p.y - last.at.y) < kMarkSpacing)
            return false;
        last = Last{series, p};
        return true;
    }

private:
    static constexpr std::size_t kSlots = 64;
    struct Last {
        std::size_t series = static_cast<std::size_t>(-1);
        ImVec2 at;
    };
    Last last_[kSlots];
};

// Caps the marks drawn in any small square of the axes: past kMost marks in a kCell-pixel
// square, those drawn there already cover it, so a dense run of many players draws no more than
// its area holds. The counts live in a buffer of the drawing thread, reused from draw to draw
// (no allocation once warm).
class MarkDensity {
public:
    static constexpr float kCell = 4.0f;
    static constexpr std::uint8_t kMost = 1;
    MarkDensity(std::vector<std::uint8_t>& counts, ImVec2 min, ImVec2 max)
        : counts_(counts),
          min_(min),
          columns_(static_cast<int>((max.x - min.x) / kCell) + 1),
          rows_(static_cast<int>((max.y - min.y) / kCell) + 1) {
        counts_.assign(static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_), 0);
    }
    bool room(ImVec2 p) {
        const int column = static_cast<int>((p.x - min_.x) / kCell);
        const int row = static_cast<int>((p.y - min_.y) / kCell);
        if (column < 0 || row < 0 || column >= columns_ || row >= rows_)
            return true;  // outside the axes: drawn (and clipped) as ever
        std::uint8_t& n = counts_[static_cast<std::size_t>(row) * columns_ + column];
        if (n >= kMost)
            return false;
        ++n;
        return true;
    }

private:
    std::vector<std::uint8_t>& counts_;
    ImVec2 min_;
    int columns_, rows_;
};

// Draws a step curve from its steps, gathering what falls in one pixel column into one
// vertical stroke: a long run draws a few lines per column at most, and looks the same.
class CurvePen {
public:
    CurvePen(ImDrawList* draw, ImU32 colour) : draw_(draw), colour_(colour) {}
    // The curve steps to height y at x (from the level it had, if it was drawn up to here).
    void step(float x, float y) {
        if (open_ && std::floor(x) == std::floor(x_)) {
            low_ = std::min(low_, y);
            high_ = std::max(high_, y);
            level_ = y;
            return;
        }
        if (open_) {
            stroke();
            line(ImVec2(x_, level_), ImVec2(x, level_));
        }
        low_ = open_ ? std::min(level_, y) : y;
        high_ = open_ ? std::max(level_, y) : y;
        open_ = true;
        x_ = x;
        level_ = y;
    }
    // The curve holds its level up to x and ends there (a car gone, the span's end).
    void end(float x) {
        if (!open_)
            return;
        stroke();
        line(ImVec2(x_, level_), ImVec2(x, level_));
        open_ = false;
    }

private:
    void stroke() {
        if (high_ > low_)
            line(ImVec2(x_, low_), ImVec2(x_, high_));
    }
    void line(ImVec2 a, ImVec2 b) { draw_->AddLine(a, b, colour_, kLineWidth); }

    ImDrawList* draw_;
    ImU32 colour_;
    bool open_ = false;
    float x_ = 0.0f;                  // the column's first step
    float low_ = 0.0f, high_ = 0.0f;  // the column's vertical stroke
    float level_ = 0.0f;              // the height the curve leaves the column at
};

void dashedLine(ImDrawList* draw, float x, float top, float bottom, ImU32 colour) {
    const float left = std::floor(x) - 1.0f;
    for (float y = std::floor(top); y < bottom; y += 8.0f)
        draw->AddRectFilled(ImVec2(left, y), ImVec2(left + 2.0f, std::min(y + 4.0f, bottom)),
                            colour);
}

void tick(ImDrawList* draw, float x, float top, float length, ImU32 colour) {
    const float left = std::floor(x) - 1.0f;
    draw->AddRectFilled(ImVec2(left, std::floor(top)),
                        ImVec2(left + 2.0f, std::floor(top + length)), colour);
}

}  // namespace

//-----------------------------------------------------------------------------
// [SECTION] Colours, labels, ticks
//-----------------------------------------------------------------------------

ImU32 playerColour(int team, int rank) {
    // In the order a team's players come: every colour told from the fifteen others at a glance
    // (a CIEDE2000 difference of 15 and more; tests/plot/colours_test.cpp), the first ones from
    // each other the most, and each light enough to read on the plot's dark ground.
    static constexpr ImU32 kCool[kColoursPerTeam] = {
        IM_COL32(80, 150, 255, 255),  IM_COL32(100, 240, 80, 255),  IM_COL32(30, 210, 250, 255),
        IM_COL32(0, 160, 140, 255),   IM_COL32(200, 180, 250, 255), IM_COL32(140, 110, 240, 255),
        IM_COL32(100, 250, 220, 255), IM_COL32(40, 170, 60, 255)};
    static constexpr ImU32 kWarm[kColoursPerTeam] = {
        IM_COL32(255, 140, 40, 255),  IM_COL32(255, 60, 180, 255), IM_COL32(240, 225, 30, 255),
        IM_COL32(165, 120, 60, 255),  IM_COL32(240, 70, 50, 255),  IM_COL32(250, 150, 160, 255),
        IM_COL32(250, 200, 140, 255), IM_COL32(210, 160, 0, 255)};
    const std::size_t i = static_cast<std::size_t>(std::max(rank, 0)) % kColoursPerTeam;
    return team == 1 ? kWarm[i] : kCool[i];
}

ImU32 playerColourOf(const SpeedHistory& history, const std::string& name, int team, int rank) {
    const PlayerSeries* series = history.find(name);
    return series ? playerColour(series->team, series->rank) : playerColour(team, rank);
}

std::string gameLabel(const GameMark& game) {
    switch (game.kind) {
        case sim::GameKind::Local:
            return text::kMarkLocal;
        case sim::GameKind::Replay:
            return text::kMarkReplay;
        case sim::GameKind::Online:
            return host::fill(text::kMarkOnline, {{"id", std::to_string(game.playlistId)}});
        case sim::GameKind::None:
            break;
    }
    return text::kMarkNoGame;
}

std::string noteLabel(const sim::NoteEvent& note) {
    switch (note.kind) {
        case sim::NoteKind::Countdown:
            return text::kNoteCountdown;
        case sim::NoteKind::Hooked:
            return host::fill(text::kNoteHooked, {{"plugin", note.plugin}});
        case sim::NoteKind::Unhooked:
            return host::fill(text::kNoteUnhooked, {{"plugin", note.plugin}});
        case sim::NoteKind::PluginLine:
        case sim::NoteKind::Match:
            break;
    }
    return host::fill(text::kNotePluginLine, {{"text", note.text}});
}

std::string tickLabel(double value, double step) {
    const int decimals = step >= 1.0 ? 0 : static_cast<int>(std::ceil(-std::log10(step) - 1e-9));
    // What rounds to zero at that precision is 0, not "-0".
    if (std::fabs(value) < 0.5 * std::pow(10.0, -decimals))
        value = 0.0;
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

//-----------------------------------------------------------------------------
// [SECTION] Layout
//-----------------------------------------------------------------------------

double plotStart(const SpeedHistory& history) {
    double firstCar = 0.0;
    return history.firstCarTime(&firstCar) ? firstCar : history.firstTime();
}

void fitSpan(const SpeedHistory& history, const TimeAxis& axis, double start, double now,
             double* axisFrom, double* axisTo) {
    const double end = std::max(now >= 0.0 ? now : history.lastTime(), start);
    double a = axis.toAxis(start);
    double b = axis.toAxis(end);
    const double margin = std::max((b - a) * kFitMargin, kLeastFitMargin);
    a -= margin;
    b += margin;
    if (b - a < kLeastSpan) {
        const double centre = (a + b) * 0.5;
        a = centre - kLeastSpan * 0.5;
        b = centre + kLeastSpan * 0.5;
    }
    *axisFrom = a;
    *axisTo = b;
}

ImVec2 PlotLayout::at(double time, float speed) const {
    const double span = axisTo - axisFrom;
    const float fx = span > 0.0 ? static_cast<float>((axis.toAxis(time) - axisFrom) / span) : 0.0f;
    const float fy = top > 0.0f ? speed / top : 0.0f;
    return ImVec2(axesMin.x + fx * (axesMax.x - axesMin.x),
                  axesMax.y - fy * (axesMax.y - axesMin.y));
}

double PlotLayout::axisAt(float x) const {
    const float width = std::max(axesMax.x - axesMin.x, 1.0f);
    return axisFrom + static_cast<double>((x - axesMin.x) / width) * (axisTo - axisFrom);
}

namespace {

// The legend's entries in rows from (left, 0) across to `right`, at most `maxRows` of them; the
// key's two entries come first, so that they are always there. Returns the rows used.
int layoutLegend(const SpeedHistory& history, float left, float right, int maxRows,
                 std::vector<LegendEntry>* out) {
    const float line = ImGui::GetFontSize();
    const float rowHeight = line * kLegendRow;
    std::vector<LegendEntry> entries;
    entries.push_back({LegendEntry::Kind::Hit, text::kLegendHit, kTextColour, {}});
    entries.push_back({LegendEntry::Kind::Boost, text::kLegendBoost, kAxisColour, {}});
    for (const PlayerSeries& s : history.players()) {
        entries.push_back({LegendEntry::Kind::Player,
                           fitText(s.name, line * kLegendName),
                           playerColour(s.team, s.rank),
                           {}});
    }
    auto widthOf = [&](const LegendEntry& e) {
        return line * 1.4f + ImGui::CalcTextSize(e.text.c_str()).x + line * 0.9f;
    };
    float x = left;
    int row = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        LegendEntry& e = entries[i];
        const float w = widthOf(e);
        if (x + w > right && x > left) {
            ++row;
            x = left;
        }
        if (row == maxRows) {
            // No room for the rest: the last row ends with how many are left out.
            std::size_t shown = i;
            LegendEntry more{LegendEntry::Kind::More, {}, kTextColour, {}};
            for (;;) {
                more.text = host::fill(text::kLegendMore,
                                       {{"count", std::to_string(entries.size() - shown)}});
                const LegendEntry& before = out->back();
                const float end = before.at.x + widthOf(before);
                if (end + widthOf(more) <= right || shown <= 2)
                    break;
                out->pop_back();
                --shown;
            }
            more.at = ImVec2(out->empty() ? left : out->back().at.x + widthOf(out->back()),
                             static_cast<float>(row - 1) * rowHeight);
            out->push_back(std::move(more));
            return maxRows;
        }
        e.at = ImVec2(x, static_cast<float>(row) * rowHeight);
        x += w;
        out->push_back(std::move(e));
    }
    return row + 1;
}

// The labels of the marks shown between `from` and `to`.
std::vector<MarkLabel> markLabels(const PlotLayout& l, const SpeedHistory& history,
                                  const PlotOptions& options) {
    std::vector<MarkLabel> marks;
    auto shown = [&](double time) { return time >= l.from && time <= l.to; };
    if (options.gameMarks) {
        for (const GameMark& game : history.games()) {
            if (shown(game.time)) {
                marks.push_back(MarkLabel{l.at(game.time, 0.0f).x, game.time, game.order,
                                          kGameColour, gameLabel(game), false});
            }
        }
    }
    for (const NoteMark& note : history.notes()) {
        if (!shown(note.time) || isSummary(note))
            continue;
        marks.push_back(MarkLabel{l.at(note.time, 0.0f).x, note.time, note.order,
                                  noteColour(note.kind), noteLabel(note),
                                  note.kind == sim::NoteKind::PluginLine});
    }
    return marks;
}

}  // namespace

PlotLayout layoutSpeedPlot(ImVec2 min, ImVec2 max, const SpeedHistory& history,
                           const PlotOptions& options) {
    PlotLayout l;
    l.min = min;
    l.max = max;
    const float line = ImGui::GetFontSize();

    // The span: fitted to the run, or as asked, on an axis with the run's idle stretches
    // shortened.
    Moments own;
    const Moments* moments = options.moments;
    if (!moments) {
        own = momentsOf(history, plotStart(history));
        moments = &own;
    }
    l.axis = TimeAxis(*moments, options.now >= 0.0 ? options.now : history.lastTime());
    if (options.from < options.to) {
        l.axisFrom = l.axis.toAxis(options.from);
        l.axisTo = l.axis.toAxis(options.to);
    } else {
        fitSpan(history, l.axis, plotStart(history), options.now, &l.axisFrom, &l.axisTo);
    }
    l.from = l.axis.toTime(l.axisFrom);
    l.to = l.axis.toTime(l.axisTo);

    // The legend's rows along the bottom, at most a quarter of the height.
    float legendHeight = 0.0f;
    if (options.legend) {
        const float rowHeight = line * kLegendRow;
        const int maxRows =
            std::max(1, static_cast<int>(std::floor((max.y - min.y) * 0.25f / rowHeight)));
        const int rows =
            layoutLegend(history, min.x + line * 0.5f, max.x - line * 0.5f, maxRows, &l.legend);
        legendHeight = static_cast<float>(rows) * rowHeight + line * 0.3f;
        for (LegendEntry& e : l.legend)
            e.at.y += max.y - legendHeight;
    }

    // The speed axis's name sits above the axes, under the title; the speed labels at the left;
    // the time labels below, the time axis's name at the right end of their row, above the
    // legend.
    const float titleRows = options.title.empty() ? 1.5f : 2.9f;
    // The speed labels' column: as wide as the widest they can be (the top speed with the most
    // room the marks' labels may take above the curves).
    const double most = std::max(history.topSpeed(), 100.0f) * 1.1 / (1.0 - kMostLabelsShare);
    const double mostStep = niceStep(most, 5);
    const float labelsColumn =
        ImGui::CalcTextSize(tickLabel(std::ceil(most / mostStep) * mostStep, mostStep).c_str()).x +
        line * 0.8f;
    l.axesMin = ImVec2(min.x + std::max(labelsColumn, line * 2.5f), min.y + line * titleRows);
    l.axesMax = ImVec2(max.x - line, max.y - line * 1.7f - legendHeight);
    l.axesMax.x = std::max(l.axesMax.x, l.axesMin.x + 1.0f);
    l.axesMax.y = std::max(l.axesMax.y, l.axesMin.y + 1.0f);

    // The marks' labels at the top, taking at most kLabelsShare of the height, or kLeastLabelRows
    // lines in a small plot (never more than kMostLabelsShare).
    const float height = l.axesMax.y - l.axesMin.y;
    const float labelsHeight = std::min(std::max(height * kLabelsShare, line * kLeastLabelRows),
                                        height * kMostLabelsShare);
    l.marks = markLabels(l, history, options);
    l.labels = layoutLabels(l.marks, l.axesMin.x + 1.0f, l.axesMax.x, l.axesMin.y + 2.0f,
                            l.axesMin.y + labelsHeight);
    float labelsBottom = l.axesMin.y;
    for (const LabelBox& box : l.labels)
        labelsBottom = std::max(labelsBottom, box.max.y);

    // The top speed: the curves keep below the labels.
    const float free = std::clamp((l.axesMax.y - labelsBottom - 2.0f) / height, 0.1f, 1.0f);
    const double peak = std::max(history.topSpeed(), 100.0f) * 1.1 / free;
    const double step = niceStep(peak, 5);
    l.top = static_cast<float>(std::ceil(peak / step) * step);
    return l;
}

//-----------------------------------------------------------------------------
// [SECTION] Drawing
//-----------------------------------------------------------------------------

namespace {

// The two strokes of a break on the time axis, in a gap of the axis line.
void breakMark(ImDrawList* draw, float x0, float x1, float y) {
    const float mid = (x0 + x1) * 0.5f;
    draw->AddRectFilled(ImVec2(mid - 5.0f, y - 2.0f), ImVec2(mid + 5.0f, y + 2.0f), kBackground);
    for (const float dx : {-3.0f, 3.0f})
        draw->AddLine(ImVec2(mid + dx - 3.0f, y + 5.0f), ImVec2(mid + dx + 3.0f, y - 5.0f),
                      kAxisColour, 1.5f);
}

// The time axis's ticks and their labels, a nice step apart, in each stretch between breaks;
// the first moment after a break is labelled too, so that each stretch says where it starts.
void timeTicks(ImDrawList* draw, const PlotLayout& l) {
    const float line = ImGui::GetFontSize();
    const float width = l.axesMax.x - l.axesMin.x;
    const double step =
        niceStep(l.axisTo - l.axisFrom, std::max(2, static_cast<int>(width / 90.0f)));
    float lastRight = -1e9f;
    // The axis's name ends the row; no tick's label runs into it.
    const float nameLeft = l.axesMax.x - ImGui::CalcTextSize(text::kAxisTime).x;
    auto label = [&](double t, bool grid) {
        const ImVec2 p = l.at(t, 0.0f);
        if (p.x < l.axesMin.x - 0.5f || p.x > l.axesMax.x + 0.5f)
            return;
        const std::string text = tickLabel(t, step);
        const ImVec2 size = ImGui::CalcTextSize(text.c_str());
        const float left = p.x - size.x * 0.5f;
        if (left < lastRight + line * 0.5f || left + size.x > nameLeft - line * 0.5f)
            return;
        if (grid)
            draw->AddLine(ImVec2(p.x, l.axesMin.y), ImVec2(p.x, l.axesMax.y), kGridColour);
        draw->AddText(ImVec2(left, l.axesMax.y + line * 0.3f), kTextColour, text.c_str());
        lastRight = left + size.x;
    };
    // The stretches of host clock between the breaks shown.
    double pieceFrom = l.from;
    bool afterBreak = false;
    auto piece = [&](double from, double to) {
        if (afterBreak)
            label(from, false);
        for (double t = std::ceil(from / step) * step; t <= to; t += step)
            label(t, true);
    };
    for (const IdleStretch& b : l.axis.breaks()) {
        if (b.to <= l.from || b.from >= l.to)
            continue;
        piece(pieceFrom, std::min(b.from, l.to));
        pieceFrom = std::max(b.to, l.from);
        afterBreak = true;
    }
    piece(pieceFrom, l.to);
}

}  // namespace

void drawSpeedPlot(ImDrawList* draw, const PlotLayout& l, const SpeedHistory& history,
                   const PlotOptions& options) {
    const float line = ImGui::GetFontSize();
    draw->AddRectFilled(l.min, l.max, kBackground);
    if (!options.title.empty()) {
        const ImVec2 size = ImGui::CalcTextSize(options.title.c_str());
        draw->AddText(ImVec2((l.min.x + l.max.x - size.x) * 0.5f, l.min.y + line * 0.4f),
                      kTextColour, options.title.c_str());
    }

    // The breaks: a band each across the axes.
    std::vector<std::pair<float, float>> bands;
    for (const IdleStretch& b : l.axis.breaks()) {
        const float x0 = std::max(l.at(b.from, 0.0f).x, l.axesMin.x);
        const float x1 = std::min(l.at(b.to, 0.0f).x, l.axesMax.x);
        if (x1 - x0 >= 1.0f) {
            draw->AddRectFilled(ImVec2(x0, l.axesMin.y), ImVec2(x1, l.axesMax.y), kBreakBand);
            bands.emplace_back(x0, x1);
        }
    }

    // Grid and axis labels.
    const double speedStep = niceStep(l.top, 5);
    for (double s = 0.0; s <= l.top + speedStep * 0.01; s += speedStep) {
        const ImVec2 p = l.at(l.from, static_cast<float>(s));
        draw->AddLine(ImVec2(l.axesMin.x, p.y), ImVec2(l.axesMax.x, p.y), kGridColour);
        const std::string label = tickLabel(s, speedStep);
        const ImVec2 size = ImGui::CalcTextSize(label.c_str());
        draw->AddText(ImVec2(l.axesMin.x - size.x - line * 0.4f, p.y - size.y * 0.5f), kTextColour,
                      label.c_str());
    }
    timeTicks(draw, l);
    draw->AddLine(l.axesMin, ImVec2(l.axesMin.x, l.axesMax.y), kAxisColour, 1.5f);
    draw->AddLine(ImVec2(l.axesMin.x, l.axesMax.y), l.axesMax, kAxisColour, 1.5f);
    for (const auto& [x0, x1] : bands)
        breakMark(draw, x0, x1, l.axesMax.y);
    {
        const ImVec2 size = ImGui::CalcTextSize(text::kAxisTime);
        draw->AddText(ImVec2(l.axesMax.x - size.x, l.axesMax.y + line * 0.3f), kTextColour,
                      text::kAxisTime);
        draw->AddText(ImVec2(l.min.x + line * 0.3f, l.axesMin.y - line * 1.3f), kTextColour,
                      text::kAxisSpeed);
    }

    draw->PushClipRect(ImVec2(l.axesMin.x - kMarkSize * 2, l.axesMin.y - kMarkSize * 2),
                       ImVec2(l.axesMax.x + kMarkSize * 2, l.axesMax.y + 1.0f), true);
    auto shown = [&](double time) { return time >= l.from && time <= l.to; };
    // Lines across the axes for what changes the story; a plug-in's line a short tick at the top.
    if (options.gameMarks) {
        for (const GameMark& game : history.games()) {
            if (shown(game.time))
                dashedLine(draw, l.at(game.time, 0.0f).x, l.axesMin.y, l.axesMax.y, kGameColour);
        }
    }
    for (const NoteMark& note : history.notes()) {
        if (!shown(note.time) || isSummary(note))
            continue;
        const float x = l.at(note.time, 0.0f).x;
        if (note.kind == sim::NoteKind::PluginLine)
            tick(draw, x, l.axesMin.y, line * 0.6f, kLineNoteColour);
        else
            dashedLine(draw, x, l.axesMin.y, l.axesMax.y, noteColour(note.kind));
    }

    const std::vector<PlayerSeries>& players = history.players();
    auto colourOf = [&](std::size_t series) {
        return series < players.size() ? playerColour(players[series].team, players[series].rank)
                                       : kTextColour;
    };
    // One kind of mark, each where it happened unless one like it is there already.
    thread_local std::vector<std::uint8_t> hitCounts, boostCounts;
    auto marks = [&](const std::vector<SpeedEvent>& events, std::vector<std::uint8_t>& counts,
                     void (*mark)(ImDrawList*, ImVec2, ImU32)) {
        MarkFilter drawn;
        MarkDensity density(counts, l.axesMin, l.axesMax);
        for (const SpeedEvent& e : events) {
            if (!shown(e.time))
                continue;
            const ImVec2 p = l.at(e.time, e.speed);
            if (drawn.fresh(e.series, p) && density.room(p))
                mark(draw, p, colourOf(e.series));
        }
    };
    marks(history.hits(), hitCounts, hitMark);
    // Each player's curve: the speed holds from one sample to the next. Live, the curves reach
    // the clock as it stands; a finished run's end at its last step.
    const double end = std::min(l.to, options.now >= 0.0 ? options.now : history.lastTime());
    for (const PlayerSeries& s : players) {
        const ImU32 colour = playerColour(s.team, s.rank);
        // Samples are in time order: the first one drawn is the last before the span (its
        // step reaches into it), and the loop ends at the first past it.
        const auto reaching =
            std::lower_bound(s.samples.begin(), s.samples.end(), l.from,
                             [](const SpeedSample& sample, double t) { return sample.time < t; });
        const std::size_t first = reaching == s.samples.begin()
                                      ? 0
                                      : static_cast<std::size_t>(reaching - s.samples.begin()) - 1;
        CurvePen pen(draw, colour);
        for (std::size_t i = first; i < s.samples.size(); ++i) {
            const SpeedSample& a = s.samples[i];
            if (a.time > end)
                break;
            const ImVec2 p = l.at(std::max(a.time, l.from), a.speed);
            if (a.present) {
                pen.step(p.x, p.y);
            } else {
                pen.end(p.x);
            }
        }
        pen.end(l.at(end, 0.0f).x);
    }
    marks(history.boosts(), boostCounts, boostMark);

    // The marks' labels, over the curves; a box stacked below others hangs from its mark's
    // moment by a thin line.
    for (const LabelBox& box : l.labels) {
        if (box.min.y > l.axesMin.y + 3.0f && box.anchor >= box.min.x - 1.0f &&
            box.anchor <= box.max.x && !box.lines.empty()) {
            const ImU32 faint =
                (box.lines.front().colour & ~IM_COL32_A_MASK) | (ImU32{170} << IM_COL32_A_SHIFT);
            draw->AddLine(ImVec2(std::floor(box.anchor) + 0.5f, l.axesMin.y),
                          ImVec2(std::floor(box.anchor) + 0.5f, box.min.y), faint, 1.0f);
        }
        draw->AddRectFilled(box.min, box.max, kLabelBackground, 2.0f);
        for (const LabelLine& label : box.lines) {
            draw->AddText(ImVec2(box.min.x + label.at.x, box.min.y + label.at.y), label.colour,
                          label.text.c_str());
        }
    }
    draw->PopClipRect();

    double firstCar = 0.0;
    if (!history.firstCarTime(&firstCar)) {
        const char* empty = options.emptyText ? options.emptyText : text::kNoCarTookPart;
        const ImVec2 size = ImGui::CalcTextSize(empty);
        draw->AddText(ImVec2((l.axesMin.x + l.axesMax.x - size.x) * 0.5f,
                             (l.axesMin.y + l.axesMax.y - size.y) * 0.5f),
                      kTextColour, empty);
    }

    for (const LegendEntry& e : l.legend) {
        const ImVec2 mid(e.at.x + line * 0.5f, e.at.y + line * 0.5f);
        switch (e.kind) {
            case LegendEntry::Kind::Hit:
                hitMark(draw, mid, e.colour);
                break;
            case LegendEntry::Kind::Boost:
                boostMark(draw, ImVec2(mid.x, mid.y + line * 0.1f), e.colour);
                break;
            case LegendEntry::Kind::Player:
                draw->AddRectFilled(ImVec2(e.at.x, e.at.y + line * 0.3f),
                                    ImVec2(e.at.x + line, e.at.y + line * 0.7f), e.colour);
                break;
            case LegendEntry::Kind::More:
                draw->AddText(e.at, kTextColour, e.text.c_str());
                continue;
        }
        draw->AddText(ImVec2(e.at.x + line * 1.4f, e.at.y), kTextColour, e.text.c_str());
    }
}

}  // namespace tarvel::plot
