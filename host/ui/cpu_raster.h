#pragma once
// A renderer of Dear ImGui's draw data on the CPU: the frame's triangles, textured by the font
// atlas (the one texture a plot uses) and blended as Dear ImGui's OpenGL backend blends them,
// into RGBA pixels. No GPU, no OpenGL and no display: it draws the same picture as the OpenGL
// renderer at a fraction of its start-up time and memory, in every build.
//
// Edges follow the top-left rule on an exact fixed-point grid (1/256 px), so two triangles
// sharing an edge cover each pixel once; colours and texture coordinates are interpolated
// linearly, the texture sampled bilinearly.
#include <vector>

struct ImDrawData;

namespace tarvel::ui {

// The texture every draw command samples: Dear ImGui's font atlas as GetTexDataAsRGBA32 gives it
// (white, its coverage in alpha), rows top first.
struct RasterTexture {
    const unsigned char* rgba = nullptr;
    int width = 0;
    int height = 0;
};

// Draws `drawData` (of its DisplaySize) over a clear colour into *rgba, rows top first.
// Draw commands with a user callback are skipped.
// [any thread] it touches no Dear ImGui state, so it needs no ui::imguiTurn
void rasterise(const ImDrawData& drawData, const RasterTexture& texture, unsigned int clearRgba,
               std::vector<unsigned char>* rgba);

}  // namespace tarvel::ui
