// The game thread's loop: it sleeps until a post, a submitted line or (on the wall clock) a
// timeout wakes it, and runs them on the game thread. These tests run under ThreadSanitizer too
// (the core suite is labelled tsan).
//
// A loop that is never woken would wait for ever; each test holds a watchdog that ends the test
// binary with a message instead, so a lost wake-up fails as itself rather than as a hang.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/game_loop.h"
#include "core/host.h"
#include "core/messages.h"

namespace tarvel::test {
namespace {

using namespace std::chrono_literals;
using host::GameLoop;

class Watchdog {
public:
    explicit Watchdog(const char* what) : what_(what), thread_([this] { watch(); }) {}
    ~Watchdog() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        done.notify_one();
        thread_.join();
    }

private:
    void watch() {
        std::unique_lock lock(mutex_);
        if (!this->done.wait_for(lock, 60s, [this] { return done_; })) {
            std::fprintf(stderr, "game loop test: no wake-up after 60 s: %s\n", what_);
            std::abort();
        }
    }
    const char* what_;
    std::mutex mutex_;
    std::condition_variable done;
    bool done_ = false;
    std::thread thread_;
};

struct LoopHost {
    host::Host host{host::Options{}};
    GameLoop loop{host};
};

TEST(GameLoop, PostFromAnotherThreadWakesTheWaitingLoop) {
    LoopHost t;
    Watchdog watchdog("a post from another thread");
    std::atomic<bool> ran{false};
    std::thread::id ranOn;
    std::thread poster([&] {
        std::this_thread::sleep_for(20ms);  // let the loop settle into its wait
        t.host.post([&] {
            ranOn = std::this_thread::get_id();
            ran = true;
        });
    });
    // A wait far longer than the watchdog's: only the post can end it in time.
    while (!ran)
        ASSERT_TRUE(t.loop.runOnce(std::chrono::hours(1)));
    poster.join();
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST(GameLoop, SubmittedLinesRunInOrderOnTheGameThread) {
    LoopHost t;
    Watchdog watchdog("submitted lines");
    std::vector<std::string> ran;
    bool allOnGameThread = true;
    t.loop.setLineRunner([&](const std::string& line) {
        allOnGameThread = allOnGameThread && t.host.onGameThread();
        ran.push_back(line);
        if (line == "last")
            t.loop.stop();
        (void)t.host.execute(line);
    });
    std::thread prompt([&] {
        for (const char* line : {"sim wait 1", "sim wait 2", "last", "never run"}) {
            std::this_thread::sleep_for(1ms);
            t.loop.submit(line);
        }
    });
    t.loop.run();
    prompt.join();
    EXPECT_EQ(ran, (std::vector<std::string>{"sim wait 1", "sim wait 2", "last"}));
    EXPECT_TRUE(allOnGameThread);
    EXPECT_EQ(t.host.now(), 3.0);
    EXPECT_FALSE(t.loop.runOnce(0ms));  // stopped for good
}

TEST(GameLoop, DefaultRunnerExecutesTheLine) {
    LoopHost t;
    t.loop.submit("sim wait 1.5");
    EXPECT_TRUE(t.loop.runOnce(0ms));
    EXPECT_EQ(t.host.now(), 1.5);
}

// On the wall clock, the loop sleeps until the next timeout falls due and fires it; the timeouts
// fire in their order, and a later one has not fired.
TEST(GameLoop, WallClockFiresATimeoutAfterARealWait) {
    LoopHost t;
    Watchdog watchdog("a 50 ms timeout on the wall clock");
    std::vector<std::string> fired;
    t.host.scheduleHostTimeout(0.05, [&] {
        fired.push_back("50 ms");
        t.loop.stop();
    });
    t.host.scheduleHostTimeout(0.01, [&] { fired.push_back("10 ms"); });
    t.host.scheduleHostTimeout(3600, [&] { fired.push_back("an hour"); });
    ASSERT_TRUE(t.loop.setWallClock(true));
    EXPECT_TRUE(t.loop.followsWallClock());
    // Each turn sleeps until the next timeout is due: a handful of turns, not a spin.
    int turns = 0;
    while (t.loop.runOnce(std::chrono::hours(1)))
        ++turns;
    EXPECT_LE(turns, 4);
    EXPECT_EQ(fired, (std::vector<std::string>{"10 ms", "50 ms"}));
    EXPECT_GE(t.host.now(), 0.05);
    EXPECT_LT(t.host.now(), 3600.0);
}

TEST(GameLoop, ManualClockAndRateZeroKeepTheClockStill) {
    LoopHost t;
    bool fired = false;
    t.host.scheduleHostTimeout(0.001, [&] { fired = true; });
    // Off (the default), then on at rate 0: turns of the loop do not move the clock.
    for (bool paused : {false, true}) {
        if (paused) {
            ASSERT_TRUE(t.loop.setWallClock(true, 0.0));
        }
        for (int i = 0; i < 3; ++i) {
            EXPECT_TRUE(t.loop.runOnce(5ms));
        }
        EXPECT_EQ(t.host.now(), 0.0) << (paused ? "paused" : "manual");
        EXPECT_FALSE(fired) << (paused ? "paused" : "manual");
    }
    t.loop.step(0.001);
    EXPECT_TRUE(fired);
    EXPECT_EQ(t.host.now(), 0.001);
}

// A timeout that schedules itself again with delay 0 fires once per turn of the loop: on the
// wall clock the host clock still moves, and a stop from another thread (a window closed) ends
// the loop.
TEST(GameLoop, ATimeoutThatSchedulesItselfAtOnceNeitherFreezesTheClockNorTheLoop) {
    LoopHost t;
    Watchdog watchdog("a timeout that schedules itself at once");
    std::atomic<int> fires{0};
    std::function<void()> again = [&] {
        ++fires;
        t.host.scheduleHostTimeout(0.0, again);
    };
    t.host.scheduleHostTimeout(0.0, again);
    ASSERT_TRUE(t.loop.setWallClock(true, 1.0));
    // Once the loop has turned a few times (however slowly a loaded machine lets it), not after
    // a time it might not have turned in.
    std::thread stopper([&] {
        while (fires < 3)
            std::this_thread::sleep_for(1ms);
        t.loop.stop();
    });
    t.loop.run();
    stopper.join();
    EXPECT_GT(fires, 1);
    EXPECT_GT(t.host.now(), 0.0);
}

TEST(GameLoop, BadRatesAreRefusedAndChangeNothing) {
    LoopHost t;
    ASSERT_TRUE(t.loop.setWallClock(true, 0.5));
    for (double rate : {-1.0, std::numeric_limits<double>::infinity(),
                        std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_FALSE(t.loop.setWallClock(true, rate)) << rate;
        EXPECT_TRUE(t.loop.followsWallClock());
        EXPECT_EQ(t.loop.rate(), 0.5);
    }
}

TEST(GameLoop, StopFromAnotherThreadEndsRun) {
    LoopHost t;
    Watchdog watchdog("stop from another thread");
    std::thread stopper([&] {
        std::this_thread::sleep_for(20ms);
        t.loop.stop();
    });
    t.loop.run();
    stopper.join();
    EXPECT_TRUE(t.loop.stopped());
}

TEST(GameLoop, RunningOffTheGameThreadIsReported) {
    LoopHost t;
    bool result = true;
    std::thread other([&] { result = t.loop.runOnce(0ms); });
    other.join();
    EXPECT_FALSE(result);
    EXPECT_EQ(t.host.transcript().back(), std::string(host::text::kMisusePrefix) +
                                              "GameLoop::runOnce: " + host::text::kRuleGameThread);
}

// Several threads posting and submitting while the loop runs and follows the wall clock: every
// task and line runs once, on the game thread. Under ThreadSanitizer: no report.
TEST(GameLoop, ManyThreadsPostAndSubmitWhileTheLoopRuns) {
    LoopHost t;
    Watchdog watchdog("many threads");
    ASSERT_TRUE(t.loop.setWallClock(true, 10.0));
    constexpr int kThreads = 4, kEach = 200;
    int tasks = 0, lines = 0;
    bool allOnGameThread = true;
    t.loop.setLineRunner([&](const std::string& line) {
        allOnGameThread = allOnGameThread && t.host.onGameThread();
        if (line == "stop")
            t.loop.stop();
        else
            ++lines;
    });
    std::vector<std::thread> threads;
    for (int n = 0; n < kThreads; ++n) {
        threads.emplace_back([&, n] {
            for (int i = 0; i < kEach; ++i) {
                if ((i + n) % 2 == 0) {
                    t.host.post([&] {
                        allOnGameThread = allOnGameThread && t.host.onGameThread();
                        ++tasks;
                    });
                } else {
                    t.loop.submit("line");
                }
                if (i % 50 == 0)
                    (void)t.loop.setWallClock(true, i % 100 == 0 ? 0.0 : 10.0);
            }
        });
    }
    std::thread joiner([&] {
        for (std::thread& th : threads)
            th.join();
        t.loop.submit("stop");  // after every other line
    });
    t.loop.run();
    joiner.join();
    t.host.runPosted();  // what was posted after the turn that ran "stop" began
    EXPECT_EQ(tasks + lines, kThreads * kEach);
    EXPECT_TRUE(allOnGameThread);
}

}  // namespace
}  // namespace tarvel::test
