#pragma once
// The module boundary: what the host sees of Tarvel.dll before any game logic runs.
//
//   exports     the registration record, read by the host, never written by the module
//   getPlugin   creates the single instance on its first call; returns &pluginInstance
//   deleteMe    drops the module's reference to the instance
//
// The two module globals are released at the module's static clean-up, moduleCvarManager first
// and pluginInstance second (shell.cpp defines them in the opposite order for that reason).
#include <memory>

#include "bakkesmod/plugin/bakkesmodplugin.h"

// The module's own reference to the instance, seen through its BakkesModPlugin base. Its deleter
// destroys the complete Tarvel (through the virtual destructor it has from PluginSettingsWindow),
// never the base alone.
extern std::shared_ptr<BakkesMod::Plugin::BakkesModPlugin> pluginInstance;
// Set by onLoad; keeps the host's console-variable manager alive until the module goes.
extern std::shared_ptr<CVarManagerWrapper> moduleCvarManager;

extern "C" {
BAKKESMOD_PLUGIN_EXPORT extern const BakkesMod::Plugin::PluginInfo exports;
BAKKESMOD_PLUGIN_EXPORT std::shared_ptr<BakkesMod::Plugin::BakkesModPlugin>* getPlugin() noexcept;
BAKKESMOD_PLUGIN_EXPORT void deleteMe() noexcept;
}
