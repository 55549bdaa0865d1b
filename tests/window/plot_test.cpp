// The headless speed plot: its size, the marks of hits, boosts and notes where they happened, a
// long run thinned to look as at full detail, the CPU rasteriser against the OpenGL renderer
// (so built with it), and the front end's --plot.
#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <random>

#include "child_process.h"
#include "files.h"
#include "host_fixture.h"
#include "player_views.h"
#include "plot/plot_image.h"
#include "plot/speed_plot.h"
#include "sim/game.h"
#include "ui/gl_renderer.h"
#include "ui/headless_context.h"
#include "ui/panel_host.h"

namespace tarvel::test {
namespace {

namespace fs = std::filesystem;

using plot::drawSpeedPlot;
using plot::imageLayout;
using plot::ImageSize;
using plot::kImageHeight;
using plot::kImageWidth;
using plot::LegendEntry;
using plot::playerColour;
using plot::PlotLayout;
using plot::PlotOptions;
using plot::renderPlotImage;
using plot::runTitle;
using plot::SpeedHistory;
using plot::writePlotImage;

// A local game of two: Bob bumps Alice at 2 s; with the rule on, her speed is multiplied by 1.1
// at 2.069 s.
SpeedHistory run(bool boosts) {
    SpeedHistory h;
    sim::Snapshot s;
    s.kind = sim::GameKind::Local;
    s.game = 1;
    s.clock = 0.0;
    s.players = {playerView({.name = "Alice", .speed = 1000}),
                 playerView({.name = "Bob", .speed = 600, .team = 1, .car = 2})};
    h.add(s);
    s.clock = 2.0;
    s.recentHits = {{2.0, "Bob", "Alice"}};
    s.hitCount = 1;
    h.add(s);
    s.clock = 2.069;
    if (boosts) {
        s.recentBoosts = {{2.069, "Alice", 1000.0f, 1100.0f}};
        s.boostCount = 1;
        s.players[0] = playerView({.name = "Alice", .speed = 1100});
    }
    h.add(s);
    s.clock = 4.0;
    h.add(s);
    return h;
}

struct Image {
    int width = 0, height = 0;
    std::unique_ptr<unsigned char, void (*)(void*)> pixels{nullptr, stbi_image_free};
    const unsigned char* at(int x, int y) const {
        return pixels.get() + (static_cast<std::size_t>(y) * width + x) * 4;
    }
    // Whether a pixel within `radius` of p passes `wanted`.
    template <typename Wanted>
    bool near(ImVec2 p, int radius, Wanted wanted) const {
        for (int y = static_cast<int>(p.y) - radius; y <= static_cast<int>(p.y) + radius; ++y) {
            for (int x = static_cast<int>(p.x) - radius; x <= static_cast<int>(p.x) + radius; ++x) {
                if (x >= 0 && y >= 0 && x < width && y < height && wanted(at(x, y)))
                    return true;
            }
        }
        return false;
    }
};

// A boost mark's outline (no text or curve is this white).
bool outline(const unsigned char* c) {
    return c[0] >= 250 && c[1] >= 250 && c[2] >= 250;
}

auto colour(ImU32 wanted) {
    return [wanted](const unsigned char* c) {
        const ImVec4 w = ImGui::ColorConvertU32ToFloat4(wanted);
        auto close = [](unsigned char got, float want) {
            return std::abs(static_cast<int>(got) - static_cast<int>(want * 255.0f + 0.5f)) <= 2;
        };
        return close(c[0], w.x) && close(c[1], w.y) && close(c[2], w.z);
    };
}

class PlotImageTest : public ::testing::Test {
protected:
    Image render(const SpeedHistory& h, const std::string& name, ImageSize size = {}) {
        const fs::path file = dir_ / name;
        std::string error;
        EXPECT_TRUE(writePlotImage(file, h, runTitle(h), size, &error)) << error;
        Image image;
        int channels = 0;
        image.pixels.reset(stbi_load(file.c_str(), &image.width, &image.height, &channels, 4));
        EXPECT_TRUE(image.pixels);
        return image;
    }
    TempFolder folder_{"tarvel-plot"};
    const fs::path dir_ = folder_.path();
};

TEST_F(PlotImageTest, HasItsSizeAndShowsHitsAndBoostsWhereTheyHappened) {
    const SpeedHistory withBoost = run(true);
    const SpeedHistory without = run(false);
    const Image a = render(withBoost, "boost.png");
    const Image b = render(without, "none.png");
    ASSERT_TRUE(a.pixels && b.pixels);
    EXPECT_EQ(a.width, kImageWidth);
    EXPECT_EQ(a.height, kImageHeight);
    EXPECT_EQ(b.width, kImageWidth);

    const PlotLayout layout = imageLayout(withBoost);
    EXPECT_TRUE(a.near(layout.at(2.069, 1100.0f), 8, outline));
    EXPECT_FALSE(b.near(layout.at(2.069, 1100.0f), 8, outline));
    EXPECT_FALSE(b.near(layout.at(2.069, 1000.0f), 8, outline));
    // The hit: a ring in Alice's colour, just beside her curve.
    const ImU32 alice = playerColour(0, 0);
    const ImVec2 hit = layout.at(2.0, 1000.0f);
    EXPECT_TRUE(a.near(ImVec2(hit.x, hit.y + 4.0f), 1, colour(alice)));
    // Both show the legend's boost mark, so the outline itself is there in both.
    const auto boostKey =
        std::find_if(layout.legend.begin(), layout.legend.end(),
                     [](const LegendEntry& e) { return e.kind == LegendEntry::Kind::Boost; });
    ASSERT_NE(boostKey, layout.legend.end());
    EXPECT_TRUE(b.near(ImVec2(boostKey->at.x + 6, boostKey->at.y + 6), 8, outline));

    ImageSize small{640, 360};
    const Image c = render(withBoost, "small.png", small);
    EXPECT_EQ(c.width, 640);
    EXPECT_EQ(c.height, 360);
    EXPECT_TRUE(c.near(imageLayout(withBoost, small).at(2.069, 1100.0f), 8, outline));
}

// A countdown and the rule switched off and on draw dashed lines across the axes in their
// colours; a plug-in's line a tick at the top.
TEST_F(PlotImageTest, MarksCountdownsAndRulesSwitched) {
    SpeedHistory h;
    sim::Snapshot s;
    s.kind = sim::GameKind::Local;
    s.game = 1;
    s.players = {playerView({.name = "Alice", .speed = 1000, .team = 0, .car = 1})};
    h.add(s);
    s.clock = 4.0;
    s.recentNotes = {{1.0, sim::NoteKind::Countdown, "", ""},
                     {2.0, sim::NoteKind::Unhooked, "Tarvel", ""},
                     {3.0, sim::NoteKind::Hooked, "Tarvel", ""},
                     {3.5, sim::NoteKind::PluginLine, "Tarvel", "hit too soon"}};
    s.noteCount = 4;
    h.add(s);
    const Image image = render(h, "notes.png");
    ASSERT_TRUE(image.pixels);
    const PlotLayout layout = imageLayout(h);
    // The pixels of that colour in the two columns a mark at `time` covers.
    auto columnHas = [&](double time, ImU32 wanted) {
        const int x = static_cast<int>(std::floor(layout.at(time, 0.0f).x));
        int n = 0;
        for (int y = static_cast<int>(layout.axesMin.y); y < static_cast<int>(layout.axesMax.y);
             ++y) {
            for (int dx : {-1, 0})
                n += colour(wanted)(image.at(x + dx, y));
        }
        return n;
    };
    EXPECT_GT(columnHas(1.0, IM_COL32(235, 200, 90, 255)), 50);
    EXPECT_GT(columnHas(2.0, IM_COL32(205, 150, 255, 255)), 50);
    EXPECT_GT(columnHas(3.0, IM_COL32(205, 150, 255, 255)), 50);
    EXPECT_EQ(columnHas(2.5, IM_COL32(205, 150, 255, 255)), 0);
    EXPECT_GT(columnHas(3.5, IM_COL32(170, 172, 182, 255)), 5);
}

// A long run with a speed change at every step and many hits, thinned to a fixed resolution,
// draws the same picture as at full detail: the same pixels but for the curves' fringes.
TEST_F(PlotImageTest, AThinnedLongRunLooksAsAtFullDetail) {
    SpeedHistory full(std::size_t{1} << 30);
    SpeedHistory thinned(4096);
    sim::Snapshot s;
    s.kind = sim::GameKind::Local;
    s.game = 1;
    s.players = {playerView({.name = "Alice", .speed = 0, .team = 0, .car = 1}),
                 playerView({.name = "Bob", .speed = 0, .team = 1, .car = 2})};
    std::mt19937 random(7);
    for (int i = 0; i < 100000; ++i) {
        s.clock = i * 0.02;
        s.players[i % 2].car.speed = static_cast<float>(random() % 2000);
        if (i % 25 == 0) {
            s.recentHits = {{s.clock, "Alice", "Bob"}};
            ++s.hitCount;
        }
        full.add(s);
        thinned.add(s);
    }
    ASSERT_EQ(full.resolution(), 0.0);
    ASSERT_GT(thinned.resolution(), 0.0);
    EXPECT_LT(thinned.sampleCount(), full.sampleCount() / 2);
    const Image a = render(full, "full.png");
    const Image b = render(thinned, "thinned.png");
    ASSERT_TRUE(a.pixels && b.pixels);
    std::size_t differ = 0;
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            const unsigned char* p = a.at(x, y);
            const unsigned char* q = b.at(x, y);
            int most = 0;
            for (int k = 0; k < 3; ++k)
                most = std::max(most, std::abs(p[k] - q[k]));
            differ += most > 48;
        }
    }
    // What differs is the anti-aliased fringe where fewer lines overlap (about 0.25 %).
    EXPECT_LT(differ, static_cast<std::size_t>(a.width * a.height) / 200) << differ;
}

