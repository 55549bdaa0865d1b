/*
 * Draws Dear ImGui frames with OpenGL and copies the pixels back to memory. create fills a State
 * in steps, display, then context, then Dear ImGui backend, and a step that fails returns null
 * while the State's destructor undoes the steps already done. After that each frame goes through
 * newFrame and then render, which keeps its framebuffer from one frame to the next while the size
 * holds. The display is shared by the whole process and counted under a mutex; the rest of a State
 * belongs to one renderer.
 */
#include "ui/gl_renderer.h"

// Has to come before the GL headers: glext.h declares functions such as glGenFramebuffers only
// when this is defined.
#define GL_GLEXT_PROTOTYPES 1
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>
#include <imgui.h>

#include <backends/imgui_impl_opengl3.h>
#include <algorithm>
#include <cstring>
#include <mutex>

namespace tarvel::ui {

namespace {

// Every renderer of the process shares Mesa's one surfaceless display (eglGetPlatformDisplay
// gives the same handle each time), and eglTerminate ends it for all of them: the last renderer
// to go terminates it.
std::mutex displayMutex;
// Successful initializeDisplay calls not yet matched by terminateDisplay; read and changed only
// under displayMutex.
int displayUsers = 0;

// Initialising a display that is already initialised succeeds and changes nothing, so each
// renderer may call this. A failure is not counted and must not be paired with terminateDisplay.
bool initializeDisplay(EGLDisplay display) {
    std::lock_guard lock(displayMutex);
    EGLint major = 0;
    EGLint minor = 0;
    if (!eglInitialize(display, &major, &minor))
        return false;
    ++displayUsers;
    return true;
}

// The lock spans both the count and eglTerminate, so no other thread can initialise the display
// between them. With two renderers the first call takes the count from 2 to 1 and leaves the
// display up; the second reaches 0 and ends it.
void terminateDisplay(EGLDisplay display) {
    std::lock_guard lock(displayMutex);
    if (--displayUsers == 0)
        eglTerminate(display);
}

}  // namespace

struct GlRenderer::State {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    bool backend = false;
    GLuint framebuffer = 0;
    GLuint colour = 0;
    int width = 0;
    int height = 0;

    // Works from a State filled only in part, undoing what its fields say was reached. The backend
    // keeps its data in the Dear ImGui context, so the one that was current in create must be
    // current here too.
    ~State() {
        if (display == EGL_NO_DISPLAY)
            return;
        if (context != EGL_NO_CONTEXT) {
            // The backend's shutdown and the glDelete calls act on whichever context is current.
            eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context);
            if (backend)
                ImGui_ImplOpenGL3_Shutdown();
            if (framebuffer)
                glDeleteFramebuffers(1, &framebuffer);
            if (colour)
                glDeleteRenderbuffers(1, &colour);
            // A context that is still current is not destroyed until it is released, so it is
            // released first.
            eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            eglDestroyContext(display, context);
        }
        terminateDisplay(display);
    }
};

namespace {

// eglGetError reports the thread's latest EGL call and resets the code, so this must run before
// any other EGL call, including those in ~State.
std::string eglError(const char* call) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%04x", static_cast<unsigned>(eglGetError()));
    return std::string(call) + " failed (EGL error " + code + ")";
}

}  // namespace

