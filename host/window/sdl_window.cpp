#include "window/sdl_window.h"

#include <SDL.h>
#include <SDL_opengl.h>
#include <imgui.h>

#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>

#include "core/messages.h"
#include "ui/panel_host.h"
#include "window/messages.h"

namespace tarvel::window {

struct SdlWindow::State {
    SDL_Window* window = nullptr;
    SDL_GLContext gl = nullptr;
    ImGuiContext* context = nullptr;
    bool sdl = false;
    bool platform = false;
    bool renderer = false;
    int refresh = 60;
    std::chrono::steady_clock::time_point lastFrame = std::chrono::steady_clock::now();
    // The host's Dear ImGui is one thread's at a time: held from beginFrame to endFrame.
    std::unique_lock<std::mutex> turn{ui::imguiTurn(), std::defer_lock};
    std::optional<SDL_Event> heldBack;
    ImVec2 mouse{-FLT_MAX, -FLT_MAX};  // where the last motion event put the pointer

    ~State() {
        if (turn.owns_lock())
            turn.unlock();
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
};

namespace {

std::string sdlError(const char* what) {
    return host::fill(text::kSdlFailed, {{"what", what}, {"why", SDL_GetError()}});
}

bool set(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

}  // namespace

std::unique_ptr<SdlWindow> SdlWindow::open(std::string* error) {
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
        kWindowTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kDefaultWidth, kDefaultHeight,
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

    std::lock_guard turn(ui::imguiTurn());
    ImGuiContext* previous = ImGui::GetCurrentContext();
    IMGUI_CHECKVERSION();
    s->context = ImGui::CreateContext();
    ImGui::SetCurrentContext(s->context);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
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

SdlWindow::~SdlWindow() = default;

ImGuiContext* SdlWindow::context() const {
    return state_->context;
}

int SdlWindow::refreshRate() const {
    return state_->refresh;
}

bool SdlWindow::beginFrame() {
    state_->turn.lock();
    ImGui::SetCurrentContext(state_->context);
    bool open = true;
    auto handle = [&](const SDL_Event& event) {
        ImGui_ImplSDL2_ProcessEvent(&event);
        if (event.type == SDL_MOUSEMOTION) {
            state_->mouse =
                ImVec2(static_cast<float>(event.motion.x), static_cast<float>(event.motion.y));
        }
        if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_LEAVE)
            state_->mouse = ImVec2(-FLT_MAX, -FLT_MAX);
        if (event.type == SDL_QUIT)
            open = false;
        if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE &&
            event.window.windowID == SDL_GetWindowID(state_->window)) {
            open = false;
        }
    };
    // This Dear ImGui reads keys as held or not once per frame: a key pressed and released
    // within one frame (a quick tap, or input a tool sends) would never be seen. Its release
    // waits for the next frame, and so does everything after it.
    std::vector<SDL_Scancode> pressed;
    if (state_->heldBack) {
        handle(*state_->heldBack);
        state_->heldBack.reset();
    }
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (event.type == SDL_KEYDOWN)
            pressed.push_back(event.key.keysym.scancode);
        if (event.type == SDL_KEYUP &&
            std::find(pressed.begin(), pressed.end(), event.key.keysym.scancode) != pressed.end()) {
            state_->heldBack = event;
            break;
        }
        handle(event);
    }
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    // The backend asks X for the pointer through SDL's global mouse state, which SDL refreshes
    // on raw input events only: pointer moves that arrive without them (XTEST, some remote
    // desktops) would leave the mouse where it was. The window's own motion events are right.
    if (state_->mouse.x != -FLT_MAX && SDL_GetMouseFocus() == state_->window)
        ImGui::GetIO().MousePos = state_->mouse;
    ImGui::NewFrame();
    return open;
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
    SDL_GL_SwapWindow(state_->window);
}

void SdlWindow::pace() {
    using namespace std::chrono;
    const auto interval =
        duration_cast<steady_clock::duration>(duration<double>(1.0 / state_->refresh));
    const auto next = state_->lastFrame + interval;
    const auto now = steady_clock::now();
    if (next > now)
        std::this_thread::sleep_until(next);
    state_->lastFrame = std::max(next, now);
}

}  // namespace tarvel::window
