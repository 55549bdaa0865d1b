#pragma once
// A Dear ImGui context without a window: no platform or renderer backend, no ini or log file, a
// display size and time step of its own and its font atlas built, so that a frame can be drawn
// in it at once. The settings screen (its own context and its probe context), the plot image,
// and the tests and benchmarks that draw frames headless all make theirs here. The desktop
// window's context has backends and is made in host/window.
//
// Threads. Dear ImGui keeps its current context in one global of the host's copy of the library
// (see panel_host.h). Making a context and destroying one take imguiTurn() themselves, so neither
// may be done by a thread that holds it. In between, the context is its owner's: one thread at a
// time draws in it, holding the turn, with the context current (Current, below).
//
// The current context. Making a context leaves current what was current before (Dear ImGui's
// own CreateContext makes the new one current when none was). Destroying one leaves the current
// context as it is, or none when it was the one destroyed, never a context that is gone.
//
// Ownership. A HeadlessContext owns its Dear ImGui context. The font atlas is shared: a context
// makes one of its own, or borrows another's (the probe context shares the screen's, so that
// text measures the same in both). Every context drawing with an atlas holds it, and the atlas
// goes with the last of them, in whichever order they go.
#include <imgui.h>

#include <memory>

#include "ui/cpu_raster.h"

namespace tarvel::ui {

class HeadlessContext;

struct HeadlessSetup {
    ImVec2 displaySize{800.0f, 600.0f};
    float deltaTime = 1.0f / 60.0f;
    // The context whose font atlas this one shares; none: an atlas of its own. It may go before
    // this one.
    const HeadlessContext* fontsOf = nullptr;
};

class HeadlessContext {
public:
    // [any thread] not holding imguiTurn()
    explicit HeadlessContext(const HeadlessSetup& setup = {});
    // [any thread] not holding imguiTurn()
    ~HeadlessContext();
    HeadlessContext(const HeadlessContext&) = delete;
    HeadlessContext& operator=(const HeadlessContext&) = delete;

    ImGuiContext* get() const { return context_; }
    // The atlas's pixels as the CPU rasteriser samples them (white, coverage in alpha), built
    // when the atlas was made; they live as long as this context.
    const RasterTexture& fontTexture() const { return fontTexture_; }

    // Makes `context` current for a scope, then the context that was current before it.
    // [any thread] holding imguiTurn() for the whole scope (a turn lent in between, passTurn,
    // could see the earlier context go)
    class Current {
    public:
        explicit Current(const HeadlessContext& context);
        ~Current();
        Current(const Current&) = delete;
        Current& operator=(const Current&) = delete;

    private:
        ImGuiContext* previous_;
    };

private:
    ImGuiContext* context_ = nullptr;
    std::shared_ptr<ImFontAtlas> fonts_;
    RasterTexture fontTexture_;
};

}  // namespace tarvel::ui
