// The speed plot's drawing.
//
// Index of this file:
// [SECTION] Colours, labels, ticks
// [SECTION] Layout
// [SECTION] Drawing: background, grid and axes; game and note lines; marks and curves; legend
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
constexpr float kMarkSize = 5.0f;
constexpr float kLineWidth = 2.0f;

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

// Labels along one row at the top of the axes, each cut at `widest` pixels: one that would run
// into the one before it stays off (its line stays).
struct LabelRow {
    float y;
    float widest = 1e9f;
    float end = -1e9f;
    void put(ImDrawList* draw, float x, ImU32 colour, const std::string& label) {
        if (x + 3.0f < end)
            return;
        const float width = std::min(ImGui::CalcTextSize(label.c_str()).x, widest);
        const float line = ImGui::GetFontSize();
        draw->PushClipRect(ImVec2(x + 3.0f, y), ImVec2(x + 3.0f + width, y + line), true);
        draw->AddText(ImVec2(x + 3.0f, y), colour, label.c_str());
        draw->PopClipRect();
        end = x + 3.0f + width + 6.0f;
    }
};

}  // namespace

//-----------------------------------------------------------------------------
// [SECTION] Colours, labels, ticks
//-----------------------------------------------------------------------------

ImU32 playerColour(int team, int rank) {
    static constexpr ImU32 kCool[] = {IM_COL32(80, 150, 255, 255),  IM_COL32(40, 210, 230, 255),
                                      IM_COL32(150, 120, 255, 255), IM_COL32(60, 220, 150, 255),
                                      IM_COL32(30, 90, 220, 255),   IM_COL32(165, 210, 255, 255),
                                      IM_COL32(0, 150, 165, 255),   IM_COL32(205, 165, 255, 255)};
    static constexpr ImU32 kWarm[] = {IM_COL32(255, 140, 40, 255),  IM_COL32(255, 80, 80, 255),
                                      IM_COL32(240, 110, 210, 255), IM_COL32(255, 205, 120, 255),
                                      IM_COL32(195, 80, 25, 255),   IM_COL32(255, 175, 165, 255),
                                      IM_COL32(185, 35, 80, 255),   IM_COL32(250, 235, 90, 255)};
    const std::size_t i = static_cast<std::size_t>(std::max(rank, 0)) % std::size(kCool);
    return team == 1 ? kWarm[i] : kCool[i];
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

PlotOptions liveOptions(double now, double seconds) {
    PlotOptions options;
    options.from = std::max(0.0, now - seconds);
    options.to = options.from + seconds;
    options.now = now;
    options.emptyText = text::kNoCarsYet;
    return options;
}

//-----------------------------------------------------------------------------
// [SECTION] Layout
//-----------------------------------------------------------------------------

ImVec2 PlotLayout::at(double time, float speed) const {
    const double span = to - from;
    const float fx = span > 0.0 ? static_cast<float>((time - from) / span) : 0.0f;
    const float fy = top > 0.0f ? speed / top : 0.0f;
    return ImVec2(axesMin.x + fx * (axesMax.x - axesMin.x),
                  axesMax.y - fy * (axesMax.y - axesMin.y));
}

PlotLayout layoutSpeedPlot(ImVec2 min, ImVec2 max, const SpeedHistory& history,
                           const PlotOptions& options) {
    PlotLayout l;
    l.min = min;
    l.max = max;
    const float line = ImGui::GetFontSize();
    // The speed axis's name sits above the axes, under the title.
    const float titleRows = options.title.empty() ? 1.5f : 2.9f;
    // Room for the speed labels and the axis name at the left, the time labels and the axis
    // name below, and the legend at the right.
    l.axesMin = ImVec2(min.x + line * 5.0f, min.y + line * titleRows);
    l.axesMax = ImVec2(max.x - (options.legend ? line * 8.0f : line), max.y - line * 3.0f);
    l.axesMax.x = std::max(l.axesMax.x, l.axesMin.x + 1.0f);
    l.axesMax.y = std::max(l.axesMax.y, l.axesMin.y + 1.0f);
    if (options.from < options.to) {
        l.from = options.from;
        l.to = options.to;
    } else {
        // The whole run from the first car on: what came before (loading, installing) has no
        // speed to show.
        double firstCar = 0.0;
        l.from = history.firstCarTime(&firstCar) ? firstCar : history.firstTime();
        l.to = std::max(history.lastTime(), l.from + 0.5);
        const double margin = (l.to - l.from) * 0.03;
        l.from = std::max(history.firstTime(), l.from - margin);
        l.to += margin;
    }
    const double step = niceStep(std::max(history.topSpeed(), 100.0f) * 1.1, 5);
    l.top = static_cast<float>(std::ceil(std::max(history.topSpeed(), 100.0f) * 1.1 / step) * step);
    return l;
}

//-----------------------------------------------------------------------------
// [SECTION] Drawing: background, grid and axes; game and note lines; marks and curves; legend
//-----------------------------------------------------------------------------

void drawSpeedPlot(ImDrawList* draw, const PlotLayout& l, const SpeedHistory& history,
                   const PlotOptions& options) {
    const float line = ImGui::GetFontSize();
    draw->AddRectFilled(l.min, l.max, kBackground);
    if (!options.title.empty()) {
        const ImVec2 size = ImGui::CalcTextSize(options.title.c_str());
        draw->AddText(ImVec2((l.min.x + l.max.x - size.x) * 0.5f, l.min.y + line * 0.4f),
                      kTextColour, options.title.c_str());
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
    const double timeStep = niceStep(l.to - l.from, 8);
    for (double t = std::ceil(l.from / timeStep) * timeStep; t <= l.to; t += timeStep) {
        const ImVec2 p = l.at(t, 0.0f);
        draw->AddLine(ImVec2(p.x, l.axesMin.y), ImVec2(p.x, l.axesMax.y), kGridColour);
        const std::string label = tickLabel(t, timeStep);
        const ImVec2 size = ImGui::CalcTextSize(label.c_str());
        draw->AddText(ImVec2(p.x - size.x * 0.5f, l.axesMax.y + line * 0.3f), kTextColour,
                      label.c_str());
    }
    draw->AddLine(l.axesMin, ImVec2(l.axesMin.x, l.axesMax.y), kAxisColour, 1.5f);
    draw->AddLine(ImVec2(l.axesMin.x, l.axesMax.y), l.axesMax, kAxisColour, 1.5f);
    {
        const ImVec2 size = ImGui::CalcTextSize(text::kAxisTime);
        draw->AddText(
            ImVec2((l.axesMin.x + l.axesMax.x - size.x) * 0.5f, l.axesMax.y + line * 1.6f),
            kTextColour, text::kAxisTime);
        draw->AddText(ImVec2(l.min.x + line * 0.3f, l.axesMin.y - line * 1.3f), kTextColour,
                      text::kAxisSpeed);
    }

    draw->PushClipRect(ImVec2(l.axesMin.x - kMarkSize * 2, l.axesMin.y - kMarkSize * 2),
                       ImVec2(l.axesMax.x + kMarkSize * 2, l.axesMax.y + 1.0f), true);
    auto shown = [&](double time) { return time >= l.from && time <= l.to; };
    // Lines across the axes for what changes the story, their labels in rows at the top: the
    // games, then countdowns and rules switched, then the plug-ins' lines (a short tick each).
    LabelRow gameRow{l.axesMin.y + 2.0f};
    LabelRow storyRow{l.axesMin.y + 2.0f + line * 1.1f};
    // A plug-in's line may be long: its start says which it is.
    LabelRow lineRow{l.axesMin.y + 2.0f + line * 2.2f, line * 12.0f};
    if (options.gameMarks) {
        for (const GameMark& game : history.games()) {
            if (!shown(game.time))
                continue;
            const float x = l.at(game.time, 0.0f).x;
            dashedLine(draw, x, l.axesMin.y, l.axesMax.y, kGameColour);
            gameRow.put(draw, x, kGameColour, gameLabel(game));
        }
    }
    for (const sim::NoteEvent& note : history.notes()) {
        if (!shown(note.time))
            continue;
        // A player's summary at a match's end is the trace's, not a mark.
        if (note.kind == sim::NoteKind::Match && !note.player.empty())
            continue;
        const float x = l.at(note.time, 0.0f).x;
        if (note.kind == sim::NoteKind::PluginLine) {
            // The tick under the labels' row, so that a label never covers a later tick.
            tick(draw, x, lineRow.y + line, line * 0.6f, kLineNoteColour);
            lineRow.put(draw, x, kLineNoteColour, noteLabel(note));
            continue;
        }
        const ImU32 colour = note.kind == sim::NoteKind::Countdown ? kCountdownColour : kRuleColour;
        dashedLine(draw, x, l.axesMin.y, l.axesMax.y, colour);
        storyRow.put(draw, x, colour, noteLabel(note));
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
    draw->PopClipRect();
    double firstCar = 0.0;
    if (!history.firstCarTime(&firstCar)) {
        const char* empty = options.emptyText ? options.emptyText : text::kNoCarTookPart;
        const ImVec2 size = ImGui::CalcTextSize(empty);
        draw->AddText(ImVec2((l.axesMin.x + l.axesMax.x - size.x) * 0.5f,
                             (l.axesMin.y + l.axesMax.y - size.y) * 0.5f),
                      kTextColour, empty);
    }

    if (options.legend) {
        float y = l.axesMin.y;
        const float x = l.axesMax.x + line * 0.8f;
        for (const PlayerSeries& s : players) {
            draw->AddRectFilled(ImVec2(x, y + line * 0.3f), ImVec2(x + line, y + line * 0.7f),
                                playerColour(s.team, s.rank));
            draw->AddText(ImVec2(x + line * 1.4f, y), kTextColour, s.name.c_str());
            y += line * 1.3f;
        }
        y += line * 0.5f;
        hitMark(draw, ImVec2(x + line * 0.5f, y + line * 0.5f), kTextColour);
        draw->AddText(ImVec2(x + line * 1.4f, y), kTextColour, text::kLegendHit);
        y += line * 1.3f;
        boostMark(draw, ImVec2(x + line * 0.5f, y + line * 0.6f), kAxisColour);
        draw->AddText(ImVec2(x + line * 1.4f, y), kTextColour, text::kLegendBoost);
    }
}

}  // namespace tarvel::plot
