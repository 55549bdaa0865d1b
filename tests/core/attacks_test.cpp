// The host's defences against a hostile plug-in: one row per way in, each made by CoreAttacker
// (modules/attacker_module.cpp) through the SDK alone, next to Tarvel. Each row runs its set-up,
// then its attack, and compares every line the attack logged; a row's check then looks at
// what must hold afterwards (the host whole, nothing left that should not be).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bakkesmod/wrappers/cvarmanagerwrapper.h"
#include "core/cvars.h"
#include "host_fixture.h"
#include "tarvel/game_objects.h"

namespace tarvel::test {
namespace {

using Lines = std::vector<std::string>;

const std::filesystem::path kModules = TARVEL_CORE_TEST_MODULES;

// A host with the game, Tarvel and CoreAttacker in its plugins folder (and Link.dll, a link to
// Tarvel.dll where links exist), players A and B in a local game, and the host's own
// attacker_generation variable that CoreAttacker reads at load.
class AttackHost {
public:
    AttackHost() {
        t.addModule(kModules / "CoreAttacker.dll");
#ifndef _WIN32
        std::filesystem::create_symlink("Tarvel.dll", t.pluginsDir() / "Link.dll");
#endif
        t.host().hostCvarManager()->registerCvar("attacker_generation", "0");
        EXPECT_TRUE(t.run("sim game local; sim player A; sim player B; plugin load CoreAttacker"));
        t.takeLines();
    }
    TestHost t{TestHostOptions{.game = true}};
    // The SDK's count of handles used on records of the wrong kind (a freed one among them).
    const int wrongKindsBefore = game::wrongKindCount();
};

struct Attack {
    const char* fault;
    Lines setUp;   // run first; what they log is not compared
    Lines attack;  // run next; together they log exactly `logged`
    Lines logged;
    std::function<void(AttackHost&)> check = nullptr;
};

// The recursing hook's refusal, 16 console lines deep.
const char* const kRecursionRefused =
    "tarvel-host: CVarManagerWrapper::executeCommand: CoreAttacker's hook Function "
    "TAGame.Car_TA.IsBumperHit ran \"sim bump A B\" nested 16 deep in plug-ins' console lines; "
    "refused, and so is every line nested in the outermost one until it returns";

// What `sim bump A B` logs against the recursing hook: the bump itself and the 16 nested in it,
// then the one refusal.
Lines recursion() {
    Lines lines(17, "sim: A bumps B");
    lines.push_back(kRecursionRefused);
    return lines;
}

// Five loads of CoreAttacker, each with its variables' attributes changed, and what they log.
Lines churn() {
    Lines lines;
    for (int generation = 1; generation <= 5; ++generation) {
        lines.push_back("attacker_generation " + std::to_string(generation));
        lines.push_back("plugin unload CoreAttacker");
        lines.push_back("plugin load CoreAttacker");
    }
    lines.push_back("attacker_churn_0");
    return lines;
}

Lines churnLogged() {
    Lines lines;
    for (int generation = 1; generation <= 5; ++generation) {
        lines.push_back("plugin: unloaded CoreAttacker");
        lines.push_back("plugin: loaded CoreAttacker (CoreAttacker 1.0)");
    }
    lines.push_back("attacker_churn_0 = 5");
    return lines;
}

// What registering a variable named like a command logs.
Lines commandNameRefused(const std::string& name) {
    return {"tarvel-host: CVarManagerWrapper::registerCvar: \"" + name +
                "\" is the first word of a console command, so the console could never reach "
                "the variable; not registered",
            "attacker: " + name + " refused"};
}

Lines commandNamesRefused() {
    Lines lines;
    for (const char* name : {"quit", "plugin", "sim", "help", "validate"}) {
        const Lines refused = commandNameRefused(name);
        lines.insert(lines.end(), refused.begin(), refused.end());
    }
    lines.push_back("attacker: attacker_fine registered");
    return lines;
}

// A hook of CoreAttacker's runs before Tarvel's and destroys the objects the bump names: they
// read as null from then on, to its own hook and to Tarvel's, and are freed when the bump's run
// has ended (under the sanitizers a read of a freed record, or a leak, fails the row).
const Lines kTarvelOn = {"plugin load Tarvel", "tarvel_enabled 1", "sim velocity B 100 0 0"};
Lines onHit(const char* line) {
    Lines setUp{std::string("attacker_do \"on-hit ") + line + "\""};
    setUp.insert(setUp.end(), kTarvelOn.begin(), kTarvelOn.end());
    return setUp;
}

// Nothing was reported, and Tarvel's hook counted no hit: B, if it is still there with its car,
// is not boosted.
void noHitNoReport(AttackHost& h) {
    EXPECT_EQ(h.t.host().misuseCount(), 0);
    EXPECT_EQ(game::wrongKindCount(), h.wrongKindsBefore);
    h.t.run("sim wait 1; sim show");
    for (const std::string& line : h.t.takeLines())
        EXPECT_EQ(line.find("B: team 1, shortcut 2, car 2, velocity 0 0 0"), std::string::npos);
}

const Attack kAttacks[] = {
    {"a hook that ends the game leaves the cars it names to the bump's other hooks, as null",
     onHit("sim game none"),
     {"sim bump A B"},
     {"sim: A bumps B", "sim: no game",
      "attacker: after sim game none the caller reads null, the hit car null"},
     noHitNoReport},
    {"so does one that starts a new game in its place",
     onHit("sim game local"),
     {"sim bump A B", "sim show"},
     {"sim: A bumps B", "sim: local game",
      "attacker: after sim game local the caller reads null, the hit car null", "sim: local game",
      "sim:   no players"},
     noHitNoReport},
    {"one that respawns the caller: its old car reads null, the hit car is live",
     onHit("sim respawn A"),
     {"sim bump A B"},
     {"sim: A bumps B", "sim: A respawned in car 3",
      "attacker: after sim respawn A the caller reads null, the hit car live"},
     [](AttackHost& h) {
         noHitNoReport(h);
         h.t.run("sim velocity B");
         EXPECT_EQ(h.t.takeLines().back(), "B velocity 100 0 0");
     }},
    {"one that respawns the hit player: the hit car reads null",
     onHit("sim respawn B"),
     {"sim bump A B"},
     {"sim: A bumps B", "sim: B respawned in car 3",
      "attacker: after sim respawn B the caller reads live, the hit car null"},
     noHitNoReport},
    {"a timeout that ends the game it holds reads it as null until the timeout returns",
     {"attacker_do \"in-timeout sim game none\""},
     {"sim wait 1"},
     {"sim: no game", "attacker: after sim game none the game reads 0 players"},
     [](AttackHost& h) { EXPECT_EQ(h.t.host().misuseCount(), 0); }},
    {"a variable named like a command, which the console could never reach, is refused",
     {},
     {"attacker_do \"register quit\"", "attacker_do \"register plugin\"",
      "attacker_do \"register sim\"", "attacker_do \"register help\"",
      "attacker_do \"register validate\"", "attacker_do \"register attacker_fine\""},
     commandNamesRefused(),
     [](AttackHost& h) {
         EXPECT_EQ(h.t.host().cvars().find("sim"), nullptr);
         EXPECT_TRUE(h.t.run("attacker_fine"));
     }},
    {"a variable with NaN limits is refused",
     {},
     {"attacker_do nan-limits"},
     {"tarvel-host: CVarManagerWrapper::registerCvar: attacker_nan: its minimum is not a finite "
      "number (nan); not registered",
      "attacker: attacker_nan refused"}},
    {"a line the plug-in ends with a carriage return keeps it",
     {},
     {"attacker_do \"log progress 50%\""},
     {"progress 50%\r"}},
    {"variables whose attributes change at every load leave one dead variable per name",
     {},
     churn(),
     churnLogged(),
     [](AttackHost& h) {
         host::CVarRegistry& cvars = h.t.host().cvars();
         // A handle kept across an unload reads the variable of that name once it is back,
         // with the attributes of its new registration.
         CVarWrapper kept = h.t.host().hostCvarManager()->getCvar("attacker_churn_0");
         h.t.run("attacker_generation 7; plugin unload CoreAttacker");
         // attacker_do and the eight churned ones, however often they changed.
         EXPECT_EQ(cvars.deadCount(), 9u);
         EXPECT_EQ(kept.getStringValue(), "5");
         h.t.run("plugin load CoreAttacker; attacker_churn_0 100");
         EXPECT_EQ(kept.getStringValue(), "8");  // within its new limits, 0..8
         EXPECT_EQ(kept.getDescription(), "generation 7");
         EXPECT_EQ(cvars.deadCount(), 0u);
     }},
    {"a plug-in that flips tarvel_enabled back from its own callback leaves the value Tarvel saw",
     {"plugin load Tarvel", "attacker_do flip"},
     {"tarvel_enabled 1", "tarvel_enabled"},
     {"tarvel-host: CVarWrapper::setValue: tarvel_enabled: set from its own change callbacks in "
      "16 rounds in a row; the last set is dropped, the value stays the one the last callback "
      "saw (0)",
      "tarvel_enabled = 0"},
     [](AttackHost& h) {
         // Tarvel's hooks are off, as the value says: a bump gives no boost.
         h.t.run("sim velocity B 100 0 0; sim bump A B; sim wait 1; sim velocity B");
         EXPECT_EQ(h.t.takeLines().back(), "B velocity 100 0 0");
     }},
    {"a timeout that schedules itself with delay 0 fires once per wait, and the wait returns",
     {"attacker_do timeout-zero"},
     {"sim wait 0.001", "attacker_do fires", "sim wait 0", "attacker_do fires"},
     {"attacker: 1 fires", "attacker: 2 fires"},
     [](AttackHost& h) { EXPECT_EQ(h.t.host().now(), 0.001); }},
    {"so does one with a NaN delay",
     {"attacker_do timeout-nan"},
     {"sim wait 0.001", "attacker_do fires", "sim wait 0", "attacker_do fires"},
     {"attacker: 1 fires", "attacker: 2 fires"}},
    {"and one with a negative delay",
     {"attacker_do timeout-negative"},
     {"sim wait 0.001", "attacker_do fires", "sim wait 0", "attacker_do fires"},
     {"attacker: 1 fires", "attacker: 2 fires"}},
    {"a hook that runs its own game function again is cut off 16 lines deep",
     {"attacker_do recurse"},
     {"sim bump A B"},
     recursion(),
     [](AttackHost& h) {
         // The host is whole: the next bump runs (and is cut off) the same way.
         h.t.run("sim bump A B");
         EXPECT_EQ(h.t.takeLines(), recursion());
         EXPECT_EQ(h.t.host().misuseCount(), 2);
     }},
    {"two such hooks cannot multiply the work: everything nested in the bump is refused",
     {"attacker_do recurse", "attacker_do recurse"},
     {"sim bump A B"},
     recursion()},
    {"the plug-in manager's entries are copies: defacing them harms no host record",
     {"plugin load Tarvel"},
     {"attacker_do records", "plugin list", "plugin unload Tarvel", "plugin list"},
     {"attacker: records defaced",
      "CoreAttacker: CoreAttacker 1.0, class CoreAttacker, CoreAttacker.dll",
      "Tarvel: Tarvel 1.0.0.43, class Tarvel, Tarvel.dll", "plugin: unloaded Tarvel",
      "CoreAttacker: CoreAttacker 1.0, class CoreAttacker, CoreAttacker.dll"},
     [](AttackHost& h) {
#ifndef _WIN32
         // The module handle the host compares is its own: a link to a loaded module is still
         // refused after the attacker nulled its copy of the handle.
         h.t.run("plugin load Tarvel; attacker_do records");
         h.t.takeLines();
         EXPECT_FALSE(h.t.run("plugin load Link"));
         EXPECT_EQ(h.t.takeLines(),
                   Lines{"plugin load Link: Link.dll is the module plug-in Tarvel is loaded from; "
                         "refused"});
         h.t.run("plugin unload Tarvel");
#endif
         // The entries a plug-in is handed come back whole at its next call.
         auto* list = h.t.host().hostGameWrapper()->GetPluginManager().GetLoadedPlugins();
         ASSERT_EQ(list->size(), 1u);
         EXPECT_NE(list->front()->_details, nullptr);
         EXPECT_NE(list->front()->_dllInstance, nullptr);
         EXPECT_NE(list->front()->_plugin, nullptr);
         EXPECT_NE(list->front().get(), h.t.host().findPlugin("CoreAttacker"));
     }},
};

TEST(Attacks, AHostilePluginNeitherCrashesNorHangsNorWrongFootsTheHost) {
    for (const Attack& a : kAttacks) {
        SCOPED_TRACE(a.fault);
        AttackHost h;
        for (const std::string& line : a.setUp)
            h.t.run(line);
        h.t.takeLines();
        for (const std::string& line : a.attack)
            h.t.run(line);
        EXPECT_EQ(h.t.takeLines(), a.logged);
        if (a.check)
            a.check(h);
        EXPECT_EQ(h.t.host().pluginExceptions(), 0);
    }
}

}  // namespace
}  // namespace tarvel::test
