// The window's frame, pane by pane:
//   1. layout          WindowUi::frame: where each pane goes for the window's size
//   2. clock bar       the host clock and its buttons
//   3. console         the log, the input line, its history and completion
//   4. settings        the panel host's panels, tiled in the Settings area
//   5. arena           the pitch, the cars, hovering and clicking them
//   6. speed           the last seconds of the speed plot
#include "window/window_ui.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <imgui_internal.h>

#include "core/messages.h"
#include "plot/speed_plot.h"
#include "window/messages.h"

namespace tarvel::window {
namespace {

constexpr ImGuiWindowFlags kPaneFlags =
    ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse |
    ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus |
    ImGuiWindowFlags_NoFocusOnAppearing;
constexpr float kClockBarHeight = 36.0f;
constexpr float kGap = 4.0f;
constexpr float kCarRadius = 10.0f;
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

ShownRect rectOf(const std::string& name, ImVec2 pos, ImVec2 size) {
    ShownRect r;
    r.name = name;
    r.x = pos.x;
    r.y = pos.y;
    r.w = size.x;
    r.h = size.y;
    return r;
}

}  // namespace

std::string consoleWord(const std::string& word) {
    if (!word.empty() && word.find_first_of(" \t;/\"") == std::string::npos)
        return word;
    return "\"" + word + "\"";
}

WindowUi::WindowUi(WindowState& state, WindowLinks links)
    : state_(state), links_(std::move(links)) {}

namespace {

// Tiles the settings panels inside the Settings area, one below the other, and notes where
// each one's first item lies.
class PanelTiler final : public ui::PanelObserver {
public:
    PanelTiler(ImVec2 pos, ImVec2 size, std::size_t count, Shown* shown)
        : pos_(pos), size_(size), shown_(shown) {
        each_ = std::floor(size.y / static_cast<float>(std::max<std::size_t>(count, 1)));
    }
    void placePanel(const ui::PanelInfo&) override {
        ImGui::SetNextWindowPos(ImVec2(pos_.x, pos_.y + each_ * static_cast<float>(placed_)),
                                ImGuiCond_Always);
        ImGui::SetNextWindowSize(ImVec2(size_.x, each_), ImGuiCond_Always);
        ++placed_;
    }
    void beforePanel(const ui::PanelInfo& panel) override {
        ShownRect r = rectOf(panel.title, ImGui::GetWindowPos(), ImGui::GetWindowSize());
        const ImVec2 start = ImGui::GetCursorScreenPos();
        const float half = ImGui::GetFrameHeight() * 0.5f;
        r.itemX = start.x + half;
        r.itemY = start.y + half;
        shown_->panels.push_back(r);
    }
    void afterPanel(const ui::PanelInfo&, bool) override {}

private:
    ImVec2 pos_, size_;
    Shown* shown_;
    float each_ = 0.0f;
    int placed_ = 0;
};

}  // namespace

void WindowUi::submit(std::string line) {
    if (links_.submit)
        links_.submit(std::move(line));
}

// --- 1. layout

void WindowUi::frame(ImGuiContext* context) {
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    Shown shown;
    shown.width = static_cast<int>(display.x);
    shown.height = static_cast<int>(display.y);
    const sim::SnapshotPtr snapshot = state_.snapshot();

    const float top = kClockBarHeight + kGap;
    const float leftWidth = std::floor(display.x * 0.46f);
    const float rightWidth = display.x - leftWidth - kGap;
    const float height = std::max(display.y - top, 100.0f);
    const float settingsHeight = std::floor(height * 0.46f);
    const float arenaHeight = std::floor(height * 0.56f);

    clockBar(ImVec2(0, 0), ImVec2(display.x, kClockBarHeight), &shown);
    settingsArea(context, ImVec2(0, top), ImVec2(leftWidth, settingsHeight), &shown);
    consolePane(ImVec2(0, top + settingsHeight + kGap),
                ImVec2(leftWidth, height - settingsHeight - kGap), &shown);
    arenaPane(ImVec2(leftWidth + kGap, top), ImVec2(rightWidth, arenaHeight), snapshot, &shown);
    speedPane(ImVec2(leftWidth + kGap, top + arenaHeight + kGap),
              ImVec2(rightWidth, height - arenaHeight - kGap), &shown);
    state_.setShown(std::move(shown));
}

// --- 2. clock bar

void WindowUi::clockBar(const ImVec2& pos, const ImVec2& size, Shown* shown) {
    shown->panes.push_back(rectOf(text::kClockPane, pos, size));
    ImGui::SetNextWindowPos(pos, ImGuiCond_Always);
    ImGui::SetNextWindowSize(size, ImGuiCond_Always);
    ImGui::Begin(text::kClockPane, nullptr, kPaneFlags | ImGuiWindowFlags_NoTitleBar);
    const std::string reading =
        host::fill(text::kClockReading, {{"seconds", decimal(state_.clock(), 3)}});
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(reading.c_str());
    const ClockMode mode = state_.clockMode();
    auto button = [&](const char* label, bool active) {
        ImGui::SameLine();
        if (active)
            ImGui::PushStyleColor(ImGuiCol_Button, ImGui::GetStyleColorVec4(ImGuiCol_ButtonActive));
        const bool pressed = ImGui::Button(label);
        if (active)
            ImGui::PopStyleColor();
        const ImVec2 min = ImGui::GetItemRectMin();
        const ImVec2 max = ImGui::GetItemRectMax();
        shown->buttons.push_back(ShownCar{label, (min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f});
        return pressed;
    };
    if (button(text::kPause, mode == ClockMode::Paused) && links_.setClock)
        links_.setClock(ClockMode::Paused);
    if (button(text::kNormal, mode == ClockMode::Normal) && links_.setClock)
        links_.setClock(ClockMode::Normal);
    if (button(text::kSlow, mode == ClockMode::Slow) && links_.setClock)
        links_.setClock(ClockMode::Slow);
    if (button(text::kStep, false) && links_.step)
        links_.step();
    ImGui::SameLine();
    const std::string status =
        mode == ClockMode::Paused
            ? std::string(text::kPaused)
            : host::fill(text::kRunning, {{"rate", mode == ClockMode::Slow ? "0.1" : "1"}});
    ImGui::TextDisabled("%s", status.c_str());
    ImGui::End();
}

// --- 3. console

void WindowUi::consolePane(const ImVec2& pos, const ImVec2& size, Shown* shown) {
    shown->panes.push_back(rectOf(text::kConsolePane, pos, size));
    ImGui::SetNextWindowPos(pos, ImGuiCond_Always);
    ImGui::SetNextWindowSize(size, ImGuiCond_Always);
    if (focusInput_ || refocusConsole_)
        ImGui::SetNextWindowFocus();
    refocusConsole_ = false;
    ImGui::Begin(text::kConsolePane, nullptr, kPaneFlags);
    const std::size_t before = lines_.size();
    linesSeen_ = state_.linesAfter(linesSeen_, &lines_);
    if (lines_.size() > WindowState::kConsoleLines) {
        lines_.erase(lines_.begin(),
                     lines_.begin() +
                         static_cast<std::ptrdiff_t>(lines_.size() - WindowState::kConsoleLines));
    }
    const float inputHeight = ImGui::GetFrameHeightWithSpacing();
    ImGui::BeginChild("##log", ImVec2(0, -inputHeight), false,
                      ImGuiWindowFlags_HorizontalScrollbar);
    // Stay at the newest line unless the user scrolled up to read.
    const bool atEnd = ImGui::GetScrollY() >= ImGui::GetScrollMaxY() - 1.0f;
    ImGuiListClipper clipper;
    clipper.Begin(static_cast<int>(lines_.size()));
    while (clipper.Step()) {
        for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i)
            ImGui::TextUnformatted(lines_[static_cast<std::size_t>(i)].c_str());
    }
    if ((lines_.size() != before && atEnd) || scrollToEnd_) {
        ImGui::SetScrollHereY(1.0f);
        scrollToEnd_ = false;
    }
    ImGui::EndChild();

    ImGui::PushItemWidth(-1.0f);
    if (focusInput_)
        ImGui::SetKeyboardFocusHere();
    // Taking the focus takes a frame or two, and what is typed meanwhile would be lost: it waits
    // here and goes in once the input line has the focus again.
    ImGuiIO& io = ImGui::GetIO();
    if (!inputActive_ && (focusInput_ || reclaiming_)) {
        for (ImWchar c : io.InputQueueCharacters)
            waiting_.push_back(c);
        io.InputQueueCharacters.resize(0);
    } else if (inputActive_ && !waiting_.empty()) {
        ImVector<ImWchar> later;
        later.swap(io.InputQueueCharacters);
        for (ImWchar c : waiting_)
            io.InputQueueCharacters.push_back(c);
        for (ImWchar c : later)
            io.InputQueueCharacters.push_back(c);
        waiting_.clear();
    }
    const ImGuiInputTextFlags flags = ImGuiInputTextFlags_EnterReturnsTrue |
                                      ImGuiInputTextFlags_CallbackHistory |
                                      ImGuiInputTextFlags_CallbackCompletion;
    const bool entered = ImGui::InputText(
        text::kInputLabel, input_, sizeof input_, flags,
        [](ImGuiInputTextCallbackData* data) {
            return static_cast<WindowUi*>(data->UserData)->onInput(data);
        },
        this);
    // The focus lands a frame or two after it is asked for (a window that just appeared).
    inputActive_ = ImGui::IsItemActive();
    if (inputActive_) {
        focusInput_ = false;
        reclaiming_ = false;
    }
    ImGui::PopItemWidth();
    if (entered) {
        std::string line = input_;
        input_[0] = '\0';
        historyAt_ = -1;
        if (line.find_first_not_of(" \t") != std::string::npos) {
            if (history_.empty() || history_.back() != line)
                history_.push_back(line);
            submit(std::move(line));
        }
        // Enter let go of the input line; take it back at once, so that what is typed next
        // (even within the next frame) lands in it.
        ImGui::SetKeyboardFocusHere(-1);
        reclaiming_ = true;
        inputActive_ = false;
        scrollToEnd_ = true;
    }
    ImGui::End();
}

std::string WindowUi::complete(const std::string& line, const std::vector<std::string>& names,
                               std::vector<std::string>* choices) {
    // The part being completed: from the start of the current command (after the last ';').
    const std::size_t start = line.rfind(';') == std::string::npos ? 0 : line.rfind(';') + 1;
    const std::size_t first = line.find_first_not_of(' ', start);
    const std::string head = line.substr(0, first == std::string::npos ? line.size() : first);
    const std::string typed = first == std::string::npos ? "" : line.substr(first);
    std::vector<std::string> fits;
    for (const std::string& name : names) {
        if (name.size() >= typed.size() && name.compare(0, typed.size(), typed) == 0 &&
            std::find(fits.begin(), fits.end(), name) == fits.end()) {
            fits.push_back(name);
        }
    }
    if (fits.empty())
        return line;
    if (fits.size() == 1)
        return head + fits.front() + " ";
    // Several: as far as they agree.
    std::string common = fits.front();
    for (const std::string& f : fits) {
        std::size_t n = 0;
        while (n < common.size() && n < f.size() && common[n] == f[n])
            ++n;
        common.resize(n);
    }
    if (choices) {
        std::sort(fits.begin(), fits.end());
        *choices = fits;
    }
    return head + common;
}

int WindowUi::onInput(ImGuiInputTextCallbackData* data) {
    if (data->EventFlag == ImGuiInputTextFlags_CallbackCompletion) {
        std::vector<std::string> choices;
        const std::string typed(data->Buf, static_cast<std::size_t>(data->CursorPos));
        const std::string done = complete(typed, state_.names(), &choices);
        if (done != typed) {
            data->DeleteChars(0, data->CursorPos);
            data->InsertChars(0, done.c_str());
        }
        if (!choices.empty()) {
            std::string all;
            for (const std::string& c : choices)
                all += (all.empty() ? "" : "  ") + c;
            lines_.push_back(all);
            scrollToEnd_ = true;
        }
    } else if (data->EventFlag == ImGuiInputTextFlags_CallbackHistory && !history_.empty()) {
        const int last = static_cast<int>(history_.size()) - 1;
        if (data->EventKey == ImGuiKey_UpArrow) {
            historyAt_ = historyAt_ < 0 ? last : std::max(historyAt_ - 1, 0);
        } else if (data->EventKey == ImGuiKey_DownArrow && historyAt_ >= 0) {
            historyAt_ = historyAt_ >= last ? -1 : historyAt_ + 1;
        }
        data->DeleteChars(0, data->BufTextLen);
        if (historyAt_ >= 0)
            data->InsertChars(0, history_[static_cast<std::size_t>(historyAt_)].c_str());
    }
    return 0;
}

// --- 4. settings

void WindowUi::settingsArea(ImGuiContext* context, const ImVec2& pos, const ImVec2& size,
                            Shown* shown) {
    shown->panes.push_back(rectOf(text::kSettingsPane, pos, size));
    const std::size_t count = links_.panels ? links_.panels->panelTitles().size() : 0;
    // A panel's window that appears takes the focus. The console's input line (whose command
    // loaded the plug-in, as a rule) keeps what is being typed into it and takes the focus back.
    if (count != panelCount_) {
        panelCount_ = count;
        refocusConsole_ = true;
        if (!inputActive_)
            focusInput_ = true;
    }
    if (count == 0) {
        ImGui::SetNextWindowPos(pos, ImGuiCond_Always);
        ImGui::SetNextWindowSize(size, ImGuiCond_Always);
        ImGui::Begin(text::kSettingsPane, nullptr, kPaneFlags);
        ImGui::TextWrapped("%s", text::kNoPanels);
        ImGui::End();
        return;
    }
    PanelTiler tiler(pos, size, count, shown);
    ui::PanelLayout layout;
    layout.x = pos.x;
    layout.y = pos.y;
    layout.width = size.x;
    layout.height = size.y / static_cast<float>(count);
    layout.gap = 0.0f;
    const bool keep = context->ActiveIdNoClearOnFocusLoss;
    if (inputActive_)
        context->ActiveIdNoClearOnFocusLoss = true;
    links_.panels->drawPanels(context, layout, &tiler);
    context->ActiveIdNoClearOnFocusLoss = keep;
}

// --- 5. arena

void WindowUi::arenaPane(const ImVec2& pos, const ImVec2& size, const sim::SnapshotPtr& snapshot,
                         Shown* shown) {
    shown->panes.push_back(rectOf(text::kArenaPane, pos, size));
    ImGui::SetNextWindowPos(pos, ImGuiCond_Always);
    ImGui::SetNextWindowSize(size, ImGuiCond_Always);
    ImGui::Begin(text::kArenaPane, nullptr, kPaneFlags);
    if (!snapshot || snapshot->players.empty()) {
        ImGui::TextWrapped("%s", text::kNoGame);
        motion_ = ArenaMotion();
        selected_.clear();
        ImGui::End();
        return;
    }
    motion_.update(*snapshot, state_.clock());
    if (selected_.empty()) {
        ImGui::TextDisabled("%s", text::kArenaHint);
    } else {
        ImGui::Text("%s", host::fill(text::kSelected, {{"name", selected_}}).c_str());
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
    const bool clicked = ImGui::IsItemClicked(ImGuiMouseButton_Left);
    // The console's input line keeps the keyboard (it is the active item): hovering a car must
    // still show it.
    const bool hovered = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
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
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    const CarSpot* under = nullptr;
    float best = kCarRadius * kCarRadius * 1.6f;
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
        shown->cars.push_back(ShownCar{car.name, at.x, at.y});
        const ImU32 colour =
            car.spectator ? kSpectatorColour : plot::playerColour(car.team, car.rank);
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
        if (car.name == selected_ || &car == under)
            draw->AddCircle(at, kCarRadius + 3.0f, kSelectColour, 24, 2.0f);
        draw->AddText(
            ImVec2(at.x - ImGui::CalcTextSize(car.name.c_str()).x * 0.5f, at.y + kCarRadius + 2.0f),
            kTextColour, car.name.c_str());
    }

    if (under) {
        const auto player =
            std::find_if(snapshot->players.begin(), snapshot->players.end(),
                         [&](const sim::PlayerView& p) { return p.name == under->name; });
        if (player != snapshot->players.end()) {
            shown->hovered = player->name;
            ImGui::BeginTooltip();
            ImGui::TextUnformatted(player->name.c_str());
            const std::string shortcut = std::to_string(player->shortcut);
            ImGui::TextUnformatted(
                (player->shortcut >= 1 && player->shortcut <= 8
                     ? host::fill(text::kTipSlot, {{"slot", std::to_string(player->shortcut - 1)},
                                                   {"shortcut", shortcut}})
                     : host::fill(text::kTipNoSlot, {{"shortcut", shortcut}}))
                    .c_str());
            ImGui::TextUnformatted(
                (player->spectator
                     ? std::string(text::kTipSpectator)
                     : host::fill(text::kTipTeam, {{"team", std::to_string(player->team)}}))
                    .c_str());
            // The rule's multiplier is the plug-in's own; what the game sees of it is the
            // factor of the last boost that landed on this player's car.
            std::string multiplier = text::kTipNoMultiplier;
            for (auto it = snapshot->recentBoosts.rbegin(); it != snapshot->recentBoosts.rend();
                 ++it) {
                if (it->player == player->name && it->speedBefore > 0.0f) {
                    multiplier =
                        host::fill(text::kTipMultiplier,
                                   {{"multiplier", decimal(it->speedAfter / it->speedBefore, 3)}});
                    break;
                }
            }
            ImGui::TextUnformatted(multiplier.c_str());
            ImGui::TextUnformatted(
                host::fill(text::kTipHits, {{"hits", std::to_string(player->hits)},
                                            {"boosts", std::to_string(player->boosts)}})
                    .c_str());
            ImGui::TextUnformatted(
                host::fill(text::kTipSpeed, {{"speed", decimal(player->car.speed, 1)}}).c_str());
            ImGui::EndTooltip();
        }
    }
    if (clicked) {
        if (!under) {
            selected_.clear();
        } else if (selected_.empty()) {
            selected_ = under->name;
        } else if (selected_ == under->name) {
            selected_.clear();
        } else {
            submit("sim bump " + consoleWord(selected_) + " " + consoleWord(under->name));
            selected_.clear();
            focusInput_ = true;
        }
    }
    ImGui::End();
}

// --- 6. speed

void WindowUi::speedPane(const ImVec2& pos, const ImVec2& size, Shown* shown) {
    shown->panes.push_back(rectOf(text::kSpeedPane, pos, size));
    ImGui::SetNextWindowPos(pos, ImGuiCond_Always);
    ImGui::SetNextWindowSize(size, ImGuiCond_Always);
    ImGui::Begin(text::kSpeedPane, nullptr, kPaneFlags);
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    plot::PlotOptions options = plot::liveOptions(state_.clock(), kSpeedPaneSeconds);
    state_.readHistory([&](const plot::SpeedHistory& history) {
        const plot::PlotLayout layout = plot::layoutSpeedPlot(
            origin,
            ImVec2(origin.x + std::max(avail.x, 10.0f), origin.y + std::max(avail.y, 10.0f)),
            history, options);
        plot::drawSpeedPlot(ImGui::GetWindowDrawList(), layout, history, options);
    });
    ImGui::Dummy(avail);
    ImGui::End();
}

}  // namespace tarvel::window
