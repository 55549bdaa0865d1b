// The arena pane.
//
// Index of this file:
// [SECTION] The pitch and the cars
// [SECTION] A match: its field, and the car the keyboard drives
// [SECTION] Picking a car
// [SECTION] A car's tooltip
#include "window/arena_pane.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/console.h"
#include "core/messages.h"
#include "plot/speed_plot.h"
#include "window/messages.h"
#include "window/pane.h"

namespace tarvel::window {
namespace {

// An arrow this long stands for a car at supersonic speed (2300 uu/s).
constexpr float kArrowPixels = 60.0f;
constexpr float kSupersonic = 2300.0f;
constexpr ImU32 kPitchColour = IM_COL32(34, 92, 52, 255);
constexpr ImU32 kLineColour = IM_COL32(220, 230, 220, 200);
constexpr ImU32 kSelectColour = IM_COL32(255, 255, 255, 255);
constexpr ImU32 kTextColour = IM_COL32(240, 240, 240, 255);
constexpr ImU32 kSpectatorColour = IM_COL32(150, 150, 150, 255);

std::string decimal(double value, int decimals) {
    char text[48];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

}  // namespace

ArenaPane::ArenaPane(WindowState& state, Submit submit, Drive drive, ConsoleFocus& focus)
    : state_(state), submit_(std::move(submit)), focus_(focus), drive_(std::move(drive)) {}

//-----------------------------------------------------------------------------
// [SECTION] The pitch and the cars
//-----------------------------------------------------------------------------

void ArenaPane::draw(const Rect& area, const sim::SnapshotPtr& snapshot,
                     const plot::SpeedHistory& history, Shown* shown) {
    shown->panes.push_back(ShownRect{text::kArenaPane, area.x, area.y, area.w, area.h});
    ImGui::SetNextWindowPos(ImVec2(area.x, area.y), ImGuiCond_Always);
    ImGui::SetNextWindowSize(ImVec2(area.w, area.h), ImGuiCond_Always);
    ImGui::Begin(text::kArenaPane, nullptr, kPaneFlags);
    if (snapshot && snapshot->match.running) {
        matchPane(*snapshot, history, shown);
        ImGui::End();
        return;
    }
    stopDriving();
    if (!snapshot || snapshot->players.empty()) {
        ImGui::TextWrapped("%s", text::kNoGame);
        motion_ = ArenaMotion();
        held_.clear();
        ImGui::End();
        return;
    }
    motion_.update(*snapshot, state_.clock());
    if (held_.empty()) {
        ImGui::TextWrapped("%s", text::kArenaHint);
    } else {
        ImGui::TextWrapped("%s", host::fill(text::kSelected, {{"name", held_}}).c_str());
        shown->held = held_;
    }

    // The pitch, goal to goal across the pane, kept to its proportions.
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    const float aspect = kPitchHalfLength / kPitchHalfWidth;
    float w = std::max(avail.x, 50.0f);
    float h = w / aspect;
    if (h > avail.y) {
        h = std::max(avail.y, 40.0f);
        w = h * aspect;
    }
    const ImVec2 p0(origin.x + (avail.x - w) * 0.5f, origin.y);
    const ImVec2 p1(p0.x + w, p0.y + h);
    ImGui::InvisibleButton("##pitch", ImVec2(std::max(avail.x, 1.0f), std::max(h, 1.0f)));
    // The console's input line keeps the keyboard (it is the active item): hovering a car must
    // still show it, and a press on the pitch must still pick one, also while the input line is
    // taking the keyboard back after the click before (a second click right after the first).
    const bool hovered = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
    const bool pressed = hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Left);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->AddRectFilled(p0, p1, kPitchColour, 6.0f);
    draw->AddRect(p0, p1, kLineColour, 6.0f, 0, 2.0f);
    const ImVec2 centre((p0.x + p1.x) * 0.5f, (p0.y + p1.y) * 0.5f);
    draw->AddLine(ImVec2(centre.x, p0.y), ImVec2(centre.x, p1.y), kLineColour, 1.5f);
    draw->AddCircle(centre, h * 0.12f, kLineColour, 48, 1.5f);
    const float goal = h * 0.22f;
    draw->AddRectFilled(ImVec2(p0.x - 6.0f, centre.y - goal), ImVec2(p0.x, centre.y + goal),
                        plot::playerColour(0, 0));
    draw->AddRectFilled(ImVec2(p1.x, centre.y - goal), ImVec2(p1.x + 6.0f, centre.y + goal),
                        plot::playerColour(1, 0));

