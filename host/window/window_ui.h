#pragma once
// The window's frame: the clock bar and the Console, Settings, Arena and Speed panes, drawn
// with Dear ImGui inside a frame the caller has begun (the SDL window, or a test's headless
// context). Render thread only; it reaches the game thread only through WindowLinks and the
// shared WindowState, and never waits for it.
//
// Layout: the clock bar across the top; Settings above Console on the left, Arena above Speed
// on the right; the panes follow the window's size every frame. The settings panels are windows
// of their own (drawn by the panel host), tiled inside the Settings area.
//
// Console: the log as it grows, scrolled to the newest line unless the user scrolled up, and an
// input line with history (Up/Down) and Tab completion of command and variable names; it has
// the keyboard focus when the window opens and again after each command. Arena: click a car,
// then another, and the first bumps the second (`sim bump` through the console, so the command
// shows there); hovering a car shows what the game knows of it.
#include <functional>
#include <string>
#include <vector>

#include <imgui.h>

#include "ui/panel_host.h"
#include "window/arena.h"
#include "window/window_state.h"

namespace tarvel::window {

struct WindowLinks {
    // Any thread: a console line for the game thread (echoed there as a script line is).
    std::function<void(std::string line)> submit;
    // Any thread: the clock buttons.
    std::function<void(ClockMode mode)> setClock;
    std::function<void()> step;
    // Every plug-in's settings panel, each drawn in a window of its own inside the frame.
    ui::PanelHost* panels = nullptr;
};

// Seconds of host clock the speed pane shows.
inline constexpr double kSpeedPaneSeconds = 20.0;
// Host-clock seconds of the Step button.
inline constexpr double kStepSeconds = 0.1;

// A console argument as typed: quoted when it holds anything the console would split at.
std::string consoleWord(const std::string& word);

class WindowUi {
public:
    WindowUi(WindowState& state, WindowLinks links);
    // Draws one frame's panes. `context` is the current context (handed to the panel host).
    void frame(ImGuiContext* context);

    // The input line's Tab completion, for tests: `line` completed against `names`: one fitting
    // name is completed with a blank after it, several extend the line as far as they agree (and
    // come back in *choices), none leave it unchanged.
    static std::string complete(const std::string& line, const std::vector<std::string>& names,
                                std::vector<std::string>* choices);

private:
    void clockBar(const ImVec2& pos, const ImVec2& size, Shown* shown);
    void consolePane(const ImVec2& pos, const ImVec2& size, Shown* shown);
    void settingsArea(ImGuiContext* context, const ImVec2& pos, const ImVec2& size, Shown* shown);
    void arenaPane(const ImVec2& pos, const ImVec2& size, const sim::SnapshotPtr& snapshot,
                   Shown* shown);
    void speedPane(const ImVec2& pos, const ImVec2& size, Shown* shown);
    void submit(std::string line);
    int onInput(ImGuiInputTextCallbackData* data);

    WindowState& state_;
    WindowLinks links_;

    // Console.
    std::vector<std::string> lines_;
    std::uint64_t linesSeen_ = 0;
    char input_[1024] = {};
    std::vector<std::string> history_;
    int historyAt_ = -1;  // -1: the line being typed
    bool focusInput_ = true;
    bool scrollToEnd_ = true;
    std::size_t panelCount_ = 0;
    bool inputActive_ = false;
    bool reclaiming_ = false;       // Enter let go of the input line; it is being taken back
    std::vector<ImWchar> waiting_;  // typed while the input line was taking the focus
    bool refocusConsole_ = false;

    // Arena.
    ArenaMotion motion_;
    std::string selected_;  // the first car clicked, by player name
};

}  // namespace tarvel::window
