#pragma once
// The match's randomness: a small generator of its own (SplitMix64), so that a seed gives the
// same match on every build and standard library alike (the standard distributions may differ).
#include <cstdint>

namespace tarvel::match {

class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}

    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }
    // Uniform in [0, 1), 24 bits: exact as a float.
    float unit() { return static_cast<float>(next() >> 40) * (1.0f / 16777216.0f); }
    // Uniform in [low, high).
    float between(float low, float high) { return low + (high - low) * unit(); }
    // True with probability p.
    bool chance(float p) { return unit() < p; }

private:
    std::uint64_t state_;
};

}  // namespace tarvel::match
