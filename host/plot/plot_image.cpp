#include "plot/plot_image.h"

#include <imgui.h>

#include <memory>
#include <mutex>
#include <vector>

#include "core/messages.h"
#include "plot/messages.h"
#include "plot/speed_plot.h"
#include "sim/game.h"
#include "ui/messages.h"
#include "ui/panel_host.h"

#if TARVEL_WITH_GL
#include "ui/gl_renderer.h"
#endif

namespace tarvel::plot {
namespace {

// Takes the turn at the host's Dear ImGui and makes a context of its own current for a scope;
// puts the earlier one back.
class OwnContext {
public:
    OwnContext()
        : turn_(ui::imguiTurn()),
          previous_(ImGui::GetCurrentContext()),
          context_(ImGui::CreateContext()) {
        ImGui::SetCurrentContext(context_);
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.LogFilename = nullptr;
        io.DisplaySize = ImVec2(static_cast<float>(kImageWidth), static_cast<float>(kImageHeight));
        io.DeltaTime = 1.0f / 60.0f;
        unsigned char* pixels = nullptr;
        int width = 0;
        int height = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
        ImGui::StyleColorsDark();
    }
    ~OwnContext() {
        ImGui::DestroyContext(context_);
        ImGui::SetCurrentContext(previous_);
    }
    OwnContext(const OwnContext&) = delete;
    OwnContext& operator=(const OwnContext&) = delete;

private:
    std::lock_guard<std::mutex> turn_;
    ImGuiContext* previous_;
    ImGuiContext* context_;
};

}  // namespace

std::string runTitle(const SpeedHistory& history) {
    if (history.games().empty())
        return text::kTitleNoGame;
    std::string title = text::kTitleStart;
    const std::vector<GameMark>& games = history.games();
    for (std::size_t i = 0; i < games.size(); ++i) {
        const GameMark& game = games[i];
        // Games of the same kind in a row are named once, with their number.
        std::size_t same = 1;
        while (i + same < games.size() && games[i + same].kind == game.kind &&
               games[i + same].playlistId == game.playlistId) {
            ++same;
        }
        if (i > 0)
            title += text::kTitleSeparator;
        switch (game.kind) {
            case sim::GameKind::Local:
                title += text::kGameLocal;
                break;
            case sim::GameKind::Replay:
                title += text::kGameReplay;
                break;
            case sim::GameKind::Online:
                title += host::fill(text::kGameOnline, {{"id", std::to_string(game.playlistId)}});
                break;
            case sim::GameKind::None:
                break;
        }
        if (same > 1)
            title += host::fill(text::kTitleRepeat, {{"count", std::to_string(same)}});
        i += same - 1;
    }
    return title;
}

PlotLayout imageLayout(const SpeedHistory& history) {
    OwnContext context;
    // The layout measures text in the frame's font, which a frame sets up.
    ImGui::NewFrame();
    PlotOptions options;
    options.title = runTitle(history);
    const PlotLayout layout =
        layoutSpeedPlot(ImVec2(0, 0), ImVec2(kImageWidth, kImageHeight), history, options);
    ImGui::EndFrame();
    return layout;
}

bool writePlotImage(const std::filesystem::path& file, const SpeedHistory& history,
                    const std::string& title, std::string* error) {
#if TARVEL_WITH_GL
    OwnContext context;
    std::unique_ptr<ui::GlRenderer> gl = ui::GlRenderer::create(error);
    if (!gl)
        return false;
    gl->newFrame();
    ImGui::NewFrame();
    PlotOptions options;
    options.title = title;
    const PlotLayout layout =
        layoutSpeedPlot(ImVec2(0, 0), ImVec2(kImageWidth, kImageHeight), history, options);
    drawSpeedPlot(ImGui::GetBackgroundDrawList(), layout, history, options);
    ImGui::Render();
    std::vector<unsigned char> rgba;
    if (!gl->render(ImGui::GetDrawData(), kImageHeight, &rgba, error))
        return false;
    return ui::writePng(file, kImageWidth, kImageHeight, rgba, error);
#else
    (void)file;
    (void)history;
    (void)title;
    *error = ui::text::kNoRenderer;  // the screenshot's renderer, and its one message
    return false;
#endif
}

}  // namespace tarvel::plot
