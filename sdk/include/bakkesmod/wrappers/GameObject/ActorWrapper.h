#pragma once
#include "../Engine/ObjectWrapper.h"
#include "../wrapperstructs.h"

// An actor of the game world: anything with a place and a velocity.
// [game thread] elsewhere: reported, reads as null, writes ignored
class SDK_API ActorWrapper : public ObjectWrapper {
public:
    explicit ActorWrapper(std::uintptr_t mem) : ObjectWrapper(mem) {}

    // Null when built from 0. Every other handle is taken as an actor of the game.
    bool IsNull() const { return memory_address == 0; }
    explicit operator bool() const { return !IsNull(); }

    Vector GetVelocity() const;
    void SetVelocity(Vector newVelocity);
};
