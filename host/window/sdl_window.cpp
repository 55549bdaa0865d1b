// The SDL2 window.
//
// Index of this file:
// [SECTION] The window's state, and what it leaves when its display is lost
// [SECTION] Helpers (the X connection's guard: window/x11_guard.h)
// [SECTION] Opening
// [SECTION] Events and frames
#include "window/sdl_window.h"

#include <SDL.h>
#include <SDL_opengl.h>
#include <imgui.h>

#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <algorithm>
#include <cfloat>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>

#include "core/messages.h"
#include "ui/panel_host.h"
#include "window/frame_input.h"
#include "window/messages.h"
#include "window/x11_guard.h"

namespace tarvel::window {

//-----------------------------------------------------------------------------
// [SECTION] The window's state, and what it leaves when its display is lost
//-----------------------------------------------------------------------------

struct SdlWindow::State {
    SDL_Window* window = nullptr;
    SDL_GLContext gl = nullptr;
    ImGuiContext* context = nullptr;
    bool sdl = false;
    bool platform = false;
    bool renderer = false;
    int refresh = 60;
    // The host's Dear ImGui is one thread's at a time: held from beginFrame to endFrame.
    std::unique_lock<std::mutex> turn;
    // Events taken off SDL's queue, not yet handed to Dear ImGui.
    std::deque<SDL_Event> pending;
    ImVec2 mouse{-FLT_MAX, -FLT_MAX};  // where the last motion event put the pointer
    // The left, right and middle buttons as the events handed to Dear ImGui left them (SDL's
    // own state is that after every event taken off its queue, some of which wait).
    bool buttons[3] = {false, false, false};
    bool guarded = false;  // this window's X connection is guarded (section 2)

