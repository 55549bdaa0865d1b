// Tarvel's settings panel, drawn by the real Dear ImGui on the emulated host's settings screen
// and operated through the `ui` commands with real input (mouse, Ctrl+click, typed characters).
// Each setValue the panel makes is seen through UiWatcher's change callbacks; what the panel
// draws is seen through `ui show`.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "ui_host.h"

namespace tarvel::test {
namespace {

using Lines = std::vector<std::string>;

const std::string kHeader = "ui show: panel \"Tarvel\"";
const std::string kCheckboxOff = "  [ ] Enable Tarvel";
const std::string kCheckboxOn = "  [x] Enable Tarvel";
const std::string kRuleLine1 =
    "  After a player is hit, their speed is multiplied by 1 + their multiplier";
const std::string kRuleLine2 =
    "  Their multiplier is the number of times they've been hit times this increment value";
const std::string kIncrementRow = "  { 0.100 } Increment";
const std::string kDelayRow = "  { 0.069 } delay";
const std::string kTooltip = "  tooltip: Time in seconds until the hit player speeds up";
const std::string kMultipliers = "  Multipliers";
const std::string kSeparator = "  --------------------------------";
const std::string kCellsAtReset =
    "  1.000000 1.000000 1.000000 1.000000 1.000000 1.000000 1.000000 1.000000";
const Lines kCredits = {
    "  Tarvel: bumps build up speed, the last hit of a series gives the boost",
    "  Plug-in by the Tarvel developers",
    "  Built on BakkesMod and Dear ImGui",
};

Lines Concat(std::initializer_list<Lines> parts) {
    Lines out;
    for (const Lines& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

Lines FullPanel(const std::string& checkbox, const std::string& cells) {
    return Concat({{kHeader, checkbox, kRuleLine1, kRuleLine2, kIncrementRow, kDelayRow,
                    kMultipliers, kSeparator, cells},
                   kCredits});
}

// The new value of a watcher line "watch: NAME OLD -> NEW".
double NewValue(const std::string& line) {
    const std::size_t arrow = line.rfind(" -> ");
    return std::strtod(line.c_str() + arrow + 4, nullptr);
}

class PanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(ui.runLines("plugin load Tarvel\nplugin load UiWatcher"));
        ui.takeLines();
    }
    UiHost ui;
};

TEST_F(PanelTest, DrawsEveryRowAfterLoad) {
    EXPECT_EQ(ui.show(), FullPanel(kCheckboxOff, kCellsAtReset));
}

TEST_F(PanelTest, CheckboxWritesOneInTheFrameOfTheClickAndZeroOnTheNext) {
    // Hovering and pressing change nothing; the click is complete when the button goes up.
    EXPECT_EQ(ui.watchedBy("ui hover Enable Tarvel"), Lines{});
    EXPECT_EQ(ui.watchedBy("ui press"), Lines{});
    EXPECT_EQ(ui.watchedBy("ui release"), Lines{"watch: tarvel_enabled 0 -> 1"});
    EXPECT_EQ(ui.watchedBy("ui frames 10"), Lines{});
    EXPECT_EQ(ui.show()[1], kCheckboxOn);

    EXPECT_EQ(ui.watchedBy("ui click Enable Tarvel"), Lines{"watch: tarvel_enabled 1 -> 0"});
    EXPECT_EQ(ui.show()[1], kCheckboxOff);
}

TEST_F(PanelTest, FramesWithoutInputWriteNothing) {
    // Resting over each widget, and over nothing, for many frames.
    for (const char* lines : {"ui frames 120", "ui hover Enable Tarvel\nui frames 60",
                              "ui hover Increment\nui frames 60", "ui hover delay\nui frames 60"}) {
        EXPECT_EQ(ui.watchedBy(lines), Lines{}) << lines;
    }
    // Also with a value outside a slider's range: shown as it is, not written back.
    ASSERT_TRUE(ui.runLines("tarvel_delay 5"));
    EXPECT_EQ(ui.watchedBy("ui hover delay\nui frames 60"), Lines{});
    EXPECT_EQ(ui.show()[5], "  { 5.000 } delay");
}

struct DragCase {
    const char* label;
    double from;
    double to;
    double min;
    double max;
    double expectedLast;
};

TEST_F(PanelTest, DraggingWritesValuesInsideTheRangeRoundedToThreeDecimals) {
    const DragCase cases[] = {
        {"Increment", 0.2, 0.8, 0.0, 2.0, 1.6},
        {"Increment", 0.5, -0.5, 0.0, 2.0, 0.0},
        {"Increment", 0.5, 1.7, 0.0, 2.0, 2.0},
        {"delay", 0.3, 0.1, 0.069, 2.0, 0.262},
        {"delay", 0.5, -1.0, 0.069, 2.0, 0.069},
        {"delay", 0.1, 3.0, 0.069, 2.0, 2.0},
        // Far past an end: the mouse stops at the display's edge, the slider at its end.
        {"Increment", 0.5, 1e30, 0.0, 2.0, 2.0},
        {"Increment", 0.5, -1e30, 0.0, 2.0, 0.0},
        {"delay", 0.5, 1e300, 0.069, 2.0, 2.0},
    };
    for (const DragCase& c : cases) {
        const std::string command = "ui drag " + std::string(c.label) + " " + std::to_string(c.to) +
                                    " " + std::to_string(c.from);
        const Lines written = ui.watchedBy(command);
        ASSERT_FALSE(written.empty()) << command;
        for (const std::string& line : written) {
            const double v = NewValue(line);
            EXPECT_GE(v, c.min - 1e-6) << command << ": " << line;
            EXPECT_LE(v, c.max + 1e-6) << command << ": " << line;
            EXPECT_NEAR(v * 1000.0, std::round(v * 1000.0), 1e-3) << command << ": " << line;
        }
        // The pixel grid gives the drag's end a few thousandths of play.
        EXPECT_NEAR(NewValue(written.back()), c.expectedLast, 0.01) << command;
    }
}

TEST_F(PanelTest, TypedValuesAreWrittenAsTypedAlsoOutsideTheRange) {
    struct Case {
        const char* command;
        const char* variable;
        double value;
    } const cases[] = {
        {"ui type delay 5", "tarvel_delay", 5.0},
        {"ui type delay 0", "tarvel_delay", 0.0},
        {"ui type Increment 0.25", "tarvel_multiplier_increment", 0.25},
        {"ui type Increment 3.5", "tarvel_multiplier_increment", 3.5},
    };
    for (const Case& c : cases) {
        const Lines written = ui.watchedBy(c.command);
        ASSERT_FALSE(written.empty()) << c.command;
        EXPECT_EQ(written.back().rfind("watch: " + std::string(c.variable) + " ", 0), 0u)
            << written.back();
        EXPECT_DOUBLE_EQ(NewValue(written.back()), c.value) << c.command;
    }
    // The rule follows through its change handlers.
    EXPECT_FLOAT_EQ(ui.tarvel().boostDelay, 0.0f);
    EXPECT_FLOAT_EQ(ui.tarvel().multiplierIncrement, 3.5f);
    EXPECT_EQ(ui.show()[4], "  { 3.500 } Increment");
}

TEST_F(PanelTest, AnItemOnNoPanelLeavesTheInputAsItWas) {
    // Each of these names no item: it fails before the mouse moves or the button goes up.
    const char* const misses[] = {"ui click Nothing", "ui hover Nothing", "ui drag Nothing 0.5",
                                  "ui type Nothing 1"};
    for (const char* miss : misses) {
        // A press held over the checkbox stays held: the click completes at the release.
        ASSERT_TRUE(ui.runLines("ui hover Enable Tarvel\nui press"));
        EXPECT_FALSE(ui.host().execute(miss));
        EXPECT_EQ(ui.watched(), Lines{}) << miss;
        const std::string enabled =
            ui.tarvel().cvarManagerRef->getCvar("tarvel_enabled").getStringValue();
        const std::string flipped = enabled == "0" ? "1" : "0";
        EXPECT_EQ(ui.watchedBy("ui release"),
                  Lines{"watch: tarvel_enabled " + enabled + " -> " + flipped})
            << miss;
        // A tooltip stays shown.
        ASSERT_TRUE(ui.runLines("ui hover delay"));
        EXPECT_FALSE(ui.host().execute(miss));
        const Lines shown = ui.show();
        EXPECT_NE(std::find(shown.begin(), shown.end(), kTooltip), shown.end()) << miss;
        ui.takeLines();
    }
}

// A typed number too big for a float comes out of the slider as infinity, which no variable can
// hold: the panel writes nothing (the host would refuse it as a misuse).
TEST_F(PanelTest, ATypedValueNoFloatCanHoldIsNotWritten) {
    for (const char* command : {"ui type Increment 1e39", "ui type delay -1e39"}) {
        ui.takeLines();
        EXPECT_TRUE(ui.watchedBy(command).empty()) << command;
        for (const std::string& line : ui.lines())
            EXPECT_EQ(line.rfind("tarvel-host: ", 0), std::string::npos) << line;
    }
    EXPECT_EQ(ui.show()[4], "  { 0.100 } Increment");
}

TEST_F(PanelTest, TooltipShowsOnlyOverTheDelaySlider) {
    const struct {
        const char* label;
        bool tooltip;
    } cases[] = {{"delay", true}, {"Increment", false}, {"Enable Tarvel", false}, {"delay", true}};
    for (const auto& c : cases) {
        ASSERT_TRUE(ui.runLines(std::string("ui hover ") + c.label));
        const Lines shown = ui.show();
        const bool has = std::find(shown.begin(), shown.end(), kTooltip) != shown.end();
        EXPECT_EQ(has, c.tooltip) << c.label;
    }
}

TEST_F(PanelTest, CellsShowTheMultipliersAfterAHitOfSlotTwo) {
    ASSERT_TRUE(ui.runLines(kThreePlayers));
    ASSERT_TRUE(ui.runLines("tarvel_enabled 1\nsim bump A C\nsim wait 0.1"));
    EXPECT_EQ(ui.show()[8],
              "  1.000000 1.000000 1.100000 1.000000 1.000000 1.000000 1.000000 1.000000");
}

// Tarvel's panel with one of its variables taken away: UiVarOwner registers it first, so
// Tarvel's registration gets the owner's variable, and unloading the owner removes it.
struct MissingCase {
    const char* name;   // the test's name
    const char* owned;  // the variables UiVarOwner takes
    Lines expected;     // what the panel draws then
};
void PrintTo(const MissingCase& c, std::ostream* out) {
    *out << c.name;
}

class MissingVariableTest : public ::testing::TestWithParam<MissingCase> {};

TEST_P(MissingVariableTest, DrawingEndsWhereAVariableIsMissing) {
    const MissingCase& c = GetParam();
#if defined(_WIN32)
    _putenv((std::string("TARVEL_UI_OWNED=") + c.owned).c_str());
#else
    ::setenv("TARVEL_UI_OWNED", c.owned, 1);
#endif
    UiHost ui;
    ASSERT_TRUE(ui.runLines("plugin load UiVarOwner\nplugin load Tarvel\nui frames 2"));
    ASSERT_TRUE(ui.runLines("plugin unload UiVarOwner"));
#if defined(_WIN32)
    _putenv("TARVEL_UI_OWNED=");  // an empty value removes it
#else
    ::unsetenv("TARVEL_UI_OWNED");
#endif
    EXPECT_EQ(ui.show(), c.expected);
    // Hovering where the delay slider would be shows no tooltip either.
    ui.runLines("ui hover delay");
    EXPECT_EQ(ui.show(), c.expected);
}

// An item is looked for again where it was found before (a few frames there, not the whole
// search): one that has gone since is no item, and the others are still found.
TEST(ItemSearch, AnItemFoundBeforeAndGoneSinceIsNoItem) {
#if defined(_WIN32)
    _putenv("TARVEL_UI_OWNED=tarvel_delay");
#else
    ::setenv("TARVEL_UI_OWNED", "tarvel_delay", 1);
#endif
    UiHost ui;
    ASSERT_TRUE(ui.runLines("plugin load UiVarOwner\nplugin load Tarvel\nui frames 2"));
#if defined(_WIN32)
    _putenv("TARVEL_UI_OWNED=");
#else
    ::unsetenv("TARVEL_UI_OWNED");
#endif
    ASSERT_TRUE(ui.runLines("ui hover delay\nui hover Increment\nui hover delay"));
    ASSERT_TRUE(ui.runLines("plugin unload UiVarOwner\nui frames 2"));
    EXPECT_FALSE(ui.runLines("ui hover delay"));
    EXPECT_TRUE(ui.runLines("ui hover Increment"));
    EXPECT_TRUE(ui.runLines("ui click Enable Tarvel"));
    EXPECT_TRUE(ui.tarvel().cvarManagerRef->getCvar("tarvel_enabled").getBoolValue());
}

INSTANTIATE_TEST_SUITE_P(
    Ui, MissingVariableTest,
    ::testing::Values(
        MissingCase{"NoEnable", "tarvel_enabled", {kHeader}},
        MissingCase{
            "NoVariables", "tarvel_enabled,tarvel_multiplier_increment,tarvel_delay", {kHeader}},
        MissingCase{"NoIncrement", "tarvel_multiplier_increment", {kHeader, kCheckboxOff}},
        MissingCase{"NoIncrementNorDelay",
                    "tarvel_multiplier_increment,tarvel_delay",
                    {kHeader, kCheckboxOff}},
        MissingCase{"NoDelay",
                    "tarvel_delay",
                    {kHeader, kCheckboxOff, kRuleLine1, kRuleLine2, kIncrementRow}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarvel::test
