#include "ui/cpu_raster.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace tarvel::ui {
namespace {

constexpr int kSubpixelBits = 8;
constexpr float kSubpixel = 1 << kSubpixelBits;

struct Target {
    unsigned char* rgba;
    int width, height;
};

struct Clip {
    int x0, y0, x1, y1;  // pixels, x1 and y1 past the end
};

// Channels of an ImU32 colour, 0..255.
struct Colour {
    float c[4];
};

Colour channels(ImU32 colour) {
    return {{static_cast<float>((colour >> IM_COL32_R_SHIFT) & 0xFF),
             static_cast<float>((colour >> IM_COL32_G_SHIFT) & 0xFF),
             static_cast<float>((colour >> IM_COL32_B_SHIFT) & 0xFF),
             static_cast<float>((colour >> IM_COL32_A_SHIFT) & 0xFF)}};
}

// Bilinear, clamped to the edge, as OpenGL's GL_LINEAR samples it. The atlas is white: only its
// alpha varies.
void sample(const RasterTexture& t, float u, float v, float out[4]) {
    const float x = u * static_cast<float>(t.width) - 0.5f;
    const float y = v * static_cast<float>(t.height) - 0.5f;
    const float fx = std::floor(x), fy = std::floor(y);
    const float ax = x - fx, ay = y - fy;
    const int x0 = std::clamp(static_cast<int>(fx), 0, t.width - 1);
    const int x1 = std::clamp(static_cast<int>(fx) + 1, 0, t.width - 1);
    const int y0 = std::clamp(static_cast<int>(fy), 0, t.height - 1);
    const int y1 = std::clamp(static_cast<int>(fy) + 1, 0, t.height - 1);
    auto alpha = [&](int tx, int ty) {
        return static_cast<float>(t.rgba[(static_cast<std::size_t>(ty) * t.width + tx) * 4 + 3]);
    };
    const float top = alpha(x0, y0) * (1 - ax) + alpha(x1, y0) * ax;
    const float bottom = alpha(x0, y1) * (1 - ax) + alpha(x1, y1) * ax;
    out[0] = out[1] = out[2] = 255.0f;
    out[3] = top * (1 - ay) + bottom * ay;
}

// The source colour blended over the pixel: colour by source alpha, alpha by one (Dear ImGui's
// OpenGL backend: GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA; GL_ONE, GL_ONE_MINUS_SRC_ALPHA).
void blend(unsigned char* pixel, const float src[4]) {
    const float a = src[3] / 255.0f;
    for (int k = 0; k < 3; ++k) {
        const float v = src[k] * a + static_cast<float>(pixel[k]) * (1.0f - a);
        pixel[k] = static_cast<unsigned char>(std::clamp(v + 0.5f, 0.0f, 255.0f));
    }
    const float alpha = src[3] + static_cast<float>(pixel[3]) * (1.0f - a);
    pixel[3] = static_cast<unsigned char>(std::clamp(alpha + 0.5f, 0.0f, 255.0f));
}

// Twice the signed area of (a, b, p), on the fixed-point grid.
std::int64_t edge(std::int64_t ax, std::int64_t ay, std::int64_t bx, std::int64_t by,
                  std::int64_t px, std::int64_t py) {
    return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
}

void triangle(const Target& target, const Clip& clip, const RasterTexture& texture, ImVec2 origin,
              const ImDrawVert& v0, const ImDrawVert& v1, const ImDrawVert& v2) {
    const ImDrawVert* v[3] = {&v0, &v1, &v2};
    std::int64_t x[3], y[3];
    for (int i = 0; i < 3; ++i) {
        x[i] = std::llround((v[i]->pos.x - origin.x) * kSubpixel);
        y[i] = std::llround((v[i]->pos.y - origin.y) * kSubpixel);
    }
    std::int64_t area = edge(x[0], y[0], x[1], y[1], x[2], y[2]);
    if (area == 0)
        return;
    if (area < 0) {  // either winding: make it counter-clockwise on screen (y down)
        std::swap(x[1], x[2]);
        std::swap(y[1], y[2]);
        std::swap(v[1], v[2]);
        area = -area;
    }
    const auto pixelOf = [](std::int64_t fixed) {
        return static_cast<int>(fixed >> kSubpixelBits);
    };
    const int minX = std::max(clip.x0, pixelOf(std::min({x[0], x[1], x[2]})));
    const int maxX = std::min(clip.x1 - 1, pixelOf(std::max({x[0], x[1], x[2]})));
    const int minY = std::max(clip.y0, pixelOf(std::min({y[0], y[1], y[2]})));
    const int maxY = std::min(clip.y1 - 1, pixelOf(std::max({y[0], y[1], y[2]})));
    if (minX > maxX || minY > maxY)
        return;
    // Edge i is opposite vertex i. Top-left rule: a pixel centre exactly on an edge belongs to
    // the triangle only for a top or left edge, so shared edges are drawn once.
    std::int64_t bias[3];
    for (int i = 0; i < 3; ++i) {
        const int a = (i + 1) % 3, b = (i + 2) % 3;
        const std::int64_t dx = x[b] - x[a], dy = y[b] - y[a];
        const bool topLeft = (dy == 0 && dx < 0) || dy < 0;
        bias[i] = topLeft ? 0 : -1;
    }
    const Colour c[3] = {channels(v[0]->col), channels(v[1]->col), channels(v[2]->col)};
    // Most triangles sample one texture coordinate (the atlas's white pixel), and many have one
    // colour too: what is the same for every pixel is worked out once.
    const bool oneColour = v[0]->col == v[1]->col && v[1]->col == v[2]->col;
    const bool oneTexel = v[0]->uv.x == v[1]->uv.x && v[1]->uv.x == v[2]->uv.x &&
                          v[0]->uv.y == v[1]->uv.y && v[1]->uv.y == v[2]->uv.y;
    float texel[4] = {255, 255, 255, 255};
    if (oneTexel)
        sample(texture, v[0]->uv.x, v[0]->uv.y, texel);
    float solid[4] = {0, 0, 0, 0};
    for (int k = 0; k < 4; ++k)
        solid[k] = c[0].c[k] * texel[k] / 255.0f;
    // An opaque solid triangle (a background, a grid line's core) writes its colour outright.
    const bool opaque = oneColour && oneTexel && solid[3] >= 255.0f;
    unsigned char opaqueBytes[4];
    for (int k = 0; k < 4; ++k)
        opaqueBytes[k] = static_cast<unsigned char>(std::clamp(solid[k] + 0.5f, 0.0f, 255.0f));
    const float inverse = 1.0f / static_cast<float>(area);
    const std::int64_t half = 1 << (kSubpixelBits - 1);
    // The edge functions step by a constant per pixel across a row and per row down.
    std::int64_t stepX[3], stepY[3], rowStart[3];
    const std::int64_t cx0 = (static_cast<std::int64_t>(minX) << kSubpixelBits) + half;
    const std::int64_t cy0 = (static_cast<std::int64_t>(minY) << kSubpixelBits) + half;
    for (int i = 0; i < 3; ++i) {
        const int a = (i + 1) % 3, b = (i + 2) % 3;
        stepX[i] = -(y[b] - y[a]) << kSubpixelBits;
        stepY[i] = (x[b] - x[a]) << kSubpixelBits;
        rowStart[i] = edge(x[a], y[a], x[b], y[b], cx0, cy0);
    }
    for (int py = minY; py <= maxY; ++py) {
        unsigned char* row = target.rgba + static_cast<std::size_t>(py) * target.width * 4;
        std::int64_t w[3] = {rowStart[0], rowStart[1], rowStart[2]};
        for (int px = minX; px <= maxX; ++px) {
            if (w[0] + bias[0] >= 0 && w[1] + bias[1] >= 0 && w[2] + bias[2] >= 0) {
                unsigned char* pixel = row + static_cast<std::size_t>(px) * 4;
                if (opaque) {
                    std::memcpy(pixel, opaqueBytes, 4);
                } else if (oneColour && oneTexel) {
                    blend(pixel, solid);
                } else {
                    const float l0 = static_cast<float>(w[0]) * inverse;
                    const float l1 = static_cast<float>(w[1]) * inverse;
                    const float l2 = 1.0f - l0 - l1;
                    if (!oneTexel) {
                        sample(texture, l0 * v[0]->uv.x + l1 * v[1]->uv.x + l2 * v[2]->uv.x,
                               l0 * v[0]->uv.y + l1 * v[1]->uv.y + l2 * v[2]->uv.y, texel);
                    }
                    float src[4];
                    for (int k = 0; k < 4; ++k) {
                        const float vertex = l0 * c[0].c[k] + l1 * c[1].c[k] + l2 * c[2].c[k];
                        src[k] = vertex * texel[k] / 255.0f;
                    }
                    blend(pixel, src);
                }
            }
            for (int i = 0; i < 3; ++i)
                w[i] += stepX[i];
        }
        for (int i = 0; i < 3; ++i)
            rowStart[i] += stepY[i];
    }
}

}  // namespace

