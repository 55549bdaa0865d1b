#pragma once
// The window's arena pane: the pitch seen from above, a marker per car in its player's colour
// with an arrow for its velocity (positions made up for display: window/arena.h).
//
// Picking. A press on the pitch picks the nearest car within kPickRadius pixels of it, so that a
// car moving fast is still easy to hit. The first car picked stands still on screen until the
// second press: a second car makes the first bump it (`sim bump`, through the console, so the
// command shows there), the same car again or the empty pitch lets it go. Hovering a car shows
// what the host knows of its player.
//
// A match. While a match plays, the pane draws its field instead (window/match_view.h): a click on
// it gives the keyboard to the car that no bot drives, until Esc or a click on the console's
// input line gives it back; the keys held are sent to the game thread as that car's controls
// whenever they change.
#include <functional>
#include <string>

#include <imgui.h>

#include "plot/speed_history.h"
#include "sim/snapshot.h"
#include "window/arena.h"
#include "window/console_focus.h"
#include "window/layout.h"
#include "window/match_view.h"
#include "window/window_state.h"

namespace tarvel::window {

inline constexpr float kCarRadius = 10.0f;
inline constexpr float kPickRadius = 40.0f;

// [render thread]
class ArenaPane {
public:
    using Submit = std::function<void(std::string line)>;
    // A match car's controls for the game thread.
    using Drive = std::function<void(std::string name, DriveKeys keys)>;
    ArenaPane(WindowState& state, Submit submit, Drive drive, ConsoleFocus& focus);

    // Inside a frame: the pane's window at `area`.
    // Each player in the colour the speed history gives it (plot::playerColour by the series).
    void draw(const Rect& area, const sim::SnapshotPtr& snapshot, const plot::SpeedHistory& history,
              Shown* shown);
    // Whether a car moves on screen while the clock runs.
    bool moving() const { return motion_.moving(); }

private:
    void tooltip(const sim::Snapshot& snapshot, const std::string& name, Shown* shown);
    void pick(const CarSpot* car);
    void matchPane(const sim::Snapshot& snapshot, const plot::SpeedHistory& history, Shown* shown);
    // The keyboard goes back to the console; the car it drove gets no keys.
    void stopDriving();

    WindowState& state_;
    Submit submit_;
    ConsoleFocus& focus_;
    ArenaMotion motion_;
    std::string held_;  // the car picked first, by player name
    Drive drive_;
    bool driving_ = false;
    std::string driven_;  // the car the keyboard drives
    DriveKeys sent_;      // the controls it was last sent
};

}  // namespace tarvel::window
