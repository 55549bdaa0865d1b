#pragma once
// The match's field and cars, in the game's units (uu, uu/s, seconds), seen from above: x across
// the field, y along it, z up; blue (team 0) defends the goal at y < 0, orange (team 1) the one at
// y > 0. A yaw is in radians from the +x axis, counter-clockwise.
//
// The figures marked "game" are the car-soccer game's own, as its players measure them; the
// rest are this world's choices for a flat approximation of it (the README says what it leaves
// out: height, jumps, aerials, the curved walls).
//
// Index of this file:
// [SECTION] The field
// [SECTION] The ball
// [SECTION] The cars
// [SECTION] Boost
// [SECTION] Events
// [SECTION] The world's step
namespace tarvel::match::field {

//-----------------------------------------------------------------------------
// [SECTION] The field
//-----------------------------------------------------------------------------
inline constexpr float kHalfWidth = 4096.0f;     // game: 8,192 uu wall to wall
inline constexpr float kHalfLength = 5120.0f;    // game: 10,240 uu goal line to goal line
inline constexpr float kCorner = 1152.0f;        // game: the corners are cut at 45 degrees
inline constexpr float kGoalHalfWidth = 893.0f;  // game: a goal is 1,786 uu wide
inline constexpr float kGoalDepth = 880.0f;      // game

//-----------------------------------------------------------------------------
// [SECTION] The ball
//-----------------------------------------------------------------------------
inline constexpr float kBallRadius = 92.75f;     // game
inline constexpr float kBallMass = 30.0f;        // game (its ratio to the car's is what counts)
inline constexpr float kBallMaxSpeed = 6000.0f;  // game
inline constexpr float kBallDrag = 0.03f;        // game: about 3 % of its speed a second

//-----------------------------------------------------------------------------
// [SECTION] The cars
//-----------------------------------------------------------------------------
inline constexpr float kCarHalfLength = 59.0f;  // game (the most common body): about 118 x 84 uu
inline constexpr float kCarHalfWidth = 42.0f;
inline constexpr float kCarMass = 180.0f;                // game
inline constexpr float kThrottleTopSpeed = 1410.0f;      // game
inline constexpr float kBoostTopSpeed = 2300.0f;         // game
inline constexpr float kSupersonicSpeed = 2200.0f;       // game: demolishes what it bumps
inline constexpr float kThrottleAcceleration = 1600.0f;  // game: at rest, falling to 160 at 1,400
inline constexpr float kBoostAcceleration = 991.667f;    // game
inline constexpr float kBrakeDeceleration = 3500.0f;     // game
inline constexpr float kCoastDeceleration = 525.0f;      // game
// The tyres' grip across the car: how fast sideways speed (after a bump) dies away.
inline constexpr float kSideGrip = 3000.0f;
// A car pushed past the boosted top speed (a plug-in's boost) slows back to it with this time
// constant; the game clamps at once, which would leave a boost nothing to show.
inline constexpr float kOverspeedSeconds = 0.5f;
// The fastest any car goes here: a velocity a plug-in writes is cut to it, and one that is not a
// finite number stops the car.
inline constexpr float kMaxCarSpeed = 10000.0f;

//-----------------------------------------------------------------------------
// [SECTION] Boost
//-----------------------------------------------------------------------------
inline constexpr float kBoostPerSecond = 33.3f;   // game: a full meter lasts 3 s
inline constexpr float kKickoffBoost = 33.0f;     // game
inline constexpr float kBigPadAmount = 100.0f;    // game
inline constexpr float kSmallPadAmount = 12.0f;   // game
inline constexpr float kBigPadRadius = 208.0f;    // game
inline constexpr float kSmallPadRadius = 144.0f;  // game
inline constexpr double kBigPadRespawn = 10.0;    // game
inline constexpr double kSmallPadRespawn = 4.0;   // game

//-----------------------------------------------------------------------------
// [SECTION] Events
//-----------------------------------------------------------------------------
// A bump: a car's front meets another car closing at this speed or more.
inline constexpr float kBumpClosingSpeed = 400.0f;
// How far back from the front a contact still counts as the front (a third of the car).
inline constexpr float kFrontDepth = 40.0f;
inline constexpr double kRespawnSeconds = 3.0;    // game
inline constexpr double kCountdownSeconds = 3.0;  // game

//-----------------------------------------------------------------------------
// [SECTION] The world's step
//-----------------------------------------------------------------------------
inline constexpr int kStepsPerSecond = 120;  // game: the physics runs at 120 Hz
inline constexpr double kStepSeconds = 1.0 / kStepsPerSecond;

}  // namespace tarvel::match::field
