#pragma once
// tarvel-host --window: the desktop window over a Session.
//
// Threads. The caller's thread, which made the Session, stays the game thread: it runs the game
// loop (host/core/game_loop.h), the script a line at a time, the console lines typed in the
// window and the `window` commands. The window itself (SDL, the OpenGL context, its Dear ImGui
// context and every frame, the settings panels included) lives on a render thread of its own
// (window/render_thread.h), which never waits for the game thread: it hands lines and clock
// changes over, and reads the log, the snapshots and the clock (window/window_state.h).
//
// Time. A script plays on its own time, as headless: the clock stands still between its lines
// (`pace` wall seconds apart) and moves only with its `sim wait`s, each played over that many
// wall seconds at the clock buttons' rate (window/script_clock.h); its transcript is the
// headless one. After the script (or without one) the clock follows the wall clock at the
// buttons' rate, or, with `manualClock`, stays still and moves with `sim wait`, played as in a
// script. Lines typed while a `sim wait` plays run when it has ended.
//
// A script's `ui` commands drive the session's headless settings screen, which draws the same
// panels (the session's one panel host) in a context of its own, taking turns with the window.
//
// Commands (while the window is open):
//   window screenshot FILE.png   writes the next frame, as drawn, to a PNG file
//   window show                  prints where the panes, the borders, the settings panels and
//                                the cars are, and how many frames were drawn
//
// A match. The match button (and --match) loads Tarvel when it is not loaded and its module is
// in the host folder, switches its rule on, and plays a local three-against-three match in which
// bots drive every car but blue1, which the keyboard drives (window/match_view.h): each line as
// a typed one, echoed in the console.
//
// It ends on `quit` (typed, or in the script), when the window is closed, or when its display
// is lost (the X connection drops, another client destroys the window): each the same way, with
// the plug-ins still loaded for the caller to unload.
#include <string>
#include <vector>

namespace tarvel::app {
class Session;
}

namespace tarvel::window {

inline constexpr int kDefaultWindowWidth = 1280;
inline constexpr int kDefaultWindowHeight = 800;

struct WindowOptions {
    // A script's lines, played one command line at a time, `pace` wall-clock seconds apart (the
    // clock standing still meanwhile); the window stays open after it. `scriptName` names it in
    // the summary line.
    std::vector<std::string> script;
    std::string scriptName;
    double pace = 0.5;
    // After the script: the clock stays still and moves only with `sim wait` (--clock manual).
    bool manualClock = false;
    // A line that failed (of the script, or typed) makes the status 1 (--strict).
    bool strict = false;
    // After the script (or at once): a match, as the window's match button plays one (--match).
    bool match = false;
    // The window's size as it opens, in pixels (--window-size).
    int width = kDefaultWindowWidth;
    int height = kDefaultWindowHeight;
};

// Opens the window and runs until quit, close or a lost display. Returns 0; 1 when `strict` and
// a line failed (the script's summary line has said how many); 2 with one line in *error when
// there is no window to open (no display).
// [game thread] the thread that made the Session
int runWindow(app::Session& session, const WindowOptions& options, std::string* error);

}  // namespace tarvel::window
