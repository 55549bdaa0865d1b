// The live match: its world and the game records as one, the events it runs through the host's
// paths, its commands, its end, its determinism and its recording, with the real plug-ins loaded.
//
// Index of this file:
// [SECTION] Helpers
// [SECTION] Boosts and velocities
// [SECTION] Long seeded matches
// [SECTION] Events
// [SECTION] Commands, drivers, the end
// [SECTION] Ended from inside
// [SECTION] Determinism and the recording
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "bakkesmod/wrappers/GameObject/CarWrapper.h"
#include "bakkesmod/wrappers/GameWrapper.h"
#include "core/normalise.h"
#include "host_fixture.h"
#include "match/field.h"
#include "match/match.h"
#include "match/messages.h"
#include "sim/game.h"

namespace tarvel::test {
namespace {

namespace field = match::field;

//-----------------------------------------------------------------------------
// [SECTION] Helpers
//-----------------------------------------------------------------------------

// The field's outline (walls and goal boxes), as the world builds it.
std::vector<match::Vec2> outline() {
    using namespace field;
    const float w = kHalfWidth, l = kHalfLength, c = kCorner, g = kGoalHalfWidth;
    const float back = kHalfLength + kGoalDepth;
    return {{-g, -l},    {-g, -back}, {g, -back},   {g, -l},     {w - c, -l}, {w, -l + c},
            {w, l - c},  {w - c, l},  {g, l},       {g, back},   {-g, back},  {-g, l},
            {-w + c, l}, {-w, l - c}, {-w, -l + c}, {-w + c, -l}};
}

bool inside(const std::vector<match::Vec2>& polygon, match::Vec2 p) {
    bool in = false;
    for (std::size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
        const match::Vec2 a = polygon[i], b = polygon[j];
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x)
            in = !in;
    }
    return in;
}

// The corners of a car at a place and a heading.
std::vector<match::Vec2> corners(match::Vec2 at, float yaw) {
    const float c = std::cos(yaw), s = std::sin(yaw);
    std::vector<match::Vec2> out;
    for (const float fx : {-1.0f, 1.0f}) {
        for (const float fy : {-1.0f, 1.0f}) {
            const float x = fx * field::kCarHalfLength, y = fy * field::kCarHalfWidth;
            out.push_back({at.x + c * x - s * y, at.y + s * x + c * y});
        }
    }
    return out;
}

float length(match::Vec2 v) {
    return std::hypot(v.x, v.y);
}

bool finite(const Vector& v) {
    return std::isfinite(v.X) && std::isfinite(v.Y) && std::isfinite(v.Z);
}

std::vector<std::string> matching(const std::vector<std::string>& lines, const std::string& part) {
    std::vector<std::string> out;
    for (const std::string& line : lines) {
        if (line.find(part) != std::string::npos)
            out.push_back(line);
    }
    return out;
}

// A bump as the match tells it: the caller and the hit player.
const std::regex kBumpLine(R"(match \d+:\d\d\.\d\d\d: (\S+) bumps (\S+) at \d+ uu/s)");

class MatchTest : public HostTest {
protected:
    TestHostOptions options() const override { return {.game = true}; }
    sim::Game& game() { return testHost().game(); }
    match::Match& theMatch() { return testHost().session().match(); }
    // Plays up to and through the next step of the world.
    void step() {
        const std::uint64_t before = theMatch().steps();
        while (theMatch().running() && theMatch().steps() == before)
            host().advance(*host().nextTimeoutDue() - host().now());
    }
    game::Pri* player(const std::string& name) { return game().findPlayer(name); }
    bool runLines(std::string_view lines) { return testHost().runLines(lines); }
};

//-----------------------------------------------------------------------------
// [SECTION] Boosts and velocities
//-----------------------------------------------------------------------------

// Every boost Tarvel gives in a seeded match is the multiplier its rule has built up for that
// player times the velocity the world had given the car, component by component in single
// precision, and the speed after is that multiple of the speed before, to float precision.
TEST_F(MatchTest, ABoostIsTheMultiplierTimesTheSpeedTheWorldGaveTheCar) {
    ASSERT_TRUE(runLines(R"(plugin load Tarvel
tarvel_enabled 1
tarvel_multiplier_increment 0.25
sim game local
sim match start 4v4 seed=11 minutes=2)"));
    struct Boost {
        sim::BoostEvent event;
        float expected = 1.0f;
        Vector worldGave;
    };
    std::vector<Boost> boosts;
    std::map<std::string, float> multipliers;  // by player name, as the rule builds them
    std::map<std::string, Vector> lastSeen;    // each car's velocity in the latest snapshot
    std::uint64_t hits = 0, boostsSeen = 0, notes = 0;
    auto subscription = game().onSnapshot([&](const sim::SnapshotPtr& s) {
        ASSERT_LE(s->hitCount - hits, sim::Snapshot::kRecentEvents);
        ASSERT_LE(s->boostCount - boostsSeen, sim::Snapshot::kRecentEvents);
        // Hits first, then a countdown of the same step (a goal's kickoff comes after the bumps).
        for (std::size_t i = s->recentHits.size() - (s->hitCount - hits); i < s->recentHits.size();
             ++i)
            multipliers[s->recentHits[i].hit] =
                0.25f + multipliers.try_emplace(s->recentHits[i].hit, 1.0f).first->second;
        for (std::size_t i = s->recentNotes.size() - (s->noteCount - notes);
             i < s->recentNotes.size(); ++i) {
            if (s->recentNotes[i].kind == sim::NoteKind::Countdown)
                multipliers.clear();
        }
        for (std::size_t i = s->recentBoosts.size() - (s->boostCount - boostsSeen);
             i < s->recentBoosts.size(); ++i) {
            const sim::BoostEvent& e = s->recentBoosts[i];
            const auto m = multipliers.find(e.player);
            boosts.push_back({e, m == multipliers.end() ? 1.0f : m->second, lastSeen[e.player]});
        }
        hits = s->hitCount;
        boostsSeen = s->boostCount;
        notes = s->noteCount;
        for (const sim::PlayerView& p : s->players) {
            if (p.hasCar)
                lastSeen[p.name] = Vector(p.car.velocity[0], p.car.velocity[1], p.car.velocity[2]);
        }
    });
    ASSERT_TRUE(run("sim wait 160"));
    ASSERT_FALSE(theMatch().running());
    ASSERT_GE(boosts.size(), 20u);
    for (const Boost& b : boosts) {
        const sim::BoostEvent& e = b.event;
        SCOPED_TRACE(e.player + " at " + std::to_string(e.time));
        EXPECT_EQ(e.writer, "Tarvel");
        // What Tarvel read is what the world had written to the record after its last step.
        EXPECT_EQ(e.before[0], b.worldGave.X);
        EXPECT_EQ(e.before[1], b.worldGave.Y);
        EXPECT_EQ(e.before[2], 0.0f);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(e.after[k], e.before[k] * b.expected);
        EXPECT_NEAR(e.speedAfter, b.expected * e.speedBefore, 4e-7f * e.speedAfter + 1e-6f);
    }
}

// A velocity written to a car's record between steps, by the game's own command or through the
// SDK, is its body's at the next step; the world keeps it finite and within its limit.
TEST_F(MatchTest, AVelocityWrittenBetweenStepsIsTheBodysAtTheNextStep) {
    ASSERT_TRUE(runLines("sim game local\nsim match start 1v0 bots=0"));
    ASSERT_TRUE(run("sim wait 3.1"));  // past the countdown
    const match::World& world = *theMatch().world();
    game::Pri* blue = player("blue1");
    ASSERT_NE(blue, nullptr);
    ASSERT_TRUE(run("sim velocity blue1 1500 -800 30"));
    step();
    // One step of coasting and of the tyres' grip across the car, no more.
    EXPECT_NEAR(world.velocity(0).x, 1500.0f, 40.0f);
    EXPECT_NEAR(world.velocity(0).y, -800.0f, 40.0f);
    EXPECT_EQ(blue->car->velocity.Z, 0.0f);  // the world is flat
    EXPECT_EQ(blue->car->velocity.X, world.velocity(0).x);

    auto sdk = host().hostGameWrapper();
    CarWrapper car(reinterpret_cast<std::uintptr_t>(blue->car));
    struct Case {
        Vector written;
        float speedAfter;  // about, after a step
    };
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {Vector(0.0f, 2000.0f, 0.0f), 2000.0f},
        {Vector(3e38f, 3e38f, 0.0f), field::kMaxCarSpeed},  // cut to the world's limit
        {Vector(inf, 0.0f, 0.0f), 0.0f},                    // not a velocity: the car stops
        {Vector(std::nanf(""), 5.0f, 5.0f), 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written.X);
        car.SetVelocity(c.written);
        step();
        EXPECT_TRUE(finite(blue->car->velocity));
        EXPECT_NEAR(length(world.velocity(0)), c.speedAfter, 0.01f * c.speedAfter + 40.0f);
    }
}

//-----------------------------------------------------------------------------
// [SECTION] Long seeded matches
//-----------------------------------------------------------------------------

// Five-minute matches of eight cars with the rule boosting hard and velocities written from
// outside now and then: after every step every car is wholly inside the walls and goal boxes,
// the ball too, and every velocity is finite.
TEST_F(MatchTest, LongSeededMatchesKeepEveryCarOnTheFieldWithAFiniteVelocity) {
    ASSERT_TRUE(runLines(
        "plugin load Tarvel\ntarvel_enabled 1\ntarvel_multiplier_increment 1\ntarvel_delay 0.02"));
    const std::vector<match::Vec2> walls = outline();
    auto sdk = host().hostGameWrapper();
    for (const int seed : {1, 2, 3}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        ASSERT_TRUE(run("sim game local"));
        ASSERT_TRUE(run("sim match start 4v4 minutes=5 seed=" + std::to_string(seed)));
        const std::vector<const game::Pri*> players = theMatch().players();
        ASSERT_EQ(players.size(), 8u);
        int steps = 0;
        while (theMatch().running()) {
            step();
            ++steps;
            if (!theMatch().running())
                break;
            const match::World& world = *theMatch().world();
            for (int i = 0; i < world.carCount(); ++i) {
                const game::Pri* pri = players[static_cast<std::size_t>(i)];
                if (pri->car) {
                    ASSERT_TRUE(finite(pri->car->velocity))
                        << pri->name->text << " at step " << steps;
                }
                if (!world.hasCar(i))
                    continue;
                for (const match::Vec2 corner : corners(world.position(i), world.yaw(i)))
                    ASSERT_TRUE(inside(walls, corner)) << pri->name->text << " at step " << steps
                                                       << ": " << corner.x << " " << corner.y;
            }
            ASSERT_TRUE(inside(walls, world.ballPosition())) << "the ball at step " << steps;
            // Every 7 s, one car is given an absurd velocity from outside.
            if (steps % 840 == 0) {
                const game::Pri* pri = players[static_cast<std::size_t>(steps / 840 % 8)];
                if (pri->car) {
                    CarWrapper(reinterpret_cast<std::uintptr_t>(pri->car))
                        .SetVelocity(Vector(steps % 1680 == 0 ? 1e30f : -3e38f, 2e38f, 0.0f));
                }
            }
        }
        EXPECT_GE(steps, 300 * field::kStepsPerSecond);
    }
}

//-----------------------------------------------------------------------------
// [SECTION] Events
//-----------------------------------------------------------------------------

class ProbedMatchTest : public MatchTest {
protected:
    TestHostOptions options() const override { return {.modules = {}, .game = true}; }
    void SetUp() override {
        MatchTest::SetUp();
        testHost().addModule(SIM_PROBE_MODULE);
        ASSERT_TRUE(run("plugin load SimProbe"));
    }
};

// A bump the world finds runs the bumper-hit function with the caller's car and the hit car in
// the parameter block, as `sim bump` does; a kickoff runs the countdown function with the game.
TEST_F(ProbedMatchTest, BumpsAndKickoffsReachPluginsAsTheSimCommandsDo) {
    ASSERT_TRUE(run("sim game local"));
    takeLines();
    ASSERT_TRUE(run("sim match start 3v3 seed=10 minutes=1"));
    ASSERT_TRUE(run("sim wait 70"));
    const std::vector<std::string> seen = takeLines();
    int bumps = 0, kickoffs = 0;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        std::smatch m;
        if (std::regex_match(seen[i], m, kBumpLine)) {
            ++bumps;
            ASSERT_LT(i + 1, seen.size());
            EXPECT_EQ(seen[i + 1], "probe: bump caller " + m[1].str() + ", hit " + m[2].str());
        }
        if (seen[i].ends_with(": kickoff, countdown begins")) {
            ++kickoffs;
            ASSERT_LT(i + 1, seen.size());
            EXPECT_EQ(seen[i + 1],
                      "probe: countdown: in game 1, online 0, replay 0, online game none, server "
                      "the game, playlist -1, players 6");
        }
    }
    EXPECT_GE(bumps, 5);
    EXPECT_EQ(kickoffs, 1 + static_cast<int>(
                                matching(seen, ": goal for ").size()));  // the start's, each goal's
}

