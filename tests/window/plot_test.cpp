// The headless speed plot (built with the OpenGL renderer): its size, and that boosts show
// where they happened.
#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>

#include "host_fixture.h"
#include "player_views.h"
#include "plot/plot_image.h"
#include "plot/speed_plot.h"
#include "sim/game.h"

namespace tarvel::plot {
namespace {

namespace fs = std::filesystem;

using test::playerView;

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

std::string readText(const fs::path& file) {
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Image {
    int width = 0, height = 0;
    std::unique_ptr<unsigned char, void (*)(void*)> pixels{nullptr, stbi_image_free};
    bool boostColourNear(ImVec2 p, int radius) const {
        for (int y = static_cast<int>(p.y) - radius; y <= static_cast<int>(p.y) + radius; ++y) {
            for (int x = static_cast<int>(p.x) - radius; x <= static_cast<int>(p.x) + radius; ++x) {
                if (x < 0 || y < 0 || x >= width || y >= height)
                    continue;
                const unsigned char* c =
                    pixels.get() + (static_cast<std::size_t>(y) * width + x) * 4;
                if (c[0] == 255 && c[1] == 221 && c[2] == 0)
                    return true;
            }
        }
        return false;
    }
};

class PlotImageTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = fs::temp_directory_path() /
               ("tarvel-plot-" + std::to_string(std::random_device{}()) + "-" + info->name());
        fs::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ignored;
        if (!dir_.empty())
            fs::remove_all(dir_, ignored);
    }
    Image render(const SpeedHistory& h, const std::string& name) {
        const fs::path file = dir_ / name;
        std::string error;
        EXPECT_TRUE(writePlotImage(file, h, runTitle(h), &error)) << error;
        Image image;
        int channels = 0;
        image.pixels.reset(stbi_load(file.c_str(), &image.width, &image.height, &channels, 4));
        EXPECT_TRUE(image.pixels);
        return image;
    }
    fs::path dir_;
};

TEST_F(PlotImageTest, HasItsSizeAndShowsBoostsWhereTheyLanded) {
    const SpeedHistory withBoost = run(true);
    const SpeedHistory without = run(false);
    const Image a = render(withBoost, "boost.png");
    const Image b = render(without, "none.png");
    ASSERT_TRUE(a.pixels && b.pixels);
    EXPECT_EQ(a.width, kImageWidth);
    EXPECT_EQ(a.height, kImageHeight);
    EXPECT_EQ(b.width, kImageWidth);

    const PlotLayout layout = imageLayout(withBoost);
    const ImVec2 mark = layout.at(2.069, 1100.0f);
    EXPECT_TRUE(a.boostColourNear(mark, 6));
    EXPECT_FALSE(b.boostColourNear(imageLayout(without).at(2.069, 1100.0f), 6));
    EXPECT_FALSE(b.boostColourNear(imageLayout(without).at(2.069, 1000.0f), 6));
    // Both show the legend's boost mark, so the colour itself is there in both.
    EXPECT_TRUE(b.boostColourNear(ImVec2(layout.axesMax.x + 20, layout.axesMin.y + 60), 40));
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
        const std::string command = std::string(TARVEL_HOST_EXE) + " --host-folder " +
                                    folder.hostFolder().string() + " --script " + script.string() +
                                    " --plot " + png.string() + " > " + (dir_ / name).string();
        EXPECT_EQ(std::system(command.c_str()), 0);
        EXPECT_NE(readText(dir_ / name).find("tarvel-host: plot written to " + png.string()),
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
    // The curves' area: left of the legend.
    auto boostPixels = [](const Image& image) {
        int n = 0;
        for (int y = 0; y < image.height; ++y) {
            for (int x = 0; x < image.width - 120; ++x) {
                const unsigned char* c =
                    image.pixels.get() + (static_cast<std::size_t>(y) * image.width + x) * 4;
                n += c[0] == 255 && c[1] == 221 && c[2] == 0;
            }
        }
        return n;
    };
    EXPECT_GT(boostPixels(on), 20);
    EXPECT_EQ(boostPixels(off), 0);
}

}  // namespace
}  // namespace tarvel::plot