// The plot's image comes from the CPU rasteriser; drawn by the OpenGL renderer from the same draw
// data, it is the same picture.
TEST_F(PlotImageTest, TheRasteriserDrawsWhatOpenGlDraws) {
    const SpeedHistory h = run(true);
    const ImageSize size{};
    std::vector<unsigned char> cpu;
    renderPlotImage(h, runTitle(h), size, &cpu);

    std::vector<unsigned char> gl;
    {
        ui::HeadlessContext context({.displaySize = ImVec2(static_cast<float>(size.width),
                                                           static_cast<float>(size.height))});
        std::lock_guard turn(ui::imguiTurn());
        ui::HeadlessContext::Current current(context);
        ImGui::GetStyle().AntiAliasedLinesUseTex = false;  // as the image draws its lines
        std::string error;
        std::unique_ptr<ui::GlRenderer> renderer = ui::GlRenderer::create(&error);
        ASSERT_TRUE(renderer) << error;
        renderer->newFrame();
        ImGui::NewFrame();
        PlotOptions options;
        options.title = runTitle(h);
        const PlotLayout layout =
            layoutSpeedPlot(ImVec2(0, 0), ImGui::GetIO().DisplaySize, h, options);
        drawSpeedPlot(ImGui::GetBackgroundDrawList(), layout, h, options);
        ImGui::Render();
        ASSERT_TRUE(renderer->render(ImGui::GetDrawData(), size.height, &gl, &error)) << error;
    }
    ASSERT_EQ(cpu.size(), gl.size());
    std::size_t differ = 0;
    int most = 0;
    for (std::size_t i = 0; i < cpu.size(); i += 4) {
        int d = 0;
        for (int k = 0; k < 3; ++k)
            d = std::max(d, std::abs(cpu[i + k] - gl[i + k]));
        most = std::max(most, d);
        differ += d > 8;
    }
    // Rounding in the last bit or two of a blend, nothing more.
    EXPECT_EQ(differ, 0u);
    EXPECT_LE(most, 4);
}

