// CoreProbe: a small plug-in for the host core's tests. It registers a bit of everything a
// plug-in can register (a variable with limits, a change callback, a binding, a hook of each
// kind, a timeout) and logs what it sees, so that the tests can tell that each reached it and
// that unloading takes all of it away. Its static clean-up leaves a trace in a counter the test
// hands it, which shows that closing the module really unloaded it.
#include <memory>
#include <stdexcept>
#include <string>

#include "bakkesmod/plugin/bakkesmodplugin.h"
#include "bakkesmod/wrappers/GameObject/CarWrapper.h"
#include "bakkesmod/wrappers/PluginManagerWrapper.h"

#ifndef PROBE_API_VERSION
#define PROBE_API_VERSION BAKKESMOD_PLUGIN_API_VERSION
#endif

namespace {

int* staticTrace = nullptr;

struct StaticCleanup {
    ~StaticCleanup() {
        if (staticTrace)
            ++*staticTrace;
    }
} staticCleanup;

}  // namespace

// A static local of an inline function with default visibility: g++ makes it a GNU unique
// symbol unless the module is built with -fno-gnu-unique, and a module holding one can never
// be unloaded (its static clean-up would never run).
#if defined(_WIN32)
#define PROBE_DEFAULT_VISIBILITY
#else
#define PROBE_DEFAULT_VISIBILITY __attribute__((visibility("default")))
#endif
PROBE_DEFAULT_VISIBILITY inline int& probeUseCount() {
    static int count = 0;
    return count;
}

class CoreProbe final : public BakkesMod::Plugin::BakkesModPlugin {
public:
    void onLoad() override {
        ++probeUseCount();
        cvarManagerRef->log("probe: onLoad");
        CVarWrapper value = cvarManagerRef->registerCvar("probe_value", "5", "a probe variable",
                                                         true, true, 0.0f, true, 10.0f, false);
        value.addOnValueChanged([this](std::string old, CVarWrapper cvar) {
            cvarManagerRef->log("probe: probe_value " + old + " -> " + cvar.getStringValue() +
                                " (bound " + std::to_string(*bound_) + ")");
        });
        value.bindTo(bound_);
        cvarManagerRef->registerCvar("probe_throw", "0", "1 makes the change callback throw")
            .addOnValueChanged([](std::string, CVarWrapper cvar) {
                if (cvar.getBoolValue())
                    throw std::runtime_error("probe says no");
            });
        // Runs its new value as a console command, from the plug-in's own callback.
        cvarManagerRef->registerCvar("probe_command", "", "a command to run")
            .addOnValueChanged([this](std::string, CVarWrapper cvar) {
                cvarManagerRef->executeCommand(cvar.getStringValue());
            });
        // Does what it is told to the plug-in manager's list, and says what it then holds.
        cvarManagerRef->registerCvar("probe_plugins", "", "clear, append or count")
            .addOnValueChanged([this](std::string, CVarWrapper cvar) {
                auto* list = gameWrapperRef->GetPluginManager().GetLoadedPlugins();
                const std::string what = cvar.getStringValue();
                if (what == "clear")
                    list->clear();
                else if (what == "append")
                    list->push_back(std::make_shared<LoadedPlugin>());
                cvarManagerRef->log("probe: " + what + ": " + std::to_string(list->size()) +
                                    " listed");
            });
        // A callback on a variable of the host's, which must go at unload too.
        if (CVarWrapper host = cvarManagerRef->getCvar("host_value")) {
            host.addOnValueChanged([this](std::string, CVarWrapper) {
                cvarManagerRef->log("probe: host_value changed");
            });
            host.bindTo(hostBound_);
        }
        gameWrapperRef->HookEventWithCaller<CarWrapper>(
            "Function Probe.Run", [this](CarWrapper caller, void*, std::string name) {
                cvarManagerRef->log("probe: pre " + name + " caller " +
                                    std::to_string(caller.memory_address));
            });
        gameWrapperRef->HookEventPost("Function Probe.Run", [this](std::string name) {
            cvarManagerRef->log("probe: post " + name);
        });
        gameWrapperRef->HookEvent("Function Probe.Throw",
                                  [](std::string) { throw std::logic_error("hook threw"); });
        gameWrapperRef->SetTimeout(
            [this](GameWrapper*) { cvarManagerRef->log("probe: timeout 1s"); }, 1.0f);
#ifdef PROBE_THROW_ON_LOAD
        throw std::runtime_error("onLoad gives up halfway");
#endif
    }
    void onUnload() override {
        cvarManagerRef->log("probe: onUnload");
    }

private:
    std::shared_ptr<int> bound_ = std::make_shared<int>(-1);
    std::shared_ptr<int> hostBound_ = std::make_shared<int>(-1);
};

std::shared_ptr<BakkesMod::Plugin::BakkesModPlugin> probeInstance;

extern "C" {

BAKKESMOD_PLUGIN_EXPORT std::shared_ptr<BakkesMod::Plugin::BakkesModPlugin>* getPlugin() {
    if (!probeInstance)
        probeInstance = std::shared_ptr<CoreProbe>(new CoreProbe());
    return &probeInstance;
}

BAKKESMOD_PLUGIN_EXPORT void deleteMe() {
    probeInstance.reset();
}

// The test hands in the counter that the module's static clean-up increments.
BAKKESMOD_PLUGIN_EXPORT void probeSetStaticTrace(int* counter) {
    staticTrace = counter;
}

#ifndef PROBE_NO_EXPORTS
BAKKESMOD_PLUGIN_EXPORT extern const BakkesMod::Plugin::PluginInfo exports;
constinit const BakkesMod::Plugin::PluginInfo exports = {
    PROBE_API_VERSION, __FILE__, "CoreProbe", "Core probe", "0.1", 1, &getPlugin, &deleteMe,
};
#endif

}  // extern "C"
