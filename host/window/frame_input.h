#pragma once
// What one frame takes of the input events that wait (SdlWindow::beginFrame): the rules, apart
// from SDL so that they are tested headless (tests/window/frame_test.cpp).
//
// This Dear ImGui reads keys and mouse buttons as held or not once per frame: one pressed and
// released within one frame (a quick tap or click, or input a tool sends) would never be seen.
// So a frame stops at the first event it cannot take, and that event and all after it wait for
// the next frame, in order:
//   - a key that types no character (Enter, Tab, the arrows, Backspace) is pressed, or released,
//     once a frame: a release and the next press in one frame would be seen as the key held
//     throughout, and the press lost (lines typed in a burst, as a loaded machine delivers
//     them). Keys that type a character need not wait: the character itself is queued.
//   - text typed after such a key's press waits too: Dear ImGui applies a frame's characters
//     before its keys, so they would land before the Enter that came first.
//   - a mouse button changes once a frame: a click takes one frame of each.
//   - the modifiers (Shift, Ctrl, Alt, Super) are read once a frame too, so keys under other
//     modifiers than the frame's first key's wait (a character typed in the frame where Ctrl
//     goes down would be dropped, a Ctrl+U whose Ctrl comes up in its frame would be a plain U).
//   - while the keyboard's events are held (ConsoleFocus::holdKeys), no keyboard event goes in.
#include <vector>

namespace tarvel::window {

struct InputEvent {
    enum class Kind { KeyDown, KeyUp, Text, ButtonDown, ButtonUp, Other };
    Kind kind = Kind::Other;
    // A key's scancode; a button's index (0 left, 1 right, 2 middle; -1 another).
    int code = 0;
    // A key whose character comes as text input (a printable key without Ctrl, Alt or Super).
    bool typesCharacter = false;
    // A key's Shift, Ctrl, Alt and Super, as bits.
    int modifiers = 0;
};

class FrameInput {
public:
    explicit FrameInput(bool holdKeys) : holdKeys_(holdKeys) {}
    // Whether `event` goes into this frame (and then counts for what comes after it); false: it
    // waits for the next frame, and so does every event after it.
    bool take(const InputEvent& event);
    // Whether the frame took a change of that button (0..2).
    bool buttonChanged(int index) const { return buttonChanged_[index]; }

private:
    bool holdKeys_;
    std::vector<int> pressed_, released_;  // keys that type no character, this frame
    bool buttonChanged_[3] = {false, false, false};
    int modifiers_ = -1;  // those of the frame's first key event; -1 before it
};

}  // namespace tarvel::window
