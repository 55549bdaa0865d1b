// The arena pane's match (match_view.h).
#include "window/match_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/messages.h"
#include "match/field.h"
#include "plot/speed_plot.h"
#include "window/messages.h"
#include "window/pane.h"

namespace tarvel::window {
namespace {

namespace field = match::field;

constexpr ImU32 kGrass = IM_COL32(34, 92, 52, 255);
constexpr ImU32 kLines = IM_COL32(220, 230, 220, 200);
constexpr ImU32 kBall = IM_COL32(245, 245, 245, 255);
constexpr ImU32 kYours = IM_COL32(255, 255, 255, 255);
constexpr ImU32 kFlame = IM_COL32(255, 150, 30, 255);
constexpr ImU32 kTrail = IM_COL32(255, 255, 255, 110);
constexpr ImU32 kBoosted = IM_COL32(255, 230, 60, 255);
constexpr ImU32 kWreck = IM_COL32(255, 70, 50, 255);
constexpr ImU32 kName = IM_COL32(240, 240, 240, 255);
// How long the ring of a plug-in's boost shows.
constexpr double kBoostedSeconds = 0.5;

// The field's outline, as the match's world builds it.
std::vector<ImVec2> outline(const FieldView& v) {
    const float w = field::kHalfWidth, l = field::kHalfLength, c = field::kCorner;
    const float g = field::kGoalHalfWidth, back = field::kHalfLength + field::kGoalDepth;
    const float points[][2] = {{-g, -l},    {-g, -back}, {g, -back},   {g, -l},
                               {w - c, -l}, {w, -l + c}, {w, l - c},   {w - c, l},
                               {g, l},      {g, back},   {-g, back},   {-g, l},
                               {-w + c, l}, {-w, l - c}, {-w, -l + c}, {-w + c, -l}};
    std::vector<ImVec2> out;
    for (const auto& p : points)
        out.push_back(v.toScreen(p[0], p[1]));
    return out;
}

std::string clockText(double seconds) {
    const long long tenths = std::max(0LL, static_cast<long long>(std::ceil(seconds * 10.0)));
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld.%lld", tenths / 600, tenths / 10 % 60,
                  tenths % 10);
    return text;
}

}  // namespace

DriveKeys readDriveKeys() {
    const ImGuiIO& io = ImGui::GetIO();
    // Letters by the backend's index of A (SDL scancodes run A..Z in order).
    const int a = ImGui::GetKeyIndex(ImGuiKey_A);
    auto letter = [&](char c) {
        const int key = a + (c - 'A');
        return a >= 0 && key < static_cast<int>(IM_ARRAYSIZE(io.KeysDown)) && io.KeysDown[key];
    };
    auto down = [&](ImGuiKey key) {
        const int index = ImGui::GetKeyIndex(key);
        return index >= 0 && index < static_cast<int>(IM_ARRAYSIZE(io.KeysDown)) &&
               io.KeysDown[index];
    };
    DriveKeys keys;
    keys.throttle = (down(ImGuiKey_UpArrow) || letter('W') ? 1.0f : 0.0f) -
                    (down(ImGuiKey_DownArrow) || letter('S') ? 1.0f : 0.0f);
    keys.steer = (down(ImGuiKey_RightArrow) || letter('D') ? 1.0f : 0.0f) -
                 (down(ImGuiKey_LeftArrow) || letter('A') ? 1.0f : 0.0f);
    keys.boost = io.KeyShift;
    return keys;
}

std::string keyboardCar(const sim::Snapshot& snapshot) {
    if (!snapshot.match.running)
        return {};
    const std::vector<sim::CarPose>& cars = snapshot.match.cars;
    for (std::size_t i = 0; i < cars.size() && i < snapshot.players.size(); ++i) {
        if (cars[i].driven && (cars[i].onField || cars[i].demolished))
            return snapshot.players[i].name;
    }
    return {};
}

ImVec2 FieldView::toScreen(float x, float y) const {
    const float along = field::kHalfLength + field::kGoalDepth;
    return ImVec2(p0.x + (y / along * 0.5f + 0.5f) * (p1.x - p0.x),
                  p0.y + (x / field::kHalfWidth * 0.5f + 0.5f) * (p1.y - p0.y));
}

FieldView fieldIn(ImVec2 origin, ImVec2 avail) {
    const float aspect = (field::kHalfLength + field::kGoalDepth) / field::kHalfWidth;
    float w = std::max(avail.x, 50.0f);
    float h = w / aspect;
    if (h > avail.y) {
        h = std::max(avail.y, 40.0f);
        w = h * aspect;
    }
    FieldView v;
    v.p0 = ImVec2(origin.x + (avail.x - w) * 0.5f, origin.y);
    v.p1 = ImVec2(v.p0.x + w, v.p0.y + h);
    return v;
}

std::string scoreLine(const sim::MatchView& match) {
    return host::fill(text::kMatchScore, {{"blue", std::to_string(match.score[0])},
                                          {"orange", std::to_string(match.score[1])},
                                          {"left", clockText(match.length - match.elapsed)},
                                          {"holding", match.holding ? text::kMatchHolding : ""}});
}

