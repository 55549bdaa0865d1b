// What Tarvel's callbacks do when they outlive the instance: a host that destroys the instance
// at unload but keeps the module loaded and the plug-in's change handlers, hooks and pending
// timeouts in place (Options::keepCallbacksAfterUnload). Every such callback must do nothing:
// run under the asan preset, any touch of the destroyed instance is a reported use after free.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "boost/names.h"
#include "boost/tarvel.h"
#include "boost_host.h"

namespace tarvel::test {
namespace {

tarvel::test::TestHostOptions KeepingCallbacks() {
    tarvel::test::TestHostOptions options;
    options.keepCallbacksAfterUnload = true;
    return options;
}

std::vector<std::string> RuleLines(const std::vector<std::string>& transcript) {
    std::vector<std::string> lines;
    for (const std::string& line : transcript) {
        if (line == tarvel::kHitTooSoonLine || line.rfind("C velocity ", 0) == 0) {
            lines.push_back(line);
        }
    }
    return lines;
}

constexpr const char* kMatch = R"(
sim game local
sim player A
sim player B
sim player C
tarvel_enabled 1
sim velocity C 1000 0 500
)";

TEST(BoostAfterUnload, PendingBoostsHooksAndHandlersOfAGoneInstanceDoNothing) {
    BoostHost host(KeepingCallbacks());
    ASSERT_TRUE(host.load());
    ASSERT_TRUE(host.runLines(kMatch));
    // Two boosts pending, one of them already stale.
    ASSERT_TRUE(host.runLines("sim bump A C\nsim bump B C"));
    ASSERT_TRUE(host.runLines("plugin unload Tarvel"));

    host.takeLines();
    // The timeouts fire, the hooks run, the change handlers run: all into nothing.
    ASSERT_TRUE(host.runLines(R"(
sim wait 0.1
sim bump A C
sim countdown
sim wait 0.1
tarvel_multiplier_increment 0.5
tarvel_delay 1
tarvel_enabled 0
tarvel_enabled 1
sim bump A C
sim wait 0.1
sim velocity C
)"));
    EXPECT_EQ(RuleLines(host.lines()), std::vector<std::string>{"C velocity 1000 0 500"})
        << host.linesText();
    EXPECT_EQ(host.host().pluginExceptions(), 0);
}

TEST(BoostAfterUnload, CallbacksOfAGoneInstanceNeverReachTheNextOne) {
    BoostHost host(KeepingCallbacks());
    ASSERT_TRUE(host.load());
    ASSERT_TRUE(host.runLines(kMatch));
    ASSERT_TRUE(host.runLines("sim bump A C"));  // a boost of the first instance is pending
    ASSERT_TRUE(host.runLines("plugin unload Tarvel"));

    // The next instance may well live where the first one did; the first one's hooks and
    // its pending boost must still not act on it.
    ASSERT_TRUE(host.load());
    // The variable kept its value; switch it off and on so that the new instance hooks.
    ASSERT_TRUE(host.runLines("tarvel_enabled 0\ntarvel_enabled 1"));
    const Tarvel& second = host.tarvel();
    ASSERT_TRUE(host.runLines("sim bump A C"));
    EXPECT_EQ(second.hitCounts[2], 1) << "only the second instance's own hook counts the hit";
    EXPECT_FLOAT_EQ(second.multipliers[2], 1.1f);

    host.takeLines();
    ASSERT_TRUE(host.runLines("sim wait 0.1\nsim velocity C"));
    // One boost, the second instance's, and no stale ticket of the first one.
    EXPECT_EQ(RuleLines(host.lines()), std::vector<std::string>{"C velocity 1100 0 550"})
        << host.linesText();
}

}  // namespace
}  // namespace tarvel::test
