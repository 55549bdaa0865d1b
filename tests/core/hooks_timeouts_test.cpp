// Hooks on game functions and the host clock's timeouts.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "bakkesmod/wrappers/GameObject/CarWrapper.h"
#include "bakkesmod/wrappers/GameWrapper.h"
#include "core/internal.h"
#include "core/messages.h"
#include "host_fixture.h"

namespace tarvel::test {
namespace {

constexpr char kRun[] = "Function Test.Thing.Run";

class HookTest : public HostTest {
protected:
    TestHostOptions options() const override { return {.modules = {}}; }
    GameWrapper& game() {
        if (!game_)
            game_ = host().hostGameWrapper();
        return *game_;
    }
    std::vector<std::string> seen;

private:
    std::shared_ptr<GameWrapper> game_;
};

TEST_F(HookTest, PreHooksThenPostHooksEachOnceInRegistrationOrder) {
    game().HookEventPost(kRun, [&](std::string name) { seen.push_back("post1 " + name); });
    game().HookEvent(kRun, [&](std::string) { seen.push_back("pre1"); });
    game().HookEventWithCaller<CarWrapper>(
        kRun, [&](CarWrapper car, void* params, std::string name) {
            seen.push_back("pre2 caller " + std::to_string(car.memory_address) + " params " +
                           std::to_string(*static_cast<int*>(params)) + " " + name);
        });
    game().HookEventWithCallerPost<CarWrapper>(kRun, [&](CarWrapper car, void*, std::string) {
        seen.push_back("post2 caller " + std::to_string(car.memory_address));
    });
    game().HookEvent(kRun, [&](std::string) { seen.push_back("pre3"); });
    game().HookEvent("Function Test.Other", [&](std::string) { seen.push_back("other"); });

    int params = 42;
    host().runGameFunction(kRun, 0x1234, &params);
    const std::vector<std::string> expected{
        "pre1", "pre2 caller 4660 params 42 Function Test.Thing.Run", "pre3",
        "post1 Function Test.Thing.Run", "post2 caller 4660"};
    EXPECT_EQ(seen, expected);
    seen.clear();
    host().runGameFunction("Function Test.Nobody", 0, nullptr);  // no hooks: nothing
    EXPECT_TRUE(seen.empty());
}

TEST_F(HookTest, UnhookRemovesOnlyItsKind) {
    game().HookEvent(kRun, [&](std::string) { seen.push_back("pre"); });
    game().HookEventWithCaller<CarWrapper>(
        kRun, [&](CarWrapper, void*, std::string) { seen.push_back("caller"); });
    game().HookEventPost(kRun, [&](std::string) { seen.push_back("post"); });
    game().UnhookEvent(kRun);
    host().runGameFunction(kRun, 0, nullptr);
    EXPECT_EQ(seen, std::vector<std::string>{"post"});
    seen.clear();
    game().UnhookEventPost(kRun);
    game().UnhookEventPost("Function Never.Hooked");
    host().runGameFunction(kRun, 0, nullptr);
    EXPECT_TRUE(seen.empty());
}

TEST_F(HookTest, HooksAddedOrRemovedDuringARunTakeEffectAsDocumented) {
    // A hook that adds another: the new one runs from the next run on. A hook that unhooks:
    // the later hooks of that kind are skipped at once.
    game().HookEvent(kRun, [&](std::string) {
        seen.push_back("adder");
        game().HookEvent(kRun, [&](std::string) { seen.push_back("added"); });
    });
    game().HookEventPost(kRun, [&](std::string) {
        seen.push_back("post unhooker");
        game().UnhookEventPost(kRun);
    });
    game().HookEventPost(kRun, [&](std::string) { seen.push_back("post later"); });
    host().runGameFunction(kRun, 0, nullptr);
    EXPECT_EQ(seen, (std::vector<std::string>{"adder", "post unhooker"}));
    seen.clear();
    host().runGameFunction(kRun, 0, nullptr);
    EXPECT_EQ(seen, (std::vector<std::string>{"adder", "added"}));
}

// Hooks that run their own function again nest no deeper than Hooks::kMaxNestedRuns: the run
// past it is refused with one line, and so is every run nested in the outermost one from then
// on, so two recursive runs per hook do no more work than one.
TEST_F(HookTest, AFunctionRunFromItsOwnHooksNestsOnlySoDeep) {
    for (const int recursions : {1, 2}) {
        SCOPED_TRACE(recursions);
        int runs = 0;
        game().HookEvent(kRun, [&](std::string) {
            ++runs;
            for (int i = 0; i < recursions; ++i)
                host().runGameFunction(kRun, 0, nullptr);
        });
        takeLines();
        host().runGameFunction(kRun, 0, nullptr);
        EXPECT_EQ(runs, 32);
        EXPECT_EQ(takeLines(), std::vector<std::string>{
                                   "tarvel-host: Host::runGameFunction: Function Test.Thing.Run "
                                   "run nested 32 deep (last by host); refused, and so is every "
                                   "run nested in the outermost one until it returns"});
        // The next run from outside starts afresh.
        runs = 0;
        host().runGameFunction(kRun, 0, nullptr);
        EXPECT_EQ(runs, 32);
        game().UnhookEvent(kRun);
        takeLines();
    }
}

TEST_F(HookTest, TimeoutsFireInDueOrderTiesInSchedulingOrder) {
    auto at = [&](const char* name) {
        return [this, name](GameWrapper* gw) {
            seen.push_back(std::string(name) + "@" + std::to_string(host().now()) +
                           (gw == &game() ? "" : " (wrong GameWrapper)"));
        };
    };
    game().SetTimeout(at("c"), 2.0f);
    game().SetTimeout(at("a1"), 1.0f);
    game().SetTimeout(at("a2"), 1.0f);
    game().SetTimeout(at("z"), 0.0f);
    game().SetTimeout(at("neg"), -3.0f);  // counts as 0
    game().SetTimeout(at("late"), 5.0f);
    EXPECT_TRUE(run("sim wait 2"));
    EXPECT_EQ(seen, (std::vector<std::string>{"z@0.000000", "neg@0.000000", "a1@1.000000",
                                              "a2@1.000000", "c@2.000000"}));
    EXPECT_EQ(host().now(), 2.0);
    seen.clear();
    EXPECT_TRUE(run("sim wait 2.5"));
    EXPECT_TRUE(seen.empty());
    EXPECT_TRUE(run("sim wait 0.5"));
    EXPECT_EQ(seen, std::vector<std::string>{"late@5.000000"});
}

TEST_F(HookTest, TimeoutsScheduledByAFiringTimeoutJoinTheSameWait) {
    game().SetTimeout(
        [&](GameWrapper* gw) {
            seen.push_back("first");
            gw->SetTimeout([&](GameWrapper*) { seen.push_back("zero after first"); }, 0.0f);
            gw->SetTimeout([&](GameWrapper*) { seen.push_back("half after first"); }, 0.5f);
            gw->SetTimeout([&](GameWrapper*) { seen.push_back("beyond the wait"); }, 5.0f);
        },
        1.0f);
    game().SetTimeout([&](GameWrapper*) { seen.push_back("tie with first"); }, 1.0f);
    game().SetTimeout([&](GameWrapper*) { seen.push_back("at 1.5, scheduled earlier"); }, 1.5f);
    EXPECT_TRUE(run("sim wait 2"));
    EXPECT_EQ(seen, (std::vector<std::string>{"first", "tie with first",
                                              "at 1.5, scheduled earlier", "half after first"}));
    // Due at once, it waits for the next advance, where it is due first.
    seen.clear();
    game().SetTimeout([&](GameWrapper*) { seen.push_back("zero after the wait"); }, 0.0f);
    EXPECT_TRUE(run("sim wait 0"));
    EXPECT_EQ(seen, (std::vector<std::string>{"zero after first", "zero after the wait"}));
}

// A timeout that schedules itself again at once fires once per advance: it cannot keep a wait
// from returning, whatever counts as 0 (0, a negative delay, NaN, less than half a microsecond).
TEST_F(HookTest, ATimeoutThatSchedulesItselfAtOnceFiresOncePerAdvance) {
    for (const float delay : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), 4e-7f}) {
        SCOPED_TRACE(delay);
        int fires = 0;
        std::function<void(GameWrapper*)> again = [&](GameWrapper* gw) {
            ++fires;
            gw->SetTimeout(again, delay);
        };
        game().SetTimeout(again, delay);
        const auto before = host().impl().timeouts.nowMicros();
        EXPECT_TRUE(run("sim wait 0.001"));
        EXPECT_EQ(fires, 1);
        EXPECT_EQ(host().impl().timeouts.nowMicros(), before + 1000);
        EXPECT_TRUE(run("sim wait 0; sim wait 1"));
        EXPECT_EQ(fires, 3);
        host().impl().timeouts.discardOwnedBy(nullptr);
    }
}

