// The match's physics (world.h).
//
// Index of this file:
// [SECTION] Units and the field's outline
// [SECTION] Contacts
// [SECTION] The world
// [SECTION] Driving
#include "match/world.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "match/field.h"

namespace tarvel::match {
namespace {

//-----------------------------------------------------------------------------
// [SECTION] Units and the field's outline
//-----------------------------------------------------------------------------

// Box2D is tuned for bodies of 0.1 to 10 m moving a few metres a step: a car of 118 uu is 1.18 m.
constexpr float kMetresPerUu = 0.01f;
constexpr float kUuPerMetre = 100.0f;

b2Vec2 metres(Vec2 v) {
    return b2Vec2(v.x * kMetresPerUu, v.y * kMetresPerUu);
}
Vec2 uu(const b2Vec2& v) {
    return Vec2{v.x * kUuPerMetre, v.y * kUuPerMetre};
}

// What a body's user data holds: 0 for a wall, kBallTag for the ball, car index + 1 for a car.
constexpr std::uintptr_t kBallTag = ~std::uintptr_t{0};
int carOf(b2Body* body) {
    const std::uintptr_t tag = body->GetUserData().pointer;
    return tag == 0 || tag == kBallTag ? -1 : static_cast<int>(tag - 1);
}
bool isBall(b2Body* body) {
    return body->GetUserData().pointer == kBallTag;
}

// The walls, once round the field and its two goals (each a box behind its goal line).
std::vector<Vec2> outline() {
    using namespace field;
    const float w = kHalfWidth, l = kHalfLength, c = kCorner, g = kGoalHalfWidth;
    const float back = kHalfLength + kGoalDepth;
    return {{-g, -l},    {-g, -back}, {g, -back},   {g, -l},     {w - c, -l}, {w, -l + c},
            {w, l - c},  {w - c, l},  {g, l},       {g, back},   {-g, back},  {-g, l},
            {-w + c, l}, {-w, l - c}, {-w, -l + c}, {-w + c, -l}};
}

// Yaw rate per unit of speed (1/uu) at a forward speed, as the game's cars turn: tight at a
// crawl, wide at speed.
float curvature(float speed) {
    static constexpr std::array<std::array<float, 2>, 6> kTable = {{{0.0f, 0.00690f},
                                                                    {500.0f, 0.00398f},
                                                                    {1000.0f, 0.00235f},
                                                                    {1500.0f, 0.001375f},
                                                                    {1750.0f, 0.00110f},
                                                                    {2300.0f, 0.00088f}}};
    if (speed >= kTable.back()[0])
        return kTable.back()[1];
    for (std::size_t i = 1; i < kTable.size(); ++i) {
        if (speed < kTable[i][0]) {
            const float t = (speed - kTable[i - 1][0]) / (kTable[i][0] - kTable[i - 1][0]);
            return kTable[i - 1][1] + t * (kTable[i][1] - kTable[i - 1][1]);
        }
    }
    return kTable.back()[1];
}

// The throttle's push along the car at a forward speed (uu/s^2): the game's curve.
float throttleAcceleration(float speed) {
    using namespace field;
    if (speed < 1400.0f)
        return kThrottleAcceleration - (kThrottleAcceleration - 160.0f) * speed / 1400.0f;
    if (speed < kThrottleTopSpeed)
        return 160.0f * (kThrottleTopSpeed - speed) / (kThrottleTopSpeed - 1400.0f);
    return 0.0f;
}

// Moves `value` towards 0 by at most `by`.
float towardZero(float value, float by) {
    return value > 0.0f ? std::max(0.0f, value - by) : std::min(0.0f, value + by);
}

}  // namespace

//-----------------------------------------------------------------------------
// [SECTION] Contacts
//-----------------------------------------------------------------------------

class World::Contacts : public b2ContactListener {
public:
    explicit Contacts(World& world) : world_(world) {}

