#pragma once
// The simulated game: games of each kind, players, cars, and the `sim` console commands that
// drive them. It answers GameWrapper's game queries for the host (GameState).
#include <cstdint>
#include <memory>
#include <string>

#include "core/host.h"
#include "tarvel/game_objects.h"

namespace tarvel::sim {

class Game final : public host::GameState {
public:
    // Registers the `sim` commands (all but `sim wait`, which is the host clock's) and becomes
    // the host's game state.
    explicit Game(host::Host& host);
    ~Game() override;

    bool isInGame() const override;
    bool isInOnlineGame() const override;
    bool isInReplay() const override;
    std::uintptr_t onlineGame() const override;
    std::uintptr_t gameEventAsServer() const override;

    // The player of that name in the current game, or nullptr.
    game::Pri* findPlayer(const std::string& name) const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace tarvel::sim
