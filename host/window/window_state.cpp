#include "window/window_state.h"

#include <algorithm>

namespace tarvel::window {

void WindowState::addLine(std::string line) {
    std::lock_guard lock(linesMutex_);
    lines_.push_back(std::move(line));
    ++lineCount_;
    if (lines_.size() > kConsoleLines)
        lines_.pop_front();
}

std::uint64_t WindowState::linesAfter(std::uint64_t after, std::vector<std::string>* out) const {
    std::lock_guard lock(linesMutex_);
    const std::uint64_t firstKept = lineCount_ - lines_.size();
    const std::uint64_t from = std::max(after, firstKept);
    for (std::uint64_t i = from; i < lineCount_; ++i)
        out->push_back(lines_[static_cast<std::size_t>(i - firstKept)]);
    return lineCount_;
}

void WindowState::addSnapshot(const sim::SnapshotPtr& snapshot) {
    if (!snapshot)
        return;
    std::lock_guard lock(gameMutex_);
    snapshot_ = snapshot;
    history_.add(*snapshot);
    history_.forgetBefore(snapshot->clock - kSpeedSeconds);
}

sim::SnapshotPtr WindowState::snapshot() const {
    std::lock_guard lock(gameMutex_);
    return snapshot_;
}

void WindowState::readHistory(const std::function<void(const plot::SpeedHistory&)>& read) const {
    std::lock_guard lock(gameMutex_);
    read(history_);
}

void WindowState::setClock(double hostSeconds, ClockMode mode, double rate) {
    std::lock_guard lock(clockMutex_);
    clock_ = hostSeconds;
    mode_ = mode;
    rate_ = rate;
    stamp_ = std::chrono::steady_clock::now();
}

double WindowState::clock() const {
    std::lock_guard lock(clockMutex_);
    // Carried forward at most a tenth of a second: the game thread stores a fresh reading far
    // more often while the clock runs, and a stalled game thread should not look like time.
    const double since =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - stamp_).count();
    return clock_ + rate_ * std::min(since, 0.1);
}

ClockMode WindowState::clockMode() const {
    std::lock_guard lock(clockMutex_);
    return mode_;
}

void WindowState::setNames(std::vector<std::string> names) {
    std::lock_guard lock(namesMutex_);
    names_ = std::move(names);
}

std::vector<std::string> WindowState::names() const {
    std::lock_guard lock(namesMutex_);
    return names_;
}

void WindowState::setShown(Shown shown) {
    std::lock_guard lock(shownMutex_);
    shown_ = std::move(shown);
}

Shown WindowState::shown() const {
    std::lock_guard lock(shownMutex_);
    return shown_;
}

std::optional<Capture> WindowState::capture(std::chrono::milliseconds timeout) {
    std::unique_lock lock(captureMutex_);
    if (closed_)
        return std::nullopt;
    wanted_ = true;
    captured_.reset();
    captureDone_.wait_for(lock, timeout, [&] { return captured_.has_value() || closed_; });
    wanted_ = false;
    std::optional<Capture> out = std::move(captured_);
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
        closed_ = true;
    }
    captureDone_.notify_all();
}

bool WindowState::isClosed() const {
    std::lock_guard lock(captureMutex_);
    return closed_;
}

}  // namespace tarvel::window
