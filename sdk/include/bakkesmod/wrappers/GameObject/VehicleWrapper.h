#pragma once
#include "ActorWrapper.h"

class PriWrapper;

// A vehicle: an actor driven by a player.
// [game thread] elsewhere: reported, reads as null, writes ignored
class SDK_API VehicleWrapper : public ActorWrapper {
public:
    explicit VehicleWrapper(std::uintptr_t mem) : ActorWrapper(mem) {}

    // The player driving it; null when nobody does.
    PriWrapper GetPRI() const;
};
