// The per-plug-in scope behind a plug-in's CVarManagerWrapper and GameWrapper.
#include <cmath>

#include "core/internal.h"

namespace tarvel::host {

PluginScope::PluginScope(Host::Impl& host, PluginRecord* plugin)
    : cvarManager(std::make_shared<CVarManagerWrapper>(
          reinterpret_cast<std::uintptr_t>(static_cast<sdk::ConsoleBackend*>(this)))),
      gameWrapper(std::make_shared<GameWrapper>(
          reinterpret_cast<std::uintptr_t>(static_cast<sdk::GameBackend*>(this)))),
      plugins(host),
      host_(host),
      plugin_(plugin) {}

bool PluginScope::allowed(const char* call) const {
    if (!host_.requireGameThread(call))
        return false;
    if (closed) {
        host_.misuse(call, text::kRuleUnloading);
        return false;
    }
    return true;
}

// --- console

sdk::CVarBackend* PluginScope::registerCvar(const std::string& name,
                                            const std::string& defaultValue,
                                            const std::string& description, bool searchable,
                                            bool hasMin, float min, bool hasMax, float max,
                                            bool saveToCfg) {
    constexpr const char* kCall = "CVarManagerWrapper::registerCvar";
    if (!allowed(kCall))
        return nullptr;
    std::string why;
    CVar* cvar = host_.cvars.registerCvar(plugin_, name, defaultValue, description, searchable,
                                          CVar::Limits{hasMin, min, hasMax, max}, saveToCfg, &why);
    if (!cvar) {
        host_.misuse(kCall, why);
        return nullptr;
    }
    return cvar;
}

sdk::CVarBackend* PluginScope::findCvar(const std::string& name) {
    return host_.cvars.find(name);
}

void PluginScope::executeCommand(const std::string& command, bool log) {
    if (!host_.requireGameThread("CVarManagerWrapper::executeCommand"))
        return;
    if (log)
        host_.log.write(std::string(text::kEchoPrefix) + command);
    inspect::Observer* const watching = host_.observer.load(std::memory_order_relaxed);
    const std::string_view name = plugin_ ? std::string_view(plugin_->name) : std::string_view();
    if (watching)
        watching->pluginCommand(name, command, false);
    host_.console.execute(command);
    if (watching)
        watching->pluginCommand(name, command, true);
}

void PluginScope::log(const std::string& text) {
    host_.log.write(text);
}

// --- game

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

void PluginScope::execute(GameWrapper::TimeoutCallback callback, GameWrapper* /*self*/) {
    if (!callback)
        return;
    if (closed) {
        host_.misuse("GameWrapper::Execute", text::kRuleUnloading);
        return;
    }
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
    return host_.options.hostFolder;
}

// --- the plug-in manager

std::vector<std::shared_ptr<LoadedPlugin>>* PluginManager::loadedPlugins() {
    if (!host_.requireGameThread("PluginManagerWrapper::GetLoadedPlugins"))
        return nullptr;
    if (copy_ != host_.loaded)
        copy_ = host_.loaded;
    return &copy_;
}

}  // namespace tarvel::host
