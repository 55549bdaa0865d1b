#pragma once
// Script time in the window. A script plays on its own time, as it does headless: the host clock
// stands still between its lines and moves only with its `sim wait`s, so the window tells the
// story the script tells. A `sim wait S` is played over S wall seconds at the clock buttons'
// rate, so that a boost lands on screen when the script says it does.
//
// How. The script clock keeps a timeout of the host's own pending (a tick), a display frame of
// host time ahead of the clock. While the clock stands still the tick waits in the host's queue;
// when a wait brings the clock to it, the tick holds the game thread until the wall clock has
// caught up, publishes the clock and schedules the next tick. The host's `sim wait` itself is
// unchanged: it fires the same timeouts in the same order at the same host times, printing the
// same lines as headless; only the wall time between them differs. No plug-in sees a tick.
//
// Playing is on while a script plays and, under --clock manual, after it; while the clock
// follows the wall clock it is off, the pending tick does nothing and the chain ends.
//
// Threads. The ticks run on the game thread, as every timeout does; each call below is tagged with
// its own (the clock buttons call from the render thread, a close from wherever it comes). The
// ticks hold only a share of the clock's inner state, so a tick left in the host's queue after
// the ScriptClock went does nothing.
#include <functional>
#include <memory>

#include "core/host.h"
#include "window/window_state.h"

namespace tarvel::window {

class ScriptClock {
public:
    // `publish` is told, on the game thread, each reading of the clock the ticks and the calls
    // here make; `refresh` is the display's rate, in frames per second.
    // [game thread]
    ScriptClock(host::Host& host, std::function<void(const ClockReading&)> publish, int refresh);
    ~ScriptClock();
    ScriptClock(const ScriptClock&) = delete;
    ScriptClock& operator=(const ScriptClock&) = delete;

    // The display's rate, once it is known (a tick per frame).
    // [game thread]
    void setRefresh(int refresh);
    // Whether waits are played over wall seconds (on) or move the clock at once. `script`: a
    // script is playing (for the readings).
    // [game thread]
    void setPlaying(bool playing, bool script);
    // [any thread]
    bool playing() const;
    // A console line is about to run: a wait it makes starts now.
    // [game thread]
    void beforeLine();
    // Publishes the clock as it stands (between lines: still).
    // [game thread]
    void publishStill();

    // The buttons' setting. A wait being played goes on at the new rate from where it stands;
    // Paused holds it.
    // [any thread]
    void setMode(ClockMode mode);
    // [any thread]
    ClockMode mode() const;
    // Lets a held (paused) wait go on by `seconds` of host clock at once. Returns false when no
    // wait is being played.
    // [any thread]
    bool step(double seconds);
    // As step(), for a clock that stands still: the ticks of a step made now pass at once.
    // [game thread]
    void passNext(double seconds);
    // For good (the window closed): a wait being played ends at once, and later ones move the
    // clock at once.
    // [any thread]
    void release();

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace tarvel::window
