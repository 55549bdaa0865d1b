#include "window/console_focus.h"

namespace tarvel::window {

void ConsoleFocus::route(ImVector<ImWchar>* queue) {
    if (!active_ && (wantInput_ || reclaiming_)) {
        for (ImWchar c : *queue)
            waiting_.push_back(c);
        queue->resize(0);
        return;
    }
    if (!active_ || waiting_.empty())
        return;
    ImVector<ImWchar> later;
    later.swap(*queue);
    for (ImWchar c : waiting_)
        queue->push_back(c);
    for (ImWchar c : later)
        queue->push_back(c);
    waiting_.clear();
}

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
