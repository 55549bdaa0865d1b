#pragma once
// The headless speed plot: the whole run's speeds drawn by drawSpeedPlot into an image by the
// CPU rasteriser (ui/cpu_raster.h: no GPU, OpenGL or display, in every build), written as PNG by
// the one image writer (ui/png_file.h).
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "plot/speed_history.h"
#include "plot/speed_plot.h"

namespace tarvel::plot {

// The image's size in pixels (--plot-size WIDTHxHEIGHT).
struct ImageSize {
    int width = 1000;
    int height = 560;
};
inline constexpr int kImageWidth = ImageSize{}.width;
inline constexpr int kImageHeight = ImageSize{}.height;
inline constexpr int kMinImageSide = 200;
inline constexpr int kMaxImageSide = 8192;

// Reads "WIDTHxHEIGHT", each a whole number from kMinImageSide to kMaxImageSide; false when the
// text is anything else.
bool parseImageSize(std::string_view text, ImageSize* size);

// The plot's title for a run: the games it played, in order ("Car speeds: local game, replay").
std::string runTitle(const SpeedHistory& history);

// Renders the plot of `history` titled `title` and writes it to `file`. Returns false with one
// line in *error when it cannot. Both take the one turn at the host's Dear ImGui (ui::imguiTurn)
// for the whole call, draw in a context of their own and put back the one that was current.
// [any thread]
bool writePlotImage(const std::filesystem::path& file, const SpeedHistory& history,
                    const std::string& title, ImageSize size, std::string* error);
// The same image as RGBA pixels, rows top first.
// [any thread]
void renderPlotImage(const SpeedHistory& history, const std::string& title, ImageSize size,
                     std::vector<unsigned char>* rgba);

// The layout the image uses, for tests that look for a mark at a given time and speed.
PlotLayout imageLayout(const SpeedHistory& history, ImageSize size = {});

}  // namespace tarvel::plot
