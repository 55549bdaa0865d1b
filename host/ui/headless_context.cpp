#include "ui/headless_context.h"

#include <mutex>

#include "ui/panel_host.h"

namespace tarvel::ui {
namespace {

// The atlas is never owned by a Dear ImGui context, which would delete it with itself: it goes
// when the last context holding it does, under the turn (Dear ImGui's allocator counts into the
// current context). A context destroyed inside a frame leaves it locked.
void deleteAtlas(ImFontAtlas* atlas) {
    atlas->Locked = false;
    IM_DELETE(atlas);
}

}  // namespace

HeadlessContext::HeadlessContext(const HeadlessSetup& setup) {
    IMGUI_CHECKVERSION();
    std::lock_guard turn(imguiTurn());
    fonts_ = setup.fontsOf ? setup.fontsOf->fonts_
                           : std::shared_ptr<ImFontAtlas>(IM_NEW(ImFontAtlas)(), deleteAtlas);
    ImGuiContext* const previous = ImGui::GetCurrentContext();
    context_ = ImGui::CreateContext(fonts_.get());
    ImGui::SetCurrentContext(context_);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.DisplaySize = setup.displaySize;
    io.DeltaTime = setup.deltaTime;
    // Built here, not by a renderer's first frame: a borrowed atlas is built already.
    unsigned char* pixels = nullptr;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &fontTexture_.width, &fontTexture_.height);
    fontTexture_.rgba = pixels;
    ImGui::SetCurrentContext(previous);
}

HeadlessContext::~HeadlessContext() {
    std::lock_guard turn(imguiTurn());
    // Leaves none current when this one was.
    ImGui::DestroyContext(context_);
    fonts_.reset();
}

HeadlessContext::Current::Current(const HeadlessContext& context)
    : previous_(ImGui::GetCurrentContext()) {
    ImGui::SetCurrentContext(context.get());
}

HeadlessContext::Current::~Current() {
    ImGui::SetCurrentContext(previous_);
}

}  // namespace tarvel::ui
