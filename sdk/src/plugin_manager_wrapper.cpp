// PluginManagerWrapper: forwards to the host's plug-in manager.
#include "bakkesmod/wrappers/PluginManagerWrapper.h"

#include "tarvel/sdk_backend.h"

PluginManagerWrapper::PluginManagerWrapper(std::uintptr_t mem) : memory_address(mem) {}

std::vector<std::shared_ptr<LoadedPlugin>>* PluginManagerWrapper::GetLoadedPlugins() {
    auto* b = reinterpret_cast<tarvel::sdk::PluginManagerBackend*>(memory_address);
    if (b) {
        if (auto* list = b->loadedPlugins())
            return list;
    }
    // A null manager (or a refused call) lists nothing. Plug-ins walk the list without testing
    // the pointer, so hand them an empty list rather than nullptr; it is emptied on every call
    // in case one of them wrote into it.
    static thread_local std::vector<std::shared_ptr<LoadedPlugin>> none;
    none.clear();
    return &none;
}