// A demolished car is gone (no car, no body) until it respawns 3 s later in a new car, unless a
// kickoff brings it back first. Matches are played until one had a demolition and a respawn
// (which seed does it first depends on the build's floating point).
TEST_F(MatchTest, ADemolishedCarIsGoneForThreeSeconds) {
    ASSERT_TRUE(runLines("plugin load Tarvel\ntarvel_enabled 1"));
    int demolitions = 0, respawns = 0, told = 0;
    for (int seed = 13; seed < 43 && respawns == 0; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        ASSERT_TRUE(run("sim game local"));
        ASSERT_TRUE(run("sim match start 3v3 minutes=2 seed=" + std::to_string(seed)));
        const std::vector<const game::Pri*> players = theMatch().players();
        std::vector<double> goneAt(players.size(), -1.0);
        std::vector<int> carNumber(players.size(), 0);
        std::vector<match::Vec2> place(players.size());  // after the step before
        while (theMatch().running()) {
            for (std::size_t i = 0; i < players.size(); ++i) {
                if (theMatch().world()->hasCar(static_cast<int>(i)))
                    place[i] = theMatch().world()->position(static_cast<int>(i));
            }
            const std::uint64_t seq = host().lastLogSeq();
            step();
            bool kickoff = false;
            for (const host::LogLine& line : host().linesSince(seq)) {
                kickoff = kickoff || line.text.find(": kickoff") != std::string::npos;
                told += line.text.find(" demolishes ") != std::string::npos;
            }
            for (std::size_t i = 0; i < players.size() && theMatch().running(); ++i) {
                const game::Pri* pri = players[i];
                if (!pri->car && goneAt[i] < 0.0) {
                    goneAt[i] = host().now();
                    ++demolitions;
                    EXPECT_FALSE(theMatch().world()->hasCar(static_cast<int>(i)));
                    // The view of the field marks it where it was: one step from there at most.
                    const sim::CarPose pose = game().snapshot()->match.cars.at(i);
                    EXPECT_TRUE(pose.demolished);
                    EXPECT_FALSE(pose.onField);
                    EXPECT_LT(std::hypot(pose.x - place[i].x, pose.y - place[i].y),
                              field::kMaxCarSpeed * field::kStepSeconds);
                } else if (pri->car && goneAt[i] >= 0.0) {
                    if (!kickoff) {
                        EXPECT_NEAR(host().now() - goneAt[i], field::kRespawnSeconds, 1e-6);
                    }
                    EXPECT_NE(game().carNumber(pri->car), carNumber[i]);
                    EXPECT_TRUE(theMatch().world()->hasCar(static_cast<int>(i)));
                    goneAt[i] = -1.0;
                    ++respawns;
                }
                if (pri->car)
                    carNumber[i] = game().carNumber(pri->car);
            }
        }
    }
    EXPECT_GE(demolitions, 1);
    EXPECT_GE(respawns, 1);
    EXPECT_EQ(told, demolitions);
}

