#pragma once
// The speed plot: each player's speed over host-clock time, one line per player in its colour,
// with a mark at each hit and each boost. Drawn with a Dear ImGui draw list, so the window's
// Speed pane and the headless image (plot_image.h) are the same drawing.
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
    bool legend = true;
    bool gameMarks = true;  // a line where each game began, labelled with its kind
};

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

// A player's colour: blues for team 0, oranges and reds for team 1, varied by the order in
// which the run met the player. The arena uses the same colours.
ImU32 playerColour(int team, int order);

// The marks' colours (a boost's is used by no player).
inline constexpr ImU32 kBoostMarkColour = IM_COL32(255, 221, 0, 255);
inline constexpr ImU32 kHitMarkColour = IM_COL32(255, 255, 255, 255);

// Labels the plot draws.
inline constexpr char kAxisTime[] = "host clock (s)";
inline constexpr char kAxisSpeed[] = "speed (uu/s)";
inline constexpr char kLegendHit[] = "hit";
inline constexpr char kLegendBoost[] = "boost";
inline constexpr char kNoSamples[] = "no cars yet";

// A game's kind as the plot labels it: "local", "replay", "online 24".
std::string gameLabel(const GameMark& game);

}  // namespace tarvel::plot
