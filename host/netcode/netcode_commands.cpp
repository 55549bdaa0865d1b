// The host's side of the netcode peer: `bpm_install` and `sim message`.
#include "netcode/netcode_commands.h"

namespace tarvel::netcode_host {

struct NetcodeCommands::Impl {
    host::Host& host;
    sim::Game& game;
};

NetcodeCommands::NetcodeCommands(host::Host& host, sim::Game& game)
    : impl_(std::make_unique<Impl>(Impl{host, game})) {}

NetcodeCommands::~NetcodeCommands() = default;

}  // namespace tarvel::netcode_host