// A goal counts, and its kickoff puts the ball at the centre and holds every car still on its
// spot for the countdown's 3 s.
TEST_F(MatchTest, AGoalKicksOffAndTheCountdownHoldsTheCars) {
    // The first match of these seeds with a goal before its end.
    for (int seed = 8; seed < 38; ++seed) {
        ASSERT_TRUE(run("sim game local"));
        takeLines();
        ASSERT_TRUE(run("sim match start 3v3 minutes=2 seed=" + std::to_string(seed)));
        while (theMatch().running() && theMatch().score(0) + theMatch().score(1) == 0)
            step();
        if (theMatch().running())
            break;
    }
    ASSERT_TRUE(theMatch().running());
    const std::vector<std::string> said = takeLines();
    ASSERT_EQ(matching(said, "goal for").size(), 1u);
    ASSERT_EQ(matching(said, "kickoff, countdown begins").size(), 2u);  // the start's, the goal's
    const match::World& world = *theMatch().world();
    std::vector<match::Vec2> spots;
    for (int i = 0; i < world.carCount(); ++i)
        spots.push_back(world.position(i));
    for (int n = 0; n < 3 * field::kStepsPerSecond - 2; ++n) {
        step();
        EXPECT_EQ(length(world.ballPosition()), 0.0f);
        for (int i = 0; i < world.carCount(); ++i) {
            EXPECT_EQ(world.position(i).x, spots[static_cast<std::size_t>(i)].x);
            EXPECT_EQ(length(world.velocity(i)), 0.0f);
        }
    }
    step();
    step();
    EXPECT_EQ(matching(takeLines(), ": go").size(), 1u);
}