    ~State();
};

SdlWindow::State::~State() {
    if (turn.owns_lock())
        turn.unlock();
    if (displayLost()) {
        // Every call below would talk to a display that is gone: leave it all to the process's
        // end.
        return;
    }
    if (context) {
        std::lock_guard lock(ui::imguiTurn());
        ImGui::SetCurrentContext(context);
        if (renderer)
            ImGui_ImplOpenGL3_Shutdown();
        if (platform)
            ImGui_ImplSDL2_Shutdown();
        ImGui::DestroyContext(context);
        ImGui::SetCurrentContext(nullptr);
        context = nullptr;
    }
    if (gl)
        SDL_GL_DeleteContext(gl);
    if (window)
        SDL_DestroyWindow(window);
    if (sdl)
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

//-----------------------------------------------------------------------------
// [SECTION] Helpers (the X connection's guard: window/x11_guard.h)
//-----------------------------------------------------------------------------

namespace {

// Dear ImGui's index of an SDL mouse button (the left, right and middle ones); -1 for others.
int buttonIndex(Uint8 button) {
    switch (button) {
        case SDL_BUTTON_LEFT:
            return 0;
        case SDL_BUTTON_RIGHT:
            return 1;
        case SDL_BUTTON_MIDDLE:
            return 2;
        default:
            return -1;
    }
}

// A key that types a printable character (its character comes as text input), not one that Dear
// ImGui reads as held: Enter, Tab, the arrows, Backspace, a key with Ctrl or Alt.
bool typesCharacter(const SDL_Keysym& key) {
    return key.sym >= 32 && key.sym < 127 && (key.mod & (KMOD_CTRL | KMOD_ALT | KMOD_GUI)) == 0;
}

// An SDL event as FrameInput reads it.
InputEvent inputEvent(const SDL_Event& event, int modifiers, int button) {
    using Kind = InputEvent::Kind;
    switch (event.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            return {event.type == SDL_KEYDOWN ? Kind::KeyDown : Kind::KeyUp,
                    static_cast<int>(event.key.keysym.scancode), typesCharacter(event.key.keysym),
                    modifiers};
        case SDL_TEXTINPUT:
        case SDL_TEXTEDITING:
            return {Kind::Text};
        case SDL_MOUSEBUTTONDOWN:
            return {Kind::ButtonDown, button};
        case SDL_MOUSEBUTTONUP:
            return {Kind::ButtonUp, button};
        default:
            return {};
    }
}

std::string sdlError(const char* what) {
    return host::fill(text::kSdlFailed, {{"what", what}, {"why", SDL_GetError()}});
}

bool set(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

}  // namespace

bool SdlWindow::lost() const {
    return displayLost();
}

//-----------------------------------------------------------------------------
// [SECTION] Opening
//-----------------------------------------------------------------------------

std::unique_ptr<SdlWindow> SdlWindow::open(int width, int height, std::string* error) {
    auto s = std::make_unique<State>();
    if (!set("DISPLAY") && !set("WAYLAND_DISPLAY") && !set("SDL_VIDEODRIVER")) {
        *error = text::kNoDisplayVariables;
        return nullptr;
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        *error = sdlError("SDL_Init(SDL_INIT_VIDEO)");
        return nullptr;
    }
    s->sdl = true;
    // SDL falls back to drivers that show nothing when it finds no display.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr || std::strcmp(driver, "offscreen") == 0 ||
        std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "evdev") == 0) {
        *error = host::fill(text::kNoRealDriver, {{"driver", driver ? driver : "none"}});
        return nullptr;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, 0);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    s->window = SDL_CreateWindow(
        kWindowTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
        SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!s->window) {
        *error = sdlError("SDL_CreateWindow");
        return nullptr;
    }
    s->gl = SDL_GL_CreateContext(s->window);
    if (!s->gl) {
        *error = sdlError("SDL_GL_CreateContext (OpenGL 3.3 core)");
        return nullptr;
    }
    SDL_GL_MakeCurrent(s->window, s->gl);
    SDL_GL_SetSwapInterval(1);
    SDL_DisplayMode mode;
    if (SDL_GetWindowDisplayMode(s->window, &mode) == 0 && mode.refresh_rate > 0)
        s->refresh = mode.refresh_rate;
    s->guarded = guardX11(s->window);

    std::lock_guard turn(ui::imguiTurn());
    ImGuiContext* previous = ImGui::GetCurrentContext();
    IMGUI_CHECKVERSION();
    s->context = ImGui::CreateContext();
    ImGui::SetCurrentContext(s->context);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    // A blinking caret would be a frame twice a second for as long as the window is open.
    io.ConfigInputTextCursorBlink = false;
    ImGui::StyleColorsDark();
    s->platform = ImGui_ImplSDL2_InitForOpenGL(s->window, s->gl);
    s->renderer = s->platform && ImGui_ImplOpenGL3_Init("#version 330 core");
    ImGui::SetCurrentContext(previous);
    if (!s->renderer) {
        *error = text::kBackendsFailed;
        return nullptr;
    }
    return std::unique_ptr<SdlWindow>(new SdlWindow(std::move(s)));
}

SdlWindow::SdlWindow(std::unique_ptr<State> state) : state_(std::move(state)) {}

SdlWindow::~SdlWindow() {
    // A window whose display is gone is left as it is (see sdl_window.h); its state with it.
    if (lost())
        (void)state_.release();
}

ImGuiContext* SdlWindow::context() const {
    return state_->context;
}

int SdlWindow::refreshRate() const {
    return state_->refresh;
}

EditKeys SdlWindow::editKeys() {
    return EditKeys{.u = SDL_SCANCODE_U, .w = SDL_SCANCODE_W};
}

//-----------------------------------------------------------------------------
// [SECTION] Events and frames
//-----------------------------------------------------------------------------

bool SdlWindow::waitForEvent(std::chrono::milliseconds timeout) {
    if (lost())
        return false;
    const int ms = static_cast<int>(std::clamp<std::int64_t>(timeout.count(), 0, 1000));
    return SDL_WaitEventTimeout(nullptr, ms) == 1;
}

SdlWindow::Events SdlWindow::pumpEvents() {
    Events events;
    if (lost())
        return events;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (event.type == SDL_SYSWMEVENT) {
            // The window's raw X events: only its destruction by another client matters here.
            if (destroyedFromOutside(event, state_->window))
                setDisplayLost();
            continue;
        }
        if (event.type == SDL_QUIT)
            events.close = true;
        if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE &&
            event.window.windowID == SDL_GetWindowID(state_->window)) {
            events.close = true;
        }
        events.input = true;
        state_->pending.push_back(event);
    }
    return events;
}

bool SdlWindow::eventsHeldBack() const {
    return !state_->pending.empty();
}

