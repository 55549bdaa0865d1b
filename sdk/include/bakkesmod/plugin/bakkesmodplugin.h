#pragma once
// The plug-in side of the host boundary: the registration record a module exports, the plug-in
// base class, and the wrappers every plug-in uses.
//
// Order of calls a module can rely on:
//   1. the host loads the module and reads its record `exports`;
//   2. it calls the record's create entry (the module's getPlugin) and keeps the instance;
//   3. it fills the instance's cvarManagerRef and gameWrapperRef;
//   4. it calls onLoad; from then on it delivers the plug-in's callbacks, on the game thread;
//   5. to unload it calls onUnload, discards the plug-in's callbacks, hooks and timeouts, calls
//      the release entry (deleteMe), drops its own copies of the instance and closes the module.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "../wrappers/GameWrapper.h"
#include "../wrappers/cvarmanagerwrapper.h"
#include "../wrappers/cvarwrapper.h"
#include "../wrappers/sdk_export.h"

// The SDK build version a module must carry in its record; the host refuses any other.
#define BAKKESMOD_PLUGIN_API_VERSION 95

namespace BakkesMod::Plugin {

class BakkesModPlugin;

// getPlugin: returns the address of the module's shared pointer to its instance. The address is
// the same on every call and valid until the module is unloaded; the host copies the pointer.
using CreatePluginFunction = std::shared_ptr<BakkesModPlugin>* (*)();
// deleteMe: drops the module's reference to its instance.
using DeletePluginFunction = void (*)();

enum PLUGINTYPE { PLUGINTYPE_FREEPLAY = 0x01 };

// The registration record. A module exports one, statically initialised, under the plain name
// `exports`; the host reads it and the module never writes it. The layout is the interface: each
// field at its own alignment, pointers 8 bytes, little-endian.
struct PluginInfo {
    int apiBuildVersion;        // BAKKESMOD_PLUGIN_API_VERSION
    const char* fileName;       // path of the plug-in's main source file
    const char* className;      // the plug-in class's name
    const char* pluginName;     // the name shown to users
    const char* pluginVersion;  // version text, as in the module's version resource
    int pluginType;             // PLUGINTYPE flags
    CreatePluginFunction initializeFunc;
    DeletePluginFunction deleteFunc;
};
#if INTPTR_MAX == INT64_MAX
static_assert(offsetof(PluginInfo, apiBuildVersion) == 0);
static_assert(offsetof(PluginInfo, fileName) == 8);
static_assert(offsetof(PluginInfo, className) == 16);
static_assert(offsetof(PluginInfo, pluginName) == 24);
static_assert(offsetof(PluginInfo, pluginVersion) == 32);
static_assert(offsetof(PluginInfo, pluginType) == 40);
static_assert(offsetof(PluginInfo, initializeFunc) == 48);
static_assert(offsetof(PluginInfo, deleteFunc) == 56);
static_assert(sizeof(PluginInfo) == 64);
#endif

// The plug-in base. Compiled into, and exported from, every module (not the SDK library).
//
// It has no virtual destructor: never delete a plug-in through this base. The host holds the
// instance in the shared pointer the module made, whose deleter destroys the complete object.
// Copies share both references; moves transfer them; the destructor releases gameWrapperRef,
// then cvarManagerRef.
class BAKKESMOD_PLUGIN_EXPORT BakkesModPlugin {
public:
    BakkesModPlugin();
    BakkesModPlugin(const BakkesModPlugin&);
    BakkesModPlugin(BakkesModPlugin&&) noexcept;
    BakkesModPlugin& operator=(const BakkesModPlugin&);
    BakkesModPlugin& operator=(BakkesModPlugin&&) noexcept;
    ~BakkesModPlugin();

    // The host's managers for this plug-in, set by the host before onLoad.
    std::shared_ptr<CVarManagerWrapper> cvarManagerRef;
    std::shared_ptr<GameWrapper> gameWrapperRef;

    // Called once after the host filled the references; empty in the base.
    // [game thread]
    virtual void onLoad();
    // Called once before the host unloads the plug-in; empty in the base.
    // [game thread]
    virtual void onUnload();
};

}  // namespace BakkesMod::Plugin
