// Console variables through the SDK's own handles: limits, typed reads, setValue, change
// callbacks, bindings, and a set from another thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "bakkesmod/wrappers/cvarmanagerwrapper.h"
#include "core/cvars.h"
#include "host_fixture.h"

namespace tarvel::test {
namespace {

class CVarTest : public HostTest {
protected:
    TestHostOptions options() const override { return {.modules = {}}; }
    CVarManagerWrapper& cvars() {
        if (!manager_)
            manager_ = host().hostCvarManager();
        return *manager_;
    }

private:
    std::shared_ptr<CVarManagerWrapper> manager_;
};

struct ReadCase {
    const char* value;  // set through the console, on a variable without limits
    int asInt;
    float asFloat;
    bool asBool;
};

TEST_F(CVarTest, TypedReadsOfTheText) {
    const ReadCase cases[] = {
        {"0", 0, 0.0f, false},
        {"1", 1, 1.0f, true},
        {"0.069", 0, 0.069f, true},
        {"-2.75", -2, -2.75f, true},
        {" 4 ", 4, 4.0f, true},
        {"1e3", 1000, 1000.0f, true},
        {"+3", 3, 3.0f, true},
        {"abc", 0, 0.0f, false},
        {"", 0, 0.0f, false},
        {"3x", 0, 0.0f, false},
        {"inf", 0, 0.0f, false},
        {"1e12", 2147483647, 1e12f, true},
        // No float can hold these: the float read is 0, never an infinity.
        {"1e39", 2147483647, 0.0f, true},
        {"-1e39", -2147483648, 0.0f, true},
        {"3.4028235e38", 2147483647, 3.4028235e38f, true},
    };
    CVarWrapper v = cvars().registerCvar("free_text", "");
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.value);
        v.setValue(std::string(c.value));
        EXPECT_EQ(v.getStringValue(), c.value);
        EXPECT_EQ(v.getIntValue(), c.asInt);
        EXPECT_FLOAT_EQ(v.getFloatValue(), c.asFloat);
        EXPECT_EQ(v.getBoolValue(), c.asBool);
    }
}

TEST_F(CVarTest, RegistrationKeepsDefaultDescriptionLimitsAndFlags) {
    CVarWrapper v = cvars().registerCvar("limited", "0.25", "a limited one", false, true, 0.0f,
                                         true, 1.0f, false);
    ASSERT_FALSE(v.IsNull());
    EXPECT_EQ(v.getCVarName(), "limited");
    EXPECT_EQ(v.getDescription(), "a limited one");
    EXPECT_EQ(v.getStringValue(), "0.25");
    host::CVar* backing = host().cvars().find("limited");
    ASSERT_NE(backing, nullptr);
    EXPECT_FALSE(backing->searchable());
    EXPECT_FALSE(backing->saveToCfg());
    EXPECT_TRUE(backing->limits().hasMin);
    EXPECT_TRUE(backing->limits().hasMax);
    EXPECT_EQ(backing->limits().max, 1.0f);

    // A default outside the limits starts within them.
    EXPECT_EQ(cvars().registerCvar("low", "-5", "", true, true, 0.0f).getStringValue(), "0");
    EXPECT_EQ(cvars().registerCvar("high", "5", "", true, false, 0.0f, true, 2.5f).getStringValue(),
              "2.5");
    // Registering an existing name gives it back unchanged.
    CVarWrapper again = cvars().registerCvar("limited", "9", "other");
    EXPECT_EQ(again.memory_address, v.memory_address);
    EXPECT_EQ(again.getStringValue(), "0.25");
    EXPECT_EQ(again.getDescription(), "a limited one");
}

// A registration that could never work is refused with one line, and gives a null handle: a
// name the console reads as a command, or a limit that is no finite number.
TEST_F(CVarTest, RegistrationsThatCouldNeverWorkAreRefused) {
    constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    struct Refusal {
        const char* name;
        bool hasMin;
        float min;
        bool hasMax;
        float max;
        const char* rule;
    };
    const Refusal cases[] = {
        {"quit", false, 0, false, 0,
         "\"quit\" is the first word of a console command, so the console could never reach the "
         "variable; not registered"},
        {"window", false, 0, false, 0,
         "\"window\" is the first word of a console command, so the console could never reach "
         "the variable; not registered"},
        {"nan_min", true, kNan, false, 0,
         "nan_min: its minimum is not a finite number (nan); not registered"},
        {"inf_min", true, -kInf, true, 1,
         "inf_min: its minimum is not a finite number (-inf); not registered"},
        {"inf_max", true, 0, true, kInf,
         "inf_max: its maximum is not a finite number (inf); not registered"},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.name);
        takeLines();
        EXPECT_TRUE(
            cvars().registerCvar(c.name, "0", "", true, c.hasMin, c.min, c.hasMax, c.max).IsNull());
        EXPECT_EQ(takeLines(),
                  std::vector<std::string>{
                      std::string("tarvel-host: CVarManagerWrapper::registerCvar: ") + c.rule});
        EXPECT_EQ(host().cvars().find(c.name), nullptr);
    }
    // A NaN where no limit is asked for is no limit at all; a command name's longer cousin is fine.
    EXPECT_FALSE(cvars().registerCvar("unlimited", "0", "", true, false, kNan).IsNull());
    EXPECT_FALSE(cvars().registerCvar("quit_after", "0").IsNull());
}

