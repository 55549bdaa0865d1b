#pragma once
// The window's guard of its X connection (window/sdl_window.h, "Losing the display"): Xlib's
// handlers for a dropped connection and for failed requests, and the window's own destruction by
// another client. Its calls into SDL and X are made on the render thread, as every such call is.
#include <SDL.h>

namespace tarvel::window {

// Installs the handlers for `window`'s X connection and asks SDL for its raw X events; false
// when it has none (SDL's Wayland driver, say).
// [render thread]
bool guardX11(SDL_Window* window);
// Whether an event SDL passed on (SDL_SYSWMEVENT) says another client destroyed `window`.
// [render thread]
bool destroyedFromOutside(const SDL_Event& event, SDL_Window* window);

// The connection dropped, or the window was destroyed from outside.
// [any thread]
bool displayLost();
// [any thread]
void setDisplayLost();

}  // namespace tarvel::window