TEST_F(HookTest, TheClockCannotBeAdvancedFromATimeout) {
    game().SetTimeout(
        [&](GameWrapper*) {
            takeLines();
            EXPECT_FALSE(run("sim wait 10"));
            seen = takeLines();
        },
        1.0f);
    EXPECT_TRUE(run("sim wait 1"));
    EXPECT_EQ(
        seen,
        std::vector<std::string>{
            "sim wait: the clock is already advancing (called from a timeout or a match's step); "
            "ignored"});
    EXPECT_EQ(host().now(), 1.0);
}

// The clock counts whole microseconds: a timeout fires at its delay to the microsecond however
// far the clock has run, and a wait that would take it past its end is refused.
TEST_F(HookTest, TheClockStaysExactOverItsWholeRange) {
    const std::string pastEnd =
        "sim wait: 1e+308 seconds from 0 would take the host clock past "
        "its end at 9000000000000 seconds; not advanced";
    auto fired = [&](const char* name) {
        return [this, name](GameWrapper*) { seen.push_back(name); };
    };
    game().SetTimeout(fired("5s"), 5.0f);
    for (int i = 0; i < 2; ++i) {
        takeLines();
        EXPECT_FALSE(run("sim wait 1e308"));
        EXPECT_EQ(takeLines(), std::vector<std::string>{pastEnd});
    }
    EXPECT_TRUE(run("sim wait 0"));
    EXPECT_TRUE(seen.empty());
    EXPECT_TRUE(run("sim wait 4.999999"));
    EXPECT_TRUE(seen.empty());
    EXPECT_TRUE(run("sim wait 0.000001"));
    EXPECT_EQ(seen, std::vector<std::string>{"5s"});

    // Far along the clock a microsecond is still a microsecond, and a float delay lands on the
    // microsecond nearest to it (0.069f is 0.06899999827... seconds).
    struct Step {
        const char* wait;
        const char* firedBy;  // nullptr: nothing fires
    };
    const Step steps[] = {{"0.068999", nullptr},  {"0.000001", "0.069f"}, {"0", nullptr},
                          {"0.0000004", nullptr}, {"0.0000006", "1us"},   {"0.0000004", nullptr}};
    EXPECT_TRUE(run("sim wait 1e12"));
    game().SetTimeout(fired("0.069f"), 0.069f);
    seen.clear();
    for (const Step& step : steps) {
        SCOPED_TRACE(step.wait);
        if (std::string(step.wait) == "0")
            game().SetTimeout(fired("1us"), 0.000001f);
        EXPECT_TRUE(run(std::string("sim wait ") + step.wait));
        EXPECT_EQ(seen, step.firedBy ? std::vector<std::string>{step.firedBy}
                                     : std::vector<std::string>{});
        seen.clear();
    }

    // Up to the end and no further; a timeout due past the end can never fire and is not kept.
    game().SetTimeout(fired("never"), 3e38f);
    EXPECT_EQ(host().impl().leftovers(nullptr), 0u);
    EXPECT_FALSE(run("sim wait 1e30"));
    takeLines();
    // (A wait is a double: whole seconds, then the microseconds left, keep it exact.)
    const auto left = host::Timeouts::kEndMicros - host().impl().timeouts.nowMicros();
    EXPECT_TRUE(run("sim wait " + std::to_string(left / 1'000'000)));
    EXPECT_TRUE(run("sim wait " + host::Timeouts::formatSeconds(left % 1'000'000)));
    EXPECT_EQ(host().impl().timeouts.nowMicros(), host::Timeouts::kEndMicros);
    EXPECT_FALSE(run("sim wait 0.000001"));
    EXPECT_EQ(takeLines(), std::vector<std::string>{
                               "sim wait: 1e-06 seconds from 9000000000000 would take the host "
                               "clock past its end at 9000000000000 seconds; not advanced"});
    EXPECT_TRUE(run("sim wait 0"));
    EXPECT_TRUE(seen.empty());
}

