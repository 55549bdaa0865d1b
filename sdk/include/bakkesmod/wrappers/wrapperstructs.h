#pragma once
// Plain value types passed across the SDK.

// A game vector: three 32-bit floats, x, y and z in that order (a velocity, a location).
struct Vector {
    float X = 0.0f;
    float Y = 0.0f;
    float Z = 0.0f;

    Vector() = default;
    Vector(float x, float y, float z) : X(x), Y(y), Z(z) {}
    explicit Vector(float all) : X(all), Y(all), Z(all) {}

    friend bool operator==(const Vector&, const Vector&) = default;
};
static_assert(sizeof(Vector) == 12, "Vector is three packed 32-bit floats");