// tarvel-host --plot after a script: with the rule on, Alice's boosts are marked on the curves;
// with it off, the same hits give no mark (the legend's mark is the only one).
TEST_F(PlotImageTest, TheFrontEndPlotsTheWholeRun) {
    test::TestHost folder;
    auto plotOf = [&](const char* enabled, const std::string& name) {
        const fs::path script = dir_ / (name + ".tvs");
        std::ofstream(script) << "plugin load Tarvel\ntarvel_enabled " << enabled
                              << "\nsim game local\nsim player Alice\nsim player Bob\n"
                                 "sim velocity Alice 1000 0 0\nsim bump Bob Alice\nsim wait 1\n"
                                 "sim bump Bob Alice\nsim wait 1\n";
        const fs::path png = dir_ / (name + ".png");
        const test::Ran ran =
            test::run({.program = TARVEL_HOST_EXE,
                       .arguments = {"--host-folder", folder.hostFolder().string(), "--script",
                                     script.string(), "--plot", png.string()}});
        EXPECT_EQ(ran.exit, test::exitCode(0)) << ran.errors;
        EXPECT_NE(ran.output.find("tarvel-host: plot written to " + png.string()),
                  std::string::npos);
        Image image;
        int channels = 0;
        image.pixels.reset(stbi_load(png.c_str(), &image.width, &image.height, &channels, 4));
        return image;
    };
    const Image on = plotOf("1", "on");
    const Image off = plotOf("0", "off");
    ASSERT_TRUE(on.pixels && off.pixels);
    EXPECT_EQ(on.width, kImageWidth);
    EXPECT_EQ(on.height, kImageHeight);
    // The curves' area: above the legend's row.
    auto boostPixels = [](const Image& image) {
        int n = 0;
        for (int y = 0; y < image.height - 40; ++y) {
            for (int x = 0; x < image.width; ++x)
                n += outline(image.at(x, y));
        }
        return n;
    };
    EXPECT_GT(boostPixels(on), 20);
    EXPECT_EQ(boostPixels(off), 0);
}

}  // namespace
}  // namespace tarvel::test
