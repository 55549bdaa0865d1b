#include "window/frame_input.h"

#include <algorithm>

namespace tarvel::window {

namespace {

bool holds(const std::vector<int>& keys, int code) {
    return std::find(keys.begin(), keys.end(), code) != keys.end();
}

}  // namespace

bool FrameInput::take(const InputEvent& e) {
    using Kind = InputEvent::Kind;
    const bool key = e.kind == Kind::KeyDown || e.kind == Kind::KeyUp;
    if (holdKeys_ && (key || e.kind == Kind::Text))
        return false;
    if (e.kind == Kind::KeyUp && holds(pressed_, e.code))
        return false;
    if (e.kind == Kind::KeyDown && holds(released_, e.code))
        return false;
    if (e.kind == Kind::Text && !pressed_.empty())
        return false;
    if (key && modifiers_ >= 0 && e.modifiers != modifiers_)
        return false;
    const bool button = e.kind == Kind::ButtonDown || e.kind == Kind::ButtonUp;
    const bool tracked = button && e.code >= 0 && e.code < 3;
    if (tracked && buttonChanged_[e.code])
        return false;
    if (key)
        modifiers_ = e.modifiers;
    if (key && !e.typesCharacter)
        (e.kind == Kind::KeyDown ? pressed_ : released_).push_back(e.code);
    if (tracked)
        buttonChanged_[e.code] = true;
    return true;
}

}  // namespace tarvel::window
