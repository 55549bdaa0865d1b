// NetcodePlugin: the peer module that carries netcode messages to plug-ins through its console
// variables.
#include "bakkesmod/plugin/bakkesmodplugin.h"

namespace {

class NetcodePlugin final : public BakkesMod::Plugin::BakkesModPlugin {
public:
    void onLoad() override {}
};

std::shared_ptr<BakkesMod::Plugin::BakkesModPlugin> pluginInstance;

}  // namespace

extern "C" {
BAKKESMOD_PLUGIN_EXPORT std::shared_ptr<BakkesMod::Plugin::BakkesModPlugin>* getPlugin();
BAKKESMOD_PLUGIN_EXPORT void deleteMe();
BAKKESMOD_PLUGIN_EXPORT extern BakkesMod::Plugin::PluginInfo exports;
}

std::shared_ptr<BakkesMod::Plugin::BakkesModPlugin>* getPlugin() {
    if (!pluginInstance) {
        pluginInstance = std::shared_ptr<BakkesMod::Plugin::BakkesModPlugin>(
            new NetcodePlugin, [](BakkesMod::Plugin::BakkesModPlugin* p) {
                delete static_cast<NetcodePlugin*>(p);
            });
    }
    return &pluginInstance;
}

void deleteMe() { pluginInstance.reset(); }

BakkesMod::Plugin::PluginInfo exports = {
    BAKKESMOD_PLUGIN_API_VERSION, __FILE__,  "NetcodePlugin", "NetcodePlugin", "1.0.0",
    BakkesMod::Plugin::PLUGINTYPE_FREEPLAY, &getPlugin, &deleteMe};