    // Game y runs along the pane (goal to goal), game x across it.
    auto toScreen = [&](float x, float y) {
        return ImVec2(centre.x + y / kPitchHalfLength * (w * 0.5f),
                      centre.y + x / kPitchHalfWidth * (h * 0.5f));
    };
    // The car under the pointer: the nearest within the pick radius.
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    const CarSpot* under = nullptr;
    float best = kPickRadius * kPickRadius;
    for (const CarSpot& car : motion_.cars()) {
        const ImVec2 at = toScreen(car.x, car.y);
        const float dx = at.x - mouse.x;
        const float dy = at.y - mouse.y;
        if (hovered && dx * dx + dy * dy <= best) {
            best = dx * dx + dy * dy;
            under = &car;
        }
    }
    for (const CarSpot& car : motion_.cars()) {
        const ImVec2 at = toScreen(car.x, car.y);
        // The player's colour for the whole run, as the speed plot has it.
        const ImU32 colour = car.spectator
                                 ? kSpectatorColour
                                 : plot::playerColourOf(history, car.name, car.team, car.rank);
        shown->cars.push_back(ShownPoint{car.name, at.x, at.y, rgbOf(colour)});
        const float length = std::hypot(car.vx, car.vy);
        if (length > 0.5f) {
            const float pixels = std::min(length / kSupersonic, 1.5f) * kArrowPixels + kCarRadius;
            const ImVec2 dir(car.vy / length, car.vx / length);  // screen x from game y
            const ImVec2 tip(at.x + dir.x * pixels, at.y + dir.y * pixels);
            draw->AddLine(at, tip, colour, 2.5f);
            const ImVec2 side(-dir.y * 5.0f, dir.x * 5.0f);
            draw->AddTriangleFilled(ImVec2(tip.x + dir.x * 6.0f, tip.y + dir.y * 6.0f),
                                    ImVec2(tip.x + side.x, tip.y + side.y),
                                    ImVec2(tip.x - side.x, tip.y - side.y), colour);
        }
        draw->AddCircleFilled(at, kCarRadius, colour, 24);
        if (car.name == held_ || &car == under)
            draw->AddCircle(at, kCarRadius + 3.0f, kSelectColour, 24, 2.0f);
        draw->AddText(
            ImVec2(at.x - ImGui::CalcTextSize(car.name.c_str()).x * 0.5f, at.y + kCarRadius + 2.0f),
            kTextColour, car.name.c_str());
    }
    if (under)
        tooltip(*snapshot, under->name, shown);
    if (pressed)
        pick(under);
    ImGui::End();
}

//-----------------------------------------------------------------------------
// [SECTION] A match: its field, and the car the keyboard drives
//-----------------------------------------------------------------------------

void ArenaPane::matchPane(const sim::Snapshot& snapshot, const plot::SpeedHistory& history,
                          Shown* shown) {
    held_.clear();
    const std::string yours = keyboardCar(snapshot);
    const bool escape = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false);
    // The console's input line took the keys back (a click on it), or the car is no longer one.
    if (driving_ && (escape || focus_.inputActive() || yours != driven_)) {
        stopDriving();
        if (escape)
            focus_.giveBack();
    }
    ImGui::TextUnformatted(scoreLine(snapshot.match).c_str());
    const std::string hint =
        yours.empty()
            ? std::string(text::kMatchNoCar)
            : host::fill(driving_ ? text::kMatchDriving : text::kMatchTakeKeys, {{"name", yours}});
    ImGui::TextWrapped("%s", hint.c_str());
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    const FieldView view = fieldIn(origin, avail);
    ImGui::InvisibleButton("##field",
                           ImVec2(std::max(avail.x, 1.0f), std::max(view.p1.y - view.p0.y, 1.0f)));
    // The click takes the keyboard from the console: it stays here until Esc or a click there.
    if (ImGui::IsItemClicked(ImGuiMouseButton_Left) && !yours.empty()) {
        driving_ = true;
        driven_ = yours;
    }
    drawMatch(ImGui::GetWindowDrawList(), view, snapshot, history, yours, shown);
    if (!driving_)
        return;
    shown->driving = driven_;
    const DriveKeys keys = readDriveKeys();
    if (keys != sent_ && drive_) {
        drive_(driven_, keys);
        sent_ = keys;
    }
}

