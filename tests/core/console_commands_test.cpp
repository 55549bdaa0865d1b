// What every family of console commands shares, through the real host as tarvel-host assembles
// it: the one number grammar across commands, the script runner, `quit`, what execute() reports,
// command handles, wrong arguments and help, Tab completion and the history.
//
// Index of this file:
// [SECTION] The number grammar
// [SECTION] The script runner
// [SECTION] quit
// [SECTION] What execute() reports
// [SECTION] Command handles
// [SECTION] Wrong arguments and help, across the families
// [SECTION] Tab completion
// [SECTION] History
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "bakkesmod/wrappers/cvarmanagerwrapper.h"
#include "core/console.h"
#include "core/numbers.h"
#include "core/script.h"
#include "host_fixture.h"

namespace tarvel::test {
namespace {

using Lines = std::vector<std::string>;

// A host with the game, the screen and the netcode commands, a player A in a local game, and a
// variable of the host's own with limits.
struct ConsoleHost {
    TestHost t{TestHostOptions{.modules = {}, .game = true, .screen = true}};
    ConsoleHost() {
        t.host().hostCvarManager()->registerCvar("host_value", "3", "a number", true, true, 0.0f,
                                                 true, 10.0f);
        t.host().hostCvarManager()->registerCvar("host_text", "hello", "some text");
        EXPECT_TRUE(t.run("sim game local; sim player A"));
        t.takeLines();
    }
    std::string value() {
        return t.host().hostCvarManager()->getCvar("host_value").getStringValue();
    }
};

//-----------------------------------------------------------------------------
// [SECTION] The number grammar
//-----------------------------------------------------------------------------

struct NumberCase {
    const char* text;
    std::optional<double> number;  // what parseNumber reads; nullopt: refused
    // Why a variable with limits refuses it, when it does.
    const char* refusedAs = "not a number";
};

const NumberCase kNumbers[] = {
    {"2", 2.0},
    {"+2", 2.0},
    {"-0", -0.0},
    {"2.", 2.0},
    {".5", 0.5},
    {"+.5", 0.5},
    {"1e-1", 0.1},
    {"2E+2", 200.0},
    {"1e39", 1e39},
    {"", {}},
    {"+", {}},
    {"-", {}},
    {"+-2", {}},
    {"++2", {}},
    {"--2", {}},
    {".", {}},
    {"e2", {}},
    {"2e", {}},
    {"2e+", {}},
    {"inf", {}},
    {"-inf", {}},
    {"nan", {}},
    {"infinity", {}},
    {"0x10", {}},
    {"1e400", {}, "out of a float's range"},
    {"1,5", {}},
    {"2 3", {}},
    {"2s", {}},
    {"\xef\xbc\x92", {}},
};

TEST(NumberGrammar, EveryCommandReadsNumbersAlike) {
    for (const NumberCase& c : kNumbers) {
        const std::string text = c.text;
        SCOPED_TRACE("\"" + text + "\"");
        EXPECT_EQ(host::parseNumber(text), c.number);
        const bool good = c.number.has_value();
        // Quoted, so that an empty or blank text reaches the command as one word.
        const std::string word = "\"" + text + "\"";
        const bool goodFloat = good && std::abs(*c.number) <= std::numeric_limits<float>::max();
        EXPECT_EQ(host::parseFloat(text).has_value(), goodFloat);
        ConsoleHost h;
        // (How far the clock may go, and what a variable does with a number beyond a float's
        // range, are their own rules: those texts are left out here.)
        if (!good || std::abs(*c.number) < 1e9) {
            const bool seconds = good && *c.number >= 0;
            EXPECT_EQ(h.t.run("sim wait " + word), seconds);
            EXPECT_EQ(h.t.takeLines(),
                      seconds ? Lines{}
                              : Lines{"sim wait: not a number of seconds (0 or more): " + text});
        }
        if (good == goodFloat) {
            // The variable keeps its limits (0..10), saying so when it sets one; a refused text
            // leaves it as it was.
            EXPECT_EQ(h.t.run("host_value " + word), good);
            const float as = good ? *host::parseFloat(text) : 0.0f;
            const Lines said =
                !good     ? Lines{"host_value: " + std::string(c.refusedAs) + ": " + text}
                : as < 0  ? Lines{"host_value: " + text + " is below its minimum; set to 0"}
                : as > 10 ? Lines{"host_value: " + text + " is above its maximum; set to 10"}
                          : Lines{};
            EXPECT_EQ(h.t.takeLines(), said);
            if (!good) {
                EXPECT_EQ(h.value(), "3");
            }
        }
        // A velocity component is a float: the same grammar, and a float's finite range.
        EXPECT_EQ(h.t.run("sim velocity A " + word + " 0 0"), goodFloat);
        const Lines velocity = h.t.takeLines();
        ASSERT_EQ(velocity.size(), 1u);
        if (goodFloat)
            EXPECT_TRUE(velocity[0].starts_with("sim: A velocity set to ")) << velocity[0];
        else
            EXPECT_EQ(velocity[0], "sim velocity: '" + text + "' is not a valid number");
    }
}

struct IntegerCase {
    const char* text;
    std::optional<long long> integer;  // what parseInteger reads in 0..255
};

const IntegerCase kIntegers[] = {
    {"7", 7},     {"+7", 7},   {"007", 7},    {"-0", 0},
    {"255", 255}, {"256", {}}, {"-1", {}},    {"7.0", {}},
    {"7.", {}},   {"7e0", {}}, {"+-7", {}},   {"0x7", {}},
    {"", {}},     {"+", {}},   {"seven", {}}, {"99999999999999999999", {}},
};

TEST(NumberGrammar, EveryCommandReadsIntegersAlike) {
    for (const IntegerCase& c : kIntegers) {
        const std::string text = c.text;
        SCOPED_TRACE("\"" + text + "\"");
        EXPECT_EQ(host::parseInteger(text, 0, 255), c.integer);
        const bool good = c.integer.has_value();
        const std::string word = "\"" + text + "\"";
        const std::string n = good ? std::to_string(*c.integer) : "";
        ConsoleHost h;

        // `ui frames` takes 1..100000 frames.
        const bool frames = host::parseInteger(text, 1, 100000).has_value();
        EXPECT_EQ(h.t.run("ui frames " + word), frames);
        EXPECT_EQ(h.t.takeLines(),
                  frames ? Lines{} : Lines{"ui frames: N must be a whole number from 1 to 100000"});

        EXPECT_EQ(h.t.run("sim player B team=" + word), good);
        EXPECT_EQ(h.t.takeLines(),
                  good ? Lines{"sim: B joined: team " + n + ", shortcut 2, car 2"}
                       : Lines{"sim player: '" + text + "' is not a valid team number (0..255)"});

        // A playlist id has no upper bound of 255: only the texts out of every range fail.
        const std::optional<long long> id =
            host::parseInteger(text, 0, std::numeric_limits<int>::max());
        EXPECT_EQ(h.t.run("sim game online " + word), id.has_value());
        EXPECT_EQ(h.t.takeLines(),
                  id ? Lines{"sim: online game, playlist " + std::to_string(*id)}
                     : Lines{"sim game: '" + text + "' is not a valid playlist id"});
    }
}

// Texts at a float's rounding edges and at the ends of its range. Each reads straight to the
// nearest float, once: through a variable's float getter (with limits or without) and through
// `sim velocity` alike.
struct FloatCase {
    const char* text;
    std::optional<float> value;  // nullopt: out of a float's range
};

const FloatCase kFloats[] = {
    // 1 + 2^-24 lies halfway between 1 and the next float: a hair above goes up, a hair below
    // goes down, the tie goes to the even one (1). Read through a double first, the hair above
    // would be lost and the text would read as 1.
    {"1.0000000596046447753906250001", 1.00000012f},
    {"1.000000059604644775390625", 1.0f},
    {"1.0000000596046447753906249999", 1.0f},
    {"16777217", 16777216.0f},
    {"16777219", 16777220.0f},
    {"0.1", 0.1f},
    {"-2.5", -2.5f},
    // The largest float, and the tie between it and 2^128: a hair below the tie still reads as
    // the largest float, the tie itself rounds to 2^128, which no float holds.
    {"3.4028234663852886e38", std::numeric_limits<float>::max()},
    {"340282356779733661637539395458142568447", std::numeric_limits<float>::max()},
    {"340282356779733661637539395458142568448", {}},
    {"-340282356779733661637539395458142568448", {}},
    {"3.5e38", {}},
    {"1e39", {}},
    {"1e400", {}},
    // Below the smallest float: the nearest is the smallest subnormal, or a zero of the sign.
    {"1e-45", std::numeric_limits<float>::denorm_min()},
    {"7e-46", 0.0f},
    {"-1e-50", -0.0f},
    {"1e-400", 0.0f},
};

TEST(NumberGrammar, AFloatReadsAsTheNearestFloatThroughEveryReader) {
    constexpr float kMax = std::numeric_limits<float>::max();
    for (const FloatCase& c : kFloats) {
        const std::string text = c.text;
        SCOPED_TRACE(text);
        auto bits = [](float f) { return std::bit_cast<std::uint32_t>(f); };
        const std::optional<float> read = host::parseFloat(text);
        ASSERT_EQ(read.has_value(), c.value.has_value());
        if (read) {
            EXPECT_EQ(bits(*read), bits(*c.value)) << *read;
        }

        ConsoleHost h;
        auto manager = h.t.host().hostCvarManager();
        CVarWrapper free = manager->registerCvar("host_free", "0");
        CVarWrapper limited =
            manager->registerCvar("host_float", "0", "", true, true, -kMax, true, kMax);
        // Without limits any text is kept; a text out of range reads as 0.
        ASSERT_TRUE(h.t.run("host_free " + text));
        EXPECT_EQ(bits(free.getFloatValue()), bits(c.value.value_or(0.0f)));
        // With limits it is kept when a float holds it, else refused with the reason.
        EXPECT_EQ(h.t.run("host_float " + text), c.value.has_value());
        if (c.value) {
            EXPECT_EQ(limited.getStringValue(), text);
            EXPECT_EQ(bits(limited.getFloatValue()), bits(*c.value));
            EXPECT_EQ(h.t.takeLines(), Lines{});
        } else {
            EXPECT_EQ(limited.getStringValue(), "0");
            EXPECT_EQ(h.t.takeLines(), Lines{"host_float: out of a float's range: " + text});
        }
        // A velocity component is the same float, printed as the shortest text of it.
        EXPECT_EQ(h.t.run("sim velocity A " + text + " 0 0; sim velocity A"), c.value.has_value());
        if (c.value) {
            const std::string x = host::formatNumber(*c.value);
            EXPECT_EQ(h.t.takeLines(),
                      (Lines{"sim: A velocity set to " + x + " 0 0", "A velocity " + x + " 0 0"}));
        } else {
            EXPECT_EQ(h.t.takeLines(), (Lines{"sim velocity: '" + text + "' is not a valid number",
                                              "A velocity 0 0 0"}));
        }
    }
}

TEST(NumberGrammar, APackageIdTakesTheSameIntegers) {
    for (const char* id : {"166", "+166", "0166"}) {
        SCOPED_TRACE(id);
        ConsoleHost h;
        EXPECT_TRUE(h.t.run(std::string("bpm_install ") + id));
        EXPECT_EQ(h.t.takeLines(),
                  Lines{"bpm_install: installing package 166 (NetcodePlugin.dll), ready in 3 s"});
    }
    for (const char* id : {"166.0", "1.66e2", "+-166", "166x"}) {
        SCOPED_TRACE(id);
        ConsoleHost h;
        EXPECT_FALSE(h.t.run(std::string("bpm_install ") + id));
        EXPECT_EQ(h.t.takeLines(),
                  Lines{std::string("bpm_install: unknown package id '") + id + "' (known: 166)"});
    }
}

//-----------------------------------------------------------------------------
// [SECTION] The script runner
//-----------------------------------------------------------------------------

TEST(ScriptRunner, EchoesCountsSummarisesAndStopsAtQuit) {
    ConsoleHost h;
    std::istringstream script(
        "// a comment line is neither echoed nor counted\n"
        "\n"
        "   \t\n"
        "host_value 4; host_value   \t\r\n"
        "  // an indented comment\n"
        "nosuch\n"
        "host_value x // a bad value\n"
        "host_value 5; quit; host_value 6\n"
        "host_value 7\n");
    host::ScriptRunner runner(h.t.host());
    EXPECT_EQ(runner.run(script, "demo.tvs"), 2);
    EXPECT_EQ(h.t.takeLines(), (Lines{
                                   "> host_value 4; host_value",
                                   "host_value = 4",
                                   "> nosuch",
                                   "unknown command or variable: nosuch",
                                   "> host_value x // a bad value",
                                   "host_value: not a number: x",
                                   "> host_value 5; quit; host_value 6",
                                   "tarvel-host: demo.tvs: 2 of 4 command lines failed",
                               }));
    EXPECT_TRUE(runner.quitRequested());
    EXPECT_EQ(h.value(), "5");
    // After quit, nothing more runs.
    EXPECT_EQ(runner.runLine("host_value 8"), 0);
    EXPECT_EQ(h.value(), "5");
    EXPECT_EQ(h.t.takeLines(), Lines{});
}

TEST(ScriptRunner, AScriptWithoutFailuresHasNoSummaryAndRunLineCountsAsRunDoes) {
    ConsoleHost h;
    host::ScriptRunner runner(h.t.host());
    std::istringstream script("host_value 1\n// done\n");
    EXPECT_EQ(runner.run(script, "ok.tvs"), 0);
    EXPECT_EQ(h.t.takeLines(), Lines{"> host_value 1"});

    host::ScriptRunner paced(h.t.host());
    EXPECT_EQ(paced.runLine("// nothing"), 0);
    EXPECT_EQ(paced.runLine("nosuch"), 1);
    EXPECT_EQ(paced.runLine("host_value 2"), 0);
    EXPECT_EQ(paced.linesRun(), 2);
    EXPECT_EQ(paced.linesFailed(), 1);
    paced.summarise("paced");
    EXPECT_EQ(h.t.takeLines(),
              (Lines{"> nosuch", "unknown command or variable: nosuch", "> host_value 2",
                     "tarvel-host: paced: 1 of 2 command lines failed"}));
}

// A byte-order mark (as an editor saves one) before the first line is no part of it; anywhere
// else it is text like any other.
TEST(ScriptRunner, SkipsAByteOrderMarkBeforeTheFirstLine) {
    const std::string bom = "\xef\xbb\xbf";
    struct Case {
        std::string script;
        Lines logged;
    };
    const Case cases[] = {
        {bom + "host_value 4\n", {"> host_value 4"}},
        {bom + "// a comment first\nhost_value 4\n", {"> host_value 4"}},
        {bom + "\nhost_value 4\n", {"> host_value 4"}},
        {"host_value 4\n" + bom + "host_value 5\n",
         {"> host_value 4", "> " + bom + "host_value 5",
          "unknown command or variable: " + bom + "host_value",
          "tarvel-host: bom.tvs: 1 of 2 command lines failed"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        ConsoleHost h;
        std::istringstream script(c.script);
        host::ScriptRunner runner(h.t.host());
        runner.run(script, "bom.tvs");
        EXPECT_EQ(h.t.takeLines(), c.logged);
        EXPECT_EQ(h.value(), "4");
    }
}

//-----------------------------------------------------------------------------
// [SECTION] quit
//-----------------------------------------------------------------------------

TEST(Quit, EndsItsLineAndSaysSo) {
    ConsoleHost h;
    host::ExecuteResult result = h.t.host().execute("host_value 4;quit;host_value 5;nosuch");
    EXPECT_TRUE(result.ok);
    EXPECT_TRUE(result.quit);
    EXPECT_EQ(h.value(), "4");
    EXPECT_EQ(h.t.takeLines(), Lines{});
    // The next line runs again (the host does not stay quit: that is the front end's to decide).
    result = h.t.host().execute("host_value 6");
    EXPECT_FALSE(result.quit);
    EXPECT_EQ(h.value(), "6");
    // A failure before quit still counts.
    result = h.t.host().execute("nosuch; quit; host_value 7");
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.quit);
    EXPECT_EQ(h.value(), "6");
}

TEST(Quit, FromANestedLineEndsTheLineAroundIt) {
    ConsoleHost h;
    auto manager = h.t.host().hostCvarManager();
    host::CommandHandle nested = h.t.host().addCommand(
        {"nested", "nested", "runs a line of its own", [&](std::span<const std::string>) {
             manager->executeCommand("host_value 8; quit; host_value 9", false);
             return host::CommandResult::Ok();
         }});
    const host::ExecuteResult result = h.t.host().execute("nested; host_value 1");
    EXPECT_TRUE(result.quit);
    EXPECT_EQ(h.value(), "8");
}

//-----------------------------------------------------------------------------
// [SECTION] What execute() reports
//-----------------------------------------------------------------------------

TEST(ExecuteResult, NamesTheFirstAndLastLineItWrote) {
    ConsoleHost h;
    host::Host& host = h.t.host();
    const std::uint64_t start = host.lastLogSeq();
    host::ExecuteResult r = host.execute("host_value; nosuch; host_text");
    EXPECT_TRUE(!r.ok);
    EXPECT_EQ(r.firstSeq, start + 1);
    EXPECT_EQ(r.lastSeq, start + 3);
    EXPECT_EQ(host.lastLogSeq(), start + 3);
    EXPECT_EQ(h.t.takeLines(), (Lines{"host_value = 3", "unknown command or variable: nosuch",
                                      "host_text = hello"}));

    // A line that writes nothing reports no lines; sequence numbers are never reused, also
    // after the transcript is cleared.
    r = host.execute("host_value 2");
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.firstSeq, 0u);
    EXPECT_EQ(r.lastSeq, 0u);
    r = host.execute("host_value \"unterminated");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.firstSeq, start + 4);
    EXPECT_EQ(r.lastSeq, start + 4);
    // Text with newlines is one line per part.
    host::CommandHandle two = host.addCommand({"two", "two", "writes two lines", [&](auto) {
                                                   host.log("one\ntwo");
                                                   return host::CommandResult::Ok();
                                               }});
    r = host.execute("two");
    EXPECT_EQ(r.firstSeq, start + 5);
    EXPECT_EQ(r.lastSeq, start + 6);
}

//-----------------------------------------------------------------------------
// [SECTION] Command handles
//-----------------------------------------------------------------------------

host::CommandInfo says(std::string name, std::string what, Lines* out) {
    return {name, name, "says " + what, [out, what](std::span<const std::string>) {
                out->push_back(what);
                return host::CommandResult::Ok();
            }};
}

TEST(CommandHandle, TheCommandGoesWithItsOwner) {
    ConsoleHost h;
    host::Host& host = h.t.host();
    Lines said;
    {
        host::CommandHandle hello = host.addCommand(says("hello", "hi", &said));
        EXPECT_TRUE(hello.active());
        EXPECT_TRUE(h.t.run("hello"));
        // Moved: the command stays while the new owner lives.
        host::CommandHandle moved = std::move(hello);
        EXPECT_FALSE(hello.active());
        EXPECT_TRUE(h.t.run("hello"));
    }
    EXPECT_EQ(said, (Lines{"hi", "hi"}));
    h.t.takeLines();
    EXPECT_FALSE(h.t.run("hello"));
    EXPECT_EQ(h.t.takeLines(), Lines{"unknown command or variable: hello"});
    for (const std::string& name : host.commandNames())
        EXPECT_NE(name, "hello");
}

TEST(CommandHandle, AnOldHandleLeavesTheCommandThatReplacedItsOwn) {
    ConsoleHost h;
    host::Host& host = h.t.host();
    Lines said;
    auto first =
        std::make_unique<host::CommandHandle>(host.addCommand(says("greet", "first", &said)));
    host::CommandHandle second = host.addCommand(says("greet", "second", &said));
    EXPECT_FALSE(first->active());
    first.reset();
    EXPECT_TRUE(h.t.run("greet"));
    EXPECT_EQ(said, Lines{"second"});
    // Reassigning a handle removes what it held.
    second = host.addCommand(says("other", "other", &said));
    EXPECT_FALSE(h.t.run("greet"));
    EXPECT_TRUE(h.t.run("other"));
}

TEST(CommandHandle, ACommandCanRemoveItselfWhileItRuns) {
    ConsoleHost h;
    host::Host& host = h.t.host();
    host::CommandHandle once;
    int runs = 0;
    once = host.addCommand(
        {"once", "once", "runs once", [&](std::span<const std::string>) {
             once.reset();  // the running command's own entry stays until it returns
             ++runs;
             return host::CommandResult::Ok();
         }});
    EXPECT_TRUE(h.t.run("once"));
    EXPECT_FALSE(h.t.run("once"));
    EXPECT_EQ(runs, 1);
}

TEST(CommandHandle, AHandleMayOutliveTheHost) {
    host::CommandHandle survivor;
    {
        TestHost t(TestHostOptions{.modules = {}});
        survivor = t.host().addCommand({"late", "late", "", [](std::span<const std::string>) {
                                            return host::CommandResult::Ok();
                                        }});
        EXPECT_TRUE(survivor.active());
        EXPECT_TRUE(survivor);
    }
    EXPECT_FALSE(survivor.active());
    EXPECT_FALSE(survivor);  // it holds nothing once the host is gone
    survivor.reset();        // nothing to remove it from: harmless
}

//-----------------------------------------------------------------------------
// [SECTION] Wrong arguments and help, across the families
//-----------------------------------------------------------------------------

// Every family's wrong arguments get the one line, with the command's own usage, and change
// nothing: the game, the host clock and the variables stay as they were.
TEST(WrongArguments, EveryFamilySaysSoInOneShape) {
    ConsoleHost h;
    EXPECT_FALSE(h.t.run("sim bump A"));
    EXPECT_EQ(h.t.takeLines(), Lines{"sim bump: wrong arguments; usage: sim bump CALLER HIT"});
    // A few commands of each family, each with the lines it cannot take.
    const struct {
        const char* command;
        const char* usage;
        std::vector<std::string> lines;
    } commands[] = {
        // the host's own
        {"help", "help [NAME]", {"help a b c"}},
        {"plugin load", "plugin load NAME", {"plugin load", "plugin load a b"}},
        {"plugin list", "plugin list", {"plugin list all"}},
        {"sim wait", "sim wait SECONDS", {"sim wait", "sim wait 1 2", "\"sim wait\""}},
        // the game's
        {"sim bump", "sim bump CALLER HIT", {"sim bump", "sim bump A", "sim bump A A A"}},
        {"sim velocity", "sim velocity NAME [X Y Z]", {"sim velocity A 1 2", "sim velocity"}},
        {"sim game",
         "sim game local | sim game online PLAYLIST_ID | sim game replay | sim game none",
         {"sim game", "sim game online", "sim game local 1"}},
        {"sim countdown", "sim countdown", {"sim countdown now"}},
        // the netcode peer's
        {"sim message", "sim message SENDER CLASS [CONTENT...]", {"sim message A", "sim message"}},
        {"bpm_install", "bpm_install PACKAGE_ID", {"bpm_install", "bpm_install 166 166"}},
        // the settings screen's
        {"ui frames", "ui frames N", {"ui frames", "ui frames 1 2"}},
        {"ui hover", "ui hover LABEL", {"ui hover"}},
        {"ui drag", "ui drag LABEL TO [FROM]", {"ui drag", "ui drag Increment", "ui drag 0.5"}},
        {"ui release", "ui release", {"ui release now"}},
    };
    for (const auto& c : commands) {
        const std::string error = std::string(c.command) + ": wrong arguments; usage: " + c.usage;
        for (const std::string& line : c.lines) {
            const double clock = h.t.host().now();
            EXPECT_FALSE(h.t.run(line)) << line;
            EXPECT_EQ(h.t.takeLines(), Lines{error}) << line;
            EXPECT_EQ(h.t.host().now(), clock) << line;
        }
    }
    EXPECT_EQ(h.t.runAndTake("sim show"),
              (Lines{"sim: local game", "sim:   1. A: team 0, shortcut 1, car 1, velocity 0 0 0"}));
}

// `help sim` gathers the family from wherever its commands are defined; `help NAME` names one.
TEST(Help, NamesAFamilyOrOneCommand) {
    ConsoleHost h;
    EXPECT_TRUE(h.t.run("help sim"));
    Lines names;
    for (const std::string& line : h.t.takeLines()) {
        // A long usage has its help on the next line, in the help column.
        if (line.starts_with("  sim "))
            names.push_back(line.substr(2, line.find(' ', 6) - 2));
        else if (!line.starts_with(std::string(34, ' ')))
            ADD_FAILURE() << "not a sim command's line: " << line;
    }
    EXPECT_EQ(names, (Lines{"sim bump", "sim countdown", "sim demolish", "sim drive", "sim game",
                            "sim match", "sim message", "sim player", "sim respawn", "sim show",
                            "sim velocity", "sim wait"}));
    EXPECT_EQ(h.t.runAndTake("help sim bump"),
              Lines{"  sim bump CALLER HIT             runs the bumper-hit function: CALLER's "
                    "car hits HIT's car (a name, null or bogus)"});
    EXPECT_EQ(h.t.runAndTake("help bpm_install"),
              (Lines{"  bpm_install PACKAGE_ID          installs a package's module into the "
                     "plugins folder after a delay (does not load it)"}));
    EXPECT_FALSE(h.t.run("help nosuch"));
    EXPECT_EQ(h.t.takeLines(),
              Lines{"help: no command, family of commands or variable named nosuch"});
}

//-----------------------------------------------------------------------------
// [SECTION] Tab completion
//-----------------------------------------------------------------------------

TEST(Completion, OffersCommandAndVariableNamesNeverFiles) {
    ConsoleHost h;
    struct Case {
        const char* line;
        std::size_t wordStart;
        Lines candidates;
    };
    const Case cases[] = {
        {"pl", 0, {"plugin"}},
        {"plugin ", 7, {"list", "load", "unload"}},
        {"plugin l", 7, {"list", "load"}},
        {"  sim w", 6, {"wait"}},
        {"sim  bu", 5, {"bump"}},
        {"sim\tbu", 4, {"bump"}},
        {"sim ", 4, {"bpm_install"} /* replaced below */},
        {"host_", 0, {"host_text", "host_value"}},
        {"b", 0, {"bpm_install"}},
        {"host_value 1; pl", 14, {"plugin"}},
        {"host_value 1;pl", 13, {"plugin"}},
        {"quit", 0, {"quit"}},
        {"zzz", 0, {}},
        // Past the command's name and its subcommand there is nothing to complete: no file
        // names, no values.
        {"plugin load Ta", 12, {}},
        {"sim wait 1", 9, {}},
        {"host_value ", 11, {}},
        {"host_text \"pl", 10, {}},
        {"host_text \"a; b\"; pl", 18, {"plugin"}},
        {"host_text \"a\"pl", 10, {}},
        {"host_value 1 // pl", 16, {}},
    };
    const host::CompletionNames names = host::completionNames(h.t.host());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const host::Completion got = host::completeLine(names, c.line);
        if (std::string_view(c.line) == "sim ") {
            EXPECT_EQ(got.candidates,
                      (Lines{"bump", "countdown", "demolish", "drive", "game", "match", "message",
                             "player", "respawn", "show", "velocity", "wait"}));
        } else {
            EXPECT_EQ(got.candidates, c.candidates);
        }
        if (!got.candidates.empty()) {
            EXPECT_EQ(got.wordStart, c.wordStart);
        }
    }
    // The first word of a line: every command's first word and every variable, once each.
    const Lines all = host::completeLine(names, "").candidates;
    for (const char* wanted :
         {"bpm_install", "help", "host_text", "host_value", "plugin", "quit", "sim", "ui"})
        EXPECT_EQ(std::count(all.begin(), all.end(), wanted), 1) << wanted;
}

//-----------------------------------------------------------------------------
// [SECTION] History
//-----------------------------------------------------------------------------

TEST(History, TakesLinesThatHoldACommandUnlessTheyRepeatTheNewest) {
    struct Case {
        const char* line;
        const char* newest;
        bool taken;
    } cases[] = {
        {"plugin load Tarvel", "", true},
        {"plugin load Tarvel", "plugin load Tarvel", false},
        {"plugin load Tarvel ", "plugin load Tarvel", true},  // as typed: not the same line
        {"tarvel_enabled 1 // on", "tarvel_enabled 1", true},
        {"", "", false},
        {"   \t", "x", false},
        {"// only a comment", "", false},
        {"  // indented comment", "", false},
        {";", "", true},  // an empty command is still a command line, as a script counts it
    };
    for (const Case& c : cases)
        EXPECT_EQ(host::historyTakes(c.line, c.newest), c.taken) << '"' << c.line << '"';
}

}  // namespace
}  // namespace tarvel::test
