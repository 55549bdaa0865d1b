#pragma once
// The speed plot: each player's speed over host-clock time, one line per player in its colour,
// with a mark at each hit and each boost in the player's colour, and lines for what changes the
// story: where each game began, countdowns, a plug-in's rule switched on or off, a plug-in's log
// lines. Drawn with a Dear ImGui draw list, so the window's Speed pane and the headless image
// (plot_image.h) are the same drawing. Its labels are in plot/messages.h.
//
// Inside a Dear ImGui frame (the draw list's font is the context's current font).
#include <string>

#include <imgui.h>

#include "plot/speed_history.h"

namespace tarvel::plot {

struct PlotOptions {
    std::string title;  // empty: none
    // The host-clock range shown; from >= to: the history's whole run.
    double from = 0.0;
    double to = 0.0;
    // Live (the window): the clock as it stands; the curves end there. Negative: a finished
    // run, whose curves end at its last step.
    double now = -1.0;
    bool legend = true;
    bool gameMarks = true;            // a line where each game began, labelled with its kind
    const char* emptyText = nullptr;  // shown without any car; nullptr: "no car took part"
};

// The options of a live pane showing the last `seconds` before `now`: from 0 until that many
// seconds have passed, so no time shown is negative.
PlotOptions liveOptions(double now, double seconds);

// Where the plot's parts land inside the rectangle it is given.
struct PlotLayout {
    ImVec2 min, max;          // the whole rectangle
    ImVec2 axesMin, axesMax;  // the area inside the axes
    double from = 0.0, to = 1.0;
    float top = 1.0f;  // the speed at the top of the axes
    // The point of (host clock, speed), in the rectangle's pixels.
    ImVec2 at(double time, float speed) const;
};

PlotLayout layoutSpeedPlot(ImVec2 min, ImVec2 max, const SpeedHistory& history,
                           const PlotOptions& options);
void drawSpeedPlot(ImDrawList* draw, const PlotLayout& layout, const SpeedHistory& history,
                   const PlotOptions& options);

// A player's colour: blues, cyans, violets and greens for team 0, oranges, reds and pinks for
// team 1 (any other team as team 0), eight of each; `rank` is the player's place among its
// team's players (PlayerSeries::rank), so two teams of four get eight colours. The arena uses
// the same colours.
ImU32 playerColour(int team, int rank);

// The boost mark's outline, drawn by no player's colour, and the colour of the note lines.
inline constexpr ImU32 kMarkOutline = IM_COL32(255, 255, 255, 255);

// The label of a game's start ("local", "replay", "online 24") and of a note ("countdown",
// "Tarvel on", "Tarvel off", or the plug-in's line).
std::string gameLabel(const GameMark& game);
std::string noteLabel(const sim::NoteEvent& note);

// Tick labels: `value` with as many decimals as `step` needs, never "-0".
std::string tickLabel(double value, double step);

}  // namespace tarvel::plot
