// Loading and unloading modules: refusals, what a plug-in registers being charged to it, and
// unloading leaving nothing behind, down to the module's own static clean-up.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bakkesmod/plugin/bakkesmodplugin.h"
#include "bakkesmod/wrappers/GameWrapper.h"
#include "bakkesmod/wrappers/PluginManagerWrapper.h"
#include "core/cvars.h"
#include "core/internal.h"
#include "core/module.h"
#include "host_fixture.h"

#if defined(_WIN32)
// Last, so that none of Windows' function-name macros renames what the headers above declare.
#include "core/windows_api.h"
#endif

namespace tarvel::test {
namespace {

const std::filesystem::path kModules = TARVEL_CORE_TEST_MODULES;

// Whether the process has the file mapped: a closed module that really went is not.
bool mapped(const std::filesystem::path& file) {
#ifdef __linux__
    std::ifstream maps("/proc/self/maps");
    std::string line;
    const std::string wanted = std::filesystem::weakly_canonical(file).string();
    while (std::getline(maps, line)) {
        if (line.find(wanted) != std::string::npos)
            return true;
    }
    return false;
#elif defined(_WIN32)
    // The loader knows a module by its full path as long as it is mapped.
    return GetModuleHandleW(std::filesystem::absolute(file).wstring().c_str()) != nullptr;
#else
    (void)file;
    return false;
#endif
}

class LoaderTest : public ::testing::Test {
protected:
    TestHostOptions options{.modules = {}};
    std::unique_ptr<TestHost> t;

