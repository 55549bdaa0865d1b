#pragma once
// PNG images in tests: how much of one differs from another, for pictures the tree keeps
// (docs/) held to what the tree draws now. Uses stb_image (Debian's libstb, which the tests that
// include this link through Dear ImGui).
#include <stb/stb_image.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace tarvel::test {

struct ImageDifference {
    std::string error;  // why they could not be compared; empty when they were
    int width = 0, height = 0;
    // The share of pixels where some channel differs by more than the threshold.
    double share = 0.0;
};

// A part of a picture left out of a comparison (what moves from run to run), in pixels.
struct ImageArea {
    int x = 0, y = 0, w = 0, h = 0;
};

// Compares two PNG files pixel by pixel, but for the areas `leftOut`; a pixel differs where a
// colour channel differs by more than `threshold` (anti-aliasing and rounding stay below it).
inline ImageDifference compareImages(const std::filesystem::path& a, const std::filesystem::path& b,
                                     int threshold = 48,
                                     const std::vector<ImageArea>& leftOut = {}) {
    ImageDifference d;
    using Pixels = std::unique_ptr<unsigned char, void (*)(void*)>;
    int wa = 0, ha = 0, wb = 0, hb = 0, channels = 0;
    Pixels pa(stbi_load(a.string().c_str(), &wa, &ha, &channels, 4), stbi_image_free);
    Pixels pb(stbi_load(b.string().c_str(), &wb, &hb, &channels, 4), stbi_image_free);
    if (!pa || !pb) {
        d.error = "cannot read " + (pa ? b : a).string();
        return d;
    }
    if (wa != wb || ha != hb) {
        d.error = a.string() + " is " + std::to_string(wa) + "x" + std::to_string(ha) + ", " +
                  b.string() + " " + std::to_string(wb) + "x" + std::to_string(hb);
        return d;
    }
    d.width = wa;
    d.height = ha;
    std::size_t differ = 0;
    const std::size_t pixels = static_cast<std::size_t>(wa) * static_cast<std::size_t>(ha);
    for (std::size_t i = 0; i < pixels; ++i) {
        const int x = static_cast<int>(i % static_cast<std::size_t>(wa));
        const int y = static_cast<int>(i / static_cast<std::size_t>(wa));
        if (std::any_of(leftOut.begin(), leftOut.end(), [&](const ImageArea& r) {
                return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
            }))
            continue;
        int most = 0;
        for (int k = 0; k < 3; ++k)
            most = std::max(most, std::abs(pa.get()[i * 4 + k] - pb.get()[i * 4 + k]));
        differ += most > threshold;
    }
    d.share = static_cast<double>(differ) / static_cast<double>(pixels);
    return d;
}

}  // namespace tarvel::test