TEST_F(CVarTest, SetValueKeepsTheLimits) {
    struct SetCase {
        const char* what;
        void (*set)(CVarWrapper&);
        const char* after;
    };
    const SetCase cases[] = {
        {"int inside", [](CVarWrapper& v) { v.setValue(1); }, "1"},
        {"int above", [](CVarWrapper& v) { v.setValue(7); }, "2"},
        {"float inside", [](CVarWrapper& v) { v.setValue(0.1f); }, "0.1"},
        {"float below", [](CVarWrapper& v) { v.setValue(-0.5f); }, "0"},
        {"text inside", [](CVarWrapper& v) { v.setValue(std::string("1.50")); }, "1.50"},
        {"text above", [](CVarWrapper& v) { v.setValue(std::string("8")); }, "2"},
    };
    CVarWrapper v = cvars().registerCvar("ranged", "1", "", true, true, 0.0f, true, 2.0f);
    for (const SetCase& c : cases) {
        SCOPED_TRACE(c.what);
        c.set(v);
        EXPECT_EQ(v.getStringValue(), c.after);
    }
    // Text that is no number (or no number a float can hold) is refused for a variable with
    // limits, loudly, and changes nothing.
    struct Refusal {
        const char* why;
        void (*set)(CVarWrapper&);
    };
    const Refusal refusals[] = {
        {"not a number: lots", [](CVarWrapper& v) { v.setValue(std::string("lots")); }},
        {"out of a float's range: 1e39", [](CVarWrapper& v) { v.setValue(std::string("1e39")); }},
        {"not a finite number: inf",
         [](CVarWrapper& v) { v.setValue(std::numeric_limits<float>::infinity()); }},
        {"not a finite number: -inf",
         [](CVarWrapper& v) { v.setValue(-std::numeric_limits<float>::infinity()); }},
        {"not a finite number: nan",
         [](CVarWrapper& v) { v.setValue(std::numeric_limits<float>::quiet_NaN()); }},
    };
    // A float that is no finite number is refused by a variable without limits too, which would
    // otherwise hold "nan" as text; its callbacks do not run.
    CVarWrapper free = cvars().registerCvar("unlimited", "3");
    int changes = 0;
    free.addOnValueChanged([&](std::string, CVarWrapper) { ++changes; });
    const int misusesBefore = host().misuseCount();
    int refused = 0;
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.why);
        for (auto [variable, name, kept] :
             {std::tuple{&v, "ranged", "2"}, std::tuple{&free, "unlimited", "3"}}) {
            if (std::string(r.why).find("finite") == std::string::npos && variable == &free)
                continue;  // a text is a text to a variable without limits
            takeLines();
            r.set(*variable);
            ++refused;
            EXPECT_EQ(variable->getStringValue(), kept);
            EXPECT_EQ(takeLines(),
                      std::vector<std::string>{std::string("tarvel-host: CVarWrapper::setValue: ") +
                                               name + ": " + r.why + "; value unchanged"});
        }
    }
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(host().misuseCount() - misusesBefore, refused);
}

TEST_F(CVarTest, ChangeCallbacksRunAfterEachSetInOrder) {
    CVarWrapper v = cvars().registerCvar("watched", "1");
    std::vector<std::string> seen;
    v.addOnValueChanged([&](std::string old, CVarWrapper cvar) {
        seen.push_back("first " + old + "->" + cvar.getStringValue());
    });
    v.addOnValueChanged([&](std::string old, CVarWrapper cvar) {
        seen.push_back("second " + old + "->" + cvar.getStringValue());
    });
    v.setValue(2);
    EXPECT_EQ(seen, (std::vector<std::string>{"first 1->2", "second 1->2"}));
    seen.clear();
    EXPECT_TRUE(run("watched 2; watched 3"));  // the same value again is a set too
    EXPECT_EQ(seen,
              (std::vector<std::string>{"first 2->2", "second 2->2", "first 2->3", "second 2->3"}));
    seen.clear();
    EXPECT_FALSE(run("watched 1 2"));  // refused: no callback
    EXPECT_TRUE(seen.empty());
}

