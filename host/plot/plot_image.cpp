#include "plot/plot_image.h"

#include <imgui.h>

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "core/messages.h"
#include "core/numbers.h"
#include "plot/messages.h"
#include "plot/speed_plot.h"
#include "sim/game.h"
#include "ui/cpu_raster.h"
#include "ui/headless_context.h"
#include "ui/messages.h"
#include "ui/panel_host.h"
#include "ui/png_file.h"

namespace tarvel::plot {
namespace {

// The image's colour before anything is drawn (the plot then covers all of it).
constexpr unsigned int kClear = IM_COL32(26, 28, 33, 255);

// A context of its own, current for a scope with the turn at the host's Dear ImGui taken; puts
// the earlier one back.
class OwnContext {
public:
    explicit OwnContext(ImageSize size)
        : context_({.displaySize =
                        ImVec2(static_cast<float>(size.width), static_cast<float>(size.height))}),
          turn_(ui::imguiTurn()),
          current_(context_) {
        // The rasteriser draws a list of any size (past 64 K vertices as several commands).
        ImGui::GetIO().BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
        // Anti-aliased lines as geometry, not sampled from the atlas: the same look, and the
        // rasteriser fills a line's pixels without a texture lookup each.
        ImGui::GetStyle().AntiAliasedLinesUseTex = false;
    }

    const ui::RasterTexture& font() const { return context_.fontTexture(); }

private:
    ui::HeadlessContext context_;
    std::lock_guard<std::mutex> turn_;
    ui::HeadlessContext::Current current_;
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

bool parseImageSize(std::string_view text, ImageSize* size) {
    const std::size_t x = text.find('x');
    if (x == std::string_view::npos)
        return false;
    const std::optional<long long> width =
        host::parseInteger(text.substr(0, x), kMinImageSide, kMaxImageSide);
    const std::optional<long long> height =
        host::parseInteger(text.substr(x + 1), kMinImageSide, kMaxImageSide);
    if (!width || !height)
        return false;
    size->width = static_cast<int>(*width);
    size->height = static_cast<int>(*height);
    return true;
}

PlotLayout imageLayout(const SpeedHistory& history, ImageSize size) {
    OwnContext context(size);
    // The layout measures text in the frame's font, which a frame sets up.
    ImGui::NewFrame();
    PlotOptions options;
    options.title = runTitle(history);
    const PlotLayout layout = layoutSpeedPlot(
        ImVec2(0, 0), ImVec2(static_cast<float>(size.width), static_cast<float>(size.height)),
        history, options);
    ImGui::EndFrame();
    return layout;
}

void renderPlotImage(const SpeedHistory& history, const std::string& title, ImageSize size,
                     std::vector<unsigned char>* rgba) {
    OwnContext context(size);
    ImGui::NewFrame();
    PlotOptions options;
    options.title = title;
    const PlotLayout layout = layoutSpeedPlot(
        ImVec2(0, 0), ImVec2(static_cast<float>(size.width), static_cast<float>(size.height)),
        history, options);
    drawSpeedPlot(ImGui::GetBackgroundDrawList(), layout, history, options);
    ImGui::Render();
    ui::rasterise(*ImGui::GetDrawData(), context.font(), kClear, rgba);
}

bool writePlotImage(const std::filesystem::path& file, const SpeedHistory& history,
                    const std::string& title, ImageSize size, std::string* error) {
    // Refused before anything is drawn.
    if (!ui::isPngName(file)) {
        *error = ui::text::kNotPngName;
        return false;
    }
    std::vector<unsigned char> rgba;
    renderPlotImage(history, title, size, &rgba);
    return ui::writePng(file, size.width, size.height, rgba, error);
}

}  // namespace tarvel::plot