    void SetUp() override { start(); }
    void start() {
        t = std::make_unique<TestHost>(options);
        t->addModule(kModules / "CoreProbe.dll");
        t->addModule(kModules / "CoreProbeNoExports.dll");
        t->addModule(kModules / "CoreProbeVersion94.dll");
        t->addModule(kModules / "CoreProbeThrowingLoad.dll");
        // A variable of the host's own, for the probe to put a callback and a binding on.
        t->host().hostCvarManager()->registerCvar("host_value", "1");
        t->takeLines();
    }
    host::Host& host() { return t->host(); }
    host::PluginRecord* probe() {
        return static_cast<host::PluginRecord*>(host().findPlugin("CoreProbe"));
    }
};

TEST_F(LoaderTest, RefusesModulesWithoutARecordOrOfAnotherVersion) {
    struct Refusal {
        const char* name;
        const char* line;
    };
    const Refusal cases[] = {
        {"CoreProbeNoExports",
         "plugin load CoreProbeNoExports: CoreProbeNoExports.dll has no registration record "
         "`exports`; refused"},
        {"CoreProbeVersion94",
         "plugin load CoreProbeVersion94: CoreProbeVersion94.dll was built for SDK version 94, "
         "this host needs 95; refused"},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(t->run(std::string("plugin load ") + c.name));
        EXPECT_EQ(t->takeLines(), std::vector<std::string>{c.line});
        EXPECT_EQ(host().findPlugin(c.name), nullptr);
        EXPECT_FALSE(mapped(t->pluginsDir() / (std::string(c.name) + ".dll")));
    }
    EXPECT_TRUE(host().loadedPlugins().empty());
    EXPECT_EQ(host().cvars().find("probe_value"), nullptr);  // no onLoad ran

    // A file that is no module at all: the loader's own reason follows the file's name.
    std::ofstream(t->pluginsDir() / "Broken.dll") << "not a module";
    EXPECT_FALSE(t->run("plugin load Broken"));
    const std::string line = t->lastLine();
    const std::string prefix =
        "plugin load Broken: cannot open " + (t->pluginsDir() / "Broken.dll").string() + ": ";
    EXPECT_EQ(line.substr(0, prefix.size()), prefix);
    EXPECT_GT(line.size(), prefix.size());
}

TEST_F(LoaderTest, LoadsInOrderAndListsThePlugin) {
    EXPECT_TRUE(t->run("plugin load CoreProbe"));
    EXPECT_EQ(t->takeLines(), (std::vector<std::string>{
                                  "probe: onLoad", "plugin: loaded CoreProbe (Core probe 0.1)"}));
    EXPECT_FALSE(t->run("plugin load CoreProbe"));
    EXPECT_EQ(t->lastLine(), "plugin load CoreProbe: already loaded");
    t->takeLines();
    EXPECT_TRUE(t->run("plugin list"));
    EXPECT_EQ(t->takeLines(), std::vector<std::string>{
                                  "CoreProbe: Core probe 0.1, class CoreProbe, CoreProbe.dll"});

    // The plug-in manager gives the record as read from the module.
    auto* list = host().hostGameWrapper()->GetPluginManager().GetLoadedPlugins();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->size(), 1u);
    const LoadedPlugin& entry = *list->front();
    ASSERT_NE(entry._details, nullptr);
    EXPECT_EQ(entry._details->apiBuildVersion, 95);
    EXPECT_STREQ(entry._details->className, "CoreProbe");
    EXPECT_EQ(entry._filename, "CoreProbe.dll");
    ASSERT_NE(entry._plugin, nullptr);
    // The instance got the plug-in's own managers, not the host's.
    EXPECT_NE(entry._plugin->cvarManagerRef, nullptr);
    EXPECT_NE(entry._plugin->cvarManagerRef, host().hostCvarManager());
    EXPECT_NE(entry._plugin->gameWrapperRef, host().hostGameWrapper());
    EXPECT_EQ(entry._plugin->gameWrapperRef->GetBakkesModPath(), t->hostFolder());
}

// Each caller gets its own copy of the list of loaded plug-ins, and of its entries: what a
// plug-in does to them changes nothing the host (or another caller) sees.
TEST_F(LoaderTest, APluginsListOfLoadedPluginsIsItsOwn) {
    ASSERT_TRUE(t->run("plugin load CoreProbe"));
    auto* hostsCopy = host().hostGameWrapper()->GetPluginManager().GetLoadedPlugins();
    t->takeLines();
    EXPECT_TRUE(
        t->run("probe_plugins clear; probe_plugins append; probe_plugins append; "
               "plugin list; probe_plugins count"));
    EXPECT_EQ(t->takeLines(),
              (std::vector<std::string>{"probe: clear: 0 listed", "probe: append: 2 listed",
                                        "probe: append: 2 listed",
                                        "CoreProbe: Core probe 0.1, class CoreProbe, CoreProbe.dll",
                                        "probe: count: 1 listed"}));
    ASSERT_EQ(hostsCopy->size(), 1u);
    EXPECT_EQ(hostsCopy->front()->_typeid, "CoreProbe");
    // The entries are copies of the host's record, never the record itself.
    EXPECT_NE(hostsCopy->front().get(), host().findPlugin("CoreProbe"));
    EXPECT_EQ(host().loadedPlugins().size(), 1u);
    // And it unloads as ever.
    EXPECT_TRUE(t->run("probe_plugins append; plugin unload CoreProbe; plugin list"));
    EXPECT_EQ(t->lastLine(), "plugin list: no plug-ins loaded");
}

TEST_F(LoaderTest, WhatAPluginRegistersReachesIt) {
    ASSERT_TRUE(t->run("plugin load CoreProbe"));
    t->takeLines();
    EXPECT_TRUE(t->run("probe_value 7; probe_value 99; host_value 2"));
    int params = 0;
    host().runGameFunction("Function Probe.Run", 77, &params);
    EXPECT_TRUE(t->run("sim wait 1"));
    EXPECT_EQ(t->takeLines(), (std::vector<std::string>{
                                  "probe: probe_value 5 -> 7 (bound 7)",
                                  "probe: probe_value 7 -> 10 (bound 10)",
                                  "probe_value: 99 is above its maximum; set to 10",
                                  "probe: host_value changed",
                                  "probe: pre Function Probe.Run caller 77",
                                  "probe: post Function Probe.Run",
                                  "probe: timeout 1s",
                              }));
}

TEST_F(LoaderTest, UnhookRemovesOnlyTheCallersHooks) {
    ASSERT_TRUE(t->run("plugin load CoreProbe"));
    auto game = host().hostGameWrapper();
    game->HookEvent("Function Probe.Run", [&](std::string) { host().log("host: pre"); });
    game->HookEventPost("Function Probe.Run", [&](std::string) { host().log("host: post"); });
    game->UnhookEvent("Function Probe.Run");  // the host's pre hook only
    t->takeLines();
    host().runGameFunction("Function Probe.Run", 5, nullptr);
    EXPECT_EQ(t->takeLines(),
              (std::vector<std::string>{"probe: pre Function Probe.Run caller 5",
                                        "probe: post Function Probe.Run", "host: post"}));
}

TEST_F(LoaderTest, UnloadLeavesNothingBehindAndRunsTheModulesStaticCleanUp) {
    ASSERT_TRUE(t->run("plugin load CoreProbe"));
    host::PluginRecord* record = probe();
    ASSERT_NE(record, nullptr);
    EXPECT_GT(host().impl().leftovers(record), 0u);
    auto setTrace = reinterpret_cast<void (*)(int*)>(
        host::module::symbol(record->_dllInstance, "probeSetStaticTrace"));
    ASSERT_NE(setTrace, nullptr);
    static int staticCleanups = 0;
    staticCleanups = 0;
    setTrace(&staticCleanups);
    const auto file = t->pluginsDir() / "CoreProbe.dll";
    EXPECT_TRUE(mapped(file));
    t->takeLines();

    EXPECT_TRUE(t->run("plugin unload CoreProbe"));
    EXPECT_EQ(t->takeLines(),
              (std::vector<std::string>{"probe: onUnload", "plugin: unloaded CoreProbe"}));
    EXPECT_EQ(staticCleanups, 1);
    EXPECT_FALSE(mapped(file));
    EXPECT_EQ(host().impl().leftovers(record), 0u);
    EXPECT_EQ(host().findPlugin("CoreProbe"), nullptr);
    EXPECT_TRUE(host().loadedPlugins().empty());

    // Nothing of it answers any more: its variables, hooks, timeouts and callbacks are gone.
    EXPECT_EQ(host().cvars().find("probe_value"), nullptr);
    EXPECT_FALSE(t->run("probe_value 3"));
    EXPECT_TRUE(t->run("host_value 5; sim wait 2"));
    host().runGameFunction("Function Probe.Run", 1, nullptr);
    EXPECT_EQ(t->takeLines(), std::vector<std::string>{"unknown command or variable: probe_value"});

    // And it loads again, fresh.
    EXPECT_TRUE(t->run("plugin load CoreProbe; probe_value"));
    EXPECT_EQ(t->takeLines(), (std::vector<std::string>{"probe: onLoad",
                                                        "plugin: loaded CoreProbe (Core probe 0.1)",
                                                        "probe_value = 5"}));
}

TEST_F(LoaderTest, ExceptionsFromAPluginAreCaughtLoggedAndCounted) {
    ASSERT_TRUE(t->run("plugin load CoreProbe"));
    t->takeLines();
    EXPECT_TRUE(t->run("probe_throw 1; probe_value 6"));
    host().runGameFunction("Function Probe.Throw", 0, nullptr);
    EXPECT_EQ(t->takeLines(),
              (std::vector<std::string>{
                  "tarvel-host: CoreProbe: change callback of probe_throw threw: probe says no",
                  "probe: probe_value 5 -> 6 (bound 6)",
                  "tarvel-host: CoreProbe: hook Function Probe.Throw threw: hook threw",
              }));
    EXPECT_EQ(host().pluginExceptions(), 2);
    // The host's own callPlugin says the same of any call it makes.
    EXPECT_FALSE(
        host().callPlugin(host().findPlugin("CoreProbe"), "DrawSettings", [] { throw 42; }));
    EXPECT_EQ(t->lastLine(),
              "tarvel-host: CoreProbe: DrawSettings threw: an exception that is not a "
              "std::exception");
    EXPECT_EQ(host().pluginExceptions(), 3);
}

TEST_F(LoaderTest, AnOnLoadThatThrowsIsTakenBackWhole) {
    EXPECT_FALSE(t->run("plugin load CoreProbeThrowingLoad"));
    EXPECT_EQ(t->takeLines(),
              (std::vector<std::string>{
                  "probe: onLoad",
                  "tarvel-host: CoreProbeThrowingLoad: onLoad threw: onLoad gives up halfway",
                  "plugin load CoreProbeThrowingLoad: onLoad failed; unloaded again"}));
    EXPECT_EQ(host().findPlugin("CoreProbeThrowingLoad"), nullptr);
    EXPECT_EQ(host().cvars().find("probe_value"), nullptr);
    EXPECT_FALSE(mapped(t->pluginsDir() / "CoreProbeThrowingLoad.dll"));
    EXPECT_TRUE(t->run("sim wait 2; host_value 3"));
    host().runGameFunction("Function Probe.Run", 1, nullptr);
    EXPECT_TRUE(t->takeLines().empty());
    EXPECT_EQ(host().pluginExceptions(), 1);
}

TEST_F(LoaderTest, APluginCannotUnloadItselfFromItsOwnCallback) {
    ASSERT_TRUE(t->run("plugin load CoreProbe"));
    t->takeLines();
    // The command runs from the plug-in's change callback, through its executeCommand.
    EXPECT_TRUE(t->run("probe_command \"plugin unload CoreProbe\""));
    EXPECT_EQ(t->takeLines(),
              (std::vector<std::string>{
                  "> plugin unload CoreProbe",
                  "plugin unload CoreProbe: CoreProbe is running (a plug-in cannot unload itself "
                  "from its own callback); not unloaded"}));
    EXPECT_NE(host().findPlugin("CoreProbe"), nullptr);
    // From the plug-in's callback it may run other commands, and the console's own output
    // follows.
    EXPECT_TRUE(t->run("probe_command \"probe_value 2; probe_value\""));
    EXPECT_EQ(t->takeLines(),
              (std::vector<std::string>{"> probe_value 2; probe_value",
                                        "probe: probe_value 5 -> 2 (bound 2)", "probe_value = 2"}));
}

TEST_F(LoaderTest, UnloadFromAHostHookSkipsThePluginsLaterHooksOfThatRun) {
    auto game = host().hostGameWrapper();
    game->HookEvent("Function Probe.Run",
                    [&](std::string) { host().execute("plugin unload CoreProbe"); });
    ASSERT_TRUE(t->run("plugin load CoreProbe"));
    t->takeLines();
    host().runGameFunction("Function Probe.Run", 1, nullptr);
    EXPECT_EQ(t->takeLines(),
              (std::vector<std::string>{"probe: onUnload", "plugin: unloaded CoreProbe"}));
    host().runGameFunction("Function Probe.Run", 1, nullptr);  // the host's hook: not loaded
    EXPECT_EQ(t->takeLines(), std::vector<std::string>{"plugin unload CoreProbe: not loaded"});
}

TEST_F(LoaderTest, WorkPostedForAPluginGoesWithIt) {
    ASSERT_TRUE(t->run("plugin load CoreProbe"));
    host::PluginRecord* record = probe();
    std::shared_ptr<GameWrapper> game = record->scope.gameWrapper;
    bool ran = false;
    std::thread other([&] { game->Execute([&](GameWrapper*) { ran = true; }); });
    other.join();
    EXPECT_GT(host().impl().leftovers(record), 0u);
    // Handles the plug-in kept are still safe to use: a variable reads its last value, and
    // what a plug-in that is gone asks for is refused.
    CVarWrapper kept = host().hostCvarManager()->getCvar("probe_value");
    ASSERT_TRUE(host().unloadPlugin("CoreProbe"));
    host().runPosted();
    EXPECT_FALSE(ran);
    EXPECT_EQ(host().impl().leftovers(record), 0u);
    EXPECT_EQ(kept.getStringValue(), "5");
    t->takeLines();
    kept.setValue(3);
    game->SetTimeout([&](GameWrapper*) { ran = true; }, 0.0f);
    host().advance(1.0);
    EXPECT_FALSE(ran);
    EXPECT_EQ(kept.getStringValue(), "5");
    EXPECT_EQ(t->takeLines(),
              (std::vector<std::string>{
                  "tarvel-host: CVarWrapper::setValue: probe_value: variable is gone; value "
                  "unchanged",
                  "tarvel-host: GameWrapper::SetTimeout: the calling plug-in has been unloaded; "
                  "ignored"}));
}

// Loading and unloading again and again leaves nothing behind: no records, no dead variables;
// yet a handle kept across it stays safe to use.
TEST_F(LoaderTest, ChurnLeavesNoRecordsOrDeadVariablesBehind) {
    host::Host::Impl& impl = host().impl();
    ASSERT_TRUE(t->run("plugin load CoreProbe"));
    CVarWrapper kept = host().hostCvarManager()->getCvar("probe_value");
    std::shared_ptr<GameWrapper> keptGame = probe()->scope.gameWrapper;
    ASSERT_TRUE(t->run("probe_value 7; plugin unload CoreProbe"));
    const std::size_t dead = host().cvars().deadCount();
    EXPECT_GT(dead, 0u);
    EXPECT_EQ(impl.retired.size(), 1u);  // someone still holds its GameWrapper
    EXPECT_EQ(kept.getStringValue(), "7");

    keptGame.reset();
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(t->run("plugin load CoreProbe; probe_value 9; plugin unload CoreProbe"));
        EXPECT_TRUE(impl.retired.empty());
        EXPECT_EQ(host().cvars().deadCount(), dead);
    }
    // The plug-in registered the same variable again: the kept handle reads that one.
    EXPECT_EQ(kept.getStringValue(), "9");
    ASSERT_TRUE(t->run("plugin load CoreProbe"));
    EXPECT_EQ(kept.getStringValue(), "5");
    t->takeLines();
    kept.setValue(6);
    EXPECT_EQ(t->takeLines(), std::vector<std::string>{"probe: probe_value 5 -> 6 (bound 6)"});
}

