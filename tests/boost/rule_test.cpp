// The bump-boost rule against the real Tarvel.dll in the emulated host, driven through console
// lines as a user would: one table of situations, each a short script and what it must show.
//
// Index of this file:
// [SECTION] A situation's shape and the common start
// [SECTION] Situations: hits and their boosts
// [SECTION] Situations: shortcuts and slots
// [SECTION] Situations: kinds of game
// [SECTION] Situations: countdowns
// [SECTION] Situations: switching the rule off and on
// [SECTION] Situations: the float range
// [SECTION] Situations: who is boosted
// [SECTION] Situations: tuning while a boost waits
// [SECTION] Situations: slots apart; null and bogus cars
// [SECTION] Running a situation
// [SECTION] The settings variables and the slot table around onLoad
// [SECTION] Hits the console cannot make
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "boost/names.h"
#include "boost/tarvel.h"
#include "boost_host.h"
#include "core/cvars.h"
#include "netcode/netcode_commands.h"

namespace tarvel::test {
namespace {

//-----------------------------------------------------------------------------
// [SECTION] A situation's shape and the common start
//-----------------------------------------------------------------------------

// A slot that a case expects to have moved; every other slot must hold its reset values.
struct SlotState {
    int slot;
    float multiplier;
    int hitCount;
};

struct RuleCase {
    const char* name;
    // Console lines run after the common start (below), one command per line.
    const char* script;
    // The lines the rule and the velocity queries produce, in order: every "NAME velocity X Y Z"
    // line of `sim velocity NAME` and every "hit too soon".
    std::vector<std::string> lines;
    std::vector<SlotState> slots;
};

constexpr float kInfinity = std::numeric_limits<float>::infinity();

// Four players in a local game, shortcuts 1..4 in join order, the rule on, and C (shortcut 3,
// slot 2) moving at (1000, 0, 500).
constexpr const char* kStart = R"(
sim game local
sim player A
sim player B
sim player C
sim player D
tarvel_enabled 1
sim velocity C 1000 0 500
)";

const RuleCase kCases[] = {
    //-------------------------------------------------------------------------
    // [SECTION] Situations: hits and their boosts
    //-------------------------------------------------------------------------
    {"OneHitBoostsAfterTheDelay",
     R"(
sim bump A C
sim velocity C
sim wait 0.1
sim velocity C
)",
     {"C velocity 1000 0 500", "C velocity 1100 0 550"},
     {{2, 1.1f, 1}}},

