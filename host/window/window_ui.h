#pragma once
// The window's frame: the clock bar and the Settings, Console, Arena and Speed panes, drawn with
// Dear ImGui inside a frame the caller has begun (the SDL window, or a test's headless context),
// on the render thread. It reaches the game thread only through WindowLinks and the shared
// WindowState, and never waits for it.
//
// Layout (window/layout.h): the clock bar across the top; Settings above Console on the left,
// Arena above Speed on the right; the borders between them are dragged with the mouse. The
// settings panels are windows of their own (drawn by the panel host), tiled inside the Settings
// area and scrolled sideways when narrower than they draw.
//
// The panes: window/console_pane.h, window/arena_pane.h; the clock bar's buttons set the rate the
// host clock moves at (window/window_app.h says what moves it when).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <imgui.h>

#include "core/log.h"
#include "plot/speed_history.h"
#include "plot/speed_plot.h"
#include "plot/time_axis.h"
#include "ui/panel_host.h"
#include "window/arena_pane.h"
#include "window/console_pane.h"
#include "window/layout.h"
#include "window/window_state.h"

namespace tarvel::window {

struct WindowLinks {
    // The log's lines after `seq` (Host::linesSince).
    // [any thread]
    ConsolePane::LinesSince linesSince;
    // A console line for the game thread (echoed there as a script line is).
    // [any thread]
    std::function<void(std::string line)> submit;
    // The clock buttons.
    // [any thread]
    std::function<void(ClockMode mode)> setClock;
    // [any thread]
    std::function<void()> step;
    // A match car's controls from the keyboard (window/match_view.h).
    // [any thread]
    ArenaPane::Drive drive;
    // The match button: plays a match (window/window_app.h says which).
    // [any thread]
    std::function<void()> playMatch;
    // Every plug-in's settings panel, each drawn in a window of its own inside the frame.
    ui::PanelHost* panels = nullptr;
    // The console's line-editing keys in the platform's keyboard state.
    EditKeys keys;
};

// The speed pane's zoom: each notch of the mouse wheel shows this share of the span it showed,
// around the pointer; the least span it shows, in seconds of the time axis.
inline constexpr double kZoomPerNotch = 0.8;
inline constexpr double kLeastZoomSpan = 0.001;
// A speed label's tooltip: at most this many lines, wrapped at this many font heights.
inline constexpr std::size_t kLabelTipLines = 40;
inline constexpr float kLabelTipWidth = 40.0f;
// Host-clock seconds of the Step button.
inline constexpr double kStepSeconds = 0.1;

// [render thread]
class WindowUi {
public:
    WindowUi(WindowState& state, WindowLinks links);
    // Draws one frame's panes. `context` is the current context (handed to the panel host);
    // `frames` counts the frames drawn before this one.
    void frame(ImGuiContext* context, std::uint64_t frames);

    // After a frame: how many wall seconds until the next one is due when no input and no change
    // comes: 0 while the keyboard focus or a scroll is on its way (a few frames at most) or
    // something on screen moves with the clock (a car, a wait played); a tenth of a second while
    // only the speed curves scroll; the time until the clock's reading turns its next whole second
    // while only the reading moves; nullopt while nothing moves.
    std::optional<double> nextFrameIn() const;
    // After a frame: whether the next one is to leave the keyboard's events waiting (the
    // console's input line is taking the focus: window/console_focus.h).
    bool holdKeys() const;

private:
    void borders(const PaneLayout& layout, Shown* shown);
    void clockBar(const Rect& area, Shown* shown);
    void settingsArea(ImGuiContext* context, const Rect& area, Shown* shown);
    void speedPane(const Rect& area, Shown* shown);
    // The mouse on the speed pane's plot: the wheel zooms, a drag pans, a double click fits the
    // span to the run again and follows the clock.
    void speedInput(const plot::PlotLayout& layout);
    // The speed pane's labels in `shown`, and over the one under the pointer (no drag on) a
    // tooltip with its marks whole: a label is cut to the room it has, the tooltip is not.
    void labelTooltip(const plot::PlotLayout& layout, Shown* shown);

    WindowState& state_;
    WindowLinks links_;
    Split split_;
    std::optional<Border> dragging_;

    ConsolePane console_;
    ArenaPane arena_;

    std::size_t panelCount_ = 0;
    // Each panel's widest line as it last drew (its contents get at least that width).
    std::vector<std::pair<std::string, float>> panelWidths_;

    plot::SpeedHistory history_;  // the render thread's copy, drawn without a lock
    std::uint64_t historyVersion_ = 0;
    plot::Moments moments_;  // of history_, made when it changes
    // The speed pane follows the clock, fitted to the run, until the user zooms or pans; then it
    // shows this span of host clock until a double click.
    bool following_ = true;
    double viewFrom_ = 0.0, viewTo_ = 0.0;
    bool panning_ = false;
    bool curves_ = false;        // the speed pane drew a curve
    ClockReading clock_;         // as the last frame read it
    bool matchRunning_ = false;  // in the snapshot the frame draws
    int settlingFrames_ = 0;     // frames drawn in a row while the focus settles
};

}  // namespace tarvel::window
