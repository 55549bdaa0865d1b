#include "core/game_loop.h"

#include <algorithm>
#include <cmath>

#include "core/internal.h"

namespace tarvel::host {

GameLoop::GameLoop(Host& host) : host_(host), waker_(host_.addPostWaker([this] { wake(); })) {}

void GameLoop::submit(std::string line) {
    std::lock_guard lock(mutex_);
    lines_.push_back(std::move(line));
    wakeUp_.notify_one();
}

void GameLoop::wake() {
    std::lock_guard lock(mutex_);
    woken_ = true;
    wakeUp_.notify_one();
}

void GameLoop::stop() {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    wakeUp_.notify_all();
}

bool GameLoop::stopped() const {
    std::lock_guard lock(mutex_);
    return stopped_;
}

bool GameLoop::setWallClock(bool follow, double rate) {
    if (!std::isfinite(rate) || rate < 0.0)
        return false;
    {
        std::lock_guard lock(mutex_);
        follow_ = follow;
        rate_ = rate;
        pendingClock_ = true;
        wakeUp_.notify_one();
    }
    if (host_.onGameThread())
        followClock();
    return true;
}

bool GameLoop::followsWallClock() const {
    std::lock_guard lock(mutex_);
    return follow_;
}

double GameLoop::rate() const {
    std::lock_guard lock(mutex_);
    return rate_;
}

void GameLoop::step(double seconds) {
    if (!host_.onGameThread()) {
        host_.reportMisuse("GameLoop::step", text::kRuleGameThread);
        return;
    }
    host_.advance(seconds);
}

void GameLoop::setLineRunner(LineRunner runner) {
    runner_ = std::move(runner);
}

void GameLoop::followClock() {
    // Inside a firing timeout the clock cannot move; the next turn of the loop catches up.
    if (host_.impl().timeouts.advancing())
        return;
    bool pending = false, follow = false;
    double rate = 1.0;
    {
        std::lock_guard lock(mutex_);
        std::swap(pending, pendingClock_);
        follow = follow_;
        rate = rate_;
    }
    if (following_) {
        const WallClock::time_point now = WallClock::now();
        hostMark_ += std::chrono::duration<double>(now - wallMark_).count() * followRate_;
        wallMark_ = now;
        const double host = host_.now();
        if (hostMark_ > host)
            host_.advance(hostMark_ - host);
        // A `sim wait` or a step may have moved the clock past the mark: go on from there.
        hostMark_ = std::max(hostMark_, host_.now());
    }
    if (pending)
        applyClockSetting(follow, rate);
}

void GameLoop::applyClockSetting(bool follow, double rate) {
    following_ = follow;
    followRate_ = rate;
    wallMark_ = WallClock::now();
    hostMark_ = host_.now();
}

std::optional<GameLoop::WallClock::time_point> GameLoop::nextTimeoutWallTime() const {
    if (!following_ || !(followRate_ > 0.0))
        return std::nullopt;
    const std::optional<double> due = host_.nextTimeoutDue();
    if (!due)
        return std::nullopt;
    const double wallSeconds = (*due - hostMark_) / followRate_;
    if (!(wallSeconds > 0.0))
        return wallMark_;
    // Beyond a day the caller's own limit comes first anyway; this keeps the conversion in range.
    if (wallSeconds > 86400.0)
        return std::nullopt;
    // Rounded up: waking a moment early would only find the timeout not yet due.
    return wallMark_ +
           std::chrono::ceil<WallClock::duration>(std::chrono::duration<double>(wallSeconds));
}

bool GameLoop::runOnce(std::chrono::milliseconds maxWait) {
    if (!host_.onGameThread()) {
        host_.reportMisuse("GameLoop::runOnce", text::kRuleGameThread);
        return false;
    }
    followClock();
    WallClock::time_point deadline =
        WallClock::now() + std::max(maxWait, std::chrono::milliseconds(0));
    if (std::optional<WallClock::time_point> due = nextTimeoutWallTime())
        deadline = std::min(deadline, *due);
    {
        std::unique_lock lock(mutex_);
        // A post sets hasPosted before it wakes us, and the wake takes this lock: nothing posted
        // between this test and the wait can be missed.
        wakeUp_.wait_until(lock, deadline, [&] {
            return stopped_ || woken_ || pendingClock_ || !lines_.empty() || host_.hasPosted();
        });
        woken_ = false;
        if (stopped_)
            return false;
    }
    followClock();
    host_.runPosted();
    // One line at a time, so that a line that stops the loop (`quit`) is the last one run.
    for (;;) {
        std::string line;
        {
            std::lock_guard lock(mutex_);
            if (stopped_ || lines_.empty())
                break;
            line = std::move(lines_.front());
            lines_.pop_front();
        }
        if (runner_)
            runner_(line);
        else
            (void)host_.execute(line);
        host_.runPosted();
    }
    return !stopped();
}

void GameLoop::run() {
    while (runOnce(std::chrono::hours(1))) {
    }
}

}  // namespace tarvel::host
