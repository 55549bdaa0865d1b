#pragma once
// tarvel-host --window: the desktop window over a Session.
//
// Threads. The caller's thread, which made the Session, stays the game thread: it runs the game
// loop (host/core/game_loop.h) with the host clock following the wall clock, the console lines
// typed in the window, the paced script and the `window` commands. The window itself (SDL, the
// OpenGL context, the host's Dear ImGui context and every frame, the settings panels included)
// lives on a render thread of its own, which never waits for the game thread: it hands lines and
// clock changes over and reads the log, the snapshots and the clock through WindowState.
//
// A script's `ui` commands drive the settings screen's headless driver, which draws the same
// panels (in a context of its own, taking turns with the window).
//
// Commands (while the window is open):
//   window screenshot FILE.png   writes the next frame, as drawn, to a PNG file
//   window show                  prints where the panes, the settings panels and the cars are
//
// It ends on `quit` (typed, or in the script) or when the window is closed.
#include <filesystem>
#include <string>
#include <vector>

namespace tarvel::app {
class Session;
}

namespace tarvel::window {

struct WindowOptions {
    // A script's lines, played one command line at a time, `pace` wall-clock seconds apart; the
    // window stays open after it. `scriptName` names it in the summary line.
    std::vector<std::string> script;
    std::string scriptName;
    double pace = 0.5;
};

// Whether this tarvel-host was built with the window.
bool windowAvailable();

// Game thread. Opens the window and runs until quit or close: returns 0. Returns 2 with one line
// in *error when there is no window to open (no display, or built without SDL2) or the script
// cannot be read.
int runWindow(app::Session& session, const WindowOptions& options, std::string* error);

}  // namespace tarvel::window
