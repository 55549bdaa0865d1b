#pragma once
// The host's side of the netcode peer: `bpm_install` (installs a package's module into the
// plugins folder after a delay on the host clock) and `sim message` (plays a netcode message from
// a player of the simulated game).
#include <memory>

#include "core/host.h"
#include "sim/game.h"

namespace tarvel::netcode_host {

// [game thread]
class NetcodeCommands {
public:
    NetcodeCommands(host::Host& host, sim::Game& game);
    ~NetcodeCommands();

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace tarvel::netcode_host
