// DependentProbe: a plug-in that imports a DLL of its own (TarvelHelper.dll, beside it in the
// plugins folder). Its onLoad logs what the helper answers, which shows that Windows found the
// helper when the host loaded the module.
#include <memory>
#include <new>
#include <string>

#include "bakkesmod/plugin/bakkesmodplugin.h"

extern "C" __declspec(dllimport) int tarvelHelperAnswer();

namespace {

class DependentProbe final : public BakkesMod::Plugin::BakkesModPlugin {
public:
    void onLoad() override {
        cvarManagerRef->log("DependentProbe: the helper answers " +
                            std::to_string(tarvelHelperAnswer()));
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
    "tests/windows/dependent/dependent_probe.cpp",
    "DependentProbe",
    "DependentProbe",
    "1.0",
    BakkesMod::Plugin::PLUGINTYPE_FREEPLAY,
    &getPlugin,
    &deleteMe,
};

std::shared_ptr<BakkesMod::Plugin::BakkesModPlugin>* getPlugin() noexcept {
    if (!instance) {
        try {
            instance = std::shared_ptr<DependentProbe>(new DependentProbe());
        } catch (const std::bad_alloc&) {
        }
    }
    return &instance;
}

void deleteMe() noexcept {
    instance.reset();
}

}  // extern "C"
