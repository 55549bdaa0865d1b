// Snapshots read on other threads while the game thread runs hits, boosts, respawns and new
// games, and subscriptions made and dropped from another thread. Under ThreadSanitizer
// (`ctest --preset tsan`) it must report nothing; elsewhere it still checks that every snapshot a
// reader took is whole.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "host_fixture.h"
#include "sim/game.h"

namespace tarvel::test {
namespace {

using tarvel::sim::SnapshotPtr;

TEST(SnapshotRaces, ReadersOnOtherThreadsSeeWholeSnapshots) {
    tarvel::test::TestHost test;
    tarvel::sim::Game game(test.host());
    // A reader of every snapshot from the start, as the window has; another comes and goes below.
    tarvel::sim::SnapshotSubscription everyOne = game.onSnapshot([](const SnapshotPtr&) {});
    for (const char* line : {"sim game local", "sim player A", "sim player B", "sim player C",
                             "plugin load Tarvel", "tarvel_enabled 1", "sim velocity C 100 0 50"}) {
        ASSERT_TRUE(test.run(line)) << line;
    }
    std::atomic<bool> done{false};
    std::atomic<int> broken{0};
    std::atomic<long> read{0};
    auto whole = [&](const SnapshotPtr& s) {
        for (const auto& player : s->players) {
            if (player.name.empty())
                ++broken;
            if (player.hasCar) {
                const auto& v = player.car.velocity;
                const double speed =
                    std::sqrt(double(v[0]) * v[0] + double(v[1]) * v[1] + double(v[2]) * v[2]);
                if (std::abs(speed - player.car.speed) > 1e-3 * (1 + speed))
                    ++broken;
            }
        }
    };
    std::thread reader([&] {
        std::uint64_t last = 0;
        // At least one read, however late this thread gets to run.
        do {
            const SnapshotPtr s = game.snapshot();
            if (s->step < last)
                ++broken;  // went back
            last = s->step;
            whole(s);
            ++read;
        } while (!done.load());
    });
    // Another reader subscribes and unsubscribes over and over, while deliveries run.
    std::atomic<long> delivered{0};
    std::thread subscriber([&] {
        while (!done.load()) {
            tarvel::sim::SnapshotSubscription subscription =
                game.onSnapshot([&](const SnapshotPtr& s) {
                    whole(s);
                    ++delivered;
                });
            std::this_thread::yield();
        }
    });
    for (int round = 0; round < 300; ++round) {
        ASSERT_TRUE(test.run("sim bump A C; sim bump B A; sim wait 0.1"));
        if (round % 25 == 0) {
            ASSERT_TRUE(test.run("sim respawn C; sim velocity C 100 0 50"));
        }
        if (round % 100 == 99) {
            ASSERT_TRUE(test.run("sim countdown"));
        }
    }
    done = true;
    reader.join();
    subscriber.join();
    EXPECT_EQ(broken.load(), 0);
    EXPECT_GT(read.load(), 0);
    EXPECT_GT(game.snapshot()->recentBoosts.size(), 0u);
    EXPECT_EQ(test.host().misuseCount(), 0);
}

}  // namespace
}  // namespace tarvel::test