void rasterise(const ImDrawData& drawData, const RasterTexture& texture, unsigned int clearRgba,
               std::vector<unsigned char>* rgba) {
    const int width = static_cast<int>(drawData.DisplaySize.x);
    const int height = static_cast<int>(drawData.DisplaySize.y);
    rgba->assign(static_cast<std::size_t>(std::max(width, 0)) * std::max(height, 0) * 4, 0);
    const Colour clear = channels(clearRgba);
    for (std::size_t i = 0; i < rgba->size(); i += 4) {
        for (int k = 0; k < 4; ++k)
            (*rgba)[i + static_cast<std::size_t>(k)] = static_cast<unsigned char>(clear.c[k]);
    }
    if (width <= 0 || height <= 0 || !texture.rgba)
        return;
    const Target target{rgba->data(), width, height};
    const ImVec2 origin = drawData.DisplayPos;
    for (int n = 0; n < drawData.CmdListsCount; ++n) {
        const ImDrawList& list = *drawData.CmdLists[n];
        for (const ImDrawCmd& cmd : list.CmdBuffer) {
            if (cmd.UserCallback)
                continue;
            // Cut to whole pixels as the OpenGL backend's scissor rectangle is (its rows count
            // from the bottom: the bottom edge is the one rounded).
            const int left = static_cast<int>(cmd.ClipRect.x - origin.x);
            const int right = left + static_cast<int>(cmd.ClipRect.z - cmd.ClipRect.x);
            const int bottom =
                height - static_cast<int>(static_cast<float>(height) - (cmd.ClipRect.w - origin.y));
            const int top = bottom - static_cast<int>(cmd.ClipRect.w - cmd.ClipRect.y);
            const Clip clip{std::max(0, left), std::max(0, top), std::min(width, right),
                            std::min(height, bottom)};
            if (clip.x0 >= clip.x1 || clip.y0 >= clip.y1)
                continue;
            const ImDrawVert* vertices = list.VtxBuffer.Data + cmd.VtxOffset;
            const ImDrawIdx* indices = list.IdxBuffer.Data + cmd.IdxOffset;
            for (unsigned int i = 0; i + 2 < cmd.ElemCount; i += 3) {
                triangle(target, clip, texture, origin, vertices[indices[i]],
                         vertices[indices[i + 1]], vertices[indices[i + 2]]);
            }
        }
    }
}

}  // namespace tarvel::ui
