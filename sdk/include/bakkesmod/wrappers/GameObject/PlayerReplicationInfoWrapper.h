#pragma once
#include "../Engine/UnrealStringWrapper.h"
#include "ActorWrapper.h"

// The replicated information of one player of a game.
// [game thread] elsewhere: reported, reads as null, writes ignored
class SDK_API PlayerReplicationInfoWrapper : public ActorWrapper {
public:
    explicit PlayerReplicationInfoWrapper(std::uintptr_t mem) : ActorWrapper(mem) {}

    // The team number; 255 means no team.
    unsigned char GetTeamNum() const;
    // The player's name; a null text when the player has none.
    UnrealStringWrapper GetPlayerName() const;
};
