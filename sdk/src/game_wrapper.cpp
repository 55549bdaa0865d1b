// GameWrapper: thin forwarding to the plug-in's game backend in the host.
//
// A null GameWrapper does nothing and answers "no game": a plug-in that kept a handle it should
// not have gets nothing done instead of a crash.
#include "bakkesmod/wrappers/GameWrapper.h"

#include "tarvel/sdk_backend.h"

namespace {

// The handle is the backend's address held as an integer. Address 0 turns into a null pointer,
// which every forwarding method tests before it calls through.
tarvel::sdk::GameBackend* gameBackend(std::uintptr_t address) {
    return reinterpret_cast<tarvel::sdk::GameBackend*>(address);
}

using Kind = tarvel::sdk::GameBackend::HookKind;

}  // namespace

GameWrapper::GameWrapper(std::uintptr_t mem) : memory_address(mem) {}

void GameWrapper::HookEvent(std::string eventName, EventCallback callback) {
    auto* b = gameBackend(memory_address);
    if (!b)
        return;
    // The backend calls hooks with a caller address, a parameter pointer and the name; the lambda
    // drops the first two because this callback takes only the name. Moving the callback into the
    // closure lets it outlive this call.
    b->hook(std::move(eventName), Kind::Pre,
            [cb = std::move(callback)](std::uintptr_t, void*, std::string name) {
                cb(std::move(name));
            });
}

void GameWrapper::HookEventPost(std::string eventName, EventCallback callback) {
    auto* b = gameBackend(memory_address);
    if (!b)
        return;
    b->hook(std::move(eventName), Kind::Post,
            [cb = std::move(callback)](std::uintptr_t, void*, std::string name) {
                cb(std::move(name));
            });
}

void GameWrapper::UnhookEvent(std::string eventName) {
    // Asks for the Pre kind only, so a hook made through HookEventPost, or with post set, has to
    // go through UnhookEventPost.
    if (auto* b = gameBackend(memory_address))
        b->unhook(eventName, Kind::Pre);
}

void GameWrapper::UnhookEventPost(std::string eventName) {
    if (auto* b = gameBackend(memory_address))
        b->unhook(eventName, Kind::Post);
}

void GameWrapper::HookEventWithCallerAddress(std::string eventName, CallerCallback callback,
                                             bool post) {
    if (auto* b = gameBackend(memory_address))
        b->hook(std::move(eventName), post ? Kind::Post : Kind::Pre, std::move(callback));
}

void GameWrapper::SetTimeout(TimeoutCallback theLambda, float time) {
    // The backend gets the address of this wrapper itself, not of a copy, together with the
    // callback.
    if (auto* b = gameBackend(memory_address))
        b->setTimeout(std::move(theLambda), time, this);
}

void GameWrapper::Execute(TimeoutCallback theLambda) {
    if (auto* b = gameBackend(memory_address))
        b->execute(std::move(theLambda), this);
}

bool GameWrapper::IsInGame() {
    auto* b = gameBackend(memory_address);
    return b ? b->isInGame() : false;
}

bool GameWrapper::IsInOnlineGame() {
    auto* b = gameBackend(memory_address);
    return b ? b->isInOnlineGame() : false;
}

bool GameWrapper::IsInReplay() {
    auto* b = gameBackend(memory_address);
    return b ? b->isInReplay() : false;
}

ServerWrapper GameWrapper::GetOnlineGame() {
    auto* b = gameBackend(memory_address);
    // Without a backend the caller still gets a ServerWrapper object, built on address 0.
    return ServerWrapper(b ? b->onlineGame() : 0);
}

ServerWrapper GameWrapper::GetGameEventAsServer() {
    auto* b = gameBackend(memory_address);
    return ServerWrapper(b ? b->gameEventAsServer() : 0);
}

PluginManagerWrapper GameWrapper::GetPluginManager() {
    auto* b = gameBackend(memory_address);
    // PluginManagerWrapper casts this integer straight back to a PluginManagerBackend pointer, so
    // it must be the address of exactly that type.
    return PluginManagerWrapper(b ? reinterpret_cast<std::uintptr_t>(b->pluginManager()) : 0);
}

std::filesystem::path GameWrapper::GetBakkesModPath() {
    auto* b = gameBackend(memory_address);
    // Appending a file name to the empty path gives a relative path, so callers should test for
    // empty first.
    return b ? b->hostFolder() : std::filesystem::path();
}
