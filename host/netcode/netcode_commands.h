#pragma once
// The host's side of the netcode peer: `bpm_install` (installs a package's module into the
// plugins folder after a delay on the host clock) and `sim message` (plays a netcode message from
// a player of the simulated game).
#include <memory>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "core/host.h"
#include "sim/game.h"

namespace tarvel::netcode_host {

// The netcode commands' table and their state; they go with it.
// [game thread]
class NetcodeCommands {
public:
    NetcodeCommands(host::Host& host, sim::Game& game);
    NetcodeCommands(const NetcodeCommands&) = delete;
    NetcodeCommands& operator=(const NetcodeCommands&) = delete;

private:
    host::CommandResult install(std::span<const std::string> args);
    // The end of an install's delay: the package's module file into the plugins folder.
    void finishInstall(int id, const char* fileName);
    host::CommandResult message(std::span<const std::string> args);

    host::Host& host_;
    sim::Game& game_;
    // Packages whose install is pending on the host clock.
    std::set<int> pending_;
    // Set while the commands exist; the install timeouts check it, since the host may outlive us.
    std::shared_ptr<NetcodeCommands*> self_;
    // The commands go with us.
    std::vector<host::CommandHandle> commands_;
};

}  // namespace tarvel::netcode_host
