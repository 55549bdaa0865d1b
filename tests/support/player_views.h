#pragma once
// The one way tests build the players of a snapshot (sim/snapshot.h) by hand:
//
//   playerView({.name = "Alice", .speed = 1000})             // team 0, car 1
//   playerView({.name = "Bob", .speed = 600, .team = 1, .car = 2})
//   playerView({.name = "Watcher", .speed = 5, .spectator = true})
//
// A player with a car of its own, moving along x at `speed`.
#include <cstdint>
#include <string>

#include "sim/snapshot.h"

namespace tarvel::test {

struct PlayerFields {
    std::string name;
    float speed = 0.0f;
    int team = 0;
    int car = 1;
    bool spectator = false;
};

inline sim::PlayerView playerView(const PlayerFields& fields) {
    sim::PlayerView p;
    p.name = fields.name;
    p.team = static_cast<std::uint8_t>(fields.team);
    p.spectator = fields.spectator;
    p.hasCar = true;
    p.car.number = fields.car;
    p.car.velocity[0] = fields.speed;
    p.car.speed = fields.speed;
    return p;
}

}  // namespace tarvel::test
