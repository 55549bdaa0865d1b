/*
 * Carries made-up car positions from one snapshot to the next. Each update matches cars to their
 * previous spots by number and name: a match advances through bounce(), anything else starts at
 * spawn(). The sign of each axis is kept from spot to spot, because the snapshot's velocity knows
 * nothing of the reflections made here.
 */
#include "window/arena.h"

#include <algorithm>
#include <cmath>

namespace tarvel::window {
namespace {

// Spawn points: each team in a row across its own half, a quarter of the way from the centre.
void spawn(CarSpot* spot, int indexInTeam, int teamSize) {
    // The extra gap keeps cars off the side walls: a team of three stands at x -2048, 0 and 2048.
    const float spacing = 2.0f * kPitchHalfWidth / static_cast<float>(teamSize + 1);
    spot->x = -kPitchHalfWidth + spacing * static_cast<float>(indexInTeam + 1);
    const float side = spot->team == 1 ? 1.0f : -1.0f;
    spot->y = side * kPitchHalfLength * 0.5f;
}

}  // namespace

float bounce(float position, float velocity, double seconds, float half, float* sign) {
    const double span = 2.0 * half;
    const double u =
        static_cast<double>(position) + half + static_cast<double>(*sign) * velocity * seconds;
    // k counts the whole pitch widths passed, and an odd count means the path is mirrored. With
    // half 10, position 8 and velocity 5 for one second, u is 23, k is 1 and r goes from 3 to 17,
    // which gives 7. floor() keeps r non-negative when u is below zero.
    const double k = std::floor(u / span);
    double r = u - k * span;
    const bool odd = std::fmod(std::fabs(k), 2.0) == 1.0;
    if (odd) {
        r = span - r;
        *sign = -*sign;
    }
    return static_cast<float>(r - half);
}

void ArenaMotion::update(const sim::Snapshot& snapshot, double clock) {
    double seconds = clock - clock_;
    if (seconds < 0.0) {
        // With no previous spots, every lookup below fails and each car spawns again.
        cars_.clear();
        seconds = 0.0;
    }
    clock_ = clock;

    // Counted in a pass of its own, since spawn() needs the full team size for its spacing.
    int teamSize[2] = {0, 0};
    for (const sim::PlayerView& p : snapshot.players) {
        if (p.hasCar)
            ++teamSize[p.team == 1 ? 1 : 0];
    }
    // Built in the other buffer, then swapped in: a frame allocates nothing once both have room.
    next_.clear();
    int indexInTeam[2] = {0, 0};
    // As the speed history ranks them (plot::playerColour): spectators aside, cars or not.
    int ranks[256] = {};
    for (const sim::PlayerView& p : snapshot.players) {
        const int team = p.team == 1 ? 1 : 0;
        const int index = p.hasCar ? indexInTeam[team]++ : 0;
        const int rank = p.spectator ? 0 : ranks[p.team]++;
        if (!p.hasCar)
            continue;
        auto was = std::find_if(cars_.begin(), cars_.end(), [&](const CarSpot& c) {
            return c.car == p.car.number && c.name == p.name;
        });
        CarSpot spot;
        spot.name = p.name;
        spot.car = p.car.number;
        spot.team = team;
        spot.rank = rank;
        spot.spectator = p.spectator;
        spot.speed = p.car.speed;
        if (was == cars_.end()) {
            spawn(&spot, index, teamSize[team]);
        } else {
            const double moved = p.name == held_ ? 0.0 : seconds;
            spot.signX = was->signX;
            spot.signY = was->signY;
            spot.x = bounce(was->x, p.car.velocity[0], moved, kPitchHalfWidth, &spot.signX);
            spot.y = bounce(was->y, p.car.velocity[1], moved, kPitchHalfLength, &spot.signY);
        }
        // Read after bounce(), which may have flipped the signs.
        spot.vx = spot.signX * p.car.velocity[0];
        spot.vy = spot.signY * p.car.velocity[1];
        next_.push_back(std::move(spot));
    }
    cars_.swap(next_);
}

bool ArenaMotion::moving() const {
    return std::any_of(cars_.begin(), cars_.end(), [&](const CarSpot& c) {
        return c.name != held_ && (c.vx != 0.0f || c.vy != 0.0f);
    });
}

}  // namespace tarvel::window
