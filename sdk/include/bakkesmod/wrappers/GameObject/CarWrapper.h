#pragma once
#include "PriWrapper.h"
#include "VehicleWrapper.h"

// A car of a car-soccer game.
// [game thread] elsewhere: reported, reads as null, writes ignored
class SDK_API CarWrapper : public VehicleWrapper {
public:
    explicit CarWrapper(std::uintptr_t mem) : VehicleWrapper(mem) {}
};