    void BeginContact(b2Contact* contact) override {
        b2Body* a = contact->GetFixtureA()->GetBody();
        b2Body* b = contact->GetFixtureB()->GetBody();
        if (isBall(a) || isBall(b)) {
            const int car = carOf(isBall(a) ? b : a);
            if (car >= 0)
                world_.ballTouches_.push_back(car);
            return;
        }
        const int carA = carOf(a), carB = carOf(b);
        if (carA < 0 || carB < 0)
            return;
        b2WorldManifold manifold;
        contact->GetWorldManifold(&manifold);
        const int points = contact->GetManifold()->pointCount;
        if (points == 0)
            return;
        b2Vec2 point = manifold.points[0];
        if (points == 2)
            point = 0.5f * (manifold.points[0] + manifold.points[1]);
        // The normal points from A to B; each car may be the one whose front met the other.
        consider(a, b, carA, carB, manifold.normal, point);
        consider(b, a, carB, carA, -manifold.normal, point);
    }

private:
    void consider(const b2Body* caller, const b2Body* hit, int callerCar, int hitCar,
                  const b2Vec2& towardHit, const b2Vec2& point) {
        const b2Vec2 local = caller->GetLocalPoint(point);
        if (local.x * kUuPerMetre < field::kCarHalfLength - field::kFrontDepth)
            return;
        const b2Vec2 relative = caller->GetLinearVelocity() - hit->GetLinearVelocity();
        const float closing = b2Dot(relative, towardHit) * kUuPerMetre;
        if (closing < field::kBumpClosingSpeed)
            return;
        world_.bumps_.push_back(BumpContact{callerCar, hitCar, closing,
                                            caller->GetLinearVelocity().Length() * kUuPerMetre});
    }

