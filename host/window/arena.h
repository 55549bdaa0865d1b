#pragma once
// The arena pane's model: where each car is shown on a top-down pitch. The simulated game has
// velocities but no positions, so the window makes positions up for display: each car starts at
// a spawn point of its team's half and moves with its velocity on the host clock, bouncing off
// the pitch's walls. Nothing here reaches the game, a plug-in or the log.
#include <string>
#include <vector>

#include "sim/snapshot.h"

namespace tarvel::window {

// The pitch, in the game's units: x across (side wall to side wall), y along (goal to goal).
inline constexpr float kPitchHalfWidth = 4096.0f;
inline constexpr float kPitchHalfLength = 5120.0f;

struct CarSpot {
    std::string name;
    int car = 0;   // the game's car number
    int team = 0;  // 0 or 1 for the colours; spectators keep theirs
    int rank = 0;  // its place among its team's players in join order (its colour)
    bool spectator = false;
    float x = 0.0f, y = 0.0f;    // on the pitch
    float vx = 0.0f, vy = 0.0f;  // the velocity as shown (its signs flip at each bounce)
    float speed = 0.0f;
    float signX = 1.0f, signY = 1.0f;  // -1 while a bounce has turned that component round
};

class ArenaMotion {
public:
    // Follows the snapshot's cars to `clock` (host clock, seconds): new cars appear at their
    // spawn point, cars that are gone disappear, the others move on. A clock that goes back
    // (another run) starts every car again.
    void update(const sim::Snapshot& snapshot, double clock);
    const std::vector<CarSpot>& cars() const { return cars_; }
    // The car of this player stands still where it is (picked, to be clicked again) until
    // another is held or none (an empty name).
    void hold(const std::string& name) { held_ = name; }
    // Whether any car moves on screen as the clock runs.
    bool moving() const;

private:
    std::vector<CarSpot> cars_;
    std::string held_;
    std::vector<CarSpot> next_;  // the next update's cars, kept for its capacity
    double clock_ = 0.0;
};

// Moves `position` by `velocity * seconds` inside [-half, half], reflecting at the ends; flips
// *sign for every reflection (the velocity shown is *sign times the car's).
float bounce(float position, float velocity, double seconds, float half, float* sign);

}  // namespace tarvel::window
