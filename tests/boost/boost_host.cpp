#include "boost_host.h"

#include "bakkesmod/wrappers/PluginManagerWrapper.h"
#include "bakkesmod/wrappers/cvarmanagerwrapper.h"
#include "sim/game.h"

namespace tarvel::test {

namespace {
TestHostOptions withGame(TestHostOptions options) {
    options.game = true;
    return options;
}
}  // namespace

BoostHost::BoostHost(TestHostOptions options) : TestHost(withGame(std::move(options))) {}

bool BoostHost::load() {
    return host().loadPlugin("Tarvel") && plugin() != nullptr;
}

LoadedPlugin* BoostHost::plugin() {
    return host().findPlugin("Tarvel");
}

Tarvel& BoostHost::tarvel() {
    return *static_cast<Tarvel*>(plugin()->_plugin.get());
}

void BoostHost::runBumperHit(std::uintptr_t callerCar, void* params) {
    host().runGameFunction(sim::kBumperHitFunction, callerCar, params);
}

std::string BoostHost::cvarDescription(const std::string& name) {
    return tarvel().cvarManagerRef->getCvar(name).getDescription();
}

}  // namespace tarvel::test
