// The per-plug-in scope behind a plug-in's CVarManagerWrapper and GameWrapper.
//
// Index of this file:
// [SECTION] Console
// [SECTION] Game
// [SECTION] The plug-in manager
#include <cmath>

#include "core/internal.h"

namespace tarvel::host {

// Carries a plug-in's wrapper calls to the host's shared cvars, hooks, timeouts, console and game,
// passing plugin_ along as owner so that discard() can later drop everything registered under it.
// Both wrappers are built around this object's own address, so the scope must stay in place for as
// long as a copy of either can call through it. Registrations of cvars, hooks and timeouts, and
// the game queries, pass allowed() first. The PluginManager part keeps a list per scope, rebuilt
// when the host's load generation changes, refilled on each call and scrubbed when a plug-in is
// released.
PluginScope::PluginScope(Host::Impl& host, PluginRecord* plugin)
    : cvarManager(std::make_shared<CVarManagerWrapper>(
          reinterpret_cast<std::uintptr_t>(static_cast<sdk::ConsoleBackend*>(this)))),
      gameWrapper(std::make_shared<GameWrapper>(
          reinterpret_cast<std::uintptr_t>(static_cast<sdk::GameBackend*>(this)))),
      plugins(host),
      host_(host),
      plugin_(plugin) {}

bool PluginScope::refused(const char* call) const {
    if (!host_.requireGameThread(call))
        return true;
    if (closed) {
        host_.misuse(call, text::kRuleUnloading);
        return true;
    }
    return false;
}

//-----------------------------------------------------------------------------
// [SECTION] Console
//-----------------------------------------------------------------------------

sdk::CVarBackend* PluginScope::registerCvar(const std::string& name,
                                            const std::string& defaultValue,
                                            const std::string& description, bool searchable,
                                            bool hasMin, float min, bool hasMax, float max,
                                            bool saveToCfg) {
    constexpr const char* kCall = "CVarManagerWrapper::registerCvar";
    if (!allowed(kCall))
        return nullptr;
    std::string why;
    // Each limit travels with its own flag, so a bound of 0 stays distinct from no bound. A null
    // result means refusal, with the reason in `why`.
    CVar* cvar = host_.cvars.registerCvar(plugin_, name,
                                          CVar::Attributes{.defaultValue = defaultValue,
                                                           .description = description,
                                                           .searchable = searchable,
                                                           .limits = {hasMin, min, hasMax, max},
                                                           .saveToCfg = saveToCfg},
                                          &why);
    if (!cvar) {
        host_.misuse(kCall, why);
        return nullptr;
    }
    return cvar;
}

sdk::CVarBackend* PluginScope::findCvar(const std::string& name) {
    if (!host_.requireHostThread("CVarManagerWrapper::getCvar"))
        return nullptr;
    return host_.cvars.find(name);
}

void PluginScope::executeCommand(const std::string& command, bool log) {
    constexpr const char* kCall = "CVarManagerWrapper::executeCommand";
    if (!host_.requireGameThread(kCall))
        return;
    if (host_.commandsCut || host_.commandNesting >= Host::Impl::kMaxCommandNesting) {
        if (!host_.commandsCut) {
            host_.commandsCut = true;
            const Host::Impl::CallSite site = Host::Impl::currentCall();
            std::string call(site.what);
            if (!site.detail.empty())
                call.append(" ").append(site.detail);
            host_.misuse(kCall, fill(text::kRuleCommandsNested,
                                     {{"plugin", ownerName(plugin_)},
                                      {"call", call},
                                      {"line", command},
                                      {"depth", std::to_string(Host::Impl::kMaxCommandNesting)}}));
        }
        return;
    }
    if (log)
        host_.log.write(std::string(text::kEchoPrefix) + command);
    inspect::Observer* const watching = host_.observer();
    const std::string_view name = plugin_ ? std::string_view(plugin_->name) : std::string_view();
    if (watching)
        watching->pluginCommand(name, command, false);
    ++host_.commandNesting;
    host_.console.execute(command);
    --host_.commandNesting;
    host_.nestingEnded();
    if (watching)
        watching->pluginCommand(name, command, true);
}

void PluginScope::log(const std::string& text) {
    if (!host_.requireHostThread("CVarManagerWrapper::log"))
        return;
    host_.log.write(text);
    if (host_.game && plugin_)
        host_.game->pluginLogged(plugin_->name, text);
}

//-----------------------------------------------------------------------------
// [SECTION] Game
//-----------------------------------------------------------------------------

void PluginScope::hook(std::string eventName, HookKind kind, CallerCallback callback) {
    if (!allowed(kind == HookKind::Pre ? "GameWrapper::HookEvent" : "GameWrapper::HookEventPost"))
        return;
    host_.hooks.add(plugin_, std::move(eventName), kind, std::move(callback));
}

void PluginScope::unhook(const std::string& eventName, HookKind kind) {
    // Unhooking while closed is harmless (everything is gone already), so only the thread counts.
    if (!host_.requireGameThread(kind == HookKind::Pre ? "GameWrapper::UnhookEvent"
                                                       : "GameWrapper::UnhookEventPost"))
        return;
    // The owner goes with the name and kind, so a plug-in asks for the removal of its own hooks,
    // not of another's on the same event.
    host_.hooks.remove(plugin_, eventName, kind);
}

void PluginScope::setTimeout(GameWrapper::TimeoutCallback callback, float seconds,
                             GameWrapper* /*self*/) {
    if (!allowed("GameWrapper::SetTimeout"))
        return;
    // The plug-in gets its own GameWrapper back, whatever copy it scheduled through: a copy on
    // the plug-in's stack would be gone by the time the timeout fires.
    host_.timeouts.schedule(plugin_, static_cast<double>(seconds), std::move(callback),
                            gameWrapper.get());
}

// Needs no game thread, unlike setTimeout: the callback is only queued here and runs later. An
// empty one is dropped without a report.
void PluginScope::execute(GameWrapper::TimeoutCallback callback, GameWrapper* /*self*/) {
    if (!callback)
        return;
    if (closed) {
        host_.misuse("GameWrapper::Execute", text::kRuleUnloading);
        return;
    }
    // The task holds plain pointers and keeps nothing alive. That works because discard() removes
    // queued tasks by owner before the record goes, and a record whose callbacks are kept after
    // unload is itself retired, not destroyed.
    GameWrapper* self = gameWrapper.get();
    PluginRecord* plugin = plugin_;
    Host::Impl* host = &host_;
    host_.post(plugin_, [host, plugin, self, cb = std::move(callback)] {
        host->callPlugin(plugin, "Execute", {}, [&] { cb(self); });
    });
}

bool PluginScope::isInGame() {
    if (!allowed("GameWrapper::IsInGame"))
        return false;
    // False stands for "no game attached" as well as for "not in a game".
    return host_.game && host_.game->isInGame();
}

bool PluginScope::isInOnlineGame() {
    if (!allowed("GameWrapper::IsInOnlineGame"))
        return false;
    return host_.game && host_.game->isInOnlineGame();
}

bool PluginScope::isInReplay() {
    if (!allowed("GameWrapper::IsInReplay"))
        return false;
    return host_.game && host_.game->isInReplay();
}

std::uintptr_t PluginScope::onlineGame() {
    if (!allowed("GameWrapper::GetOnlineGame"))
        return 0;
    return host_.game ? host_.game->onlineGame() : 0;
}

std::uintptr_t PluginScope::gameEventAsServer() {
    if (!allowed("GameWrapper::GetGameEventAsServer"))
        return 0;
    return host_.game ? host_.game->gameEventAsServer() : 0;
}

sdk::PluginManagerBackend* PluginScope::pluginManager() {
    if (!allowed("GameWrapper::GetPluginManager"))
        return nullptr;
    return &plugins;
}

std::filesystem::path PluginScope::hostFolder() {
    if (!host_.requireHostThread("GameWrapper::GetBakkesModPath"))
        return {};
    return host_.options.hostFolder;
}

//-----------------------------------------------------------------------------
// [SECTION] The plug-in manager
//-----------------------------------------------------------------------------

std::vector<std::shared_ptr<LoadedPlugin>>* PluginManager::loadedPlugins() {
    if (!host_.requireGameThread("PluginManagerWrapper::GetLoadedPlugins"))
        return nullptr;
    // load() and release() both raise the host's generation, so between them the same entry
    // objects are reused and pointers a caller kept stay current.
    if (generation_ != host_.loadedGeneration) {
        generation_ = host_.loadedGeneration;
        sources_.clear();
        entries_.clear();
        for (const auto& p : host_.loaded) {
            // sources_ and entries_ run in parallel: index i in both means the same plug-in, which
            // the refill and scrub() rely on.
            sources_.push_back(static_cast<const PluginRecord*>(p.get()));
            entries_.push_back(std::make_shared<LoadedPlugin>());
        }
    }
    // Every call, so that what the caller did to an entry last time is undone.
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (!sources_[i])
            continue;  // scrubbed: its plug-in is going
        const PluginRecord& record = *sources_[i];
        LoadedPlugin& entry = *entries_[i];
        entry._details = record._details;
        entry._dllInstance = record._dllInstance;
        // Aliasing an empty owner: the instance's address, owning nothing.
        entry._plugin = std::shared_ptr<BakkesMod::Plugin::BakkesModPlugin>(std::shared_ptr<void>(),
                                                                            record._plugin.get());
        entry._filename = record._filename;
        entry._typeid = record._typeid;
    }
    // The caller gets a mutable list, so it is refilled from entries_, which the caller never
    // sees; anything it erased or added is undone.
    list_.assign(entries_.begin(), entries_.end());
    return &list_;
}

void PluginManager::forget() {
    sources_ = {};
    entries_ = {};
    list_ = {};
    // Reset with the lists, so that a later call against a nonzero host generation rebuilds them.
    generation_ = 0;
}

// Runs before the instance is destroyed and the module closed. The entry is emptied in place, so a
// caller still holding its shared pointer finds blank fields instead of addresses into a closed
// module.
void PluginManager::scrub(const PluginRecord* record) {
    for (std::size_t i = 0; i < sources_.size(); ++i) {
        if (sources_[i] != record)
            continue;
        *entries_[i] = LoadedPlugin{};
        // Keeps the slot, so the indexes still match, but no later refill can read the released
        // record.
        sources_[i] = nullptr;
    }
}

}  // namespace tarvel::host
