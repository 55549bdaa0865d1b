#include "window/window_state.h"

#include <algorithm>
#include <cmath>

namespace tarvel::window {

// Slow turns ten wall seconds into one host second; Normal leaves the switch for the 1.0 below it.
double rateOf(ClockMode mode) {
    switch (mode) {
        case ClockMode::Paused:
            return 0.0;
        case ClockMode::Slow:
            return 0.1;
        case ClockMode::Normal:
            break;
    }
    return 1.0;
}

namespace {

// Whether a frame would show `next` as it showed `last`, the snapshot before it: a step that
// only moved the clock (the wall clock followed) publishes one all the same.
bool showAlike(const sim::Snapshot& last, const sim::Snapshot& next) {
    // The steps must be consecutive: after step 7, step 8 can look alike, but 9 or a repeated 7
    // counts as different.
    return next.step == last.step + 1 && next.changedPlayers.empty() && next.kind == last.kind &&
           next.game == last.game && next.playlistId == last.playlistId &&
           next.players.size() == last.players.size() && next.hitCount == last.hitCount &&
           next.boostCount == last.boostCount && next.noteCount == last.noteCount;
}

}  // namespace

void WindowState::addSnapshot(const sim::SnapshotPtr& snapshot) {
    if (!snapshot)
        return;
    bool alike = false;
    {
        std::lock_guard lock(gameMutex_);
        alike = snapshot_ && showAlike(*snapshot_, *snapshot);
        snapshot_ = snapshot;
        // The whole run, in the history's bounded memory: the pane may show any of it.
        history_.add(*snapshot);
        if (!alike)
            ++historyVersion_;
    }
    if (!alike)
        changed();
}

sim::SnapshotPtr WindowState::snapshot() const {
    std::lock_guard lock(gameMutex_);
    return snapshot_;
}

// The version starts at 0, so a caller passing 0 gets nothing copied until the first snapshot
// makes it 1.
std::uint64_t WindowState::copyHistory(std::uint64_t version, plot::SpeedHistory* out) const {
    std::lock_guard lock(gameMutex_);
    if (version != historyVersion_)
        *out = history_;
    return historyVersion_;
}

void WindowState::setClock(const ClockReading& reading) {
    {
        std::lock_guard lock(clockMutex_);
        const auto now = std::chrono::steady_clock::now();
        const double since = std::chrono::duration<double>(now - stamp_).count();
        // With host 12.0, rate 1 and carry 0.05, a reading 0.2 s old has been carried to 12.05,
        // not 12.2.
        const double carried = clock_.host + std::min(clock_.rate * since, clock_.carry);
        const bool sameSetting = reading.rate == clock_.rate && reading.mode == clock_.mode &&
                                 reading.phase == clock_.phase && reading.script == clock_.script;
        // A reading where readers had carried the last one to already is no change (the clock
        // still, or followed as the wall clock runs): no frame is drawn for it.
        const bool same = sameSetting && std::abs(reading.host - carried) < kSameReading;
        // Stored even when nothing changed, so that readers carry on from the new reading with its
        // full carry.
        clock_ = reading;
        stamp_ = now;
        if (same)
            return;
    }
    changed();
}

ClockReading WindowState::clockReading() const {
    std::lock_guard lock(clockMutex_);
    return clock_;
}

double WindowState::clock() const {
    std::lock_guard lock(clockMutex_);
    const double since =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - stamp_).count();
    return clock_.host + std::min(clock_.rate * since, clock_.carry);
}

void WindowState::setNames(host::CompletionNames names) {
    std::lock_guard lock(namesMutex_);
    names_ = std::move(names);
}

host::CompletionNames WindowState::names() const {
    std::lock_guard lock(namesMutex_);
    return names_;
}

// Counts no change: every frame ends here, so each would ask for another.
void WindowState::setShown(Shown shown, std::uint64_t frames) {
    std::lock_guard lock(shownMutex_);
    shown_ = std::move(shown);
    frames_ = frames;
}

Shown WindowState::shown() const {
    std::lock_guard lock(shownMutex_);
    return shown_;
}

std::uint64_t WindowState::framesDrawn() const {
    std::lock_guard lock(shownMutex_);
    return frames_;
}

std::optional<Capture> WindowState::capture(std::chrono::milliseconds timeout) {
    std::unique_lock lock(captureMutex_);
    if (closed_)
        return std::nullopt;
    wanted_ = true;
    captured_.reset();
    changed();
    // The wait releases the mutex, which delivered() and closed() need to get in.
    captureDone_.wait_for(lock, timeout, [&] { return captured_.has_value() || closed_; });
    // After a timeout, this makes delivered() drop a capture that comes too late.
    wanted_ = false;
    std::optional<Capture> out = std::move(captured_);
    // A moved-from optional still holds a value, so it is emptied explicitly.
    captured_.reset();
    return out;
}

bool WindowState::captureWanted() const {
    std::lock_guard lock(captureMutex_);
    return wanted_;
}

void WindowState::delivered(Capture capture) {
    {
        std::lock_guard lock(captureMutex_);
        if (!wanted_)
            return;
        captured_ = std::move(capture);
    }
    captureDone_.notify_all();
}

void WindowState::closed() {
    {
        std::lock_guard lock(captureMutex_);
        // Set under the mutex so that capture() cannot miss it between testing its condition and
        // falling asleep.
        closed_ = true;
    }
    captureDone_.notify_all();
}

bool WindowState::isClosed() const {
    std::lock_guard lock(captureMutex_);
    return closed_;
}

}  // namespace tarvel::window
