#include "window/x11_guard.h"

#include <SDL_syswm.h>

#include <atomic>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xlib.h>
// LockDisplay: the display's own lock, which Xlib's IO error path lets go of (see below).
#include <X11/Xlibint.h>
#endif

namespace tarvel::window {
namespace {

// What the handlers set (they are the process's, and only the render thread calls X).
std::atomic<bool> gLost{false};

#if defined(SDL_VIDEO_DRIVER_X11)
// The connection dropped. Xlib calls this, then the exit handler below, then returns from the
// call that found it out; every later call on the connection returns at once.
int onIoError(Display*) {
    gLost = true;
    return 0;
}

// Xlib expected to end the process here. For that it took the display's user lock on this thread
// and let go of the display's own lock. The call that found the connection dropped lets go of
// the own lock again as it returns, and a library's call as the process ends (on another thread)
// would wait for the user lock for ever: both are put back as that call expects them.
void onIoErrorExit(Display* display, void*) {
    gLost = true;
    XUnlockDisplay(display);
    LockDisplay(display);
}

// A request failed (the window destroyed by another client, say). SDL and Mesa catch the errors
// they expect with handlers of their own; any other is no reason to end the process.
int onProtocolError(Display*, XErrorEvent*) {
    return 0;
}
#endif

}  // namespace

bool guardX11(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return false;
    XSetIOErrorHandler(&onIoError);
    XSetIOErrorExitHandler(info.info.x11.display, &onIoErrorExit, nullptr);
    XSetErrorHandler(&onProtocolError);
    // The window's own X events, for its DestroyNotify (SDL has no event of its own for it).
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    return true;
#else
    (void)window;
    return false;
#endif
}

bool destroyedFromOutside(const SDL_Event& event, SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
    if (event.type != SDL_SYSWMEVENT || event.syswm.msg == nullptr ||
        event.syswm.msg->subsystem != SDL_SYSWM_X11) {
        return false;
    }
    const XEvent& x = event.syswm.msg->msg.x11.event;
    if (x.type != DestroyNotify)
        return false;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    return SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11 &&
           x.xdestroywindow.window == info.info.x11.window;
#else
    (void)event;
    (void)window;
    return false;
#endif
}

bool displayLost() {
    return gLost.load();
}

void setDisplayLost() {
    gLost = true;
}

}  // namespace tarvel::window
