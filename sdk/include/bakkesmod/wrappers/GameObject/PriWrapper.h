#pragma once
#include "PlayerReplicationInfoWrapper.h"

class CarWrapper;

// A player of a car-soccer game.
// [game thread] elsewhere: reported, reads as null, writes ignored
class SDK_API PriWrapper : public PlayerReplicationInfoWrapper {
public:
    explicit PriWrapper(std::uintptr_t mem) : PlayerReplicationInfoWrapper(mem) {}

    // The player's current car; null when the player has none.
    CarWrapper GetCar() const;
    bool IsSpectator() const;
    // The spectator shortcut number: 1, 2, ... in the order players joined; 0 for none.
    int GetSpectatorShortcut() const;
};
