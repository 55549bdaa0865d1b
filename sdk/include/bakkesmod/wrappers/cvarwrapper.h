#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "sdk_export.h"

// CVarWrapper: a handle to one console variable of the host.
//
// Null (IsNull, false as bool) when it names no variable, as getCvar gives for an unknown name.
// The host keeps every value as text and within the variable's limits; the typed getters read
// that text. The handle stays valid until the variable's owner is unloaded: keep none across
// calls you do not control.
//
// Its getters serve the settings panels on the render thread as well as the game thread; what
// runs plug-in code (the change callbacks) runs on the game thread only. The rule that joins the
// two is at setValue; the rest of the host and its documentation refer to it there. A thread the
// plug-in started itself is neither: every call from there but IsNull and getCVarName is
// reported and ignored (a getter reads as empty, 0 or false); GameWrapper::Execute hands work to
// the game thread.
class SDK_API CVarWrapper {
public:
    // The function run after each change: the value before the change, and the variable.
    // [game thread]
    using ValueChanged = std::function<void(std::string oldValue, CVarWrapper cvar)>;

    explicit CVarWrapper(std::uintptr_t mem);

    // [any thread]
    bool IsNull() const;
    // [any thread]
    explicit operator bool() const { return !IsNull(); }

    // [any thread]
    std::string getCVarName() const;
    // [game thread] [render thread] elsewhere: reported, ignored (empty)
    std::string getDescription() const;

    // Typed reads of the value's text: a number parsed as the host's console parses it, 0 when
    // the text is no number; getBoolValue is true for a non-zero number. getFloatValue is always
    // finite: a number no float can hold reads as 0.
    // [game thread] [render thread] elsewhere: reported, ignored (0)
    int getIntValue() const;
    // [game thread] [render thread] elsewhere: reported, ignored (0)
    float getFloatValue() const;
    // [game thread] [render thread] elsewhere: reported, ignored (false)
    bool getBoolValue() const;
    // [game thread] [render thread] elsewhere: reported, ignored (empty)
    std::string getStringValue() const;

    // Sets the value (brought within the variable's limits) and runs the change callbacks after
    // the change, in the order they were added. A float that is no finite number (a NaN, an
    // infinity) is refused and reported, and the value stays as it was.
    //
    // The render-thread rule. On the game thread, setValue stores the value, writes the bound
    // variables (bindTo) and runs the change callbacks before it returns. From any other thread
    // (the render thread that draws the settings panels) it stores the value at once, so that
    // every reader, the panel's next frame included, sees it from then on, and posts the
    // bound-variable writes and the change callbacks to the game thread, where they run at its
    // next step: after the current console command, after the current timeout, or with the next
    // batch of posted work. Plug-in code therefore never runs on two threads at once, and a bound
    // variable is only written where the plug-in reads it.
    //
    // A set made while this variable's change callbacks run (a callback clamping the value it
    // was told about, say) stores the value at once and runs the callbacks once more after the
    // current round, not inside it; a variable set again in every round gets at most 16 rounds,
    // and the host reports the set that would start a 17th (its value is kept).
    // [game thread] [render thread] from the render thread the callbacks run later, as above;
    // elsewhere: reported, ignored
    void setValue(std::string value);
    // [game thread] [render thread] from the render thread the callbacks run later, as above;
    // elsewhere: reported, ignored
    void setValue(int value);
    // [game thread] [render thread] from the render thread the callbacks run later, as above;
    // elsewhere: reported, ignored
    void setValue(float value);

    // Adds a change callback, owned by the calling plug-in and discarded when it is unloaded.
    // [game thread] elsewhere: reported, ignored
    void addOnValueChanged(ValueChanged callback);

    // Keeps *var equal to the value: the host writes the current value into it at once, and the
    // new value after every change, always on the game thread. The host holds a reference to the
    // shared value until the binding plug-in or the variable goes. A null pointer binds nothing.
    // [game thread] elsewhere: reported, ignored
    void bindTo(std::shared_ptr<int> var);
    // [game thread] elsewhere: reported, ignored
    void bindTo(std::shared_ptr<float> var);
    // [game thread] elsewhere: reported, ignored
    void bindTo(std::shared_ptr<bool> var);
    // [game thread] elsewhere: reported, ignored
    void bindTo(std::shared_ptr<std::string> var);

    std::uintptr_t memory_address;
};
