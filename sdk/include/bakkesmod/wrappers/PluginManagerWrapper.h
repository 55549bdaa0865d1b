#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sdk_export.h"

namespace BakkesMod::Plugin {
struct PluginInfo;
class BakkesModPlugin;
}  // namespace BakkesMod::Plugin

// One plug-in the host has loaded. The first member points to the plug-in's registration record
// (its `exports`), read from the module; the record lives as long as the module stays loaded.
struct LoadedPlugin {
    BakkesMod::Plugin::PluginInfo* _details = nullptr;
    // The host's handle of the module (a dlopen handle, or an HMODULE on Windows).
    void* _dllInstance = nullptr;
    // The host's copy of the instance.
    std::shared_ptr<BakkesMod::Plugin::BakkesModPlugin> _plugin;
    // The module's file name, as in the plugins folder ("Tarvel.dll").
    std::string _filename;
    // The name the plug-in was loaded by ("Tarvel").
    std::string _typeid;
};

// PluginManagerWrapper: the host's list of loaded plug-ins.
// [game thread]
class SDK_API PluginManagerWrapper {
public:
    explicit PluginManagerWrapper(std::uintptr_t mem);

    // [any thread]
    bool IsNull() const { return memory_address == 0; }
    // [any thread]
    explicit operator bool() const { return !IsNull(); }

    // The loaded plug-ins, in load order. The list and its entries are the caller's own copies
    // of the host's (what the caller does to them changes nothing the host sees, and the next
    // call hands them back whole); an entry's _plugin points to the instance without owning it.
    // The list stays valid until the next plug-in is loaded or unloaded, so walk it within one
    // call and keep no pointer into it.
    // [game thread] elsewhere: reported, ignored (nullptr)
    std::vector<std::shared_ptr<LoadedPlugin>>* GetLoadedPlugins();

    std::uintptr_t memory_address;
};
