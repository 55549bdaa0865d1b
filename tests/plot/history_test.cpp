// The speed history behind the plot and the trace: players kept by their place and their name,
// their colours, memory bounded over any run length with the curves' envelope kept, the rows a
// sink sees; and the plot's empty text, live span and tick labels. Snapshots are built by hand
// here; the game's own snapshots reach the history in outputs_test.cpp.
//
// Index of this file:
// [SECTION] Players and colours
// [SECTION] Bounded memory
// [SECTION] Rows, notes, the live span, tick labels
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "player_views.h"
#include "plot/messages.h"
#include "plot/plot_image.h"
#include "plot/speed_history.h"
#include "plot/speed_plot.h"
#include "sim/game.h"

namespace tarvel::test {
namespace {

using plot::HistoryRow;
using plot::ImageSize;
using plot::noteLabel;
using plot::playerColour;
using plot::PlayerSeries;
using plot::PlotOptions;
using plot::speedAt;
using plot::SpeedHistory;
using plot::SpeedSample;
using plot::tickLabel;

sim::Snapshot game(std::uint64_t number, double clock, std::vector<sim::PlayerView> players) {
    sim::Snapshot s;
    s.kind = sim::GameKind::Local;
    s.game = number;
    s.clock = clock;
    s.players = std::move(players);
    return s;
}

const PlayerSeries& named(const SpeedHistory& h, const std::string& name) {
    for (const PlayerSeries& s : h.players()) {
        if (s.name == name)
            return s;
    }
    ADD_FAILURE() << "no series " << name;
    return h.players().front();
}

//-----------------------------------------------------------------------------
// [SECTION] Players and colours
//-----------------------------------------------------------------------------

TEST(SpeedHistory, KeepsPlayersByTheirPlaceAndContinuesANameInALaterGame) {
    SpeedHistory h;
    h.add(game(1, 0.0,
               {playerView({.name = "Ann", .speed = 100, .team = 0}),
                playerView({.name = "Watcher", .speed = 5, .team = 0, .spectator = true}),
                playerView({.name = "Bob", .speed = 200, .team = 1})}));
    h.add(game(1, 1.0,
               {playerView({.name = "Ann", .speed = 150, .team = 0}),
                playerView({.name = "Watcher", .speed = 9, .team = 0, .spectator = true}),
                playerView({.name = "Bob", .speed = 200, .team = 1})}));
    // A new game, joined in another order: Bob first. The curves of the first game end where it
    // ended, and each name goes on in its own series.
    h.add(game(2, 2.0,
               {playerView({.name = "Bob", .speed = 300, .team = 1}),
                playerView({.name = "Cy", .speed = 50, .team = 0}),
                playerView({.name = "Ann", .speed = 70, .team = 0})}));
    ASSERT_EQ(h.players().size(), 3u);  // no series for the spectator
    const PlayerSeries& ann = named(h, "Ann");
    const PlayerSeries& bob = named(h, "Bob");
    ASSERT_EQ(ann.samples.size(), 4u);  // 100, 150, gone at 2.0, back at 70
    EXPECT_FALSE(ann.samples[2].present);
    float speed = 0;
    ASSERT_TRUE(speedAt(ann, 2.5, &speed));
    EXPECT_EQ(speed, 70.0f);
    ASSERT_TRUE(speedAt(bob, 2.5, &speed));
    EXPECT_EQ(speed, 300.0f);
    EXPECT_EQ(named(h, "Cy").order, 2);
    double first = 0;
    ASSERT_TRUE(h.firstCarTime(&first));
    EXPECT_EQ(first, 0.0);
}

// Eight players of two teams, however they join, get eight colours; each team's are its own
// (team 0 cool, team 1 warm), in the plot and, by the same rank, in the arena.
TEST(PlayerColours, EightPlayersHaveEightColoursAndTheirTeamsShow) {
    const struct {
        const char* name;
        int teams[8];
    } joins[] = {
        {"alternating", {0, 1, 0, 1, 0, 1, 0, 1}},
        {"team by team", {0, 0, 0, 0, 1, 1, 1, 1}},
        {"mixed", {1, 1, 0, 1, 0, 0, 1, 0}},
        {"one team", {0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& join : joins) {
        SCOPED_TRACE(join.name);
        std::vector<sim::PlayerView> players;
        for (int i = 0; i < 8; ++i)
            players.push_back(playerView(
                {.name = "P" + std::to_string(i), .speed = 100.0f * i, .team = join.teams[i]}));
        SpeedHistory h;
        h.add(game(1, 0.0, players));
        std::set<ImU32> colours;
        for (const PlayerSeries& s : h.players()) {
            const ImU32 c = playerColour(s.team, s.rank);
            colours.insert(c);
            // Cool: greens through violets; warm: pinks, reds, oranges, yellows.
            const ImVec4 rgb = ImGui::ColorConvertU32ToFloat4(c);
            float hue = 0.0f, saturation = 0.0f, value = 0.0f;
            ImGui::ColorConvertRGBtoHSV(rgb.x, rgb.y, rgb.z, hue, saturation, value);
            const bool cool = hue * 360.0f >= 80.0f && hue * 360.0f < 300.0f;
            EXPECT_EQ(cool, s.team != 1) << s.name << " at " << hue * 360.0f << " degrees";
        }
        EXPECT_EQ(colours.size(), 8u);
    }
}

//-----------------------------------------------------------------------------
// [SECTION] Bounded memory
//-----------------------------------------------------------------------------

// The highest and lowest speed each player's curve reaches in each of `columns` columns of the
// span: what a plot of that width shows of it.
std::vector<std::pair<float, float>> envelope(const SpeedHistory& h, std::size_t series,
                                              double from, double to, int columns) {
    std::vector<std::pair<float, float>> out(static_cast<std::size_t>(columns), {1e30f, -1e30f});
    const std::vector<SpeedSample>& samples = h.players()[series].samples;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const double start = samples[i].time;
        const double end = i + 1 < samples.size() ? samples[i + 1].time : to;
        const int a = static_cast<int>((start - from) / (to - from) * columns);
        const int b = static_cast<int>((end - from) / (to - from) * columns);
        for (int c = std::max(a, 0); c <= std::min(b, columns - 1); ++c) {
            auto& [low, high] = out[static_cast<std::size_t>(c)];
            low = std::min(low, samples[i].speed);
            high = std::max(high, samples[i].speed);
        }
    }
    return out;
}

TEST(SpeedHistory, MemoryStaysBoundedAndTheCurvesKeepTheirShape) {
    SpeedHistory full(std::size_t{1} << 30);
    SpeedHistory thinned;
    std::mt19937 random(11);
    sim::Snapshot s = game(1, 0.0, {});
    for (int i = 0; i < 8; ++i)
        s.players.push_back(
            playerView({.name = "P" + std::to_string(i), .speed = 0, .team = i % 2}));
    const int steps = 300000;
    std::size_t most = 0;
    for (int i = 0; i < steps; ++i) {
        s.clock = i * 0.07;
        s.players[static_cast<std::size_t>(i % 8)].car.speed = static_cast<float>(random() % 2300);
        s.recentHits = {{s.clock, "P0", "P" + std::to_string(i % 8)}};
        s.hitCount = static_cast<std::uint64_t>(i) + 1;
        s.recentBoosts = {{s.clock, "P" + std::to_string(i % 8), 1.0f, 2.0f}};
        s.boostCount = s.hitCount;
        full.add(s);
        thinned.add(s);
        most =
            std::max(most, thinned.sampleCount() + thinned.hits().size() + thinned.boosts().size());
    }
    EXPECT_EQ(full.resolution(), 0.0);
    EXPECT_GT(thinned.resolution(), 0.0);
    // Per player and column (up to twice kColumns of them): four samples and two marks of each
    // kind at most, and twice that before the next thinning.
    EXPECT_LE(most, std::size_t{2} * 8 * (4 + 2 + 2) * 2 * SpeedHistory::kColumns);
    EXPECT_LT(thinned.sampleCount(), full.sampleCount() / 2);
    // At any width up to kColumns, each curve reaches as high and as low in every column as at
    // full detail, give or take the column beside it (a column of the history may straddle
    // two of the plot's).
    for (int width : {400, 1000, static_cast<int>(SpeedHistory::kColumns)}) {
        for (std::size_t p = 0; p < 8; ++p) {
            const auto a = envelope(full, p, 0.0, full.lastTime(), width);
            const auto b = envelope(thinned, p, 0.0, full.lastTime(), width);
            auto within = [&](const auto& inner, const auto& outer, std::size_t c) {
                float low = outer[c].first, high = outer[c].second;
                for (std::size_t n : {c - 1, c + 1}) {
                    if (n < outer.size()) {
                        low = std::min(low, outer[n].first);
                        high = std::max(high, outer[n].second);
                    }
                }
                return inner[c].first >= low && inner[c].second <= high;
            };
            for (std::size_t c = 0; c < a.size(); ++c) {
                ASSERT_TRUE(within(a, b, c) && within(b, a, c))
                    << "width " << width << ", player " << p << ", column " << c;
            }
        }
    }
    EXPECT_EQ(thinned.topSpeed(), full.topSpeed());
}

//-----------------------------------------------------------------------------
// [SECTION] Rows, notes, the live span, tick labels
//-----------------------------------------------------------------------------

TEST(SpeedHistory, ASinkSeesEveryRowAtFullDetail) {
    SpeedHistory h(2);  // thins at once: the sink still sees everything
    std::vector<std::string> rows;
    h.setSink([&](const HistoryRow& row) {
        std::string line = std::to_string(static_cast<int>(row.kind)) + " " +
                           std::to_string(row.game) + " " + (row.player ? row.player->name : "-");
        if (row.note)
            line += " " + noteLabel(*row.note);
        if (row.gameMark)
            line += " " + gameLabel(*row.gameMark);
        rows.push_back(line);
    });
    sim::Snapshot s = game(1, 0.0, {playerView({.name = "Ann", .speed = 0, .team = 0})});
    h.add(s);
    s.clock = 1.0;
    s.players[0].car.speed = 10;
    s.recentHits = {{1.0, "", "Ann"}};
    s.hitCount = 1;
    s.recentNotes = {{1.0, sim::NoteKind::Hooked, "Tarvel", ""}};
    s.noteCount = 1;
    h.add(s);
    s.clock = 2.0;
    s.players[0].hasCar = false;
    s.recentBoosts = {{2.0, "Ann", 10.0f, 11.0f}};
    s.boostCount = 1;
    s.recentNotes.push_back({2.0, sim::NoteKind::PluginLine, "Tarvel", "hit too soon"});
    s.noteCount = 2;
    h.add(s);
    const std::vector<std::string> want = {
        "3 1 - local",     "0 1 Ann", "0 1 Ann", "1 1 Ann",
        "4 1 - Tarvel on", "0 1 Ann", "2 1 Ann", "4 1 - hit too soon",
    };
    EXPECT_EQ(rows, want);
    ASSERT_EQ(h.notes().size(), 2u);
    EXPECT_EQ(noteLabel(h.notes()[0]), "Tarvel on");

    // A line the label cannot keep whole (more lines than one, more than its bytes) says so; the
    // sink has it whole.
    rows.clear();
    const std::string block = "Parsed message:\nSender: Ann";
    const std::string wide = std::string(plot::NoteMark::kLabelBytes, 'x') + "tail";
    s.clock = 3.0;
    s.recentNotes.push_back({3.0, sim::NoteKind::PluginLine, "Tarvel", block});
    s.recentNotes.push_back({3.0, sim::NoteKind::PluginLine, "Tarvel", wide});
    s.noteCount = 4;
    h.add(s);
    ASSERT_EQ(h.notes().size(), 4u);
    EXPECT_EQ(h.notes()[2].text, "Parsed message:...");
    EXPECT_EQ(h.notes()[3].text, std::string(plot::NoteMark::kLabelBytes, 'x') + "...");
    EXPECT_EQ(rows, (std::vector<std::string>{"4 1 - " + block, "4 1 - " + wide}));
}

// A run in which no car took part says so in the middle of the axes (its players are listed).
TEST(SpeedPlot, AnEmptyRunSaysNoCarTookPart) {
    const ImageSize size{600, 300};
    auto textPixelsInTheMiddle = [&](const SpeedHistory& h) {
        std::vector<unsigned char> rgba;
        renderPlotImage(h, runTitle(h), size, &rgba);
        int n = 0;
        for (int y = 130; y < 170; ++y) {
            for (int x = 200; x < 400; ++x) {
                const unsigned char* c = &rgba[(static_cast<std::size_t>(y) * size.width + x) * 4];
                n += c[0] == 230 && c[1] == 230 && c[2] == 235;
            }
        }
        return n;
    };
    sim::PlayerView nocar = playerView({.name = "Ann", .speed = 0, .team = 0});
    nocar.hasCar = false;
    SpeedHistory empty;
    empty.add(game(1, 0.0, {nocar}));
    empty.add(game(1, 1.0, {nocar}));
    SpeedHistory one;
    one.add(game(1, 0.0, {playerView({.name = "Ann", .speed = 0, .team = 0})}));
    one.add(game(1, 1.0, {playerView({.name = "Ann", .speed = 0, .team = 0})}));
    EXPECT_GT(textPixelsInTheMiddle(empty), 20);
    EXPECT_EQ(textPixelsInTheMiddle(one), 0);
}

TEST(SpeedPlot, TickLabelsNeverReadMinusZero) {
    const struct {
        double value, step;
        const char* label;
    } cases[] = {
        {-0.3, 1.0, "0"},    {-0.04, 0.1, "0.0"},  {-1e-17, 0.2, "0.0"},
        {-1.0, 1.0, "-1"},   {2.5, 0.5, "2.5"},    {6.2, 0.2, "6.2"},
        {1500, 500, "1500"}, {0.05, 0.05, "0.05"}, {-0.0, 2.0, "0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tickLabel(c.value, c.step), c.label) << c.value << " step " << c.step;
}

}  // namespace
}  // namespace tarvel::test
