#pragma once
#include "../Engine/ArrayWrapper.h"
#include "../GameObject/ActorWrapper.h"
#include "../GameObject/PriWrapper.h"
#include "GameSettingPlaylistWrapper.h"

// A game: its playlist and its players.
// [game thread] elsewhere: reported, reads as null, writes ignored
class SDK_API GameEventWrapper : public ActorWrapper {
public:
    explicit GameEventWrapper(std::uintptr_t mem) : ActorWrapper(mem) {}

    // Null when the game has no playlist (a local game started without one).
    GameSettingPlaylistWrapper GetPlaylist() const;
    // The players, spectators included, in the order they joined.
    ArrayWrapper<PriWrapper> GetPRIs() const;
};