void ArenaPane::stopDriving() {
    if (driving_ && sent_ != DriveKeys{} && drive_)
        drive_(driven_, DriveKeys{});
    driving_ = false;
    sent_ = DriveKeys{};
}

//-----------------------------------------------------------------------------
// [SECTION] Picking a car
//-----------------------------------------------------------------------------

void ArenaPane::pick(const CarSpot* car) {
    if (!car || car->name == held_) {
        held_.clear();
    } else if (held_.empty()) {
        held_ = car->name;
    } else {
        if (submit_)
            submit_("sim bump " + host::consoleWord(held_) + " " + host::consoleWord(car->name));
        held_.clear();
    }
    motion_.hold(held_);
    // A click on the pitch needs no keys: they go back to the console.
    focus_.giveBack();
}

//-----------------------------------------------------------------------------
// [SECTION] A car's tooltip
//-----------------------------------------------------------------------------

void ArenaPane::tooltip(const sim::Snapshot& snapshot, const std::string& name, Shown* shown) {
    const auto player = std::find_if(snapshot.players.begin(), snapshot.players.end(),
                                     [&](const sim::PlayerView& p) { return p.name == name; });
    if (player == snapshot.players.end())
        return;
    shown->hovered = player->name;
    std::vector<std::string>& lines = shown->tooltip;
    lines.push_back(player->name);
    // The host knows the player's spectator shortcut; which slot of its own a plug-in makes of
    // it is the plug-in's rule.
    lines.push_back(
        player->shortcut > 0
            ? host::fill(text::kTipShortcut, {{"shortcut", std::to_string(player->shortcut)}})
            : std::string(text::kTipNoShortcut));
    lines.push_back(player->spectator
                        ? std::string(text::kTipSpectator)
                        : host::fill(text::kTipTeam, {{"team", std::to_string(player->team)}}));
    // The rule's multiplier is the plug-in's own; what the game sees of it is the factor of the
    // last boost that landed on this player's car.
    std::string multiplier = text::kTipNoMultiplier;
    for (auto it = snapshot.recentBoosts.rbegin(); it != snapshot.recentBoosts.rend(); ++it) {
        if (it->player == player->name && it->speedBefore > 0.0f) {
            multiplier = host::fill(text::kTipMultiplier,
                                    {{"multiplier", decimal(it->speedAfter / it->speedBefore, 3)}});
            break;
        }
    }
    lines.push_back(std::move(multiplier));
    lines.push_back(host::fill(text::kTipHits, {{"hits", std::to_string(player->hits)},
                                                {"boosts", std::to_string(player->boosts)}}));
    lines.push_back(host::fill(text::kTipSpeed, {{"speed", decimal(player->car.speed, 1)}}));
    ImGui::BeginTooltip();
    for (const std::string& line : lines)
        ImGui::TextUnformatted(line.c_str());
    ImGui::EndTooltip();
}

}  // namespace tarvel::window
