#pragma once
#include <string>

#include "ObjectWrapper.h"

// A game text (a player's name, say). Null when the game has no text there.
// [game thread] elsewhere: reported, reads as null, writes ignored
class SDK_API UnrealStringWrapper : public ObjectWrapper {
public:
    explicit UnrealStringWrapper(std::uintptr_t mem) : ObjectWrapper(mem) {}

    bool IsNull() const { return memory_address == 0; }
    explicit operator bool() const { return !IsNull(); }
    // The text as UTF-8; empty for a null handle.
    std::string ToString() const;
};
