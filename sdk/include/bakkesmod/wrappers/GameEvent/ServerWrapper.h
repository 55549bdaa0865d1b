#pragma once
#include "GameEventWrapper.h"

// The game as its server runs it.
// [game thread] elsewhere: reported, reads as null, writes ignored
class SDK_API ServerWrapper : public GameEventWrapper {
public:
    explicit ServerWrapper(std::uintptr_t mem) : GameEventWrapper(mem) {}
};
