#pragma once
// The game thread's loop: it sleeps until there is something to do and then does it on the game
// thread. Something to do is a task posted to the host (Host::post wakes the loop), a console
// line submitted from another thread (an interactive prompt, the window's console), or, while the
// host clock follows the wall clock, the next timeout falling due. It never spins: between those
// it waits on a condition variable. One loop per host.
//
// The clock. By default the host clock stays where it is until told (`sim wait`, step()), so
// scripts stay exact. setWallClock(true, rate) makes it follow the wall clock at `rate` host
// seconds per wall second from then on (0 pauses it); a `sim wait` or step() meanwhile moves it
// on at once, and following then carries on from there.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "core/host.h"

namespace tarvel::host {

// The loop runs on the game thread (the thread that made the Host); other threads hand it work.
// [game thread]
class GameLoop {
public:
    // What runs a submitted line; the default runs it through Host::execute.
    // [game thread]
    using LineRunner = std::function<void(const std::string& line)>;

    explicit GameLoop(Host& host);
    GameLoop(const GameLoop&) = delete;
    GameLoop& operator=(const GameLoop&) = delete;

    // A console line to run on the game thread, in submission order.
    // [any thread]
    void submit(std::string line);
    // Ends the current wait, so the loop looks again at what is to do.
    // [any thread]
    void wake();
    // runOnce() returns false from now on and run() returns.
    // [any thread]
    void stop();
    // [any thread]
    bool stopped() const;

    // Off by default. A rate that is negative or not finite is refused: false, and nothing
    // changes. Applied at once on the game thread, otherwise at the loop's next turn (the clock
    // is first brought up to date under the old setting).
    // [any thread]
    bool setWallClock(bool follow, double rate = 1.0);
    // The setting as last asked for.
    // [any thread]
    bool followsWallClock() const;
    // [any thread]
    double rate() const;

    // Advances the host clock by `seconds` now, firing what falls due (one step).
    // [game thread] elsewhere: reported, ignored
    void step(double seconds);

    // Waits at most `maxWait` for posted work, a submitted line, the next timeout (when
    // following the wall clock), wake() or stop(), then does what is due: brings the clock up to
    // date, runs the posted tasks and the submitted lines. Returns false once stopped.
    // [game thread] elsewhere: reported, ignored (false)
    bool runOnce(std::chrono::milliseconds maxWait);
    // runOnce until stop().
    void run();

    // Replaces what runs a submitted line (the prompt runs them as its script runner would,
    // say). nullptr restores the default.
    void setLineRunner(LineRunner runner);

private:
    using WallClock = std::chrono::steady_clock;

    void followClock();
    void applyClockSetting(bool follow, double rate);
    std::optional<WallClock::time_point> nextTimeoutWallTime() const;

    Host& host_;
    LineRunner runner_;

    mutable std::mutex mutex_;
    std::condition_variable wakeUp_;
    std::deque<std::string> lines_;
    bool woken_ = false;
    bool stopped_ = false;
    // The clock setting as last asked for; the game thread applies it (pendingClock_).
    bool follow_ = false;
    double rate_ = 1.0;
    bool pendingClock_ = false;

    // The setting in force, and where following stands: the wall time it was last
    // brought up to, and the host time it should read by then (kept as a double of its own so
    // that many small advances do not lose the clock's rounding).
    bool following_ = false;
    double followRate_ = 1.0;
    WallClock::time_point wallMark_{};
    double hostMark_ = 0.0;

    // Last, so that it goes first: once it has gone no post calls wake() again, before the
    // members wake() uses go.
    PostWakerRegistration waker_;
};

}  // namespace tarvel::host
