// The bots' steering policy (bots.h).
#include "match/bots.h"

#include <algorithm>
#include <cmath>

#include "match/field.h"

namespace tarvel::match {
namespace {

Vec2 operator+(Vec2 a, Vec2 b) {
    return {a.x + b.x, a.y + b.y};
}
Vec2 operator-(Vec2 a, Vec2 b) {
    return {a.x - b.x, a.y - b.y};
}
Vec2 operator*(Vec2 a, float k) {
    return {a.x * k, a.y * k};
}
float length(Vec2 a) {
    return std::sqrt(a.x * a.x + a.y * a.y);
}
Vec2 unit(Vec2 a) {
    const float l = length(a);
    return l > 1e-3f ? a * (1.0f / l) : Vec2{0.0f, 1.0f};
}
float distance(Vec2 a, Vec2 b) {
    return length(a - b);
}

// The goal a team defends and the one it attacks.
Vec2 ownGoal(int team) {
    return {0.0f, team == 0 ? -field::kHalfLength : field::kHalfLength};
}
Vec2 theirGoal(int team) {
    return ownGoal(team == 0 ? 1 : 0);
}

// Targets stay clear of the walls, so that a bot does not pin itself to one.
Vec2 onField(Vec2 p) {
    const float x = field::kHalfWidth - 300.0f, y = field::kHalfLength - 250.0f;
    return {std::clamp(p.x, -x, x), std::clamp(p.y, -y, y)};
}

// The angle from the car's heading to the point, positive to the left.
float bearing(const CarState& car, Vec2 point) {
    const Vec2 d = point - car.position;
    const float fx = std::cos(car.yaw), fy = std::sin(car.yaw);
    return std::atan2(fx * d.y - fy * d.x, fx * d.x + fy * d.y);
}

constexpr float kLowBoost = 25.0f;
constexpr float kPadReach = 3000.0f;
constexpr float kBumpReach = 2500.0f;
constexpr float kBumpCone = 1.0f;  // radians either side of the heading
constexpr double kBumpSeconds = 2.0;
constexpr double kStuckSeconds = 0.75;
constexpr double kRecoverSeconds = 0.6;
constexpr float kStillSpeed = 150.0f;

}  // namespace

const Bot::Skill& Bot::skillOf(Difficulty difficulty) {
    static constexpr Skill kEasy{24, 350.0f, 0.25f, 0.04f, 0.85f};
    static constexpr Skill kNormal{10, 180.0f, 0.6f, 0.08f, 1.0f};
    static constexpr Skill kHard{5, 60.0f, 0.9f, 0.12f, 1.0f};
    switch (difficulty) {
        case Difficulty::Easy:
            return kEasy;
        case Difficulty::Hard:
            return kHard;
        case Difficulty::Normal:
            break;
    }
    return kNormal;
}

std::string_view Bot::planName(Plan plan) {
    switch (plan) {
        case Plan::Chase:
            return "chase";
        case Plan::Shadow:
            return "shadow";
        case Plan::Boost:
            return "boost";
        case Plan::Bump:
            return "bump";
        case Plan::Recover:
            return "recover";
    }
    return "chase";
}

Bot::Bot(int car, std::uint64_t seed, Difficulty difficulty)
    : car_(car), random_(seed), skill_(skillOf(difficulty)) {
    // Bots decide at different steps, not all at once.
    untilDecision_ =
        static_cast<int>(random_.next() % static_cast<std::uint64_t>(skill_.decisionSteps));
}

int Bot::rankToBall(const Scene& scene) const {
    const CarState& me = scene.cars[static_cast<std::size_t>(car_)];
    const float mine = distance(me.position, scene.ball);
    int rank = 0;
    for (std::size_t i = 0; i < scene.cars.size(); ++i) {
        const CarState& other = scene.cars[i];
        if (static_cast<int>(i) == car_ || !other.onField || other.team != me.team)
            continue;
        const float theirs = distance(other.position, scene.ball);
        if (theirs < mine || (theirs == mine && static_cast<int>(i) < car_))
            ++rank;
    }
    return rank;
}

void Bot::decide(const Scene& scene) {
    const CarState& me = scene.cars[static_cast<std::size_t>(car_)];
    aimOffset_ = {random_.between(-skill_.aimError, skill_.aimError),
                  random_.between(-skill_.aimError, skill_.aimError)};
    mayBoost_ = random_.chance(skill_.boostUse);
    if ((plan_ == Plan::Bump || plan_ == Plan::Recover) && scene.now < planUntil_)
        return;

    // Now and then, an opponent in front of it.
    const float perDecision = skill_.bumpsPerSecond * static_cast<float>(skill_.decisionSteps) /
                              static_cast<float>(field::kStepsPerSecond);
    if (random_.chance(perDecision)) {
        for (std::size_t i = 0; i < scene.cars.size(); ++i) {
            const CarState& other = scene.cars[i];
            if (!other.onField || other.team == me.team)
                continue;
            if (distance(me.position, other.position) < kBumpReach &&
                std::fabs(bearing(me, other.position)) < kBumpCone) {
                plan_ = Plan::Bump;
                bumpTarget_ = static_cast<int>(i);
                planUntil_ = scene.now + kBumpSeconds;
                return;
            }
        }
    }
    const int rank = rankToBall(scene);
    if (rank == 0) {
        plan_ = Plan::Chase;
        return;
    }
    // Low on boost: the nearest big pad that is up, if one is near enough.
    if (me.boost < kLowBoost && scene.pads) {
        float best = kPadReach;
        pad_ = -1;
        for (std::size_t i = 0; i < scene.pads->size(); ++i) {
            const BoostPad& pad = (*scene.pads)[i];
            const float d = distance(me.position, pad.position);
            if (pad.big && pad.upAt <= scene.now && d < best) {
                best = d;
                pad_ = static_cast<int>(i);
            }
        }
        if (pad_ >= 0) {
            plan_ = Plan::Boost;
            return;
        }
    }
    plan_ = Plan::Shadow;
}

Vec2 Bot::target(const Scene& scene) const {
    const CarState& me = scene.cars[static_cast<std::size_t>(car_)];
    switch (plan_) {
        case Plan::Chase: {
            // A point behind the ball as seen from the goal it attacks, closing in on the ball
            // as the car does, and a little ahead of where the ball rolls.
            const Vec2 ball = scene.ball + scene.ballVelocity * 0.2f;
            const Vec2 away = unit(ball - theirGoal(me.team));
            const Vec2 fromBall = me.position - ball;
            const float ahead = -(fromBall.x * away.x + fromBall.y * away.y);
            if (ahead > -100.0f) {
                // On the wrong side of the ball: round it on the side the car is on, so as not to
                // knock it towards its own goal.
                Vec2 side{-away.y, away.x};
                if (fromBall.x * side.x + fromBall.y * side.y < 0.0f)
                    side = side * -1.0f;
                return onField(ball + away * 500.0f + side * 600.0f);
            }
            const float behind = std::min(600.0f, distance(me.position, ball) * 0.4f);
            return ball + away * behind + aimOffset_ * 0.5f;
        }
        case Plan::Shadow: {
            const float share = rankToBall(scene) == 1 ? 0.45f : 0.25f;
            const Vec2 goal = ownGoal(me.team);
            return onField(goal + (scene.ball - goal) * share + aimOffset_);
        }
        case Plan::Boost:
            return (*scene.pads)[static_cast<std::size_t>(pad_)].position;
        case Plan::Bump: {
            const CarState& other = scene.cars[static_cast<std::size_t>(bumpTarget_)];
            return other.position + other.velocity * 0.3f;
        }
        case Plan::Recover:
            break;
    }
    return me.position;
}

CarControls Bot::control(const Scene& scene) {
    const CarState& me = scene.cars[static_cast<std::size_t>(car_)];
    if (--untilDecision_ <= 0) {
        decide(scene);
        untilDecision_ = skill_.decisionSteps;
    }
    // A plan whose object went away ends at once.
    if (plan_ == Plan::Bump &&
        (bumpTarget_ < 0 || !scene.cars[static_cast<std::size_t>(bumpTarget_)].onField))
        plan_ = Plan::Chase;
    if (plan_ == Plan::Boost &&
        (pad_ < 0 || (*scene.pads)[static_cast<std::size_t>(pad_)].upAt > scene.now))
        plan_ = Plan::Shadow;
    if ((plan_ == Plan::Bump || plan_ == Plan::Recover) && scene.now >= planUntil_)
        plan_ = Plan::Chase;

    CarControls controls;
    const float speed = length(me.velocity);
    if (plan_ == Plan::Recover) {
        controls.throttle = -1.0f;
        controls.steer = recoverSteer_;
        return controls;
    }
    // Stuck against something: back off, turning.
    if (speed < kStillSpeed) {
        if (stillSince_ < 0.0)
            stillSince_ = scene.now;
        if (scene.now - stillSince_ > kStuckSeconds) {
            plan_ = Plan::Recover;
            planUntil_ = scene.now + kRecoverSeconds;
            recoverSteer_ = random_.chance(0.5f) ? 1.0f : -1.0f;
            stillSince_ = -1.0;
        }
    } else {
        stillSince_ = -1.0;
    }

    const Vec2 aim = target(scene);
    const float angle = bearing(me, aim);
    const float far = distance(me.position, aim);
    controls.steer = std::clamp(-angle * 2.5f, -1.0f, 1.0f);
    controls.throttle = skill_.throttle;
    if (std::fabs(angle) > 2.0f && far < 800.0f)
        controls.throttle *= 0.4f;  // a tighter turn, slower
    const bool wantsSpeed = plan_ == Plan::Bump || (plan_ == Plan::Chase && far > 1200.0f) ||
                            (plan_ == Plan::Shadow && far > 3000.0f);
    controls.boost = wantsSpeed && mayBoost_ && std::fabs(angle) < 0.35f && me.boost > 0.0f &&
                     speed < field::kBoostTopSpeed - 50.0f;
    return controls;
}

}  // namespace tarvel::match
