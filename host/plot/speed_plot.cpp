#include "plot/speed_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "sim/game.h"

namespace tarvel::plot {
namespace {

constexpr ImU32 kAxisColour = IM_COL32(200, 200, 210, 255);
constexpr ImU32 kGridColour = IM_COL32(70, 74, 84, 255);
constexpr ImU32 kGameColour = IM_COL32(130, 200, 130, 255);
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

std::string number(double value, double step) {
    if (std::fabs(value) < step * 1e-6)
        value = 0.0;  // not "-0"
    char text[32];
    const int decimals = step >= 1.0 ? 0 : static_cast<int>(std::ceil(-std::log10(step)));
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

void hitMark(ImDrawList* draw, ImVec2 p) {
    const float r = kMarkSize - 1.0f;
    draw->AddLine(ImVec2(p.x - r, p.y - r), ImVec2(p.x + r, p.y + r), kHitMarkColour, 2.0f);
    draw->AddLine(ImVec2(p.x - r, p.y + r), ImVec2(p.x + r, p.y - r), kHitMarkColour, 2.0f);
}

void boostMark(ImDrawList* draw, ImVec2 p) {
    const float r = kMarkSize + 1.0f;
    draw->AddTriangleFilled(ImVec2(p.x, p.y - r - 2.0f), ImVec2(p.x - r, p.y + r - 2.0f),
                            ImVec2(p.x + r, p.y + r - 2.0f), kBoostMarkColour);
}

}  // namespace

ImU32 playerColour(int team, int order) {
    static constexpr ImU32 kBlue[] = {IM_COL32(80, 150, 255, 255), IM_COL32(40, 210, 230, 255),
                                      IM_COL32(140, 130, 255, 255), IM_COL32(60, 220, 160, 255)};
    static constexpr ImU32 kOrange[] = {IM_COL32(255, 140, 40, 255), IM_COL32(255, 85, 85, 255),
                                        IM_COL32(230, 110, 210, 255), IM_COL32(255, 175, 130, 255)};
    const std::size_t i = static_cast<std::size_t>(std::max(order, 0)) % 4;
    return team == 1 ? kOrange[i] : kBlue[i];
}

std::string gameLabel(const GameMark& game) {
    switch (game.kind) {
        case sim::GameKind::Local:
            return "local";
        case sim::GameKind::Replay:
            return "replay";
        case sim::GameKind::Online:
            return "online " + std::to_string(game.playlistId);
        case sim::GameKind::None:
            break;
    }
    return "no game";
}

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
        l.from = history.lastTime();
        for (const PlayerSeries& s : history.players()) {
            for (const SpeedSample& sample : s.samples) {
                if (sample.present) {
                    l.from = std::min(l.from, sample.time);
                    break;
                }
            }
        }
        if (history.players().empty())
            l.from = history.firstTime();
        l.to = std::max(history.lastTime(), l.from + 0.5);
        const double margin = (l.to - l.from) * 0.03;
        l.from = std::max(history.firstTime(), l.from - margin);
        l.to += margin;
    }
    const double step = niceStep(std::max(history.topSpeed(), 100.0f) * 1.1, 5);
    l.top = static_cast<float>(std::ceil(std::max(history.topSpeed(), 100.0f) * 1.1 / step) * step);
    return l;
}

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
        const std::string text = number(s, speedStep);
        const ImVec2 size = ImGui::CalcTextSize(text.c_str());
        draw->AddText(ImVec2(l.axesMin.x - size.x - line * 0.4f, p.y - size.y * 0.5f), kTextColour,
                      text.c_str());
    }
    const double timeStep = niceStep(l.to - l.from, 8);
    for (double t = std::ceil(l.from / timeStep) * timeStep; t <= l.to; t += timeStep) {
        const ImVec2 p = l.at(t, 0.0f);
        draw->AddLine(ImVec2(p.x, l.axesMin.y), ImVec2(p.x, l.axesMax.y), kGridColour);
        const std::string text = number(t, timeStep);
        const ImVec2 size = ImGui::CalcTextSize(text.c_str());
        draw->AddText(ImVec2(p.x - size.x * 0.5f, l.axesMax.y + line * 0.3f), kTextColour,
                      text.c_str());
    }
    draw->AddLine(l.axesMin, ImVec2(l.axesMin.x, l.axesMax.y), kAxisColour, 1.5f);
    draw->AddLine(ImVec2(l.axesMin.x, l.axesMax.y), l.axesMax, kAxisColour, 1.5f);
    {
        const ImVec2 size = ImGui::CalcTextSize(kAxisTime);
        draw->AddText(
            ImVec2((l.axesMin.x + l.axesMax.x - size.x) * 0.5f, l.axesMax.y + line * 1.6f),
            kTextColour, kAxisTime);
        draw->AddText(ImVec2(l.min.x + line * 0.3f, l.axesMin.y - line * 1.3f), kTextColour,
                      kAxisSpeed);
    }

    draw->PushClipRect(ImVec2(l.axesMin.x - kMarkSize * 2, l.axesMin.y - kMarkSize * 2),
                       ImVec2(l.axesMax.x + kMarkSize * 2, l.axesMax.y + 1.0f), true);
    if (options.gameMarks) {
        // Labels that would run into the one before them stay off; their lines stay.
        float labelsEnd = -1e9f;
        for (const GameMark& game : history.games()) {
            if (game.time < l.from || game.time > l.to)
                continue;
            const ImVec2 p = l.at(game.time, 0.0f);
            for (float y = l.axesMin.y; y < l.axesMax.y; y += 8.0f) {
                draw->AddLine(ImVec2(p.x, y), ImVec2(p.x, std::min(y + 4.0f, l.axesMax.y)),
                              kGameColour);
            }
            const std::string label = gameLabel(game);
            if (p.x + 3.0f >= labelsEnd) {
                draw->AddText(ImVec2(p.x + 3.0f, l.axesMin.y + 2.0f), kGameColour, label.c_str());
                labelsEnd = p.x + 3.0f + ImGui::CalcTextSize(label.c_str()).x + 6.0f;
            }
        }
    }
    // Each player's curve: the speed holds from one sample to the next.
    // In a window the curves reach the clock as it stands; a finished run ends at its last step.
    const double end = options.from < options.to ? l.to : std::min(l.to, history.lastTime());
    for (const PlayerSeries& s : history.players()) {
        const ImU32 colour = playerColour(s.team, s.order);
        // Samples are in time order: the first one drawn is the last before the span (its
        // step reaches into it), and the loop ends at the first past it.
        const auto reaching =
            std::lower_bound(s.samples.begin(), s.samples.end(), l.from,
                             [](const SpeedSample& sample, double t) { return sample.time < t; });
        const std::size_t first = reaching == s.samples.begin()
                                      ? 0
                                      : static_cast<std::size_t>(reaching - s.samples.begin()) - 1;
        for (std::size_t i = first; i < s.samples.size(); ++i) {
            const SpeedSample& a = s.samples[i];
            if (a.time > l.to)
                break;
            const double until = i + 1 < s.samples.size() ? s.samples[i + 1].time : end;
            if (!a.present || until < l.from)
                continue;
            const ImVec2 p0 = l.at(std::max(a.time, l.from), a.speed);
            const ImVec2 p1 = l.at(std::min(until, l.to), a.speed);
            draw->AddLine(p0, p1, colour, kLineWidth);
            if (i + 1 < s.samples.size() && s.samples[i + 1].present && until <= l.to) {
                draw->AddLine(p1, l.at(until, s.samples[i + 1].speed), colour, kLineWidth);
            }
        }
    }
    for (const SpeedEvent& e : history.hits()) {
        if (e.time >= l.from && e.time <= l.to)
            hitMark(draw, l.at(e.time, e.speed));
    }
    for (const SpeedEvent& e : history.boosts()) {
        if (e.time >= l.from && e.time <= l.to)
            boostMark(draw, l.at(e.time, e.speed));
    }
    draw->PopClipRect();
    if (history.players().empty()) {
        const ImVec2 size = ImGui::CalcTextSize(kNoSamples);
        draw->AddText(ImVec2((l.axesMin.x + l.axesMax.x - size.x) * 0.5f,
                             (l.axesMin.y + l.axesMax.y - size.y) * 0.5f),
                      kTextColour, kNoSamples);
    }

    if (options.legend) {
        float y = l.axesMin.y;
        const float x = l.axesMax.x + line * 0.8f;
        for (const PlayerSeries& s : history.players()) {
            draw->AddRectFilled(ImVec2(x, y + line * 0.3f), ImVec2(x + line, y + line * 0.7f),
                                playerColour(s.team, s.order));
            draw->AddText(ImVec2(x + line * 1.4f, y), kTextColour, s.name.c_str());
            y += line * 1.3f;
        }
        y += line * 0.5f;
        hitMark(draw, ImVec2(x + line * 0.5f, y + line * 0.5f));
        draw->AddText(ImVec2(x + line * 1.4f, y), kTextColour, kLegendHit);
        y += line * 1.3f;
        boostMark(draw, ImVec2(x + line * 0.5f, y + line * 0.6f));
        draw->AddText(ImVec2(x + line * 1.4f, y), kTextColour, kLegendBoost);
    }
}

}  // namespace tarvel::plot
