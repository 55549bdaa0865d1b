#pragma once
#include <string>

#include "ObjectWrapper.h"

// A game text (a player's name, say). Null when the game has no text there.
class SDK_API UnrealStringWrapper : public ObjectWrapper {
public:
    explicit UnrealStringWrapper(std::uintptr_t mem);

    bool IsNull() const;
    explicit operator bool() const { return !IsNull(); }
    // The text as UTF-8; empty for a null handle.
    std::string ToString() const;
};
