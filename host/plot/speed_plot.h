#pragma once
// The speed plot: each player's speed over host-clock time, one line per player in its colour,
// with a mark at each hit and each boost in the player's colour, and lines for what changes the
// story: where each game began, countdowns, a plug-in's rule switched on or off, a plug-in's log
// lines, a match's goals. Drawn with a Dear ImGui draw list, so the window's Speed pane and the
// headless image (plot_image.h) are the same drawing. Its labels are in plot/messages.h.
//
// What it shows. By default the span fits the run's events, from its first car on (what came
// before, loading and installing, has no speed to show), with a margin; live, it reaches the
// clock as it stands. Idle stretches are shortened and marked as breaks on the time axis
// (plot/time_axis.h). The marks' labels are all drawn, those of one moment stacked in the order
// things happened (plot/mark_labels.h), and the legend below the axes wraps into rows, its key
// for hits and boosts first.
//
// Inside a Dear ImGui frame (the draw list's font is the context's current font).
#include <string>
#include <vector>

#include <imgui.h>

#include "plot/mark_labels.h"
#include "plot/speed_history.h"
#include "plot/time_axis.h"

namespace tarvel::plot {

struct PlotOptions {
    std::string title;  // empty: none
    // The host-clock range shown; from >= to: fitted to the run (see above).
    double from = 0.0;
    double to = 0.0;
    // Live (the window): the clock as it stands; the curves end there, and a fitted span reaches
    // it. Negative: a finished run, whose curves end at its last step.
    double now = -1.0;
    bool legend = true;
    bool gameMarks = true;            // a line where each game began, labelled with its kind
    const char* emptyText = nullptr;  // shown without any car; nullptr: "no car took part"
    // The run's moments (momentsOf(history, plotStart(history))), when the caller keeps them
    // from frame to frame; nullptr: taken from the history here.
    const Moments* moments = nullptr;
};

// Where a run's plot starts: its first car's appearance, or its first snapshot without a car.
double plotStart(const SpeedHistory& history);

// A legend's entry: the key's hit and boost marks first, then each player in its colour.
struct LegendEntry {
    enum class Kind { Hit, Boost, Player, More };
    Kind kind = Kind::Player;
    std::string text;
    ImU32 colour = 0;
    ImVec2 at;  // the entry's top left
};

// Where the plot's parts land inside the rectangle it is given.
struct PlotLayout {
    ImVec2 min, max;                      // the whole rectangle
    ImVec2 axesMin, axesMax;              // the area inside the axes
    double from = 0.0, to = 1.0;          // the host clock at the axes' left and right edges
    double axisFrom = 0.0, axisTo = 1.0;  // the same on the time axis
    TimeAxis axis;
    float top = 1.0f;              // the speed at the top of the axes
    std::vector<MarkLabel> marks;  // the marks shown, in the order the labels name them by
    std::vector<LabelBox> labels;
    std::vector<LegendEntry> legend;
    // The point of (host clock, speed), in the rectangle's pixels.
    ImVec2 at(double time, float speed) const;
    // The time axis's position at pixel column x (inside the axes or beyond them).
    double axisAt(float x) const;
};

PlotLayout layoutSpeedPlot(ImVec2 min, ImVec2 max, const SpeedHistory& history,
                           const PlotOptions& options);
void drawSpeedPlot(ImDrawList* draw, const PlotLayout& layout, const SpeedHistory& history,
                   const PlotOptions& options);

// The fitted span on `axis` (see above): from the run's start to its last step, or to `now`
// when live (now >= 0), with a margin.
void fitSpan(const SpeedHistory& history, const TimeAxis& axis, double start, double now,
             double* axisFrom, double* axisTo);

// A player's colour: blues, greens, cyans and violets for team 0, oranges, reds, pinks and
// yellows for team 1 (any other team as team 0), eight of each, every two of the sixteen told
// apart at a glance (tests/plot holds them to a colour difference); `rank` is the player's place
// among its team's players in the order the run first saw them (PlayerSeries::rank), so a
// player keeps one colour for the whole run, and two teams of eight get sixteen colours. The
// arena uses the same colours, by the same series.
ImU32 playerColour(int team, int rank);
inline constexpr int kColoursPerTeam = 8;
// The colour of the player of that name for the run, as `history` has it; a name the history has
// not seen yet (a snapshot newer than its copy), by `team` and `rank` in its game.
ImU32 playerColourOf(const SpeedHistory& history, const std::string& name, int team, int rank);

// The boost mark's outline, drawn by no player's colour, and the colour of the note lines.
inline constexpr ImU32 kMarkOutline = IM_COL32(255, 255, 255, 255);

// The label of a game's start ("local", "replay", "online 24") and of a note ("countdown",
// "Tarvel on", "Tarvel off", or the plug-in's line).
std::string gameLabel(const GameMark& game);
std::string noteLabel(const sim::NoteEvent& note);

// Tick labels: `value` with as many decimals as `step` needs, never "-0".
std::string tickLabel(double value, double step);

}  // namespace tarvel::plot