    {"TheBoostWaitsForTheDefaultDelay",
     R"(
sim bump A C
sim wait 0.068
sim velocity C
sim wait 0.002
sim velocity C
)",
     {"C velocity 1000 0 500", "C velocity 1100 0 550"},
     {{2, 1.1f, 1}}},

    {"TwoQuickHitsGiveOneBoostFromTheLast",
     R"(
sim bump A C
sim wait 0.03
sim bump B C
sim wait 0.1
sim velocity C
)",
     {"hit too soon", "C velocity 1200 0 600"},
     {{2, 1.2f, 2}}},

    {"SpacedHitsBoostTwice",
     R"(
sim bump A C
sim wait 0.1
sim velocity C
sim bump A C
sim wait 0.1
sim velocity C
)",
     {"C velocity 1100 0 550", "C velocity 1320 0 660"},
     {{2, 1.2f, 2}}},

    {"TheCallerIsNotTheOneBoosted",
     R"(
sim velocity A 10 20 30
sim bump A C
sim wait 0.1
sim velocity A
)",
     {"A velocity 10 20 30"},
     {{2, 1.1f, 1}}},

    //-------------------------------------------------------------------------
    // [SECTION] Situations: shortcuts and slots
    //-------------------------------------------------------------------------
    {"ShortcutZeroHasNoSlot",
     R"(
sim player E shortcut=0
sim velocity E 1000 0 500
sim bump A E
sim wait 0.1
sim velocity E
)",
     {"E velocity 1000 0 500"},
     {}},

    {"ShortcutNineHasNoSlot",
     R"(
sim player E shortcut=9
sim velocity E 1000 0 500
sim bump A E
sim wait 0.1
sim velocity E
)",
     {"E velocity 1000 0 500"},
     {}},

    {"ShortcutEightIsTheLastSlot",
     R"(
sim player E shortcut=8
sim velocity E 1000 0 500
sim bump A E
sim wait 0.1
sim velocity E
)",
     {"E velocity 1100 0 550"},
     {{7, 1.1f, 1}}},

    //-------------------------------------------------------------------------
    // [SECTION] Situations: kinds of game
    //-------------------------------------------------------------------------
    {"AReplayCountsTheHitButBoostsNobody",
     R"(
sim game replay
sim player A
sim player B
sim player C
sim velocity C 1000 0 500
sim bump A C
sim wait 0.1
sim velocity C
)",
     {"C velocity 1000 0 500"},
     {{2, 1.1f, 1}}},

    {"AnOnlineGameOfAnotherPlaylistBoostsNobody",
     R"(
sim game online 23
sim player A
sim player B
sim player C
sim velocity C 1000 0 500
sim bump A C
sim wait 0.1
sim velocity C
)",
     {"C velocity 1000 0 500"},
     {{2, 1.1f, 1}}},

    {"AnOnlineGameOfPlaylist24Boosts",
     R"(
sim game online 24
sim player A
sim player B
sim player C
sim velocity C 1000 0 500
sim bump A C
sim wait 0.1
sim velocity C
)",
     {"C velocity 1100 0 550"},
     {{2, 1.1f, 1}}},

    {"NoGameBoostsNobody",
     R"(
sim bump A C
sim game none
sim wait 0.1
)",
     {},
     {{2, 1.1f, 1}}},

    //-------------------------------------------------------------------------
    // [SECTION] Situations: countdowns
    //-------------------------------------------------------------------------
    {"ACountdownInBetweenMakesTheTicketStale",
     R"(
sim bump A C
sim countdown
sim wait 0.1
sim velocity C
)",
     {"hit too soon", "C velocity 1000 0 500"},
     {}},

    {"ACountdownResetsEverySlot",
     R"(
sim bump A B
sim bump A C
sim bump B D
sim wait 0.1
sim countdown
)",
     {},
     {}},

    //-------------------------------------------------------------------------
    // [SECTION] Situations: switching the rule off and on
    //-------------------------------------------------------------------------
    {"SwitchedOffInBetweenStillBoosts",
     R"(
sim bump A C
tarvel_enabled 0
sim wait 0.1
sim velocity C
)",
     {"C velocity 1100 0 550"},
     {{2, 1.1f, 1}}},

    {"SwitchedOffIgnoresHitsAndCountdowns",
     R"(
sim bump A C
sim wait 0.1
tarvel_enabled 0
sim bump A C
sim countdown
sim wait 0.1
sim velocity C
)",
     {"C velocity 1100 0 550"},
     {{2, 1.1f, 1}}},

    {"SwitchedOffAndOnKeepsTheTable",
     R"(
sim bump A C
sim wait 0.1
tarvel_enabled 0
tarvel_enabled 1
sim bump A C
sim wait 0.1
sim velocity C
)",
     {"C velocity 1320 0 660"},
     {{2, 1.2f, 2}}},

    // However often the rule is switched on, each function has one hook: one hit counts once.
    {"SwitchedOnAgainHooksOnce",
     R"(
tarvel_enabled 1
tarvel_enabled 1
sim bump A C
sim wait 0.1
sim velocity C
)",
     {"C velocity 1100 0 550"},
     {{2, 1.1f, 1}}},

    {"SwitchedOnAgainKeepsAPendingBoost",
     R"(
sim bump A C
tarvel_enabled 1
sim wait 0.1
sim velocity C
)",
     {"C velocity 1100 0 550"},
     {{2, 1.1f, 1}}},

    {"SwitchedOnAgainThenOffUnhooksEverything",
     R"(
tarvel_enabled 1
tarvel_enabled 0
sim bump A C
sim wait 0.1
sim velocity C
)",
     {"C velocity 1000 0 500"},
     {}},

    //-------------------------------------------------------------------------
    // [SECTION] Situations: the float range
    //-------------------------------------------------------------------------
    // A boost whose result is not finite in every component is not applied to that car.
    {"AMultiplierPastTheFloatRangeBoostsNobody",
     R"(
tarvel_multiplier_increment 3e38
sim bump A C
sim wait 0.03
sim bump B C
sim wait 0.1
sim velocity C
)",
     {"hit too soon", "C velocity 1000 0 500"},
     {{2, kInfinity, 2}}},

    // Nor is one whose speed no game can hold (above 10^7 uu/s): 1118 uu/s times 20001 is some
    // 2.2e7.
    {"AMultiplierPastAnySpeedTheGameHoldsBoostsNobody",
     R"(
tarvel_multiplier_increment 20000
sim player E shortcut=3
sim velocity E 10 -20 40
sim bump A C
sim wait 0.1
sim velocity C
sim velocity E
)",
     {"C velocity 1000 0 500", "E velocity 200010 -400020 800040"},
     {{2, 20001.0f, 1}}},

    {"AVelocityThatWouldOverflowIsKept",
     R"(
tarvel_multiplier_increment 0.5
sim player E shortcut=3
sim velocity E 10 -20 40
sim velocity C 3e38 0 0
sim bump A C
sim wait 0.1
sim velocity C
sim velocity E
)",
     {"C velocity 3e+38 0 0", "E velocity 15 -30 60"},
     {{2, 1.5f, 1}}},

    //-------------------------------------------------------------------------
    // [SECTION] Situations: who is boosted
    //-------------------------------------------------------------------------
    {"SpectatorsAndTeam255AreNeverBoosted",
     R"(
sim player S shortcut=3 spectator
sim player T shortcut=3 team=255
sim velocity S 1000 0 500
sim velocity T 1000 0 500
sim bump A C
sim wait 0.1
sim velocity C
sim velocity S
sim velocity T
)",
     {"C velocity 1100 0 550", "S velocity 1000 0 500", "T velocity 1000 0 500"},
     {{2, 1.1f, 1}}},

    {"ASpectatorHitCountsForItsSlot",
     R"(
sim player S shortcut=3 spectator
sim velocity S 1000 0 500
sim bump A S
sim wait 0.1
sim velocity C
sim velocity S
)",
     {"C velocity 1100 0 550", "S velocity 1000 0 500"},
     {{2, 1.1f, 1}}},

    {"TwoPlayersOnOneShortcutAreBothBoosted",
     R"(
sim player E shortcut=3
sim velocity E 10 -20 40
sim bump A C
sim wait 0.1
sim velocity C
sim velocity E
)",
     {"C velocity 1100 0 550", "E velocity 11 -22 44"},
     {{2, 1.1f, 1}}},

    {"TheBoostLandsOnTheCarThePlayerHasThen",
     R"(
sim bump A C
sim respawn C
sim velocity C 200 300 400
sim wait 0.1
sim velocity C
)",
     {"C velocity 220 330 440"},
     {{2, 1.1f, 1}}},

    {"APlayerWithoutACarIsSkipped",
     R"(
sim player E shortcut=3 nocar
sim bump A C
sim wait 0.1
sim velocity C
)",
     {"C velocity 1100 0 550"},
     {{2, 1.1f, 1}}},

    //-------------------------------------------------------------------------
    // [SECTION] Situations: tuning while a boost waits
    //-------------------------------------------------------------------------
    {"ANewIncrementCountsFromTheNextHit",
     R"(
sim bump A C
tarvel_multiplier_increment 0.5
sim wait 0.1
sim velocity C
sim bump A C
sim wait 0.1
sim velocity C
)",
     {"C velocity 1100 0 550", "C velocity 1760 0 880"},
     {{2, 1.6f, 2}}},

    {"ANewDelayLeavesAScheduledBoostWhereItIs",
     R"(
sim bump A C
tarvel_delay 1
sim wait 0.1
sim velocity C
sim bump A C
sim wait 0.9
sim velocity C
sim wait 0.2
sim velocity C
)",
     {"C velocity 1100 0 550", "C velocity 1100 0 550", "C velocity 1320 0 660"},
     {{2, 1.2f, 2}}},

    //-------------------------------------------------------------------------
    // [SECTION] Situations: slots apart; null and bogus cars
    //-------------------------------------------------------------------------
    {"HitsOnDifferentSlotsDoNotDisturbEachOther",
     R"(
sim velocity D 100 0 0
sim bump A C
sim wait 0.03
sim bump A D
sim wait 0.1
sim velocity C
sim velocity D
)",
     {"C velocity 1100 0 550", "D velocity 110 0 0"},
     {{2, 1.1f, 1}, {3, 1.1f, 1}}},

    {"ANullOrBogusCarIsIgnored",
     R"(
sim bump null C
sim bump A null
sim bump bogus C
sim bump A bogus
sim wait 0.1
sim velocity C
)",
     {"C velocity 1000 0 500"},
     {}},
};

