#pragma once
// The game thread's loop: it sleeps until there is something to do and then does it on the game
// thread. Something to do is a task posted to the host (Host::post wakes the loop), a console
// line submitted from another thread (an interactive prompt, the window's console), or, while the
// host clock follows the wall clock, the next timeout falling due. It never spins: between those
// it waits on a condition variable.
//
// The clock. By default the host clock stays where it is until told (`sim wait`, step()), so
// scripts stay exact. setWallClock(true, rate) makes it follow the wall clock at `rate` host
// seconds per wall second from then on (0 pauses it); a `sim wait` or step() meanwhile moves it
// on at once, and following then carries on from there.
//
// Threads: the loop runs on the game thread (the thread that made the Host): the constructor,
// step(), runOnce() and run(). submit(), wake(), stop(), setWallClock() and the queries may be
// called from any thread. One loop per host.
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

class GameLoop {
public:
    // What runs a submitted line on the game thread; the default runs it through Host::execute.
    using LineRunner = std::function<void(const std::string& line)>;

    explicit GameLoop(Host& host);
    ~GameLoop();
    GameLoop(const GameLoop&) = delete;
    GameLoop& operator=(const GameLoop&) = delete;

    // Any thread: a console line to run on the game thread, in submission order.
    void submit(std::string line);
    // Any thread: ends the current wait, so the loop looks again at what is to do.
    void wake();
    // Any thread: runOnce() returns false from now on and run() returns.
    void stop();
    bool stopped() const;

    // Any thread. Off by default. A rate that is negative or not finite is refused: false, and
    // nothing changes. Applied by the game thread at once when called there, otherwise at the
    // loop's next turn (the clock is first brought up to date under the old setting).
    bool setWallClock(bool follow, double rate = 1.0);
    bool followsWallClock() const;
    double rate() const;

    // Game thread: advances the host clock by `seconds` now, firing what falls due (one step).
    void step(double seconds);

    // Game thread: waits at most `maxWait` for posted work, a submitted line, the next timeout
    // (when following the wall clock), wake() or stop(), then does what is due: brings the clock
    // up to date, runs the posted tasks and the submitted lines. Returns false once stopped (or
    // when called off the game thread, which is reported).
    bool runOnce(std::chrono::milliseconds maxWait);
    // Game thread: runOnce until stop().
    void run();

    // Game thread: replaces what runs a submitted line (the prompt runs them as its script
    // runner would, say). nullptr restores the default.
    void setLineRunner(LineRunner runner);

private:
    using WallClock = std::chrono::steady_clock;

    // Game thread.
    void followClock();
    void applyClockSetting(bool follow, double rate);
    std::optional<WallClock::time_point> nextTimeoutWallTime() const;

    Host& host_;
    std::uint64_t waker_ = 0;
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

    // Game thread: the setting in force, and where following stands: the wall time it was last
    // brought up to, and the host time it should read by then (kept as a double of its own so
    // that many small advances do not lose the clock's rounding).
    bool following_ = false;
    double followRate_ = 1.0;
    WallClock::time_point wallMark_{};
    double hostMark_ = 0.0;
};

}  // namespace tarvel::host