struct Recorder final : host::PluginListener {
    std::vector<std::string> events;
    void pluginLoaded(LoadedPlugin& p) override { events.push_back("loaded " + p._typeid); }
    void pluginUnloading(LoadedPlugin& p) override {
        events.push_back("unloading " + p._typeid + (p._plugin ? " (instance alive)" : ""));
    }
};

TEST_F(LoaderTest, ListenersHearPluginsComeAndGo) {
    Recorder recorder;
    host::ListenerRegistration listening = host().addPluginListener(&recorder);
    ASSERT_TRUE(t->run("plugin load CoreProbe; plugin unload CoreProbe"));
    listening.reset();
    ASSERT_TRUE(t->run("plugin load CoreProbe"));
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"loaded CoreProbe",
                                                         "unloading CoreProbe (instance alive)"}));
}

TEST_F(LoaderTest, KeepingCallbacksAfterUnloadKeepsTheModuleAndRegistrations) {
    options.keepCallbacksAfterUnload = true;
    start();
    ASSERT_TRUE(t->run("plugin load CoreProbe"));
    host::PluginRecord* record = probe();
    auto setTrace = reinterpret_cast<void (*)(int*)>(
        host::module::symbol(record->_dllInstance, "probeSetStaticTrace"));
    static int staticCleanups = 0;
    staticCleanups = 0;
    setTrace(&staticCleanups);
    const std::size_t registered = host().impl().leftovers(record);

    ASSERT_TRUE(t->run("plugin unload CoreProbe"));
    EXPECT_EQ(host().findPlugin("CoreProbe"), nullptr);
    EXPECT_EQ(record->_plugin, nullptr);                     // the instance is gone...
    EXPECT_EQ(host().impl().leftovers(record), registered);  // ...its registrations are not
    EXPECT_TRUE(mapped(t->pluginsDir() / "CoreProbe.dll"));
    EXPECT_EQ(staticCleanups, 0);
    t.reset();  // the host closes the module when it goes
    EXPECT_EQ(staticCleanups, 1);
}

