/*
 * Keeps the focus flags that the header's queries combine to steer the next frame.
 */
#include "window/console_focus.h"

namespace tarvel::window {

bool ConsoleFocus::inputDrawn(bool active, bool entered) {
    windowAppeared_ = false;
    active_ = active;
    if (active_) {
        wantInput_ = false;
        reclaiming_ = false;
    }
    if (!entered)
        return false;
    reclaiming_ = true;
    // Cleared even if the caller reported the line active, so holdKeys() holds typing back until
    // it is active again.
    active_ = false;
    return true;
}

void ConsoleFocus::giveBack() {
    wantInput_ = true;
}

void ConsoleFocus::panelAppeared() {
    windowAppeared_ = true;
    if (!active_)
        wantInput_ = true;
}

}  // namespace tarvel::window