//-----------------------------------------------------------------------------
// [SECTION] Running a situation
//-----------------------------------------------------------------------------

void PrintTo(const RuleCase& c, std::ostream* out) {
    *out << c.name;
}

bool IsRuleLine(const std::string& line) {
    if (line == tarvel::kHitTooSoonLine) {
        return true;
    }
    // "NAME velocity X Y Z", as `sim velocity NAME` prints it.
    const auto space = line.find(' ');
    return space != std::string::npos && space > 0 && line.compare(space, 10, " velocity ") == 0 &&
           line.rfind("sim", 0) != 0;
}

class RuleTest : public ::testing::TestWithParam<RuleCase> {};

TEST_P(RuleTest, ShowsWhatTheRuleSays) {
    const RuleCase& c = GetParam();
    BoostHost host;
    ASSERT_TRUE(host.load());
    ASSERT_TRUE(host.runLines(kStart));
    host.takeLines();
    ASSERT_TRUE(host.runLines(c.script));

    std::vector<std::string> lines;
    for (const std::string& line : host.lines()) {
        if (IsRuleLine(line)) {
            lines.push_back(line);
        }
    }
    EXPECT_EQ(lines, c.lines) << host.linesText();

    const Tarvel& tarvel = host.tarvel();
    for (int slot = 0; slot < Tarvel::kSlotCount; ++slot) {
        float multiplier = 1.0f;
        int hitCount = 0;
        for (const SlotState& s : c.slots) {
            if (s.slot == slot) {
                multiplier = s.multiplier;
                hitCount = s.hitCount;
            }
        }
        EXPECT_FLOAT_EQ(tarvel.multipliers[slot], multiplier) << "slot " << slot;
        EXPECT_EQ(tarvel.hitCounts[slot], hitCount) << "slot " << slot;
    }
}

