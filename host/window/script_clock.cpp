#include "window/script_clock.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace tarvel::window {

using WallClock = std::chrono::steady_clock;

struct ScriptClock::State {
    State(host::Host& h, std::function<void(const ClockReading&)> p, int r)
        : host(h), publish(std::move(p)), refresh(std::max(r, 1)) {}

    // The ticks' chain.
    // [game thread]
    static void tick(const std::shared_ptr<State>& self);
    void scheduleNext(const std::shared_ptr<State>& self, double interval);
    // Holds the game thread until the wall clock has caught up with host time `now`.
    // [game thread]
    void hold(double now);
    // Where a wait being played stands now, along the wall clock (mutex held).
    double position(WallClock::time_point wall) const;
    ClockReading reading(double at, double upTo) const;
    void anchor(double at, WallClock::time_point wall) {
        refHost = at;
        refWall = wall;
    }
    WallClock::duration frame() const {
        return std::chrono::duration_cast<WallClock::duration>(
            std::chrono::duration<double>(1.0 / refresh));
    }

    host::Host& host;
    const std::function<void(const ClockReading&)> publish;
    int refresh;

    mutable std::mutex mutex;
    std::condition_variable wake;
    bool playing = false;
    bool script = false;
    bool released = false;
    bool dead = false;
    bool scheduled = false;  // a tick waits in the host's queue
    ClockMode mode = ClockMode::Normal;
    // Host time `refHost` is due on the wall clock at `refWall`; a wait goes on from there at the
    // mode's rate.
    double refHost = 0.0;
    WallClock::time_point refWall = WallClock::now();
    // Ticks below this host time pass at once (a Step).
    double passUntil = 0.0;
    // A tick (or the end of a line) is holding at host time holdAt.
    bool holding = false;
    double holdAt = 0.0;
    double lastHost = 0.0;  // the newest host time the game thread told us
};

double ScriptClock::State::position(WallClock::time_point wall) const {
    const double since = std::chrono::duration<double>(wall - refWall).count();
    const double at = refHost + std::max(since, 0.0) * rateOf(mode);
    return std::min(at, lastHost);
}

ClockReading ScriptClock::State::reading(double at, double upTo) const {
    ClockReading r;
    r.host = at;
    r.rate = rateOf(mode);
    r.carry = std::max(upTo - at, 0.0);
    r.mode = mode;
    r.phase = ClockPhase::Playing;
    r.script = script;
    return r;
}

void ScriptClock::State::hold(double now) {
    std::unique_lock lock(mutex);
    lastHost = std::max(lastHost, now);
    holding = true;
    holdAt = now;
    for (;;) {
        const WallClock::time_point wall = WallClock::now();
        if (released || dead || now <= passUntil) {
            anchor(now, wall);
            break;
        }
        // The wall clock has played the clock this far already (or it has not moved).
        if (now <= refHost)
            break;
        const double rate = rateOf(mode);
        if (!(rate > 0.0)) {
            publish(reading(refHost, now));
            wake.wait(lock);
            continue;
        }
        const WallClock::time_point due =
            refWall + std::chrono::duration_cast<WallClock::duration>(
                          std::chrono::duration<double>((now - refHost) / rate));
        if (due <= wall) {
            // Played this far. Behind by more than a frame (a line that took wall time before
            // its wait, a slow step), it goes on from here rather than hurrying to catch up.
            anchor(now, wall - due > frame() ? wall : due);
            break;
        }
        publish(reading(position(wall), now));
        wake.wait_until(lock, due);
    }
    holding = false;
}

void ScriptClock::State::tick(const std::shared_ptr<State>& self) {
    {
        std::lock_guard lock(self->mutex);
        self->scheduled = false;
        if (self->dead || !self->playing || self->released)
            return;  // the chain ends; setPlaying(true) starts it again
    }
    const double now = self->host.now();
    self->hold(now);
    double interval = 0.0;
    {
        std::lock_guard lock(self->mutex);
        if (self->dead || !self->playing || self->released)
            return;
        self->publish(self->reading(now, now));
        const double rate = rateOf(self->mode);
        interval = (rate > 0.0 ? rate : 1.0) / self->refresh;
        // A Step stops where it says, not at the next frame's tick.
        if (self->passUntil > now)
            interval = std::min(interval, self->passUntil - now);
    }
    self->scheduleNext(self, interval);
}

void ScriptClock::State::scheduleNext(const std::shared_ptr<State>& self, double interval) {
    {
        std::lock_guard lock(mutex);
        scheduled = true;
    }
    host.scheduleHostTimeout(std::max(interval, 1e-6), [self] { tick(self); });
}

ScriptClock::ScriptClock(host::Host& host, std::function<void(const ClockReading&)> publish,
                         int refresh)
    : state_(std::make_shared<State>(host, std::move(publish), refresh)) {}

ScriptClock::~ScriptClock() {
    std::lock_guard lock(state_->mutex);
    state_->dead = true;
    state_->wake.notify_all();
}

void ScriptClock::setRefresh(int refresh) {
    std::lock_guard lock(state_->mutex);
    state_->refresh = std::max(refresh, 1);
}

void ScriptClock::setPlaying(bool playing, bool script) {
    double interval = 0.0;
    {
        std::lock_guard lock(state_->mutex);
        state_->playing = playing;
        state_->script = script;
        if (!playing || state_->scheduled || state_->released)
            return;
        const double rate = rateOf(state_->mode);
        interval = (rate > 0.0 ? rate : 1.0) / state_->refresh;
    }
    state_->scheduleNext(state_, interval);
}

bool ScriptClock::playing() const {
    std::lock_guard lock(state_->mutex);
    return state_->playing;
}

void ScriptClock::beforeLine() {
    const double now = state_->host.now();
    std::lock_guard lock(state_->mutex);
    state_->lastHost = std::max(state_->lastHost, now);
    state_->anchor(now, WallClock::now());
}

void ScriptClock::publishStill() {
    const double now = state_->host.now();
    bool playing = false;
    {
        std::lock_guard lock(state_->mutex);
        playing = state_->playing;
    }
    // A wait that ended between two ticks is played to its end before the next line.
    if (playing)
        state_->hold(now);
    std::lock_guard lock(state_->mutex);
    ClockReading r;
    r.host = now;
    r.mode = state_->mode;
    r.phase = ClockPhase::Still;
    r.script = state_->script;
    state_->publish(r);
}

void ScriptClock::setMode(ClockMode mode) {
    std::lock_guard lock(state_->mutex);
    if (mode == state_->mode)
        return;
    // A wait being played goes on from where it stands now, at the new rate.
    const WallClock::time_point wall = WallClock::now();
    state_->anchor(state_->position(wall), wall);
    state_->mode = mode;
    state_->wake.notify_all();
}

ClockMode ScriptClock::mode() const {
    std::lock_guard lock(state_->mutex);
    return state_->mode;
}

bool ScriptClock::step(double seconds) {
    std::lock_guard lock(state_->mutex);
    if (!state_->holding)
        return false;
    // From where the held wait stands on screen (the host clock may already read the tick
    // ahead of it).
    state_->passUntil =
        std::max(state_->passUntil, std::min(state_->refHost, state_->holdAt)) + seconds;
    state_->wake.notify_all();
    return true;
}

void ScriptClock::passNext(double seconds) {
    const double now = state_->host.now();
    std::lock_guard lock(state_->mutex);
    state_->passUntil = now + seconds;
}

void ScriptClock::release() {
    std::lock_guard lock(state_->mutex);
    state_->released = true;
    state_->wake.notify_all();
}

}  // namespace tarvel::window