std::unique_ptr<GlRenderer> GlRenderer::create(std::string* error) {
    auto state = std::make_unique<State>();
    // Mesa's surfaceless platform renders without any window system: what a headless machine
    // has. EGL 1.5 gives eglGetPlatformDisplay directly.
    state->display =
        eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (state->display == EGL_NO_DISPLAY) {
        *error = eglError("eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA)");
        return nullptr;
    }
    if (!initializeDisplay(state->display)) {
        *error = eglError("eglInitialize");
        // The failed call was not counted, so ~State must find no display and leave the count
        // alone.
        state->display = EGL_NO_DISPLAY;
        return nullptr;
    }
    // EGL creates contexts for the thread's bound API, which is OpenGL ES unless changed.
    if (!eglBindAPI(EGL_OPENGL_API)) {
        *error = eglError("eglBindAPI(EGL_OPENGL_API)");
        return nullptr;
    }
    // Pbuffer is asked for because the default is a window surface, which this platform lacks. The
    // sizes are minimums.
    const EGLint configAttributes[] = {EGL_SURFACE_TYPE,
                                       EGL_PBUFFER_BIT,
                                       EGL_RENDERABLE_TYPE,
                                       EGL_OPENGL_BIT,
                                       EGL_RED_SIZE,
                                       8,
                                       EGL_GREEN_SIZE,
                                       8,
                                       EGL_BLUE_SIZE,
                                       8,
                                       EGL_ALPHA_SIZE,
                                       8,
                                       EGL_NONE};
    EGLConfig config = nullptr;
    EGLint configs = 0;
    // Finding no match is still a success to EGL, hence the check of the count.
    if (!eglChooseConfig(state->display, configAttributes, &config, 1, &configs) || configs < 1) {
        *error = eglError("eglChooseConfig (8-bit RGBA, OpenGL)");
        return nullptr;
    }
    const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                                        3,
                                        EGL_CONTEXT_MINOR_VERSION,
                                        3,
                                        EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                        EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                        EGL_NONE};
    state->context = eglCreateContext(state->display, config, EGL_NO_CONTEXT, contextAttributes);
    if (state->context == EGL_NO_CONTEXT) {
        *error = eglError("eglCreateContext (OpenGL 3.3 core)");
        return nullptr;
    }
    // No surface at all: everything is drawn into a framebuffer object.
    if (!eglMakeCurrent(state->display, EGL_NO_SURFACE, EGL_NO_SURFACE, state->context)) {
        *error = eglError("eglMakeCurrent (surfaceless)");
        return nullptr;
    }
    if (!ImGui_ImplOpenGL3_Init("#version 330 core")) {
        *error = "the Dear ImGui OpenGL 3 renderer could not start";
        return nullptr;
    }
    // Set only once the backend has started, so ~State never shuts down one that did not.
    state->backend = true;
    return std::unique_ptr<GlRenderer>(new GlRenderer(std::move(state)));
}

GlRenderer::GlRenderer(std::unique_ptr<State> state) : state_(std::move(state)) {}

GlRenderer::~GlRenderer() = default;

// The backend creates its GL objects here when they are missing, and render draws with them.
void GlRenderer::newFrame() {
    ImGui_ImplOpenGL3_NewFrame();
}

bool GlRenderer::render(ImDrawData* drawData, int keptRows, std::vector<unsigned char>* rgba,
                        std::string* error) {
    State& s = *state_;
    const int width = static_cast<int>(drawData->DisplaySize.x);
    const int height = static_cast<int>(drawData->DisplaySize.y);
    // At a height of 600, 0 becomes 1 and 900 becomes 600. The height must be at least 1, since
    // std::clamp needs ordered bounds.
    keptRows = std::clamp(keptRows, 1, height);
    if (s.framebuffer == 0 || s.width != width || s.height != height) {
        if (s.framebuffer)
            glDeleteFramebuffers(1, &s.framebuffer);
        if (s.colour)
            glDeleteRenderbuffers(1, &s.colour);
        glGenRenderbuffers(1, &s.colour);
        glBindRenderbuffer(GL_RENDERBUFFER, s.colour);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
        glGenFramebuffers(1, &s.framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, s.framebuffer);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, s.colour);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            *error = "the off-screen framebuffer is incomplete";
            return false;
        }
        s.width = width;
        s.height = height;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, s.framebuffer);
    glViewport(0, 0, width, height);
    glClearColor(0.10f, 0.11f, 0.13f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(drawData);
    glFinish();

    std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    // The error may stem from any GL call since errors were last read, not just the read-back.
    // *rgba is still untouched at this point.
    if (GLenum e = glGetError(); e != GL_NO_ERROR) {
        *error = "reading the framebuffer back failed (GL error " + std::to_string(e) + ")";
        return false;
    }
    // OpenGL's first row is the bottom one.
    const std::size_t row = static_cast<std::size_t>(width) * 4;
    rgba->resize(row * keptRows);
    for (int y = 0; y < keptRows; ++y) {
        // With height 600 and keptRows 400, output row 0 comes from GL row 599 and row 399 from GL
        // row 200.
        std::memcpy(rgba->data() + row * y, pixels.data() + row * (height - 1 - y), row);
    }
    return true;
}

}  // namespace tarvel::ui
