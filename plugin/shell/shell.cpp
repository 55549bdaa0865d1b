// The registration record, the two entry functions and the module globals.
#include "shell/shell.h"

#include <new>

#include "boost/tarvel.h"
#include "shell/version.h"

#ifndef TARVEL_MAIN_SOURCE_FILE
#define TARVEL_MAIN_SOURCE_FILE __FILE__
#endif

// Static clean-up releases these in the reverse order of their definitions: moduleCvarManager
// first, then pluginInstance, which destroys an instance that nobody else holds any more.
std::shared_ptr<BakkesMod::Plugin::BakkesModPlugin> pluginInstance;
std::shared_ptr<CVarManagerWrapper> moduleCvarManager;

namespace {
constexpr char kClassName[] = "Tarvel";
constexpr char kPluginName[] = "Tarvel";
// The same text as the version resource of the module file.
constexpr char kPluginVersion[] = TARVEL_VERSION_TEXT;
}  // namespace

extern "C" {

// Exported by its declaration in shell.h.
constinit const BakkesMod::Plugin::PluginInfo exports = {
    BAKKESMOD_PLUGIN_API_VERSION,
    TARVEL_MAIN_SOURCE_FILE,
    kClassName,
    kPluginName,
    kPluginVersion,
    BakkesMod::Plugin::PLUGINTYPE_FREEPLAY,
    &getPlugin,
    &deleteMe,
};

BAKKESMOD_PLUGIN_EXPORT std::shared_ptr<BakkesMod::Plugin::BakkesModPlugin>* getPlugin() noexcept {
    if (pluginInstance) {
        return &pluginInstance;
    }
    // A shared_ptr<Tarvel> remembers to delete a Tarvel, so converting it keeps the complete
    // object's destructor behind the base-class pointer. Separate allocation, not make_shared:
    // the object's memory goes with the object, whatever weak references remain.
    Tarvel* created = new (std::nothrow) Tarvel(exports, moduleCvarManager);
    if (created == nullptr) {
        // Out of memory: the host finds the pointer empty and refuses the plug-in.
        return &pluginInstance;
    }
    try {
        pluginInstance = std::shared_ptr<Tarvel>(created);
    } catch (...) {
        // The control block could not be allocated; shared_ptr has deleted the instance.
    }
    return &pluginInstance;
}

BAKKESMOD_PLUGIN_EXPORT void deleteMe() noexcept {
    if (!pluginInstance) {
        return;
    }
    // Destroys the instance now unless the host still holds a copy.
    pluginInstance.reset();
}

}  // extern "C"
