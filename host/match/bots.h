#pragma once
// The bots: a steering policy a reader can follow, one plan at a time.
//
//   chase   the teammate nearest the ball goes for it, from the side away from the goal it
//           attacks, so that a touch sends the ball that way
//   shadow  the others wait between the ball and their own goal, the second nearer the ball
//           than the third
//   boost   a car low on boost drives over the nearest big pad that is up
//   bump    now and then a car goes for an opponent in front of it, boosting, for up to 2 s
//   recover a car that has not moved for a while with its throttle on backs off and turns
//
// A bot decides its plan every few steps (its difficulty says how often, how precisely it aims,
// how freely it boosts and how often it goes for a bump) and steers towards the plan's target
// at every step. Its randomness comes from the match's seed: the same seed, the same bots.
#include <cstdint>
#include <string_view>
#include <vector>

#include "match/random.h"
#include "match/world.h"

namespace tarvel::match {

enum class Difficulty { Easy, Normal, Hard };

// What a bot sees of a car.
struct CarState {
    bool onField = false;
    int team = 0;
    Vec2 position, velocity;
    float yaw = 0.0f;
    float boost = 0.0f;
};

struct BoostPad {
    Vec2 position;
    bool big = false;
    double upAt = 0.0;  // host clock from which it can be taken again
};

// The field as the bots see it at a step.
struct Scene {
    std::vector<CarState> cars;  // by car index
    Vec2 ball, ballVelocity;
    const std::vector<BoostPad>* pads = nullptr;
    double now = 0.0;
};

class Bot {
public:
    enum class Plan { Chase, Shadow, Boost, Bump, Recover };

    Bot(int car, std::uint64_t seed, Difficulty difficulty);
    // The controls for this step.
    CarControls control(const Scene& scene);
    Plan plan() const { return plan_; }
    static std::string_view planName(Plan plan);

private:
    struct Skill {
        int decisionSteps;     // steps between decisions
        float aimError;        // uu, how far off a target it may aim
        float boostUse;        // the chance, per decision, that it may boost until the next one
        float bumpsPerSecond;  // how often, on average, it goes for a bump it sees
        float throttle;        // its usual throttle
    };
    static const Skill& skillOf(Difficulty difficulty);

    void decide(const Scene& scene);
    Vec2 target(const Scene& scene) const;
    // The teammates nearer the ball than this car (0: it is the attacker).
    int rankToBall(const Scene& scene) const;

    int car_;
    Random random_;
    const Skill& skill_;
    Plan plan_ = Plan::Chase;
    int untilDecision_ = 0;
    Vec2 aimOffset_;
    bool mayBoost_ = false;
    int bumpTarget_ = -1;
    int pad_ = -1;
    double planUntil_ = 0.0;  // Bump and Recover end by then
    double stillSince_ = -1.0;
    float recoverSteer_ = 1.0f;
};

}  // namespace tarvel::match
