#pragma once
// The window's render thread: it opens the window, then draws a frame whenever something changed
// (input, or a change counted in WindowState) or moves on screen (WindowUi::nextFrameIn), at most
// at the display's rate, and otherwise waits for events. It never waits for the game thread.
#include <atomic>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include "window/window_state.h"
#include "window/window_ui.h"

namespace tarvel::window {

class RenderThread {
public:
    // `closed` is called on the render thread when the window is closed, or its display lost
    // (with `lost` true); the thread then ends. The window opens `width` by `height` pixels.
    RenderThread(WindowState& state, WindowLinks links, std::function<void(bool lost)> closed,
                 int width, int height);
    ~RenderThread();
    RenderThread(const RenderThread&) = delete;
    RenderThread& operator=(const RenderThread&) = delete;

    // Starts the thread and waits until the window is open (true) or could not be (false, with
    // the reason in *error).
    // [game thread]
    bool start(std::string* error);
    // Ends the thread (after the frame in progress) and waits for it.
    // [game thread]
    void stop();
    // The display's rate, as the window found it (60 until it is open).
    // [any thread]
    int refreshRate() const { return refresh_; }

private:
    void run(std::promise<std::string>& opened);

    WindowState& state_;
    WindowLinks links_;
    std::function<void(bool lost)> closed_;
    int width_, height_;
    std::atomic<bool> stopping_{false};
    std::atomic<int> refresh_{60};
    std::thread thread_;
};

}  // namespace tarvel::window