INSTANTIATE_TEST_SUITE_P(Boost, RuleTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

//-----------------------------------------------------------------------------
// [SECTION] The settings variables and the slot table around onLoad
//-----------------------------------------------------------------------------

TEST(BoostVariables, AreRegisteredWithTheirDefaultsDescriptionsFlagsAndLimits) {
    BoostHost host;
    ASSERT_TRUE(host.load());
    struct Expected {
        const std::string& name;
        const char* defaultValue;
        const std::string& description;
        bool hasMax;
        float max;
    };
    // Every one: first flag true, a minimum of 0, last flag true.
    const Expected expected[] = {
        {tarvel::kEnabledCvar, "0", tarvel::kEnabledDescription, true, 1.0f},
        {tarvel::kIncrementCvar, "0.1", tarvel::kIncrementDescription, false, 0.0f},
        {tarvel::kDelayCvar, "0.069", tarvel::kDelayDescription, false, 0.0f},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.name);
        const tarvel::host::CVar* cvar = host.host().cvars().find(e.name);
        ASSERT_NE(cvar, nullptr);
        EXPECT_EQ(cvar->defaultValue(), e.defaultValue);
        EXPECT_EQ(cvar->value(), e.defaultValue);
        EXPECT_EQ(cvar->description(), e.description);
        EXPECT_EQ(host.cvarDescription(e.name), e.description);
        EXPECT_TRUE(cvar->searchable());
        EXPECT_TRUE(cvar->limits().hasMin);
        EXPECT_EQ(cvar->limits().min, 0.0f);
        EXPECT_EQ(cvar->limits().hasMax, e.hasMax);
        EXPECT_EQ(cvar->limits().max, e.max);
        EXPECT_TRUE(cvar->saveToCfg());

        host.takeLines();
        ASSERT_TRUE(host.runLines(e.name));
        EXPECT_EQ(host.lastLine(), e.name + " = " + e.defaultValue);
    }
}

