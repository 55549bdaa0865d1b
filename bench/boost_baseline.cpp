// BoostBaseline: the host's own cost of a hit, with nothing of Tarvel in it. It hooks the
// bumper-hit function the way Tarvel does and schedules a timeout of the same size from the
// hook; the hook reads nothing and the timeout does nothing.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "bakkesmod/plugin/bakkesmodplugin.h"
#include "bakkesmod/wrappers/GameObject/CarWrapper.h"
#include "test_module_entries.h"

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

}  // namespace

TARVEL_TEST_MODULE_ENTRIES(BoostBaseline, "BoostBaseline")