    World& world_;
};

//-----------------------------------------------------------------------------
// [SECTION] The world
//-----------------------------------------------------------------------------

World::World(int cars)
    : world_(std::make_unique<b2World>(b2Vec2(0.0f, 0.0f))),
      contacts_(std::make_unique<Contacts>(*this)),
      cars_(static_cast<std::size_t>(std::max(cars, 0)), nullptr) {
    world_->SetContactListener(contacts_.get());
    addWalls();
    b2BodyDef def;
    def.type = b2_dynamicBody;
    def.userData.pointer = kBallTag;
    def.linearDamping = field::kBallDrag;
    def.angularDamping = 1.0f;
    ball_ = world_->CreateBody(&def);
    b2CircleShape circle;
    circle.m_radius = field::kBallRadius * kMetresPerUu;
    b2FixtureDef fixture;
    fixture.shape = &circle;
    fixture.density = field::kBallMass / (b2_pi * circle.m_radius * circle.m_radius);
    fixture.restitution = 0.6f;
    fixture.friction = 0.2f;
    fixture.restitutionThreshold = 0.2f;
    ball_->CreateFixture(&fixture);
}

World::~World() {
    // The listener goes with the world, not before it.
    world_->SetContactListener(nullptr);
}

void World::addWalls() {
    b2BodyDef def;
    b2Body* walls = world_->CreateBody(&def);
    const std::vector<Vec2> corners = outline();
    for (std::size_t i = 0; i < corners.size(); ++i) {
        b2EdgeShape edge;
        edge.SetTwoSided(metres(corners[i]), metres(corners[(i + 1) % corners.size()]));
        b2FixtureDef fixture;
        fixture.shape = &edge;
        fixture.friction = 0.5f;
        fixture.restitution = 0.0f;
        walls->CreateFixture(&fixture);
    }
}

void World::placeCar(int car, Vec2 position, float yaw) {
    b2Body* b = body(car);
    if (!b) {
        b2BodyDef def;
        def.type = b2_dynamicBody;
        def.userData.pointer = static_cast<std::uintptr_t>(car) + 1;
        def.position = metres(position);
        def.angle = yaw;
        b = world_->CreateBody(&def);
        b2PolygonShape box;
        box.SetAsBox(field::kCarHalfLength * kMetresPerUu, field::kCarHalfWidth * kMetresPerUu);
        b2FixtureDef fixture;
        fixture.shape = &box;
        const float area =
            4.0f * field::kCarHalfLength * field::kCarHalfWidth * kMetresPerUu * kMetresPerUu;
        fixture.density = field::kCarMass / area;
        fixture.friction = 0.2f;
        fixture.restitution = 0.3f;
        fixture.restitutionThreshold = 0.5f;
        b->CreateFixture(&fixture);
        cars_[static_cast<std::size_t>(car)] = b;
    }
    b->SetTransform(metres(position), yaw);
    b->SetLinearVelocity(b2Vec2(0.0f, 0.0f));
    b->SetAngularVelocity(0.0f);
    b->SetAwake(true);
}

void World::removeCar(int car) {
    if (b2Body* b = body(car)) {
        world_->DestroyBody(b);
        cars_[static_cast<std::size_t>(car)] = nullptr;
    }
}

bool World::hasCar(int car) const {
    return car >= 0 && car < carCount() && body(car) != nullptr;
}

Vec2 World::position(int car) const {
    return uu(body(car)->GetPosition());
}

float World::yaw(int car) const {
    return body(car)->GetAngle();
}

Vec2 World::velocity(int car) const {
    return uu(body(car)->GetLinearVelocity());
}

void World::setVelocity(int car, Vec2 v) {
    b2Body* b = body(car);
    if (!std::isfinite(v.x) || !std::isfinite(v.y)) {
        v = Vec2{};
    } else {
        const double speed = std::hypot(static_cast<double>(v.x), static_cast<double>(v.y));
        if (speed > field::kMaxCarSpeed) {
            const double scale = field::kMaxCarSpeed / speed;
            v = Vec2{static_cast<float>(v.x * scale), static_cast<float>(v.y * scale)};
        }
    }
    b->SetLinearVelocity(metres(v));
    b->SetAwake(true);
}

void World::placeBall(Vec2 position) {
    ball_->SetTransform(metres(position), 0.0f);
    ball_->SetLinearVelocity(b2Vec2(0.0f, 0.0f));
    ball_->SetAngularVelocity(0.0f);
    ball_->SetAwake(true);
}

Vec2 World::ballPosition() const {
    return uu(ball_->GetPosition());
}

Vec2 World::ballVelocity() const {
    return uu(ball_->GetLinearVelocity());
}

void World::step() {
    bumps_.clear();
    ballTouches_.clear();
    world_->Step(static_cast<float>(field::kStepSeconds), 8, 3);
    const b2Vec2 v = ball_->GetLinearVelocity();
    const float limit = field::kBallMaxSpeed * kMetresPerUu;
    if (v.LengthSquared() > limit * limit)
        ball_->SetLinearVelocity((limit / v.Length()) * v);
}

//-----------------------------------------------------------------------------
// [SECTION] Driving
//-----------------------------------------------------------------------------

void World::drive(int car, const CarControls& controls, bool boostLeft) {
    using namespace field;
    b2Body* b = body(car);
    if (!b)
        return;
    const float dt = static_cast<float>(kStepSeconds);
    const b2Vec2 forward = b->GetWorldVector(b2Vec2(1.0f, 0.0f));
    const b2Vec2 left(-forward.y, forward.x);
    const b2Vec2 v = kUuPerMetre * b->GetLinearVelocity();
    float along = b2Dot(v, forward);
    float across = b2Dot(v, left);
    const float throttle = std::clamp(controls.throttle, -1.0f, 1.0f);
    const float steer = std::clamp(controls.steer, -1.0f, 1.0f);

    // Along the car: the throttle pushes or brakes, nothing coasts.
    if (throttle != 0.0f) {
        const bool braking = along != 0.0f && (throttle > 0.0f) != (along > 0.0f);
        const float push = braking ? kBrakeDeceleration
                                   : throttleAcceleration(std::fabs(along)) * std::fabs(throttle);
        along += (throttle > 0.0f ? push : -push) * dt;
    } else {
        along = towardZero(along, kCoastDeceleration * dt);
    }
    if (controls.boost && boostLeft && along < kBoostTopSpeed)
        along = std::min(kBoostTopSpeed, along + kBoostAcceleration * dt);
    // Across the car: the tyres' grip.
    across = towardZero(across, kSideGrip * dt);

    b2Vec2 next = along * forward + across * left;
    const float speed = next.Length();
    if (speed > kBoostTopSpeed) {
        const float kept =
            kBoostTopSpeed + (speed - kBoostTopSpeed) * std::exp(-dt / kOverspeedSeconds);
        next *= kept / speed;
    }
    b->SetLinearVelocity(kMetresPerUu * next);

    // The steering turns the car at the game's rate for its speed (backwards when reversing);
    // a spin from a collision gives way to it within a few steps.
    const float rate = std::fabs(along) * curvature(std::fabs(along));
    const float wanted = -steer * rate * (along < 0.0f ? -1.0f : 1.0f);
    const float omega = b->GetAngularVelocity();
    b->SetAngularVelocity(omega + (wanted - omega) * 0.25f);
}

}  // namespace tarvel::match
