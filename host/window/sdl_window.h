#pragma once
// The desktop window: an SDL2 window with an OpenGL 3.3 core context, Dear ImGui's SDL2 and
// OpenGL 3 backends on the host's one Dear ImGui context. Everything here runs on the window's
// render thread: SDL's video calls, the GL context and the context's frames all stay on the
// thread that opened the window.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

struct ImGuiContext;

namespace tarvel::window {

inline constexpr char kWindowTitle[] = "tarvel-host";
inline constexpr int kDefaultWidth = 1280;
inline constexpr int kDefaultHeight = 800;

class SdlWindow {
public:
    // Opens the window, or returns nullptr with *error set to the reason (one line). A window
    // needs a real display (X11 or Wayland): SDL's off-screen and dummy drivers show nothing, so
    // they count as no display.
    static std::unique_ptr<SdlWindow> open(std::string* error);
    ~SdlWindow();
    SdlWindow(const SdlWindow&) = delete;
    SdlWindow& operator=(const SdlWindow&) = delete;

    // The Dear ImGui context the window draws with (current on the render thread).
    ImGuiContext* context() const;
    // Handles the pending events and starts a Dear ImGui frame. Returns false once the user
    // has asked to close the window (the frame is started all the same).
    bool beginFrame();
    // Renders the frame, reads it back into *rgba (top row first) when asked, and shows it.
    void endFrame(std::vector<unsigned char>* rgba = nullptr, int* width = nullptr,
                  int* height = nullptr);
    // Waits out the rest of the display's refresh interval after a frame (swapping with vsync
    // where the display has it; an X server without it would let the loop spin).
    void pace();
    int refreshRate() const;

    struct State;

private:
    explicit SdlWindow(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace tarvel::window
