// The simulated game (first cut: no game and no commands yet).
#include "sim/game.h"

namespace tarvel::sim {

struct Game::Impl {
    explicit Impl(host::Host& h) : host(h) {}
    host::Host& host;
};

Game::Game(host::Host& host) : impl_(std::make_unique<Impl>(host)) {
    host.setGameState(this);
}

Game::~Game() {
    if (impl_->host.gameState() == this)
        impl_->host.setGameState(nullptr);
}

bool Game::isInGame() const {
    return false;
}
bool Game::isInOnlineGame() const {
    return false;
}
bool Game::isInReplay() const {
    return false;
}
std::uintptr_t Game::onlineGame() const {
    return 0;
}
std::uintptr_t Game::gameEventAsServer() const {
    return 0;
}

game::Pri* Game::findPlayer(const std::string&) const {
    return nullptr;
}

}  // namespace tarvel::sim