// A set from a variable's own change callbacks runs the callbacks again after the current round,
// never inside it, and a bounded number of times.
TEST_F(CVarTest, SetsFromItsOwnCallbacksRunAnotherRoundNotANestedOne) {
    CVarWrapper v = cvars().registerCvar("clamped", "3", "", true, true, 0.0f, true, 100.0f);
    CVarWrapper other = cvars().registerCvar("partner", "0");
    auto bound = std::make_shared<int>(-1);
    v.bindTo(bound);
    enum class Writer { Clamp, WriteBack, ThroughPartner };
    Writer writer = Writer::Clamp;
    int depth = 0;
    int deepest = 0;
    std::vector<std::string> seen;
    v.addOnValueChanged([&](std::string, CVarWrapper cvar) {
        deepest = std::max(deepest, ++depth);
        if (writer == Writer::Clamp && cvar.getFloatValue() > 5.0f)
            cvar.setValue(5);
        if (writer == Writer::WriteBack)
            cvar.setValue(cvar.getStringValue());
        if (writer == Writer::ThroughPartner)
            other.setValue(cvar.getIntValue() + 1);
        --depth;
    });
    v.addOnValueChanged([&](std::string old, CVarWrapper cvar) {
        seen.push_back(old + "->" + cvar.getStringValue() + " bound " + std::to_string(*bound));
    });
    other.addOnValueChanged([&](std::string, CVarWrapper cvar) {
        ++depth;
        v.setValue(cvar.getIntValue());
        --depth;
    });
    auto bounded = [](const std::string& value) {
        return "tarvel-host: CVarWrapper::setValue: clamped: set from its own change callbacks in "
               "16 rounds in a row; the last set is dropped, the value stays the one the last "
               "callback saw (" +
               value + ")";
    };

    struct Case {
        Writer writer;
        const char* line;
        std::size_t rounds;  // rounds of callbacks the set ran
        const char* firstRound;
        const char* lastRound;
        const char* after;
        bool misuse;
    };
    const Case cases[] = {
        // Clamping: the later callback already reads the clamped value (the bindings are written
        // at the start of each round); a second round tells it the clamp, old value 9.
        {Writer::Clamp, "clamped 9", 2, "3->5 bound 9", "9->5 bound 5", "5", false},
        {Writer::Clamp, "clamped 4", 1, "5->4 bound 4", "5->4 bound 4", "4", false},
        // Writing back what it read sets in every round: 16 rounds, then one line.
        {Writer::WriteBack, "clamped 7", 16, "4->7 bound 7", "7->7 bound 7", "7", true},
        // Two variables whose callbacks set each other: the same bound.
        {Writer::ThroughPartner, "clamped 1", 16, "7->2 bound 1", "15->17 bound 16", "17", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        writer = c.writer;
        seen.clear();
        deepest = 0;
        takeLines();
        EXPECT_TRUE(run(c.line));
        ASSERT_EQ(seen.size(), c.rounds);
        EXPECT_EQ(seen.front(), c.firstRound);
        EXPECT_EQ(seen.back(), c.lastRound);
        EXPECT_EQ(v.getStringValue(), c.after);
        EXPECT_EQ(*bound, std::stoi(c.after));
        EXPECT_EQ(deepest, 1);
        EXPECT_EQ(takeLines(), c.misuse ? std::vector<std::string>{bounded(c.after)}
                                        : std::vector<std::string>{});
    }
    // The host goes on: the next set starts afresh.
    writer = Writer::Clamp;
    seen.clear();
    EXPECT_TRUE(run("clamped 2"));
    EXPECT_EQ(seen, std::vector<std::string>{"17->2 bound 2"});
}

TEST_F(CVarTest, BindingsHoldTheValueFromTheStart) {
    CVarWrapper v = cvars().registerCvar("bound", "4", "", true, true, 0.0f, true, 9.0f);
    auto i = std::make_shared<int>(-1);
    auto f = std::make_shared<float>(-1.0f);
    auto b = std::make_shared<bool>(false);
    auto s = std::make_shared<std::string>();
    v.bindTo(i);
    v.bindTo(f);
    v.bindTo(b);
    v.bindTo(s);
    // A null shared variable binds nothing: no set writes through it.
    v.bindTo(std::shared_ptr<int>());
    v.bindTo(std::shared_ptr<std::string>());
    EXPECT_EQ(*i, 4);
    EXPECT_EQ(*f, 4.0f);
    EXPECT_TRUE(*b);
    EXPECT_EQ(*s, "4");
    // Bindings are written before the callbacks run, so a callback sees them current.
    int seenByCallback = -1;
    v.addOnValueChanged([&](std::string, CVarWrapper) { seenByCallback = *i; });
    EXPECT_TRUE(run("bound 12"));
    EXPECT_EQ(*i, 9);
    EXPECT_EQ(seenByCallback, 9);
    EXPECT_EQ(*s, "9");
    v.setValue(0.5f);
    EXPECT_EQ(*i, 0);
    EXPECT_EQ(*f, 0.5f);
    EXPECT_TRUE(*b);
    v.setValue(0);
    EXPECT_FALSE(*b);
}

TEST_F(CVarTest, NullAndUnknownHandlesAreHarmless) {
    CVarWrapper unknown = cvars().getCvar("nothing_here");
    EXPECT_TRUE(unknown.IsNull());
    EXPECT_FALSE(static_cast<bool>(unknown));
    unknown.setValue(3);
    unknown.addOnValueChanged([](std::string, CVarWrapper) {});
    unknown.bindTo(std::make_shared<int>(1));
    EXPECT_EQ(unknown.getStringValue(), "");
    EXPECT_EQ(unknown.getIntValue(), 0);
    EXPECT_EQ(unknown.getCVarName(), "");

    CVarManagerWrapper none(0);
    EXPECT_TRUE(none.registerCvar("x", "1").IsNull());
    EXPECT_TRUE(none.getCvar("x").IsNull());
    none.log("nowhere");
    none.executeCommand("sim wait 1");
    EXPECT_EQ(host().now(), 0.0);
}

TEST_F(CVarTest, BadNamesAreRefusedLoudly) {
    for (const char* name : {"", "9lives", "has space", "semi;colon", "dash-ed", "quote\""}) {
        SCOPED_TRACE(name);
        takeLines();
        EXPECT_TRUE(cvars().registerCvar(name, "1").IsNull());
        EXPECT_EQ(takeLines(), std::vector<std::string>{
                                   std::string("tarvel-host: CVarManagerWrapper::registerCvar: "
                                               "not a variable name: \"") +
                                   name +
                                   "\" (letters, digits and '_', not starting with a digit); "
                                   "not registered"});
    }
    EXPECT_FALSE(cvars().registerCvar("_ok_9", "1").IsNull());
}

// The settings screen sets variables from its render thread: the value is there at once, but the
// bindings and callbacks run on the game thread, at its next step.
TEST_F(CVarTest, SetFromAnotherThreadNotifiesOnTheGameThread) {
    CVarWrapper v = cvars().registerCvar("from_render", "1", "", true, true, 0.0f, true, 5.0f);
    auto bound = std::make_shared<int>(0);
    v.bindTo(bound);
    std::vector<std::thread::id> callbackThreads;
    v.addOnValueChanged(
        [&](std::string, CVarWrapper) { callbackThreads.push_back(std::this_thread::get_id()); });

    std::string seenThere;
    std::thread render([&] {
        const host::HostThread renderThread;
        v.setValue(8);  // clamped to 5
        seenThere = v.getStringValue();
    });
    render.join();
    EXPECT_EQ(seenThere, "5");
    EXPECT_EQ(v.getStringValue(), "5");
    EXPECT_EQ(*bound, 1);  // not written from the other thread
    EXPECT_TRUE(callbackThreads.empty());
    EXPECT_EQ(host().misuseCount(), 0);

    EXPECT_TRUE(run(""));  // an empty line runs no command, so nothing ran the posted work yet
    host().runPosted();
    EXPECT_EQ(*bound, 5);
    ASSERT_EQ(callbackThreads.size(), 1u);
    EXPECT_EQ(callbackThreads[0], std::this_thread::get_id());

    // The console runs posted work after every command.
    std::thread again([&] {
        const host::HostThread renderThread;
        v.setValue(2);
    });
    again.join();
    EXPECT_TRUE(run("from_render"));
    EXPECT_EQ(*bound, 2);
    EXPECT_EQ(callbackThreads.size(), 2u);
}

}  // namespace
}  // namespace tarvel::test
