// MissingImportProbe: a plug-in that imports two functions pluginsdk.dll does not export: one by a
// plain name, and CVarWrapper::IsNull under the name MSVC gives it, as a module built against
// another SDK or by another compiler would. Windows refuses to load such a module; the host
// must too, under Wine as well, before the loader runs any of its code: its static initializer
// says so on standard error if it ever runs.
#include <cstdio>
#include <memory>
#include <new>

#include "bakkesmod/plugin/bakkesmodplugin.h"

extern "C" __declspec(dllimport) int tarvelNoSuchSdkFunction();
// Through the import library's thunk (the assembler takes a name with '?' only quoted, which
// dllimport's "__imp_" prefix would break).
extern "C" bool msvcIsNull() __asm__("\"?IsNull@CVarWrapper@@QEBA_NXZ\"");

namespace {

struct Announce {
    Announce() { std::fputs("MissingImportProbe: its code ran\n", stderr); }
} announce;

class MissingImportProbe final : public BakkesMod::Plugin::BakkesModPlugin {
public:
    void onLoad() override {
        if (msvcIsNull())
            tarvelNoSuchSdkFunction();
    }
};

std::shared_ptr<BakkesMod::Plugin::BakkesModPlugin> instance;

}  // namespace

extern "C" {

BAKKESMOD_PLUGIN_EXPORT std::shared_ptr<BakkesMod::Plugin::BakkesModPlugin>* getPlugin() noexcept;
BAKKESMOD_PLUGIN_EXPORT void deleteMe() noexcept;

BAKKESMOD_PLUGIN_EXPORT extern const BakkesMod::Plugin::PluginInfo exports;
constinit const BakkesMod::Plugin::PluginInfo exports = {
    BAKKESMOD_PLUGIN_API_VERSION,
    "tests/windows/dependent/missing_import_probe.cpp",
    "MissingImportProbe",
    "MissingImportProbe",
    "1.0",
    BakkesMod::Plugin::PLUGINTYPE_FREEPLAY,
    &getPlugin,
    &deleteMe,
};

std::shared_ptr<BakkesMod::Plugin::BakkesModPlugin>* getPlugin() noexcept {
    if (!instance) {
        try {
            instance = std::shared_ptr<MissingImportProbe>(new MissingImportProbe());
        } catch (const std::bad_alloc&) {
        }
    }
    return &instance;
}

void deleteMe() noexcept {
    instance.reset();
}

}  // extern "C"