// A delay or a wait in seconds becomes whole microseconds as std::nearbyint would round it (to
// the nearest, ties to even), exactly over the clock's whole range; nothing beyond its end.
TEST(Timeouts, SecondsBecomeTheNearestWholeMicroseconds) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    const struct {
        double seconds;
        std::optional<host::Timeouts::Micros> micros;
    } cases[] = {
        {0.0, 0},
        {-1.0, 0},
        {1e-6, 1},
        {4e-7, 0},
        {6e-7, 1},
        {2.5e-6, 2},  // a tie, to the even neighbour
        {3.5e-6, 4},
        {static_cast<double>(0.069f), 69000},
        {4.999999, 4999999},
        {123456.789012, 123456789012},
        {1e12 + 0.5, 1000000000000500000},
        {9e12, host::Timeouts::kEndMicros},
        {9e12 + 0.002, std::nullopt},
        {1e308, std::nullopt},
        {kInfinity, std::nullopt},
        {kNaN, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(host::Timeouts::toMicros(c.seconds), c.micros);
    }
}

TEST_F(HookTest, HostTimeoutsShareTheQueue) {
    host().scheduleHostTimeout(1.0, [&] { seen.push_back("host"); });
    game().SetTimeout([&](GameWrapper*) { seen.push_back("sdk"); }, 1.0f);
    host().advance(1.0);
    EXPECT_EQ(seen, (std::vector<std::string>{"host", "sdk"}));
}

