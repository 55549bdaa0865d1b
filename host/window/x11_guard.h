#pragma once
// The window's guard of its X connection (window/sdl_window.h, "Losing the display"): Xlib's
// handlers for a dropped connection and for failed requests, and the window's own destruction by
// another client. Render thread, as every call into SDL and X is.
#include <SDL.h>

namespace tarvel::window {

// Installs the handlers for `window`'s X connection and asks SDL for its raw X events; false
// when it has none (SDL's Wayland driver, say).
bool guardX11(SDL_Window* window);
// Whether an event SDL passed on (SDL_SYSWMEVENT) says another client destroyed `window`.
bool destroyedFromOutside(const SDL_Event& event, SDL_Window* window);

// The connection dropped, or the window was destroyed from outside. Any thread.
bool displayLost();
void setDisplayLost();

}  // namespace tarvel::window
