#pragma once
// The match's physics: a Box2D world of the field's walls, the ball and the cars, stepped at a
// fixed 1/120 s. It knows bodies by a car's index in the match (0, 1, ...) and speaks the game's
// units (uu, uu/s) at its boundary; inside, Box2D works in metres (1 m = 100 uu), the sizes it is
// tuned for.
//
// A car is driven by controls (throttle, steering, boost) that act before each step: the
// throttle's and the boost's push along the car, the tyres' grip across it, the steering's turn
// (field.h has the figures). Contacts during a step are gathered, never acted on inside it (a
// Box2D world may not be changed while it steps): the match reads them after step() returns.
//
// Deterministic: the same calls give the same world, bit for bit, on one build.
#include <cstdint>
#include <memory>
#include <vector>

class b2Body;
class b2World;

namespace tarvel::match {

struct Vec2 {
    float x = 0.0f, y = 0.0f;
};

struct CarControls {
    float throttle = 0.0f;  // -1 (full reverse) to 1
    float steer = 0.0f;     // -1 (full left) to 1 (full right)
    bool boost = false;
};

// A car's front met another car closing fast enough: a bump of `hit` by `caller`.
struct BumpContact {
    int caller = 0;
    int hit = 0;
    float closingSpeed = 0.0f;  // uu/s, along the contact's normal
    float callerSpeed = 0.0f;   // uu/s, the caller's speed as it met
};

class World {
public:
    // A world with its walls and its ball at the centre, and room for `cars` cars (none placed).
    explicit World(int cars);
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    int carCount() const { return static_cast<int>(cars_.size()); }
    // Places the car at rest (its body made when it has none).
    void placeCar(int car, Vec2 position, float yaw);
    // Takes the car's body out of the world (a demolition).
    void removeCar(int car);
    bool hasCar(int car) const;
    Vec2 position(int car) const;
    float yaw(int car) const;
    Vec2 velocity(int car) const;
    // A velocity from outside (a plug-in's boost): one that is not finite stops the car, one past
    // field::kMaxCarSpeed is cut to it.
    void setVelocity(int car, Vec2 velocity);

    void placeBall(Vec2 position);
    Vec2 ballPosition() const;
    Vec2 ballVelocity() const;

    // The controls for the next step; `boostLeft`: whether its meter lets it boost.
    void drive(int car, const CarControls& controls, bool boostLeft);

    // One step of field::kStepSeconds. Afterwards, bumps() and ballTouches() tell what met.
    void step();
    const std::vector<BumpContact>& bumps() const { return bumps_; }
    // The cars that touched the ball in the last step, in the order they did.
    const std::vector<int>& ballTouches() const { return ballTouches_; }

private:
    class Contacts;
    b2Body* body(int car) const { return cars_[static_cast<std::size_t>(car)]; }
    void addWalls();

    std::unique_ptr<b2World> world_;
    std::unique_ptr<Contacts> contacts_;
    b2Body* ball_ = nullptr;
    std::vector<b2Body*> cars_;  // by car index; nullptr while off the field
    std::vector<BumpContact> bumps_;
    std::vector<int> ballTouches_;
};

}  // namespace tarvel::match
