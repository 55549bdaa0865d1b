// The plot tells the run's story: the time axis shortens idle stretches and fits the events, every
// mark's label is drawn (those of one moment in the order things happened, none past the plot's
// edges), the sixteen players' colours are told apart, and the legend's key is always there.
// The marks come from the real game and the real Tarvel through the host, where it matters.
//
// Index of this file:
// [SECTION] The time axis
// [SECTION] The marks' labels
// [SECTION] Colours and the legend
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "host_fixture.h"
#include "player_views.h"
#include "plot/mark_labels.h"
#include "plot/plot_image.h"
#include "plot/speed_plot.h"
#include "plot/time_axis.h"
#include "sim/game.h"
#include "ui/headless_context.h"
#include "ui/panel_host.h"

namespace tarvel::test {
namespace {

using plot::IdleStretch;
using plot::LabelBox;
using plot::Moments;
using plot::SpeedHistory;
using plot::TimeAxis;

Moments momentsAt(std::vector<double> times) {
    Moments m;
    std::sort(times.begin(), times.end());
    m.any = !times.empty();
    if (!m.any)
        return m;
    m.first = times.front();
    m.last = times.back();
    for (std::size_t i = 1; i < times.size(); ++i) {
        if (times[i] - times[i - 1] >= TimeAxis::kMinIdleSeconds)
            m.idle.push_back(IdleStretch{times[i - 1], times[i]});
    }
    return m;
}

//-----------------------------------------------------------------------------
// [SECTION] The time axis
//-----------------------------------------------------------------------------

// Which stretches become breaks: the idle ones that take more than their share of what is left,
// the longest first; a steady run has none, however long; a live clock's stretch since the last
// moment is one sooner.
TEST(TimeAxis, ShortensTheIdleStretchesThatWouldTakeTheWidth) {
    struct Case {
        const char* name;
        std::vector<double> moments;
        double end;
        std::vector<std::pair<double, double>> breaks;
    } const cases[] = {
        {"a burst of events", {6.0, 6.1, 6.3, 6.7, 7.04}, 7.04, {}},
        {"a burst, then the clock runs on", {6.0, 6.1, 6.3, 7.04}, 40.0, {{7.04, 40.0}}},
        {"the clock just past the last event", {6.0, 6.5, 7.0}, 7.5, {{7.0, 7.5}}},
        {"the clock barely past it", {6.0, 6.5, 7.0}, 7.2, {}},
        {"steady, every 5 s", {0, 5, 10, 15, 20, 25, 30, 35, 40, 45, 50}, 50.0, {}},
        {"steady, with one long pause", {0, 5, 10, 15, 20, 80, 85, 90}, 90.0, {{20.0, 80.0}}},
        {"two bursts a minute apart, then more",
         {0, 0.5, 1, 60, 60.5, 61, 200},
         200.0,
         {{1.0, 60.0}, {61.0, 200.0}}},
        {"short gaps of a short run", {0, 0.4, 0.8, 1.2}, 1.2, {}},
        {"two moments a second apart", {6.0, 7.0}, 7.0, {}},
        {"one moment, then the clock runs on", {5.0}, 600.0, {{5.0, 600.0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TimeAxis axis(momentsAt(c.moments), c.end);
        std::vector<std::pair<double, double>> got;
        for (const IdleStretch& b : axis.breaks())
            got.emplace_back(b.from, b.to);
        EXPECT_EQ(got, c.breaks);
        // Monotonic, a second a second outside the breaks, and read back exactly.
        double last = -1e300;
        for (double t = c.moments.front() - 2.0; t <= c.end + 2.0; t += 0.0625) {
            const double a = axis.toAxis(t);
            EXPECT_GT(a, last) << t;
            last = a;
            EXPECT_NEAR(axis.toTime(a), t, 1e-9) << t;
            const bool inBreak = std::any_of(c.breaks.begin(), c.breaks.end(), [&](const auto& b) {
                return t + 0.0625 > b.first && t < b.second;
            });
            if (!inBreak) {
                EXPECT_NEAR(axis.toAxis(t + 0.0625) - a, 0.0625, 1e-9) << t;
            }
        }
        // A break is short: of the time that has something in it, all the breaks together take
        // at most a fifth.
        if (!axis.breaks().empty()) {
            double idle = 0.0;
            for (const IdleStretch& b : axis.breaks())
                idle += b.to - b.from;
            const double active = c.end - c.moments.front() - idle;
            const double shown = axis.toAxis(c.end) - axis.toAxis(c.moments.front()) - active;
            EXPECT_LE(shown, TimeAxis::kBreaksShare * std::max(active, 1.0) + 1e-9);
            EXPECT_GT(shown, 0.0);
        }
    }
}

// A run's plot fits its events from the first car on, with a margin; live, it reaches the clock,
// whatever idle time lies between; the least it shows is half a second.
TEST(TimeAxis, TheFittedSpanHoldsTheStoryAndTheClock) {
    SpeedHistory h;
    for (const double t : {0.0, 2.0, 4.0}) {  // the loading's lines, before any car
        sim::Snapshot s;
        s.clock = t;
        s.step = static_cast<std::uint64_t>(t) + 1;
        s.recentNotes = {{t, sim::NoteKind::PluginLine, "Tarvel", "not loaded"}};
        s.noteCount = static_cast<std::uint64_t>(t / 2.0) + 1;
        h.add(s);
    }
    sim::Snapshot s;
    s.kind = sim::GameKind::Local;
    s.game = 1;
    s.step = 10;
    s.noteCount = 3;
    s.clock = 6.0;
    s.players = {playerView({.name = "Ann", .speed = 500})};
    h.add(s);
    s.clock = 7.0;
    s.step = 11;
    s.players = {playerView({.name = "Ann", .speed = 900})};
    s.changedPlayers = {0};
    h.add(s);
    EXPECT_EQ(plot::plotStart(h), 6.0);

    const Moments moments = plot::momentsOf(h, plot::plotStart(h));
    double from = 0.0, to = 0.0;
    const TimeAxis finished(moments, h.lastTime());
    plot::fitSpan(h, finished, plot::plotStart(h), -1.0, &from, &to);
    EXPECT_NEAR(finished.toTime(from), 6.0 - 0.03, 1e-9);
    EXPECT_NEAR(finished.toTime(to), 7.0 + 0.03, 1e-9);

    const TimeAxis live(moments, 600.0);
    plot::fitSpan(h, live, plot::plotStart(h), 600.0, &from, &to);
    EXPECT_LT(live.toTime(from), 6.0);
    EXPECT_GT(live.toTime(to), 600.0);
    // The ten minutes of nothing are a sliver: the second of story keeps most of the width.
    EXPECT_GT((live.toAxis(7.0) - live.toAxis(6.0)) / (to - from), 0.75);

    SpeedHistory one;
    s.clock = 3.0;
    s.step = 1;
    one.add(s);
    const TimeAxis instant(plot::momentsOf(one, 3.0), 3.0);
    plot::fitSpan(one, instant, 3.0, -1.0, &from, &to);
    EXPECT_NEAR(to - from, 0.5, 1e-9);
    EXPECT_NEAR((from + to) * 0.5, 3.0, 1e-9);
}

//-----------------------------------------------------------------------------
// [SECTION] The marks' labels
//-----------------------------------------------------------------------------

// A Dear ImGui frame to measure text in.
class Frame {
public:
    explicit Frame(ImVec2 size = ImVec2(1000, 560))
        : context_({.displaySize = size}), turn_(ui::imguiTurn()), current_(context_) {
        ImGui::NewFrame();
    }
    ~Frame() { ImGui::EndFrame(); }

private:
    ui::HeadlessContext context_;
    std::lock_guard<std::mutex> turn_;
    ui::HeadlessContext::Current current_;
};

std::vector<std::string> textsOf(const std::vector<LabelBox>& boxes) {
    std::vector<std::string> texts;
    for (const LabelBox& b : boxes) {
        for (const plot::LabelLine& line : b.lines)
            texts.push_back(line.text);
    }
    return texts;
}

// Every box inside the bounds, and no two boxes on top of each other.
void expectLaidOut(const std::vector<LabelBox>& boxes, float left, float right, float top,
                   float bottom) {
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const LabelBox& a = boxes[i];
        EXPECT_GE(a.min.x, left) << i;
        EXPECT_LE(a.max.x, right + 0.5f) << i;
        EXPECT_GE(a.min.y, top) << i;
        EXPECT_LE(a.max.y, bottom) << i;
        for (std::size_t j = i + 1; j < boxes.size(); ++j) {
            const LabelBox& b = boxes[j];
            const bool apart = a.max.x <= b.min.x || b.max.x <= a.min.x || a.max.y <= b.min.y ||
                               b.max.y <= a.min.y;
            EXPECT_TRUE(apart) << i << " and " << j;
        }
    }
}

// The rule switched off and on and a countdown at one moment, as a user types it: all three
// labelled, in that order, so that what happened last reads last; and the "hit too soon" of a
// quick series, at its own moment.
TEST(MarkLabels, TheMarksOfOneMomentReadInTheOrderTheyHappened) {
    TestHost t(TestHostOptions{.game = true});
    SpeedHistory history;
    sim::SnapshotSubscription snapshots =
        t.game().onSnapshot([&](const sim::SnapshotPtr& s) { history.add(*s); });
    history.add(*t.game().snapshot());
    for (const char* line :
         {"plugin load Tarvel", "tarvel_enabled 1", "sim game local", "sim player Ann",
          "sim player Bob", "sim velocity Ann 1000 0 0", "sim bump Bob Ann", "sim bump Bob Ann",
          "sim wait 1", "tarvel_enabled 0; tarvel_enabled 1; sim countdown", "sim wait 1"})
        ASSERT_TRUE(t.run(line)) << line;
    snapshots.reset();
    const plot::PlotLayout layout = plot::imageLayout(history);
    const std::vector<std::string> texts = textsOf(layout.labels);
    const auto at = [&](const std::string& text, std::ptrdiff_t after = -1) {
        return std::find(texts.begin() + (after + 1), texts.end(), text) - texts.begin();
    };
    const auto none = static_cast<std::ptrdiff_t>(texts.size());
    for (const char* label : {"local", "Tarvel off", "Tarvel on", "countdown", "hit too soon"})
        EXPECT_NE(at(label), none) << label;
    const std::ptrdiff_t off = at("Tarvel off");
    const std::ptrdiff_t on = at("Tarvel on", off);
    EXPECT_NE(on, none);
    EXPECT_LT(on, at("countdown"));
    EXPECT_LT(at("hit too soon"), off);
    expectLaidOut(layout.labels, layout.axesMin.x, layout.axesMax.x, layout.axesMin.y,
                  layout.axesMax.y);
}

// However the marks crowd, every one is labelled inside the bounds: at one moment, near each
// other, at the edges, and more than fit (then gathered, a plug-in's lines counted, never lost).
TEST(MarkLabels, EveryMarkIsLabelledInsideThePlot) {
    struct Case {
        const char* name;
        std::vector<std::pair<float, const char*>> marks;  // x, text
        float width, height;
        std::vector<std::string> lines;  // the lines drawn, in order
    } const cases[] = {
        {"apart",
         {{10, "local"}, {300, "countdown"}, {600, "Tarvel off"}},
         800,
         200,
         {"local", "countdown", "Tarvel off"}},
        {"one moment",
         {{100, "Tarvel off"}, {100, "Tarvel on"}, {100, "countdown"}},
         800,
         200,
         {"Tarvel off", "Tarvel on", "countdown"}},
        {"at the right edge",
         {{795, "Tarvel off"}, {799, "Tarvel on"}},
         800,
         200,
         {"Tarvel off", "Tarvel on"}},
        {"crowded",
         {{10, "local"},
          {14, "Tarvel on"},
          {18, "countdown"},
          {22, "Tarvel off"},
          {26, "replay"},
          {30, "online 10"},
          {34, "online 24"},
          {38, "Tarvel on"}},
         300,
         60,
         {"local", "Tarvel on", "countdown", "Tarvel off", "replay", "online 10", "online 24",
          "Tarvel on"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Frame frame;
        std::vector<plot::MarkLabel> marks;
        std::uint64_t order = 0;
        for (const auto& [x, text] : c.marks) {
            marks.push_back(
                plot::MarkLabel{x, x / 100.0, order++, IM_COL32(255, 255, 255, 255), text, false});
        }
        const std::vector<LabelBox> boxes = plot::layoutLabels(marks, 0, c.width, 0, c.height);
        EXPECT_EQ(textsOf(boxes), c.lines);
        expectLaidOut(boxes, 0, c.width, 0, c.height);
        // The boxes name every mark once, in order (a tooltip shows a box's whole).
        std::size_t next = 0;
        for (const LabelBox& b : boxes) {
            EXPECT_EQ(b.first, next);
            EXPECT_GT(b.last, b.first);
            next = b.last;
        }
        EXPECT_EQ(next, marks.size());
    }
    // A plug-in's line repeated is one line; its lines in a row the first and how many follow.
    Frame frame;
    std::vector<plot::MarkLabel> marks = {
        {100, 1.0, 0, 0, "hit too soon", true}, {100.2f, 1.02, 1, 0, "hit too soon", true},
        {120, 1.1, 2, 0, "countdown", false},   {200, 2.0, 3, 0, "first line", true},
        {200, 2.0, 4, 0, "second line", true},  {200, 2.0, 5, 0, "third line", true},
    };
    EXPECT_EQ(textsOf(plot::layoutLabels(marks, 0, 800, 0, 200)),
              (std::vector<std::string>{"hit too soon x2", "countdown", "first line (+2 lines)"}));
    // A line too long for its box is cut in its text, never in the count after it.
    std::vector<plot::MarkLabel> long_ = {{100, 1.0, 0, 0, std::string(300, 'x'), true},
                                          {100, 1.0, 1, 0, "second line", true},
                                          {300, 3.0, 2, 0, std::string(300, 'y'), true},
                                          {300, 3.0, 3, 0, std::string(300, 'y'), true}};
    const std::vector<std::string> cut = textsOf(plot::layoutLabels(long_, 0, 400, 0, 200));
    ASSERT_EQ(cut.size(), 2u);
    EXPECT_TRUE(cut[0].starts_with("xxx") && cut[0].ends_with("... (+1 line)")) << cut[0];
    EXPECT_TRUE(cut[1].starts_with("yyy") && cut[1].ends_with("... x2")) << cut[1];
}

//-----------------------------------------------------------------------------
// [SECTION] Colours and the legend
//-----------------------------------------------------------------------------

// CIELAB of an sRGB colour (D65).
std::array<double, 3> lab(ImU32 colour) {
    const ImVec4 c = ImGui::ColorConvertU32ToFloat4(colour);
    auto linear = [](double v) {
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    const double r = linear(c.x), g = linear(c.y), b = linear(c.z);
    const double x = (0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047;
    const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    const double z = (0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883;
    auto f = [](double t) {
        return t > 216.0 / 24389.0 ? std::cbrt(t) : (24389.0 / 27.0 * t + 16.0) / 116.0;
    };
    return {116.0 * f(y) - 16.0, 500.0 * (f(x) - f(y)), 200.0 * (f(y) - f(z))};
}

// The CIEDE2000 colour difference (Sharma, Wu and Dalal's formulation).
double deltaE2000(const std::array<double, 3>& p, const std::array<double, 3>& q) {
    const double deg = std::numbers::pi / 180.0;
    const double c1 = std::hypot(p[1], p[2]), c2 = std::hypot(q[1], q[2]);
    const double cm = (c1 + c2) / 2.0;
    const double g =
        0.5 * (1.0 - std::sqrt(std::pow(cm, 7) / (std::pow(cm, 7) + std::pow(25.0, 7))));
    const double a1 = (1.0 + g) * p[1], a2 = (1.0 + g) * q[1];
    const double c1p = std::hypot(a1, p[2]), c2p = std::hypot(a2, q[2]);
    auto hue = [&](double b, double a) {
        const double h = std::atan2(b, a) / deg;
        return h < 0.0 ? h + 360.0 : h;
    };
    const double h1 = hue(p[2], a1), h2 = hue(q[2], a2);
    double dh = 0.0;
    if (c1p * c2p != 0.0) {
        dh = h2 - h1;
        if (dh > 180.0)
            dh -= 360.0;
        else if (dh < -180.0)
            dh += 360.0;
    }
    const double dL = q[0] - p[0], dC = c2p - c1p;
    const double dH = 2.0 * std::sqrt(c1p * c2p) * std::sin(dh / 2.0 * deg);
    const double lm = (p[0] + q[0]) / 2.0, cmp = (c1p + c2p) / 2.0;
    double hm = h1 + h2;
    if (c1p * c2p != 0.0) {
        hm = std::abs(h1 - h2) <= 180.0 ? (h1 + h2) / 2.0
             : h1 + h2 < 360.0          ? (h1 + h2 + 360.0) / 2.0
                                        : (h1 + h2 - 360.0) / 2.0;
    }
    const double t = 1.0 - 0.17 * std::cos((hm - 30.0) * deg) + 0.24 * std::cos(2.0 * hm * deg) +
                     0.32 * std::cos((3.0 * hm + 6.0) * deg) -
                     0.20 * std::cos((4.0 * hm - 63.0) * deg);
    const double dTheta = 30.0 * std::exp(-std::pow((hm - 275.0) / 25.0, 2));
    const double rc = 2.0 * std::sqrt(std::pow(cmp, 7) / (std::pow(cmp, 7) + std::pow(25.0, 7)));
    const double sl =
        1.0 + 0.015 * std::pow(lm - 50.0, 2) / std::sqrt(20.0 + std::pow(lm - 50.0, 2));
    const double sc = 1.0 + 0.045 * cmp, sh = 1.0 + 0.015 * cmp * t;
    const double rt = -std::sin(2.0 * dTheta * deg) * rc;
    return std::sqrt(std::pow(dL / sl, 2) + std::pow(dC / sc, 2) + std::pow(dH / sh, 2) +
                     rt * (dC / sc) * (dH / sh));
}

TEST(PlayerColours, DeltaE2000MatchesItsPublishedPairs) {
    // From Sharma, Wu and Dalal's table of test data.
    EXPECT_NEAR(deltaE2000({50.0, 2.6772, -79.7751}, {50.0, 0.0, -82.7485}), 2.0425, 1e-4);
    EXPECT_NEAR(deltaE2000({50.0, 2.5, 0.0}, {73.0, 25.0, -18.0}), 27.1492, 1e-4);
    EXPECT_NEAR(deltaE2000({2.0776, 0.0795, -1.1350}, {0.9033, -0.0636, -0.5514}), 0.9082, 1e-4);
}

// The sixteen colours of two full teams: every two told apart at a glance (a CIEDE2000
// difference of 15 or more), each light enough on the plot's ground, and the first six of each
// team (twelve players) further apart still.
TEST(PlayerColours, SixteenColoursAreToldApart) {
    std::vector<ImU32> colours;
    for (int rank = 0; rank < plot::kColoursPerTeam; ++rank) {
        for (int team : {0, 1})
            colours.push_back(plot::playerColour(team, rank));
    }
    double least = 1e9, leastOfTwelve = 1e9;
    for (std::size_t i = 0; i < colours.size(); ++i) {
        EXPECT_GE(lab(colours[i])[0], 50.0) << i;
        for (std::size_t j = i + 1; j < colours.size(); ++j) {
            const double d = deltaE2000(lab(colours[i]), lab(colours[j]));
            EXPECT_GE(d, 15.0) << "colours " << i << " and " << j;
            least = std::min(least, d);
            if (i < 12 && j < 12)
                leastOfTwelve = std::min(leastOfTwelve, d);
        }
    }
    EXPECT_GE(leastOfTwelve, 18.0);
    // The ninth player of a team has the first one's colour again.
    EXPECT_EQ(plot::playerColour(0, 8), plot::playerColour(0, 0));
    EXPECT_EQ(plot::playerColour(7, 3), plot::playerColour(0, 3));
}

// A player keeps the colour the run first gave it: a second game with new names and the old ones
// in another order, and on the other team, changes none.
TEST(PlayerColours, ANameKeepsItsColourForTheWholeRun) {
    SpeedHistory h;
    sim::Snapshot s;
    s.kind = sim::GameKind::Local;
    s.game = 1;
    s.players = {playerView({.name = "Ann"}), playerView({.name = "Bob", .team = 1, .car = 2})};
    h.add(s);
    const ImU32 ann = plot::playerColour(h.find("Ann")->team, h.find("Ann")->rank);
    const ImU32 bob = plot::playerColour(h.find("Bob")->team, h.find("Bob")->rank);
    s.game = 2;
    s.clock = 1.0;
    s.players = {playerView({.name = "Cy"}), playerView({.name = "Dee", .team = 1, .car = 2}),
                 playerView({.name = "Bob", .team = 0, .car = 3}),
                 playerView({.name = "Ann", .team = 1, .car = 4})};
    h.add(s);
    EXPECT_EQ(plot::playerColour(h.find("Ann")->team, h.find("Ann")->rank), ann);
    EXPECT_EQ(plot::playerColour(h.find("Bob")->team, h.find("Bob")->rank), bob);
    std::set<ImU32> all;
    for (const plot::PlayerSeries& p : h.players())
        all.insert(plot::playerColour(p.team, p.rank));
    EXPECT_EQ(all.size(), 4u);
    EXPECT_EQ(h.find("Nobody"), nullptr);
}

// Twelve players at the size of a small window's pane: the key comes first, every entry lies
// inside the plot, and the entries wrap into rows below the axes.
TEST(Legend, WrapsBelowTheAxesWithItsKeyFirst) {
    SpeedHistory h;
    sim::Snapshot s;
    s.kind = sim::GameKind::Local;
    s.game = 1;
    for (int i = 0; i < 12; ++i) {
        s.players.push_back(playerView({.name = "Player" + std::to_string(i + 1),
                                        .speed = 100.0f * static_cast<float>(i),
                                        .team = i % 2,
                                        .car = i + 1}));
    }
    h.add(s);
    for (const plot::ImageSize size : {plot::ImageSize{340, 240}, plot::ImageSize{1000, 560}}) {
        SCOPED_TRACE(size.width);
        const plot::PlotLayout l = plot::imageLayout(h, size);
        ASSERT_GE(l.legend.size(), 3u);
        EXPECT_EQ(l.legend[0].kind, plot::LegendEntry::Kind::Hit);
        EXPECT_EQ(l.legend[1].kind, plot::LegendEntry::Kind::Boost);
        std::set<std::string> named;
        for (const plot::LegendEntry& e : l.legend) {
            EXPECT_GE(e.at.x, 0.0f);
            EXPECT_LE(e.at.x, static_cast<float>(size.width));
            EXPECT_GE(e.at.y, l.axesMax.y);
            EXPECT_LE(e.at.y + 13.0f, static_cast<float>(size.height));  // the font's height
            if (e.kind == plot::LegendEntry::Kind::Player)
                named.insert(e.text);
        }
        // All twelve, or as many as the rows hold and how many more there are.
        const bool more = l.legend.back().kind == plot::LegendEntry::Kind::More;
        EXPECT_TRUE(named.size() == 12u || more) << named.size();
    }
}

}  // namespace
}  // namespace tarvel::test
