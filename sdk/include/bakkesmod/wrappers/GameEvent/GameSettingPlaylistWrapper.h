#pragma once
#include "../Engine/ObjectWrapper.h"

// The playlist a game was started from.
// [game thread] elsewhere: reported, reads as null, writes ignored
class SDK_API GameSettingPlaylistWrapper : public ObjectWrapper {
public:
    explicit GameSettingPlaylistWrapper(std::uintptr_t mem) : ObjectWrapper(mem) {}

    bool IsNull() const { return memory_address == 0; }
    explicit operator bool() const { return !IsNull(); }

    int GetPlaylistId() const;
};
