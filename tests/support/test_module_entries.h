#pragma once
// The entry points of a small test or benchmark module: the registration record `exports`, and
// `getPlugin` / `deleteMe` around one module-global instance of PLUGIN_CLASS. Tarvel's own shell
// (plugin/shell) spells these out; the probes only need the shape the host loads.
//
//   TARVEL_TEST_MODULE_ENTRIES(SimProbe, "SimProbe")
//
// Use it once, at namespace scope, after the class.
#include <memory>

#include "bakkesmod/plugin/bakkesmodplugin.h"

#define TARVEL_TEST_MODULE_ENTRIES(PLUGIN_CLASS, NAME)                                         \
    namespace {                                                                                \
    std::shared_ptr<BakkesMod::Plugin::BakkesModPlugin> testModuleInstance;                    \
    }                                                                                          \
    extern "C" {                                                                               \
    BAKKESMOD_PLUGIN_EXPORT extern const BakkesMod::Plugin::PluginInfo exports;                \
    BAKKESMOD_PLUGIN_EXPORT std::shared_ptr<BakkesMod::Plugin::BakkesModPlugin>* getPlugin() { \
        if (!testModuleInstance)                                                               \
            testModuleInstance = std::shared_ptr<PLUGIN_CLASS>(new PLUGIN_CLASS());            \
        return &testModuleInstance;                                                            \
    }                                                                                          \
    BAKKESMOD_PLUGIN_EXPORT void deleteMe() {                                                  \
        testModuleInstance.reset();                                                            \
    }                                                                                          \
    constinit const BakkesMod::Plugin::PluginInfo exports = {                                  \
        BAKKESMOD_PLUGIN_API_VERSION,           __FILE__,   NAME,     NAME, "1.0",             \
        BakkesMod::Plugin::PLUGINTYPE_FREEPLAY, &getPlugin, &deleteMe};                        \
    }