// A ticker that notes each step's clock reading, in microseconds.
class StepNoter : public host::Ticker {
public:
    explicit StepNoter(host::Host& host, std::vector<std::string>& seen)
        : host_(host), seen_(seen) {}
    void tick() override {
        seen_.push_back("step " + std::to_string(std::llround(host_.now() * 1e6)));
        if (onTick)
            onTick();
    }
    std::function<void()> onTick;

private:
    host::Host& host_;
    std::vector<std::string>& seen_;
};

TEST_F(HookTest, ATickerStepsAtItsRoundedStepTimesBetweenTheTimeouts) {
    StepNoter steps(host(), seen);
    host().advance(0.5);  // the steps count from when the ticker is set
    host().setTicker(&steps, 120);
    // Due before the second step, exactly at the third, and after the third.
    game().SetTimeout([&](GameWrapper*) { seen.push_back("timeout 0.01"); }, 0.01f);
    host().scheduleHostTimeout(0.025, [&] { seen.push_back("timeout at step 3"); });
    game().SetTimeout([&](GameWrapper*) { seen.push_back("timeout 0.03"); }, 0.03f);
    host().advance(0.03);
    const std::vector<std::string> expected{"step 508333",       "timeout 0.01", "step 516667",
                                            "timeout at step 3", "step 525000",  "timeout 0.03"};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(host().nextTimeoutDue(), 0.533333);  // the next step
    seen.clear();
    host().setTicker(nullptr, 0);
    host().advance(1.0);
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(host().nextTimeoutDue(), std::nullopt);
}

TEST_F(HookTest, ATickersStepIsAnAdvanceOfItsOwn) {
    StepNoter steps(host(), seen);
    // What a step schedules to fall due at once fires right after it, at its time, and a wait
    // from inside a step is refused.
    steps.onTick = [&] {
        game().SetTimeout(
            [&](GameWrapper*) {
                seen.push_back("at once " + std::to_string(std::llround(host().now() * 1e6)));
            },
            0.0f);
        EXPECT_FALSE(run("sim wait 1"));
    };
    host().setTicker(&steps, 100);
    host().advance(0.02);
    const std::vector<std::string> expected{"step 10000", "at once 10000", "step 20000",
                                            "at once 20000"};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(lastLine(), host::text::kSimWaitNested);
    host().setTicker(nullptr, 0);
}

TEST_F(HookTest, ATickerSetFromItsOwnStepTakesEffectAtOnce) {
    StepNoter steps(host(), seen);
    int left = 3;
    steps.onTick = [&] {
        if (--left == 0)
            host().setTicker(nullptr, 0);
    };
    host().setTicker(&steps, 1000);
    host().advance(1.0);
    EXPECT_EQ(seen, (std::vector<std::string>{"step 1000", "step 2000", "step 3000"}));
    EXPECT_EQ(host().now(), 1.0);
}

TEST_F(HookTest, ExecuteRunsOnTheGameThreadAtTheNextStep) {
    game().Execute([&](GameWrapper*) { seen.push_back("executed"); });
    EXPECT_TRUE(seen.empty());
    EXPECT_TRUE(run("sim wait 0"));
    EXPECT_EQ(seen, std::vector<std::string>{"executed"});
}

}  // namespace
}  // namespace tarvel::test
