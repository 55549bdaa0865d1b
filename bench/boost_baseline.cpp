// BoostBaseline: the host's own cost of a hit, with nothing of Tarvel in it. It hooks the
// bumper-hit function the way Tarvel does and schedules a timeout of the same size from the
// hook; the hook reads nothing and the timeout does nothing.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "bakkesmod/plugin/bakkesmodplugin.h"
#include "bakkesmod/wrappers/GameObject/CarWrapper.h"

namespace {

const std::string kBumperHitEvent{"Function TAGame.Car_TA.IsBumperHit"};

// As large as Tarvel's boost ticket, so that both timeouts cost the host the same.
struct EmptyTicket {
    std::uint64_t a;
    std::int32_t b;
    std::int32_t c;
    void operator()(GameWrapper* /*ignored*/) const {}
};

class BoostBaseline : public BakkesMod::Plugin::BakkesModPlugin {
public:
    void onLoad() override {
        gameWrapperRef->HookEventWithCaller<CarWrapper>(
            kBumperHitEvent, [this](CarWrapper /*caller*/, void* /*params*/, std::string /*name*/) {
                gameWrapperRef->SetTimeout(EmptyTicket{1, 2, 3}, 0.069f);
            });
    }
};

std::shared_ptr<BakkesMod::Plugin::BakkesModPlugin> instance;
constexpr char kName[] = "BoostBaseline";

}  // namespace

extern "C" {
BAKKESMOD_PLUGIN_EXPORT std::shared_ptr<BakkesMod::Plugin::BakkesModPlugin>* getPlugin() {
    if (!instance) {
        instance = std::shared_ptr<BoostBaseline>(new BoostBaseline());
    }
    return &instance;
}
BAKKESMOD_PLUGIN_EXPORT void deleteMe() {
    instance.reset();
}
BAKKESMOD_PLUGIN_EXPORT extern const BakkesMod::Plugin::PluginInfo exports;
const BakkesMod::Plugin::PluginInfo exports = {
    BAKKESMOD_PLUGIN_API_VERSION,           __FILE__,   kName,    kName, "1.0",
    BakkesMod::Plugin::PLUGINTYPE_FREEPLAY, &getPlugin, &deleteMe};
}
