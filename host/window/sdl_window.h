#pragma once
// The desktop window: an SDL2 window with an OpenGL 3.3 core context, Dear ImGui's SDL2 and
// OpenGL 3 backends on a Dear ImGui context of the window's own. SDL's video calls, the GL
// context and the context's frames all stay on the window's render thread, the thread that
// opened the window, and no other thread calls into SDL or X.
//
// Losing the display. On X11 the window guards its connection: when it drops (the server goes,
// or a client kills ours) or another client destroys the window, Xlib would end the process
// through its exit handler, with no plug-in unloaded and no plot written. The window instead
// notes it as lost (lost()), draws nothing more, and lets its owner end as a close does; what
// the window held is left to the process's end, since its display is gone.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "window/console_pane.h"

struct ImGuiContext;

namespace tarvel::window {

inline constexpr char kWindowTitle[] = "tarvel-host";

// The window on its render thread (see above).
// [render thread] the thread that opened it
class SdlWindow {
public:
    // Opens the window, or returns nullptr with *error set to the reason (one line). A window
    // needs a real display (X11 or Wayland): SDL's off-screen and dummy drivers show nothing, so
    // they count as no display.
    // It opens `width` by `height` pixels.
    static std::unique_ptr<SdlWindow> open(int width, int height, std::string* error);
    ~SdlWindow();
    SdlWindow(const SdlWindow&) = delete;
    SdlWindow& operator=(const SdlWindow&) = delete;

    // The Dear ImGui context the window draws with.
    ImGuiContext* context() const;
    int refreshRate() const;
    // Where Dear ImGui's keyboard state holds the console's line-editing letters (SDL's
    // scancodes, as the SDL2 backend keeps them).
    static EditKeys editKeys();

    // Waits at most `timeout` for an event (input, or the window's own); true when one waits.
    bool waitForEvent(std::chrono::milliseconds timeout);
    // Takes the waiting events off SDL's queue (they reach Dear ImGui at the next beginFrame).
    struct Events {
        bool input = false;  // something a frame should answer: input, a resize, an expose
        bool close = false;  // the user asked to close the window
    };
    Events pumpEvents();
    // Events taken but not yet handed to Dear ImGui (a key's release waits for the frame after
    // its press): the next frame should come soon.
    bool eventsHeldBack() const;
    // Takes the host's turn at Dear ImGui, hands it the events and starts a frame. A key or
    // mouse button pressed in this frame is released in the next one at the earliest, so that
    // however short a press, the frame sees it. With `holdKeys`, a keyboard event waits, and so
    // does everything after it.
    void beginFrame(bool holdKeys = false);
    // Renders the frame, reads it back into *rgba (top row first) when asked, gives up the turn
    // and shows the frame.
    void endFrame(std::vector<unsigned char>* rgba = nullptr, int* width = nullptr,
                  int* height = nullptr);

    // The display is gone (see above).
    // [any thread]
    bool lost() const;

    struct State;

private:
    explicit SdlWindow(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace tarvel::window
