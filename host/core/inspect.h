#pragma once
// A read-only view of the host, for the plug-in validator (host/validate) and tests: what a
// plug-in has registered and left behind, and an observer told of what happens as it happens
// (every call into a plug-in, every misuse report, every exception a plug-in lets out).
//
// Nothing here changes the host. The observer is told on the thread where the event happens and
// must not call into the host from there, except for these read-only functions. Thread contracts
// as tags (core/host.h).
//
// Index of this file:
// [SECTION] Plug-ins
// [SECTION] What a plug-in registered
// [SECTION] What happens
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/host.h"

struct LoadedPlugin;

namespace tarvel::host::inspect {

//-----------------------------------------------------------------------------
// [SECTION] Plug-ins
//-----------------------------------------------------------------------------

struct PluginState {
    enum class Stage { Loading, Loaded, Unloading, Gone };
    std::string name;  // the name it was loaded by
    Stage stage = Stage::Loading;
    // The host's entry (its registration record, module handle, instance); valid until the next
    // load or unload.
    const LoadedPlugin* entry = nullptr;
    std::filesystem::path file;  // its module file
};

// Whether `name` is a plug-in name the host takes: a plain file name (letters, digits, '_', '-',
// '.', not starting with '.'), so that plugins/NAME.dll cannot reach outside the plugins folder.
bool isPluginName(const std::string& name);

// The loaded plug-ins, in load order.
// [game thread]
std::vector<PluginState> loadedPlugins(Host& host);
// The loaded plug-in of that name (in any stage of its load), or nullopt.
// [game thread]
std::optional<PluginState> plugin(Host& host, const std::string& name);

//-----------------------------------------------------------------------------
// [SECTION] What a plug-in registered
//-----------------------------------------------------------------------------

struct VariableState {
    std::string name;
    std::string value;         // the text it holds
    std::string defaultValue;  // the default as the plug-in gave it
    std::string owner;         // the plug-in that registered it; empty for the host's own
    bool hasMin = false, hasMax = false;
    float min = 0.0f, max = 0.0f;
};

// Every live variable, sorted by name.
// [any thread]
std::vector<VariableState> variables(Host& host);
// [any thread]
std::optional<VariableState> variable(Host& host, const std::string& name);
// The change callbacks plug-in `plugin` holds on variable `name` (0 for an unknown one).
// [game thread]
std::size_t callbacksOn(Host& host, const std::string& name, const std::string& plugin);

// The functions a loaded plug-in hooks, sorted.
// [game thread]
std::vector<std::string> hookedFunctions(Host& host, const std::string& plugin);
// The most hooks of one kind (pre or post) a loaded plug-in holds on one function, and that
// function: more than one means one run of it calls the plug-in that many times.
// [game thread]
std::size_t mostHooksOnOneFunction(Host& host, const std::string& plugin, std::string* function);
// The timeouts a loaded plug-in has pending.
// [game thread]
std::size_t timeoutsOf(Host& host, const std::string& plugin);
// What the plug-in unloaded last under that name still has registered (variables, callbacks,
// bindings, hooks, timeouts, posted tasks); nullopt when the host kept nothing of it, which is
// the usual end of an unload (nothing of it is reachable any more).
// [game thread]
std::optional<std::size_t> leftoversAfterUnload(Host& host, const std::string& name);

// Whether the platform's loader still has the module file mapped (without opening it).
bool moduleMapped(const std::filesystem::path& file);

// The plug-in whose code runs on this thread right now; empty for the host's own code.
// [any thread]
std::string_view currentPlugin();

//-----------------------------------------------------------------------------
// [SECTION] What happens
//-----------------------------------------------------------------------------

// [any thread] each told on the thread where it happens (a call on the thread making it)
class Observer {
public:
    virtual ~Observer() = default;
    // Around every call into a plug-in: `plugin` is the plug-in's name
    // (empty for a call into a module that is not a loaded plug-in), `what` and `detail` name
    // the call ("hook", "Function TAGame.Car_TA.IsBumperHit"). Calls nest (a plug-in's command
    // that loads another plug-in).
    virtual void callStarted(std::string_view plugin, std::string_view what,
                             std::string_view detail) = 0;
    virtual void callEnded(std::string_view plugin, std::string_view what, std::string_view detail,
                           bool threw) = 0;
    // A misuse report as the host logs it ("tarvel-host: CALL: RULE").
    virtual void misuse(std::string_view call, std::string_view rule, std::string_view line) = 0;
    // An exception a plug-in let out, as the host logs it.
    virtual void exception(std::string_view plugin, std::string_view line) = 0;
    // A plug-in refused at load, with the line the host logs.
    virtual void loadRefused(std::string_view name, std::string_view line) = 0;
    // A plug-in's own set of a variable, brought within its limits by the host.
    virtual void clampedWrite(std::string_view variable, std::string_view asked,
                              std::string_view kept) = 0;
    // A console command a plug-in runs (CVarManagerWrapper::executeCommand): told as it starts
    // and again when it is done (`done`), so that what the host does for it can be told apart
    // from the plug-in's own work.
    virtual void pluginCommand(std::string_view plugin, std::string_view command, bool done) = 0;
    // A fault of a plug-in's that a part of the host found (reportFault below).
    virtual void pluginFault(std::string_view plugin, std::string_view line) = 0;
};

// Makes `observer` the host's observer (not owned) until the registration goes. One at a time:
// a later one takes its place, and the earlier registration's end then changes nothing.
// [game thread] while no call into a plug-in runs
[[nodiscard]] ListenerRegistration observe(Host& host, Observer* observer);

// A part of the host reports a fault of a plug-in's (a settings panel left scopes open): the line
// is logged, and the observer told.
// [any thread]
void reportFault(Host& host, const LoadedPlugin& plugin, std::string_view line);

}  // namespace tarvel::host::inspect