void SdlWindow::beginFrame(bool holdKeys) {
    state_->turn = ui::waitForTurn();
    ImGui::SetCurrentContext(state_->context);
    // What the frame takes of the events that wait: window/frame_input.h says why.
    constexpr Uint16 kModifiers = KMOD_SHIFT | KMOD_CTRL | KMOD_ALT | KMOD_GUI;
    FrameInput frame(holdKeys);
    while (!state_->pending.empty()) {
        const SDL_Event event = state_->pending.front();
        const bool key = event.type == SDL_KEYDOWN || event.type == SDL_KEYUP;
        const int modifiers = key ? event.key.keysym.mod & kModifiers : 0;
        const int index = event.type == SDL_MOUSEBUTTONDOWN || event.type == SDL_MOUSEBUTTONUP
                              ? buttonIndex(event.button.button)
                              : -1;
        if (!frame.take(inputEvent(event, modifiers, index)))
            break;
        state_->pending.pop_front();
        if (index >= 0)
            state_->buttons[index] = event.type == SDL_MOUSEBUTTONDOWN;
        ImGui_ImplSDL2_ProcessEvent(&event);
        if (key) {
            // The frame's modifiers: the backend reads SDL's state, which is that after every
            // event taken in, those that wait for the next frame too.
            ImGuiIO& io = ImGui::GetIO();
            io.KeyShift = (modifiers & KMOD_SHIFT) != 0;
            io.KeyCtrl = (modifiers & KMOD_CTRL) != 0;
            io.KeyAlt = (modifiers & KMOD_ALT) != 0;
            io.KeySuper = (modifiers & KMOD_GUI) != 0;
        }
        if (event.type == SDL_MOUSEMOTION) {
            state_->mouse =
                ImVec2(static_cast<float>(event.motion.x), static_cast<float>(event.motion.y));
        }
        if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_LEAVE)
            state_->mouse = ImVec2(-FLT_MAX, -FLT_MAX);
    }
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    // The backend asks X for the pointer through SDL's global mouse state, which SDL refreshes
    // on raw input events only: pointer moves that arrive without them (XTEST, some remote
    // desktops) would leave the mouse where it was. The window's own motion events are right.
    if (state_->mouse.x != -FLT_MAX && SDL_GetMouseFocus() == state_->window)
        ImGui::GetIO().MousePos = state_->mouse;
    // The buttons as the events handed over left them: SDL's state (which the backend reads)
    // may already hold a release or a press that waits for the next frame. With none waiting,
    // SDL's state is the one to follow (a release it took in without an event, the focus lost
    // while a button was held), unless this frame saw the button change.
    const Uint32 sdlButtons = SDL_GetMouseState(nullptr, nullptr);
    static constexpr Uint32 kMasks[3] = {SDL_BUTTON(SDL_BUTTON_LEFT), SDL_BUTTON(SDL_BUTTON_RIGHT),
                                         SDL_BUTTON(SDL_BUTTON_MIDDLE)};
    for (int i = 0; i < 3; ++i) {
        if (state_->pending.empty() && !frame.buttonChanged(i))
            state_->buttons[i] = (sdlButtons & kMasks[i]) != 0;
        ImGui::GetIO().MouseDown[i] = state_->buttons[i];
    }
    ImGui::NewFrame();
}

void SdlWindow::endFrame(std::vector<unsigned char>* rgba, int* width, int* height) {
    ImGui::Render();
    ImGuiIO& io = ImGui::GetIO();
    const int w = static_cast<int>(io.DisplaySize.x * io.DisplayFramebufferScale.x);
    const int h = static_cast<int>(io.DisplaySize.y * io.DisplayFramebufferScale.y);
    glViewport(0, 0, w, h);
    glClearColor(0.10f, 0.11f, 0.13f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    if (rgba && w > 0 && h > 0) {
        // The frame as drawn, read from the back buffer before it is shown; OpenGL's first row
        // is the bottom one.
        std::vector<unsigned char> pixels(static_cast<std::size_t>(w) * h * 4);
        glReadBuffer(GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        const std::size_t row = static_cast<std::size_t>(w) * 4;
        rgba->resize(pixels.size());
        for (int y = 0; y < h; ++y)
            std::memcpy(rgba->data() + row * y, pixels.data() + row * (h - 1 - y), row);
        // The window has no alpha of its own: what is shown is opaque.
        for (std::size_t i = 3; i < rgba->size(); i += 4)
            (*rgba)[i] = 255;
        *width = w;
        *height = h;
    }
    ImGui::SetCurrentContext(nullptr);
    state_->turn.unlock();
    if (!lost())
        SDL_GL_SwapWindow(state_->window);
}

}  // namespace tarvel::window