//-----------------------------------------------------------------------------
// [SECTION] Commands, drivers, the end
//-----------------------------------------------------------------------------

TEST_F(MatchTest, BadCommandsSayWhatIsWrongAndChangeNothing) {
    namespace t = match::text;
    EXPECT_FALSE(run("sim match start"));
    EXPECT_EQ(lastLine(), t::kErrNoGame);
    ASSERT_TRUE(runLines(
        "sim game local\nsim player Ann\nsim player Bob spectator\nsim player Cy team=255"));
    struct Case {
        const char* line;
        std::string error;
    };
    const Case cases[] = {
        {"sim match",
         "sim match: wrong arguments; usage: sim match start [NvM] [seed=S] [minutes=M] [bots=N] "
         "[difficulty=easy|normal|hard] | sim match stop | sim match show"},
        {"sim match begin",
         "sim match: wrong arguments; usage: sim match start [NvM] [seed=S] [minutes=M] [bots=N] "
         "[difficulty=easy|normal|hard] | sim match stop | sim match show"},
        {"sim match show now",
         "sim match: wrong arguments; usage: sim match start [NvM] [seed=S] [minutes=M] [bots=N] "
         "[difficulty=easy|normal|hard] | sim match stop | sim match show"},
        {"sim match stop", "sim match stop: no match is being played"},
        {"sim match start 5v3",
         "sim match: '5v3' is not a valid NvM (each side 0 to 4, at least one car)"},
        {"sim match start 0v0",
         "sim match: '0v0' is not a valid NvM (each side 0 to 4, at least one car)"},
        {"sim match start 3x3",
         "sim match: '3x3' is not a valid NvM (each side 0 to 4, at least one car)"},
        {"sim match start 1v1 2v2", "sim match: option 'NvM' given twice"},
        {"sim match start seed=-1",
         "sim match: '-1' is not a valid seed (a whole number from 0 to 9223372036854775807)"},
        {"sim match start seed=1.5",
         "sim match: '1.5' is not a valid seed (a whole number from 0 to 9223372036854775807)"},
        {"sim match start seed=1 seed=2", "sim match: option 'seed' given twice"},
        {"sim match start minutes=0",
         "sim match: '0' is not a valid number of minutes (more than 0, at most 60)"},
        {"sim match start minutes=61",
         "sim match: '61' is not a valid number of minutes (more than 0, at most 60)"},
        {"sim match start minutes=nan",
         "sim match: 'nan' is not a valid number of minutes (more than 0, at most 60)"},
        {"sim match start bots=x",
         "sim match: 'x' is not a valid number of bots (0 to the number of cars)"},
        {"sim match start bots=2", "sim match: bots=2, but only 1 cars play"},
        {"sim match start difficulty=brutal",
         "sim match: 'brutal' is not a valid difficulty (easy, normal, hard)"},
        {"sim match start fast",
         "sim match: unknown option 'fast' (NvM, seed=S, minutes=M, bots=N, "
         "difficulty=easy|normal|hard)"},
        {"sim drive Ann 1 0", "sim drive: no match is being played"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        takeLines();
        EXPECT_FALSE(run(c.line));
        EXPECT_EQ(takeLines(), std::vector<std::string>{c.error});
        EXPECT_FALSE(theMatch().running());
        EXPECT_EQ(game().players().size(), 3u);
    }
    // A name NvM would add is taken: none is added.
    ASSERT_TRUE(run("sim player orange2"));
    EXPECT_FALSE(run("sim match start 2v2"));
    EXPECT_EQ(lastLine(), "sim match: there is already a player named 'orange2'");
    EXPECT_EQ(game().players().size(), 4u);

    ASSERT_TRUE(run("sim match start bots=0"));
    const Case driving[] = {
        {"sim match start", t::kErrPlaying},
        {"sim drive Zed 1 0", "sim drive: no player named 'Zed' in the game"},
        {"sim drive Bob 1 0", "sim drive: 'Bob' has no car in the match"},  // a spectator
        {"sim drive Cy 1 0", "sim drive: 'Cy' has no car in the match"},    // no team
        {"sim drive Ann 2 0", "sim drive: '2' is not a valid throttle (-1 to 1)"},
        {"sim drive Ann 1 -1.5", "sim drive: '-1.5' is not a valid steer (-1 to 1)"},
        {"sim drive Ann 1 0 turbo", "sim drive: 'turbo' is not `boost`"},
        {"sim drive Ann 1",
         "sim drive: wrong arguments; usage: sim drive NAME THROTTLE STEER [boost]"},
    };
    for (const Case& c : driving) {
        SCOPED_TRACE(c.line);
        takeLines();
        EXPECT_FALSE(run(c.line));
        EXPECT_EQ(takeLines(), std::vector<std::string>{c.error});
    }
    EXPECT_EQ(theMatch().players().size(), 2u);  // Ann and orange2
}

// The game's own commands between two steps change the cars under the match: a car destroyed
// (`sim demolish`) or given anew (`sim respawn`) is what `sim match show`, the next step and the
// snapshots' view of the field (the window's arena) see, never the record that went.
TEST_F(MatchTest, CarsChangedBetweenStepsAreTheOnesTheMatchSees) {
    ASSERT_TRUE(runLines("sim game local\nsim match start 1v1 bots=0\nsim wait 3.5"));
    const match::Vec2 where = theMatch().world()->position(0);
    ASSERT_TRUE(run("sim demolish blue1"));
    takeLines();
    ASSERT_TRUE(run("sim match show"));
    EXPECT_EQ(matching(takeLines(), "blue1 (blue, no driver): no car").size(), 1u);
    step();
    EXPECT_FALSE(theMatch().world()->hasCar(0));
    ASSERT_TRUE(run("sim match show"));
    EXPECT_EQ(matching(takeLines(), "blue1 (blue, no driver): demolished, back in ").size(), 1u);
    {
        // Off the field, and marked where it was demolished until it respawns.
        const sim::SnapshotPtr s = game().snapshot();
        ASSERT_EQ(s->match.cars.size(), 2u);
        const sim::CarPose& blue = s->match.cars[0];
        EXPECT_FALSE(blue.onField);
        EXPECT_TRUE(blue.demolished);
        EXPECT_EQ(blue.x, where.x);
        EXPECT_EQ(blue.y, where.y);
        EXPECT_TRUE(s->match.cars[1].onField);
        EXPECT_FALSE(s->match.cars[1].demolished);
    }
    ASSERT_TRUE(run("sim respawn blue1"));
    ASSERT_TRUE(run("sim respawn orange1"));  // the old car goes, a new one comes
    takeLines();
    ASSERT_TRUE(run("sim match show"));
    // Until the next step places them: the new car of one that was waiting to respawn, the
    // record that replaced another's.
    const std::vector<std::string> shown = takeLines();
    EXPECT_EQ(matching(shown, "blue1 (blue, no driver): demolished").size(), 1u);
    EXPECT_EQ(matching(shown, "orange1 (orange, no driver): no car").size(), 1u);
    step();
    EXPECT_TRUE(theMatch().world()->hasCar(0));
    EXPECT_TRUE(theMatch().world()->hasCar(1));
    ASSERT_TRUE(run("sim match show"));
    EXPECT_EQ(matching(takeLines(), "no driver): speed 0 uu/s").size(), 2u);
    const sim::SnapshotPtr s = game().snapshot();
    EXPECT_TRUE(s->match.cars[0].onField);
    EXPECT_FALSE(s->match.cars[0].demolished);
}

// Without a bot a car stands still until it is driven; `sim drive` drives it as told: the
// throttle and the boost up to the boosted top speed, the steering to the right.
TEST_F(MatchTest, DriveTakesACarAndAnUndrivenOneStandsStill) {
    ASSERT_TRUE(runLines("sim game local\nsim match start 1v1 bots=1 seed=3"));
    ASSERT_TRUE(run("sim wait 4"));
    const match::World& world = *theMatch().world();
    EXPECT_EQ(length(world.velocity(0)), 0.0f);    // blue1: nobody drives it
    EXPECT_GT(length(world.velocity(1)), 500.0f);  // orange1, the bot
    takeLines();
    ASSERT_TRUE(run("sim match show"));
    EXPECT_EQ(matching(takeLines(), "match:   blue1 (blue, no driver): speed 0 uu/s").size(), 1u);
    const float yaw = world.yaw(0);
    ASSERT_TRUE(run("sim drive blue1 1 0 boost"));
    EXPECT_EQ(lastLine(), "match 0:04.000: blue1 drives: throttle 1, steer 0, boost");
    ASSERT_TRUE(run("sim match show"));
    EXPECT_EQ(matching(takeLines(), "match:   blue1 (blue, driven): speed 0 uu/s").size(), 1u);
    ASSERT_TRUE(run("sim wait 1.5"));
    EXPECT_NEAR(world.yaw(0), yaw, 0.05f);
    ASSERT_TRUE(run("sim wait 1.5"));
    // The kickoff's boost took it past the throttle's top speed.
    EXPECT_GT(length(world.velocity(0)), field::kThrottleTopSpeed + 300.0f);
    EXPECT_LE(length(world.velocity(0)), field::kBoostTopSpeed + 1.0f);
    ASSERT_TRUE(run("sim drive blue1 1 1"));
    ASSERT_TRUE(run("sim wait 0.2"));
    EXPECT_LT(world.yaw(0), yaw - 0.1f);  // clockwise: to the right
    // The other car's bot keeps driving it, and a driven bot's car is the driver's from then on.
    ASSERT_TRUE(run("sim drive orange1 0 0"));
    ASSERT_TRUE(run("sim wait 3"));
    EXPECT_LT(length(world.velocity(1)), 50.0f);
}

// At its end a match prints one line per player, whose counts add up with what the transcript
// told, and hands the same to the snapshots as notes (the trace's rows).
TEST_F(MatchTest, AMatchEndsWithASummaryPerPlayer) {
    ASSERT_TRUE(
        runLines("plugin load Tarvel\ntarvel_enabled 1\nsim game local\nsim match start 3v3 seed=5 "
                 "minutes=1.5"));
    std::vector<sim::NoteEvent> notes;
    std::uint64_t noteCount = 0;
    auto subscription = game().onSnapshot([&](const sim::SnapshotPtr& s) {
        for (std::size_t i =
                 s->recentNotes.size() -
                 std::min<std::uint64_t>(s->noteCount - noteCount, s->recentNotes.size());
             i < s->recentNotes.size(); ++i) {
            if (s->recentNotes[i].kind == sim::NoteKind::Match)
                notes.push_back(s->recentNotes[i]);
        }
        noteCount = s->noteCount;
    });
    ASSERT_TRUE(run("sim wait 120"));
    const std::vector<std::string> said = lines();
    ASSERT_EQ(matching(said, ": full time: blue ").size(), 1u);
    const std::vector<match::PlayerSummary> summary = theMatch().summary();
    ASSERT_EQ(summary.size(), 6u);
    int given = 0, taken = 0, boosts = 0, goals = 0;
    for (const match::PlayerSummary& s : summary) {
        given += s.bumpsGiven;
        taken += s.bumpsTaken;
        boosts += s.boostsReceived;
        goals += s.goals;
        EXPECT_EQ(matching(said, "Tarvel sets " + s.name + "'s speed").size(),
                  static_cast<std::size_t>(s.boostsReceived));
        EXPECT_EQ(matching(said, "match:   " + s.name + " (").size(), 1u);
        EXPECT_GT(s.topSpeed, 1000.0f);
    }
    const std::size_t bumpLines =
        std::count_if(said.begin(), said.end(),
                      [](const std::string& line) { return std::regex_match(line, kBumpLine); });
    EXPECT_EQ(given, static_cast<int>(bumpLines));
    EXPECT_EQ(taken, given);
    EXPECT_GT(boosts, 0);
    // Goals are credited to the last toucher of the scoring team.
    const std::vector<std::string> end = matching(said, ": full time: ");
    std::smatch m;
    const std::string endLine = end[0];
    ASSERT_TRUE(std::regex_search(endLine, m, std::regex(R"(blue (\d+), orange (\d+))")));
    EXPECT_LE(goals, std::stoi(m[1]) + std::stoi(m[2]));
    // The notes: each goal, the end, and a summary per player with its name and team.
    std::vector<std::string> summaries;
    for (const sim::NoteEvent& n : notes) {
        if (!n.player.empty()) {
            summaries.push_back(n.player);
            EXPECT_TRUE(n.text.starts_with("bumps given ")) << n.text;
            EXPECT_EQ(n.team, n.player.starts_with("blue") ? 0 : 1);
        }
    }
    EXPECT_EQ(summaries, (std::vector<std::string>{"blue1", "orange1", "blue2", "orange2", "blue3",
                                                   "orange3"}));
    EXPECT_EQ(matching(said, "goal for").size() + 1, notes.size() - summaries.size());
}

//-----------------------------------------------------------------------------
// [SECTION] Ended from inside
//-----------------------------------------------------------------------------

// A game that ends under a match (a new game, or a plug-in's hook starting one in the middle of
// a step) ends the match with it, and nothing of the match touches the freed records again.
TEST_F(MatchTest, TheGameEndingEndsTheMatch) {
    ASSERT_TRUE(runLines("sim game local\nsim match start 2v2 seed=1"));
    ASSERT_TRUE(run("sim wait 5"));
    ASSERT_TRUE(run("sim game replay"));
    EXPECT_FALSE(theMatch().running());
    EXPECT_EQ(matching(lines(), "its game ended, and the match with it").size(), 1u);
    ASSERT_TRUE(run("sim wait 5"));

    auto sdk = host().hostGameWrapper();
    for (const char* line : {"sim game none", "sim match stop", "sim match start 1v1"}) {
        SCOPED_TRACE(line);
        takeLines();
        ASSERT_TRUE(runLines("sim game local\nsim match start 3v3 seed=4"));
        bool ran = false;
        sdk->HookEvent(sim::kBumperHitFunction, [&, line](std::string) {
            if (!ran)
                host().execute(line);
            ran = true;
        });
        while (!ran)
            step();
        if (std::string(line) == "sim match start 1v1") {
            EXPECT_EQ(matching(lines(), match::text::kErrInStep).size(), 1u);
            ASSERT_TRUE(theMatch().running());
            ASSERT_TRUE(run("sim match stop"));
        }
        EXPECT_FALSE(theMatch().running());
        for (int i = 0; i < 240; ++i)
            step();
        sdk->UnhookEvent(sim::kBumperHitFunction);
    }
}

//-----------------------------------------------------------------------------
// [SECTION] Determinism and the recording
//-----------------------------------------------------------------------------

// The same seed gives the same transcript, line for line (the netcode client's clock readings
// masked, as the demo's test masks them); another seed gives another match.
TEST(MatchRuns, ASeedGivesTheSameMatchEveryRun) {
    auto play = [](int seed) {
        TestHost test({.game = true});
        test.run("plugin load Tarvel");
        test.run("tarvel_enabled 1");
        test.run("sim game online 24");
        test.run("sim match start 3v3 minutes=1 difficulty=hard seed=" + std::to_string(seed));
        test.run("sim wait 70");
        std::string all;
        for (const std::string& line : test.lines())
            all += line + "\n";
        host::Normaliser normaliser;
        normaliser.replace(test.hostFolder().string(), "<host>");
        return normaliser.text(all);
    };
    const std::string first = play(21);
    EXPECT_NE(first.find(" bumps "), std::string::npos);
    EXPECT_EQ(play(21), first);
    EXPECT_NE(play(22), first);
}

// The recording plays again without physics: a host that plays it gives Tarvel the same calls,
// so Tarvel writes the same velocities at the same times and logs the same lines.
TEST(MatchRuns, TheRecordingGivesAPlugInTheSameMatchWithoutPhysics) {
    struct Write {
        double time;
        std::string player;
        float after[3];
        bool operator==(const Write& o) const {
            return time == o.time && player == o.player && after[0] == o.after[0] &&
                   after[1] == o.after[1] && after[2] == o.after[2];
        }
    };
    auto tarvel = [](TestHost& test, std::vector<Write>& writes, std::vector<std::string>& lines) {
        test.run("plugin load Tarvel");
        test.run("tarvel_enabled 1");
        test.run("tarvel_multiplier_increment 0.3");
        auto sub = std::make_shared<sim::SnapshotSubscription>(test.game().onSnapshot(
            [&writes, seen = std::uint64_t{0}](const sim::SnapshotPtr& s) mutable {
                for (std::size_t i = s->recentBoosts.size() - (s->boostCount - seen);
                     i < s->recentBoosts.size(); ++i) {
                    const sim::BoostEvent& e = s->recentBoosts[i];
                    writes.push_back({e.time, e.player, {e.after[0], e.after[1], e.after[2]}});
                }
                seen = s->boostCount;
            }));
        (void)lines;
        return sub;
    };
    std::vector<std::string> recording;
    std::vector<Write> played, replayed;
    std::vector<std::string> playedLines, replayedLines;
    {
        TestHost test({.game = true});
        auto sub = tarvel(test, played, playedLines);
        test.session().match().setRecorder(
            [&](const std::string& line) { recording.push_back(line); });
        test.run("sim game local");
        test.run("sim match start 3v3 seed=9 minutes=1");
        test.run("sim wait 70");
        playedLines = matching(test.lines(), "hit too soon");
    }
    ASSERT_GE(played.size(), 10u);
    ASSERT_GE(recording.size(), 20u);
    for (const std::string& line : recording)
        EXPECT_TRUE(line.starts_with("sim ") || line.starts_with("// ")) << line;
    {
        TestHost test({.game = true});
        auto sub = tarvel(test, replayed, replayedLines);
        test.run("sim game local");
        for (const std::string& line : recording)
            ASSERT_TRUE(test.run(line)) << line;
        test.run("sim wait 10");
        replayedLines = matching(test.lines(), "hit too soon");
    }
    EXPECT_EQ(replayed, played);
    EXPECT_EQ(replayedLines, playedLines);
}

}  // namespace
}  // namespace tarvel::test