void drawMatch(ImDrawList* draw, const FieldView& v, const sim::Snapshot& snapshot,
               const plot::SpeedHistory& history, const std::string& yours, Shown* shown) {
    const std::vector<ImVec2> walls = outline(v);
    // The field (an octagon of its corners), then each goal box in its team's colour.
    const ImVec2 grass[8] = {walls[4],  walls[5],  walls[6],  walls[7],
                             walls[12], walls[13], walls[14], walls[15]};
    draw->AddConvexPolyFilled(grass, 8, kGrass);
    for (int goal : {0, 1}) {
        const ImVec2 a = walls[goal == 0 ? 1 : 9], b = walls[goal == 0 ? 3 : 11];
        draw->AddRectFilled(ImVec2(std::min(a.x, b.x), std::min(a.y, b.y)),
                            ImVec2(std::max(a.x, b.x), std::max(a.y, b.y)),
                            plot::playerColour(goal, 0));
    }
    draw->AddPolyline(walls.data(), static_cast<int>(walls.size()), kLines, ImDrawFlags_Closed,
                      2.0f);
    const ImVec2 centre = v.toScreen(0.0f, 0.0f);
    const float uu = (v.p1.y - v.p0.y) / (2.0f * field::kHalfWidth);  // pixels per uu
    draw->AddLine(v.toScreen(-field::kHalfWidth, 0.0f), v.toScreen(field::kHalfWidth, 0.0f), kLines,
                  1.5f);
    draw->AddCircle(centre, 1000.0f * uu, kLines, 48, 1.5f);

    const sim::MatchView& m = snapshot.match;
    const std::vector<sim::CarPose>& cars = m.cars;
    // The colour of each player for the run; one the history has not seen yet by its place among
    // its team's players in join order.
    int ranks[2] = {0, 0};
    for (std::size_t i = 0; i < cars.size() && i < snapshot.players.size(); ++i) {
        const sim::PlayerView& player = snapshot.players[i];
        const sim::CarPose& car = cars[i];
        const int team = player.team == 1 ? 1 : 0;
        const ImU32 colour = plot::playerColourOf(history, player.name, team, ranks[team]++);
        if (!car.onField && car.demolished) {
            // Where it was demolished, until it respawns: a cross in its colour in a red ring.
            const ImVec2 at = v.toScreen(car.x, car.y);
            const float r = std::max(field::kCarHalfLength * uu, 7.0f);
            draw->AddCircle(at, r * 1.4f, kWreck, 24, 2.0f);
            draw->AddLine(ImVec2(at.x - r, at.y - r), ImVec2(at.x + r, at.y + r), colour, 3.0f);
            draw->AddLine(ImVec2(at.x - r, at.y + r), ImVec2(at.x + r, at.y - r), colour, 3.0f);
            draw->AddText(
                ImVec2(at.x - ImGui::CalcTextSize(player.name.c_str()).x * 0.5f, at.y + r * 1.4f),
                kName, player.name.c_str());
            shown->wrecks.push_back(ShownPoint{player.name, at.x, at.y, rgbOf(colour)});
            continue;
        }
        if (!car.onField)
            continue;
        const ImVec2 at = v.toScreen(car.x, car.y);
        shown->cars.push_back(ShownPoint{player.name, at.x, at.y, rgbOf(colour)});
        // The car's axes on the screen (the field's y along the screen's x).
        const ImVec2 forward(std::sin(car.yaw), std::cos(car.yaw));
        const ImVec2 left(std::cos(car.yaw), -std::sin(car.yaw));
        const float halfLength = std::max(field::kCarHalfLength * uu, 7.0f);
        const float halfWidth = std::max(field::kCarHalfWidth * uu, 5.0f);
        auto corner = [&](float f, float s) {
            return ImVec2(at.x + forward.x * f * halfLength + left.x * s * halfWidth,
                          at.y + forward.y * f * halfLength + left.y * s * halfWidth);
        };
        if (car.supersonic)
            draw->AddLine(
                at,
                ImVec2(at.x - forward.x * halfLength * 4.0f, at.y - forward.y * halfLength * 4.0f),
                kTrail, halfWidth);
        if (car.boosting) {
            draw->AddTriangleFilled(
                corner(-1.0f, 0.6f), corner(-1.0f, -0.6f),
                ImVec2(at.x - forward.x * halfLength * 2.0f, at.y - forward.y * halfLength * 2.0f),
                kFlame);
        }
        const ImVec2 box[4] = {corner(1.0f, 1.0f), corner(1.0f, -1.0f), corner(-1.0f, -1.0f),
                               corner(-1.0f, 1.0f)};
        draw->AddConvexPolyFilled(box, 4, colour);
        // Its nose.
        draw->AddCircleFilled(corner(0.8f, 0.0f), std::max(2.0f, halfWidth * 0.35f), kName, 8);
        if (player.name == yours)
            draw->AddPolyline(box, 4, kYours, ImDrawFlags_Closed, 2.0f);
        if (car.boostedAt >= 0.0 && snapshot.clock - car.boostedAt < kBoostedSeconds)
            draw->AddCircle(at, halfLength * 1.8f, kBoosted, 24, 2.5f);
        draw->AddText(ImVec2(at.x - ImGui::CalcTextSize(player.name.c_str()).x * 0.5f,
                             at.y + halfLength + 2.0f),
                      kName, player.name.c_str());
    }
    draw->AddCircleFilled(v.toScreen(m.ball[0], m.ball[1]), std::max(field::kBallRadius * uu, 4.0f),
                          kBall, 24);
}

}  // namespace tarvel::window
