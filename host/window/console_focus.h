#pragma once
// Where the window's keyboard goes: the console's input line has it when the window opens, after
// each line entered, after a click elsewhere that needs no keys (a car, a pane's border), and
// when a settings panel appears (a new window takes the focus as it appears). A click on anything
// that takes keys (a panel's slider typed into) keeps them there until the user clicks the input
// line again.
//
// Taking the focus takes Dear ImGui a frame or two. What is typed meanwhile (right after Enter,
// or while a new panel appears), Enter included, waits for it: the window holds its keyboard
// events back (holdKeys()) and hands them over, in order, once the input line has the focus, so
// that nothing typed is lost or lands elsewhere.
//
// A value with no Dear ImGui calls of its own: the console pane asks it each frame what to do
// and tells it what happened (tests/window/frame_test.cpp drives it through its cases).
namespace tarvel::window {

class ConsoleFocus {
public:
    // --- before a frame: whether the keyboard's events wait for the input line.
    bool holdKeys() const { return !active_ && (wantInput_ || reclaiming_); }

    // --- before the console pane draws
    // Whether to bring the console pane's window to the front of the focus (SetNextWindowFocus).
    bool focusWindow() const { return wantInput_ || windowAppeared_; }
    // Whether to give the input line the keyboard this frame (SetKeyboardFocusHere).
    bool focusInput() const { return wantInput_; }

    // --- after the input line drew
    // `active`: the input line is the active item; `entered`: Enter submitted its line, which
    // lets go of it. Returns whether to take it back at once (SetKeyboardFocusHere(-1), right
    // after the input line).
    bool inputDrawn(bool active, bool entered);
    // Whether the input line had the keyboard at the end of the last frame.
    bool inputActive() const { return active_; }
    // Whether the focus is on its way somewhere (Dear ImGui needs the next frame for it).
    bool settling() const { return wantInput_ || windowAppeared_ || reclaiming_; }

    // --- while other windows draw
    // Whether a window appearing in this frame must leave the input line active (Dear ImGui would
    // otherwise clear the active item when the new window takes the focus).
    bool keepInputActive() const { return active_; }

    // --- what happened elsewhere
    // A click that needs no keys is done: the keyboard goes back to the input line.
    void giveBack();
    // A settings panel appeared (and took the focus): the console pane takes it back, and the
    // input line too unless it kept it.
    void panelAppeared();

private:
    bool wantInput_ = true;  // the window opens with the keyboard on the input line
    bool windowAppeared_ = false;
    bool active_ = false;
    bool reclaiming_ = false;  // Enter let go of the input line; it is being taken back
};

}  // namespace tarvel::window