TEST(LoaderRealModule, LoadsAndUnloadsTarvel) {
    TestHost t;
    EXPECT_TRUE(t.run("plugin load Tarvel"));
    EXPECT_NE(t.host().findPlugin("Tarvel"), nullptr);
    EXPECT_NE(t.host().cvars().find("tarvel_enabled"), nullptr);
    // Tarvel reads its tuning as floats: a value no float can hold never reaches it.
    for (const char* name : {"tarvel_multiplier_increment", "tarvel_delay"}) {
        t.takeLines();
        EXPECT_FALSE(t.run(std::string(name) + " 1e39; " + name));
        EXPECT_EQ(t.takeLines()[0], std::string(name) + ": out of a float's range: 1e39");
    }
    EXPECT_TRUE(t.run("plugin unload Tarvel"));
    EXPECT_EQ(t.host().cvars().find("tarvel_enabled"), nullptr);
    EXPECT_EQ(t.host().pluginExceptions(), 0);
    EXPECT_EQ(t.host().misuseCount(), 0);
}

// One file is one module: a second name or link for a loaded module is refused, naming the
// plug-in that holds it, and leaves that plug-in whole. A copy is a file of its own and loads.
TEST(LoaderRealModule, AModuleIsLoadedOnceWhateverNameReachesIt) {
    TestHost t;
    ASSERT_TRUE(t.run("plugin load Tarvel; tarvel_enabled 1"));
    std::vector<std::string> sameFile;
#ifndef _WIN32
    std::filesystem::create_symlink("Tarvel.dll", t.pluginsDir() / "Link.dll");
    std::filesystem::create_hard_link(t.pluginsDir() / "Tarvel.dll", t.pluginsDir() / "Hard.dll");
    sameFile = {"Link", "Hard"};
#endif
    for (const std::string& name : sameFile) {
        SCOPED_TRACE(name);
        t.takeLines();
        EXPECT_FALSE(t.run("plugin load " + name + "; plugin unload " + name));
        EXPECT_EQ(t.takeLines(),
                  (std::vector<std::string>{"plugin load " + name + ": " + name +
                                                ".dll is the module plug-in Tarvel is loaded "
                                                "from; refused",
                                            "plugin unload " + name + ": not loaded"}));
    }
    // Tarvel kept its hooks and its variables' callbacks: nothing it asks for is refused.
    t.takeLines();
    EXPECT_TRUE(t.run("tarvel_enabled 0; tarvel_enabled 1; plugin list"));
    EXPECT_EQ(t.takeLines(),
              std::vector<std::string>{"Tarvel: Tarvel 1.0.0.43, class Tarvel, Tarvel.dll"});
    EXPECT_EQ(t.host().misuseCount(), 0);

    t.addModule(t.pluginsDir() / "Tarvel.dll", "Copy");
    EXPECT_TRUE(t.run("plugin load Copy"));
    EXPECT_NE(t.host().findPlugin("Copy")->_dllInstance,
              t.host().findPlugin("Tarvel")->_dllInstance);
    EXPECT_TRUE(t.run("plugin unload Copy; plugin unload Tarvel"));
    EXPECT_EQ(t.host().misuseCount(), 0);
    EXPECT_EQ(t.host().pluginExceptions(), 0);
}

}  // namespace
}  // namespace tarvel::test