TEST(BoostVariables, AfterLoadTheTableIsResetAndTheRuleIsOff) {
    BoostHost host;
    ASSERT_TRUE(host.load());
    const Tarvel& tarvel = host.tarvel();
    for (int slot = 0; slot < Tarvel::kSlotCount; ++slot) {
        EXPECT_EQ(tarvel.multipliers[slot], 1.0f);
        EXPECT_EQ(tarvel.hitCounts[slot], 0);
    }
    EXPECT_EQ(tarvel.multiplierIncrement, 0.1f);
    EXPECT_EQ(tarvel.boostDelay, 0.069f);
    EXPECT_NE(tarvel.netcode, nullptr);

    // Off until tarvel_enabled turns true: a hit and a countdown change nothing.
    ASSERT_TRUE(host.runLines(R"(
sim game local
sim player A
sim player B
sim velocity B 1000 0 500
sim bump A B
sim wait 0.1
)"));
    host.takeLines();
    ASSERT_TRUE(host.runLines("sim velocity B"));
    EXPECT_EQ(host.lastLine(), "B velocity 1000 0 500");
    EXPECT_EQ(tarvel.hitCounts[1], 0);
    EXPECT_EQ(tarvel.multipliers[1], 1.0f);
}

TEST(BoostVariables, ChangeHandlersCopyTheValuesAsTheHostReportsThem) {
    BoostHost host;
    ASSERT_TRUE(host.load());
    const Tarvel& tarvel = host.tarvel();
    ASSERT_TRUE(host.runLines("tarvel_multiplier_increment 0.5\ntarvel_delay 2.25"));
    EXPECT_EQ(tarvel.multiplierIncrement, 0.5f);
    EXPECT_EQ(tarvel.boostDelay, 2.25f);
    ASSERT_TRUE(host.runLines("tarvel_multiplier_increment 0\ntarvel_delay 0"));
    EXPECT_EQ(tarvel.multiplierIncrement, 0.0f);
    EXPECT_EQ(tarvel.boostDelay, 0.0f);
}

TEST(BoostVariables, ANetcodeMessageChangesNothing) {
    BoostHost host(TestHostOptions{.modules = {"Tarvel", "NetcodePlugin"}});
    netcode_host::NetcodeCommands netcodeCommands(host.host(), host.game());
    ASSERT_TRUE(host.runLines("plugin load NetcodePlugin"));
    ASSERT_TRUE(host.load());
    ASSERT_TRUE(host.runLines(kStart));
    ASSERT_TRUE(host.runLines("sim bump A C\nNETCODE_Log_Level 3"));  // a boost pending
    const Tarvel& tarvel = host.tarvel();
    const auto before = [&] {
        std::vector<float> state(tarvel.multipliers, tarvel.multipliers + Tarvel::kSlotCount);
        state.insert(state.end(), tarvel.hitCounts, tarvel.hitCounts + Tarvel::kSlotCount);
        state.push_back(tarvel.multiplierIncrement);
        state.push_back(tarvel.boostDelay);
        return state;
    };
    const std::vector<float> state = before();

    host.takeLines();
    ASSERT_TRUE(host.runLines(R"(
sim message C Tarvel hello
sim message A Tarvel "sim countdown; tarvel_enabled 0"
sim message B Tarvel ""
)"));
    // The messages did reach the plug-in's callback: the client logs each one it hands on...
    int received = 0;
    for (const std::string& line : host.lines()) {
        received += line == "PluginClassName: Tarvel";
    }
    EXPECT_EQ(received, 3) << host.linesText();
    // ... and changed nothing: the table, the tuning, the pending boost.
    EXPECT_EQ(before(), state);
    host.takeLines();
    ASSERT_TRUE(host.runLines("sim wait 0.1\nsim velocity C"));
    EXPECT_EQ(host.lastLine(), "C velocity 1100 0 550");
}

//-----------------------------------------------------------------------------
// [SECTION] Hits the console cannot make
//-----------------------------------------------------------------------------
// No parameter block, a player without a car as the caller, a car whose player has no slot.

TEST(BoostHits, InvalidHitsChangeNothingAndScheduleNothing) {
    BoostHost host;
    ASSERT_TRUE(host.load());
    ASSERT_TRUE(host.runLines(kStart));
    ASSERT_TRUE(host.runLines("sim player N shortcut=3 nocar"));
    const auto car = [&](const char* name) {
        return reinterpret_cast<std::uintptr_t>(host.game().findPlayer(name)->car);
    };
    const std::uintptr_t bogus = reinterpret_cast<std::uintptr_t>(host.game().bogusCar());

    // No parameter block at all.
    host.runBumperHit(car("A"), nullptr);
    // A caller that is a player without a car (a null caller), and a bogus car on either side.
    host.game().bump(0, car("C"));
    host.game().bump(car("A"), 0);
    host.game().bump(bogus, car("C"));
    host.game().bump(car("A"), bogus);

    host.takeLines();
    ASSERT_TRUE(host.runLines("sim wait 0.1\nsim velocity C"));
    EXPECT_EQ(host.lines(), std::vector<std::string>{"C velocity 1000 0 500"});
    for (int slot = 0; slot < Tarvel::kSlotCount; ++slot) {
        EXPECT_EQ(host.tarvel().hitCounts[slot], 0) << "slot " << slot;
        EXPECT_EQ(host.tarvel().multipliers[slot], 1.0f) << "slot " << slot;
    }
    EXPECT_EQ(host.host().pluginExceptions(), 0);
    EXPECT_EQ(host.host().misuseCount(), 0);
}

TEST(BoostHits, ManyHitsSumTheIncrementHitByHitInSinglePrecision) {
    BoostHost host;
    ASSERT_TRUE(host.load());
    ASSERT_TRUE(host.runLines(kStart));
    float expected = 1.0f;
    std::ostringstream script;
    for (int i = 0; i < 25; ++i) {
        script << "sim bump A C\n";
        expected = 0.1f + expected;
    }
    ASSERT_TRUE(host.runLines(script.str()));
    EXPECT_EQ(host.tarvel().multipliers[2], expected);
    EXPECT_EQ(host.tarvel().hitCounts[2], 25);
    host.takeLines();
    ASSERT_TRUE(host.runLines("sim wait 0.1"));
    // Every ticket but the last is stale.
    EXPECT_EQ(host.lines(), std::vector<std::string>(24, tarvel::kHitTooSoonLine));
}

}  // namespace
}  // namespace tarvel::test
