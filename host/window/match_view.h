#pragma once
// The arena pane's match: the field of a match in play drawn from the snapshot's MatchView
// (sim/snapshot.h), and the keyboard that drives one of its cars.
//
// Drawing. The field with its corners and goal boxes, goal to goal across the pane as the pitch
// is drawn without a match: the ball, each car an oriented rectangle in its player's colour,
// yours outlined in white, a flame behind a car that burns boost, a trail behind one at
// supersonic speed, a ring for half a second after a plug-in wrote its velocity, and a cross in
// a red ring where a car was demolished, until it respawns.
//
// Driving. The keyboard drives the first car of the match that no bot drives (with `sim match
// start 3v3 bots=5`, blue1): Up or W for the throttle, Down or S to brake and reverse, Left or A
// and Right or D to steer, Shift to boost. The SDL backend indexes Dear ImGui's keys by SDL
// scancode, whose letters run from A on in the alphabet's order, so W, A, S and D are found from
// the backend's own index of A.
#include <string>
#include <vector>

#include <imgui.h>

#include "plot/speed_history.h"
#include "sim/snapshot.h"
#include "window/window_state.h"

namespace tarvel::window {

// The controls the keyboard gives a car.
struct DriveKeys {
    float throttle = 0.0f;  // -1 to 1
    float steer = 0.0f;     // -1 (left) to 1 (right)
    bool boost = false;
    bool operator==(const DriveKeys&) const = default;
};

// The keys held now, as controls.
// [render thread]
DriveKeys readDriveKeys();

// The player whose car the keyboard drives: the first the match's bots do not drive; empty when
// there is none (or no match).
std::string keyboardCar(const sim::Snapshot& snapshot);

// The field's rectangle within `area` (goal box to goal box along x, wall to wall along y).
struct FieldView {
    ImVec2 p0, p1;
    // A point of the field (uu) on the screen: the field's y along the screen's x.
    ImVec2 toScreen(float x, float y) const;
};
FieldView fieldIn(ImVec2 origin, ImVec2 avail);

// Draws the match, each car in its player's colour for the run (plot::playerColourOf);
// each car's screen place and colour go to shown->cars, each demolished car's to shown->wrecks
// (for `window show`).
// [render thread]
void drawMatch(ImDrawList* draw, const FieldView& view, const sim::Snapshot& snapshot,
               const plot::SpeedHistory& history, const std::string& yours, Shown* shown);

// The score line above the field.
std::string scoreLine(const sim::MatchView& match);

}  // namespace tarvel::window
