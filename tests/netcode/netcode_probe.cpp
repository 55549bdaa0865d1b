// NetcodeProbe: a test module that carries Tarvel's NetcodeManager (compiled from the plug-in's
// own sources) under its own class name, with a message callback that says what it got. Tarvel's
// callback does nothing, so this is how the tests see when the callback runs and with what.
//
//   onLoad                       creates one manager, as Tarvel's onLoad does
//   netcode_probe_add 1          creates one more manager (its first attempt runs at once)
//   netcode_probe_drop 1         destroys every manager; the plug-in stays loaded, and so do the
//                                retry timeouts and change handlers the managers gave the host
//   netcode_probe_receive 1      calls ReceiveMessage on every manager, ready or not
//
// The callback writes "NetcodeProbe callback: content=<content> sender=<address>" (0 for the
// null handle).
#include <memory>
#include <string>
#include <vector>

#include "bakkesmod/plugin/bakkesmodplugin.h"
#include "netcode/netcode_manager.h"

extern "C" {
BAKKESMOD_PLUGIN_EXPORT std::shared_ptr<BakkesMod::Plugin::BakkesModPlugin>* getPlugin() noexcept;
BAKKESMOD_PLUGIN_EXPORT void deleteMe() noexcept;
BAKKESMOD_PLUGIN_EXPORT extern const BakkesMod::Plugin::PluginInfo exports;
}

namespace {

constexpr char kClassName[] = "NetcodeProbe";
constexpr char kCallbackLine[] = "NetcodeProbe callback: content=";
constexpr char kCallbackSender[] = " sender=";

class NetcodeProbe final : public BakkesMod::Plugin::BakkesModPlugin {
public:
    void onLoad() override {
        AddManager();
        cvarManagerRef->registerCvar("netcode_probe_add", "0", "adds a NetcodeManager")
            .addOnValueChanged([this](std::string, CVarWrapper cvar) {
                if (cvar.getIntValue() != 0) {
                    AddManager();
                }
            });
        cvarManagerRef
            ->registerCvar("netcode_probe_receive", "0", "calls ReceiveMessage on every manager")
            .addOnValueChanged([this](std::string, CVarWrapper cvar) {
                if (cvar.getIntValue() != 0) {
                    for (const auto& manager : managers) {
                        manager->ReceiveMessage();
                    }
                }
            });
        cvarManagerRef->registerCvar("netcode_probe_drop", "0", "destroys every NetcodeManager")
            .addOnValueChanged([this](std::string, CVarWrapper cvar) {
                if (cvar.getIntValue() != 0) {
                    managers.clear();
                }
            });
    }

    void AddManager() {
        auto cvars = cvarManagerRef;
        managers.push_back(std::make_shared<NetcodeManager>(
            cvarManagerRef, gameWrapperRef, exports,
            [cvars](const std::string& message, PriWrapper sender) {
                cvars->log(kCallbackLine + message + kCallbackSender +
                           std::to_string(sender.memory_address));
            }));
    }

    std::vector<std::shared_ptr<NetcodeManager>> managers;
};

std::shared_ptr<BakkesMod::Plugin::BakkesModPlugin> pluginInstance;

}  // namespace

std::shared_ptr<BakkesMod::Plugin::BakkesModPlugin>* getPlugin() noexcept {
    if (!pluginInstance) {
        pluginInstance = std::make_shared<NetcodeProbe>();
    }
    return &pluginInstance;
}

void deleteMe() noexcept {
    pluginInstance.reset();
}

constinit const BakkesMod::Plugin::PluginInfo exports = {
    BAKKESMOD_PLUGIN_API_VERSION,           __FILE__,   kClassName, kClassName, "1.0.0",
    BakkesMod::Plugin::PLUGINTYPE_FREEPLAY, &getPlugin, &deleteMe,
};
