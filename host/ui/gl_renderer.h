#pragma once
// The screenshot renderer: Dear ImGui's OpenGL 3 backend drawing into an off-screen framebuffer
// of a 3.3 core context on Mesa's surfaceless EGL platform, so that no display or GPU is needed.
#include <memory>
#include <string>
#include <vector>

struct ImDrawData;

namespace tarvel::ui {

// The GL context is current on the thread that created the renderer, and only there.
// [render thread] the creating thread
class GlRenderer {
public:
    // nullptr, with *error set to one line, when there is no usable EGL or OpenGL.
    static std::unique_ptr<GlRenderer> create(std::string* error);
    ~GlRenderer();
    GlRenderer(const GlRenderer&) = delete;
    GlRenderer& operator=(const GlRenderer&) = delete;

    // Before ImGui::NewFrame of every frame the renderer may draw.
    void newFrame();
    // Draws the frame into a framebuffer of its display size and reads back its top keptRows
    // rows, top row first, RGBA.
    bool render(ImDrawData* drawData, int keptRows, std::vector<unsigned char>* rgba,
                std::string* error);

    struct State;

private:
    explicit GlRenderer(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace tarvel::ui
