#pragma once
#include "ObjectWrapper.h"

// A game array of object handles (the players of a game, say).
//
// Count and Get read the game's array each time they are called: an array that changes between
// calls is seen as it is at each call. Get with an index outside 0..Count()-1 gives a null handle.
// [game thread] elsewhere: reported, reads as null, writes ignored
template <typename T>
class ArrayWrapper {
public:
    explicit ArrayWrapper(std::uintptr_t mem) : memory_address(mem) {}

    bool IsNull() const { return memory_address == 0; }
    explicit operator bool() const { return !IsNull(); }

    int Count() const;
    T Get(int index) const;

    std::uintptr_t memory_address;
};

class PriWrapper;
// The SDK library carries the instantiations; plug-ins only declare them.
extern template class SDK_API ArrayWrapper<PriWrapper>;
