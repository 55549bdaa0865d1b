#pragma once
#include <cstdint>

#include "../sdk_export.h"

// ObjectWrapper: the root of every game-object handle.
//
// A handle is a value around the address of a game object. It does not own the object, and
// copies share it: two handles with the same address are the same object. A handle built from 0
// is null. Reading through a handle whose object is gone is the caller's fault, exactly as in the
// game's memory, so test a handle (IsNull, operator bool) before use and keep none across calls.
// The game changes its objects on the game thread, so every handle is for that thread only (each
// class below carries the tag).
// [game thread] elsewhere: reported, reads as null, writes ignored
class SDK_API ObjectWrapper {
public:
    explicit ObjectWrapper(std::uintptr_t mem) : memory_address(mem) {}

    // The object's address; 0 for a null handle.
    std::uintptr_t memory_address;
};
