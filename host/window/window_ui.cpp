// The window's frame, part by part (the console and the arena: console_pane.cpp,
// arena_pane.cpp).
//
// Index of this file:
// [SECTION] Layout: WindowUi::frame, the panes for the window's size, in drawing order
// [SECTION] Borders: dragging the borders between panes
// [SECTION] Clock bar: the host clock and its buttons
// [SECTION] Settings: the panel host's panels, tiled in the Settings area
// [SECTION] Speed: the run's speed plot, zoomed and panned
// [SECTION] Pacing: when the next frame is due without input
#include "window/window_ui.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <imgui_internal.h>

#include "core/messages.h"
#include "core/numbers.h"
#include "plot/messages.h"
#include "plot/speed_plot.h"
#include "window/messages.h"
#include "window/pane.h"

namespace tarvel::window {
namespace {

constexpr ImU32 kBorderColour = IM_COL32(110, 120, 140, 255);
// While only the speed curves move (the time axis scrolls), this many frames a second do.
constexpr double kScrollFramesPerSecond = 10.0;
// Frames drawn for the keyboard focus to land, at most, before waiting for input again.
constexpr int kSettlingFrames = 30;

std::string decimal(double value, int decimals) {
    char text[48];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

ShownRect rectOf(const char* name, const Rect& r) {
    return ShownRect{name, r.x, r.y, r.w, r.h};
}

// Tiles the settings panels inside the Settings area, one below the other, gives each at least
// the width it draws at (scrolled sideways when the area is narrower), and notes where each one's
// first item lies.
class PanelTiler final : public ui::PanelObserver {
public:
    PanelTiler(const Rect& area, std::size_t count,
               std::vector<std::pair<std::string, float>>* widths, Shown* shown)
        : area_(area), widths_(widths), shown_(shown) {
        each_ = std::floor(area.h / static_cast<float>(std::max<std::size_t>(count, 1)));
    }
    void placePanel(const ui::PanelInfo& panel) override {
        ImGui::SetNextWindowPos(ImVec2(area_.x, area_.y + each_ * static_cast<float>(placed_)),
                                ImGuiCond_Always);
        ImGui::SetNextWindowSize(ImVec2(area_.w, each_), ImGuiCond_Always);
        ++placed_;
        const float padding = ImGui::GetStyle().WindowPadding.x * 2.0f;
        const float wanted = std::max(kSettingsWidth - padding, widthOf(panel));
        const float visible = area_.w - padding - ImGui::GetStyle().ScrollbarSize;
        if (wanted > visible)
            ImGui::SetNextWindowContentSize(ImVec2(wanted, 0.0f));
    }
    void beforePanel(const ui::PanelInfo& panel) override {
        ImGuiWindow* window = ImGui::GetCurrentWindow();
        ShownRect r{panel.title, window->Pos.x, window->Pos.y, window->Size.x, window->Size.y};
        const ImVec2 start = ImGui::GetCursorScreenPos();
        const float half = ImGui::GetFrameHeight() * 0.5f;
        r.itemX = start.x + half;
        r.itemY = start.y + half;
        r.contentW = window->ContentRegionRect.GetWidth();
        r.scrollsX = window->ScrollbarX;
        shown_->panels.push_back(r);
    }
    void afterPanel(const ui::PanelInfo& panel, bool intact) override {
        if (!intact)
            return;
        // The widest the panel's items reached: its contents get that much next frame.
        const ImGuiWindow* window = ImGui::GetCurrentWindow();
        const float reached = std::max(window->DC.CursorMaxPos.x, window->DC.IdealMaxPos.x) -
                              window->DC.CursorStartPos.x;
        for (auto& [name, width] : *widths_) {
            if (name == panel.windowName) {
                width = std::max(width, reached);
                return;
            }
        }
        widths_->emplace_back(panel.windowName, reached);
    }

private:
    float widthOf(const ui::PanelInfo& panel) const {
        for (const auto& [name, width] : *widths_) {
            if (name == panel.windowName)
                return width;
        }
        return 0.0f;
    }

    Rect area_;
    std::vector<std::pair<std::string, float>>* widths_;
    Shown* shown_;
    float each_ = 0.0f;
    int placed_ = 0;
};

}  // namespace

WindowUi::WindowUi(WindowState& state, WindowLinks links)
    : state_(state),
      links_(std::move(links)),
      console_(state, links_.linesSince, links_.submit, links_.keys),
      arena_(state, links_.submit, links_.drive, console_.focus()) {}

//-----------------------------------------------------------------------------
// [SECTION] Layout: WindowUi::frame, the panes for the window's size, in drawing order
//-----------------------------------------------------------------------------

void WindowUi::frame(ImGuiContext* context, std::uint64_t frames) {
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    Shown shown;
    shown.width = static_cast<int>(display.x);
    shown.height = static_cast<int>(display.y);
    clock_ = state_.clockReading();
    const sim::SnapshotPtr snapshot = state_.snapshot();
    // The history is the game thread's; the panes draw from this thread's copy, with no lock
    // held. The arena takes its players' colours from it, so it is taken first.
    const std::uint64_t version = state_.copyHistory(historyVersion_, &history_);
    if (version != historyVersion_)
        moments_ = plot::momentsOf(history_, plot::plotStart(history_));
    historyVersion_ = version;

    // The borders first: a drag moves the panes in the same frame.
    borders(layoutPanes(display.x, display.y, split_), &shown);
    const PaneLayout layout = layoutPanes(display.x, display.y, split_);
    matchRunning_ = snapshot && snapshot->match.running;
    clockBar(layout.clock, &shown);
    settingsArea(context, layout.settings, &shown);
    console_.draw(layout.console, &shown);
    arena_.draw(layout.arena, snapshot, history_, &shown);
    speedPane(layout.speed, &shown);
    settlingFrames_ = console_.focus().settling() ? settlingFrames_ + 1 : 0;
    state_.setShown(std::move(shown), frames + 1);
}

//-----------------------------------------------------------------------------
// [SECTION] Borders: dragging the borders between panes
//-----------------------------------------------------------------------------

void WindowUi::borders(const PaneLayout& layout, Shown* shown) {
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    struct Each {
        Border which;
        const char* name;
        const char* window;
    } const each[] = {{Border::Columns, text::kBorderColumns, "##border columns"},
                      {Border::LeftColumn, text::kBorderLeft, "##border left"},
                      {Border::RightColumn, text::kBorderRight, "##border right"}};
    // Each border is a window of its own, exactly as large as the gap it fills, so that it
    // takes no click meant for a pane wherever Dear ImGui stacks it.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, ImVec2(1, 1));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    for (const Each& e : each) {
        const Rect& r = layout.border(e.which);
        shown->borders.push_back(ShownPoint{e.name, r.x + r.w * 0.5f, r.y + r.h * 0.5f});
        const ImVec2 size(std::max(r.w, 1.0f), std::max(r.h, 1.0f));
        ImGui::SetNextWindowPos(ImVec2(r.x, r.y), ImGuiCond_Always);
        ImGui::SetNextWindowSize(size, ImGuiCond_Always);
        ImGui::Begin(e.window, nullptr,
                     ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground |
                         ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus |
                         ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav |
                         ImGuiWindowFlags_NoScrollWithMouse);
        ImGui::InvisibleButton("##border", size);
        const bool across = e.which == Border::Columns;
        if (ImGui::IsItemActive()) {
            const ImVec2 mouse = ImGui::GetIO().MousePos;
            split_ = dragBorder(split_, e.which, across ? mouse.x : mouse.y, display.x, display.y);
        }
        if (ImGui::IsItemHovered() || ImGui::IsItemActive()) {
            ImGui::SetMouseCursor(across ? ImGuiMouseCursor_ResizeEW : ImGuiMouseCursor_ResizeNS);
            ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(r.x, r.y),
                                                      ImVec2(r.x + r.w, r.y + r.h), kBorderColour);
        }
        // A drag needs no keys: they go back to the console once it ends.
        if (ImGui::IsItemDeactivated())
            console_.focus().giveBack();
        ImGui::End();
    }
    ImGui::PopStyleVar(3);
}

//-----------------------------------------------------------------------------
// [SECTION] Clock bar: the host clock and its buttons
//-----------------------------------------------------------------------------

void WindowUi::clockBar(const Rect& area, Shown* shown) {
    shown->panes.push_back(rectOf(text::kClockPane, area));
    ImGui::SetNextWindowPos(ImVec2(area.x, area.y), ImGuiCond_Always);
    ImGui::SetNextWindowSize(ImVec2(area.w, area.h), ImGuiCond_Always);
    ImGui::Begin(text::kClockPane, nullptr, kPaneFlags | ImGuiWindowFlags_NoTitleBar);
    const std::string reading =
        host::fill(text::kClockReading, {{"seconds", decimal(state_.clock(), 3)}});
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(reading.c_str());
    const ClockMode mode = clock_.mode;
    auto button = [&](const char* label, bool active, bool enabled) {
        ImGui::SameLine();
        ImGui::BeginDisabled(!enabled);
        if (active)
            ImGui::PushStyleColor(ImGuiCol_Button, ImGui::GetStyleColorVec4(ImGuiCol_ButtonActive));
        const bool pressed = ImGui::Button(label);
        if (active)
            ImGui::PopStyleColor();
        ImGui::EndDisabled();
        const ImVec2 min = ImGui::GetItemRectMin();
        const ImVec2 max = ImGui::GetItemRectMax();
        shown->buttons.push_back(ShownPoint{label, (min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f});
        return pressed;
    };
    if (button(text::kPause, mode == ClockMode::Paused, true) && links_.setClock)
        links_.setClock(ClockMode::Paused);
    if (button(text::kNormal, mode == ClockMode::Normal, true) && links_.setClock)
        links_.setClock(ClockMode::Normal);
    if (button(text::kSlow, mode == ClockMode::Slow, true) && links_.setClock)
        links_.setClock(ClockMode::Slow);
    // A script's clock moves with its waits only: between its lines Step cannot move it.
    const bool canStep = clock_.phase == ClockPhase::Following ||
                         (clock_.phase == ClockPhase::Playing && mode == ClockMode::Paused) ||
                         (clock_.phase == ClockPhase::Still && !clock_.script);
    if (button(text::kStep, false, canStep) && links_.step)
        links_.step();
    // A match: played with the button's lines, or stopped.
    if (button(matchRunning_ ? text::kStopMatch : text::kPlayMatch, false, true)) {
        if (matchRunning_ && links_.submit)
            links_.submit(text::kStopLine);
        else if (!matchRunning_ && links_.playMatch)
            links_.playMatch();
        console_.focus().giveBack();
    }
    ImGui::SameLine();
    const std::string rate = mode == ClockMode::Slow ? "0.1" : "1";
    std::string status;
    switch (clock_.phase) {
        case ClockPhase::Following:
            status = mode == ClockMode::Paused ? std::string(text::kFollowingPaused)
                                               : host::fill(text::kFollowing, {{"rate", rate}});
            break;
        case ClockPhase::Playing:
            status = mode == ClockMode::Paused ? std::string(text::kPlayingPaused)
                                               : host::fill(text::kPlaying, {{"rate", rate}});
            break;
        case ClockPhase::Still:
            status = clock_.script ? std::string(text::kStillScript)
                                   : host::fill(text::kStill, {{"rate", rate}});
            break;
    }
    ImGui::TextDisabled("%s", status.c_str());
    ImGui::End();
}

//-----------------------------------------------------------------------------
// [SECTION] Settings: the panel host's panels, tiled in the Settings area
//-----------------------------------------------------------------------------

void WindowUi::settingsArea(ImGuiContext* context, const Rect& area, Shown* shown) {
    shown->panes.push_back(rectOf(text::kSettingsPane, area));
    const std::size_t count = links_.panels ? links_.panels->panelTitles().size() : 0;
    // A panel's window that appears takes the focus; the console takes it back.
    if (count != panelCount_) {
        panelCount_ = count;
        console_.focus().panelAppeared();
    }
    if (count == 0) {
        ImGui::SetNextWindowPos(ImVec2(area.x, area.y), ImGuiCond_Always);
        ImGui::SetNextWindowSize(ImVec2(area.w, area.h), ImGuiCond_Always);
        ImGui::Begin(text::kSettingsPane, nullptr, kPaneFlags);
        ImGui::TextWrapped("%s", text::kNoPanels);
        ImGui::End();
        return;
    }
    PanelTiler tiler(area, count, &panelWidths_, shown);
    ui::PanelLayout layout;
    layout.x = area.x;
    layout.y = area.y;
    layout.width = area.w;
    layout.height = area.h / static_cast<float>(count);
    layout.gap = 0.0f;
    layout.windowFlags = ImGuiWindowFlags_HorizontalScrollbar;
    // A panel's window that appears while the input line has the keyboard must not take it.
    const bool keep = context->ActiveIdNoClearOnFocusLoss;
    if (console_.focus().keepInputActive())
        context->ActiveIdNoClearOnFocusLoss = true;
    links_.panels->drawPanels(context, layout, &tiler);
    context->ActiveIdNoClearOnFocusLoss = keep;
}

//-----------------------------------------------------------------------------
// [SECTION] Speed: the run's speed plot, zoomed and panned
//-----------------------------------------------------------------------------

void WindowUi::speedPane(const Rect& area, Shown* shown) {
    shown->panes.push_back(rectOf(text::kSpeedPane, area));
    ImGui::SetNextWindowPos(ImVec2(area.x, area.y), ImGuiCond_Always);
    ImGui::SetNextWindowSize(ImVec2(area.w, area.h), ImGuiCond_Always);
    ImGui::Begin(text::kSpeedPane, nullptr, kPaneFlags);
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    plot::PlotOptions options;
    options.now = state_.clock();
    options.emptyText = plot::text::kNoCarsYet;
    options.moments = &moments_;
    if (!following_) {
        options.from = viewFrom_;
        options.to = viewTo_;
    }
    curves_ = !history_.players().empty();
    const ImVec2 size(std::max(avail.x, 10.0f), std::max(avail.y, 10.0f));
    const plot::PlotLayout layout = plot::layoutSpeedPlot(
        origin, ImVec2(origin.x + size.x, origin.y + size.y), history_, options);
    plot::drawSpeedPlot(ImGui::GetWindowDrawList(), layout, history_, options);
    if (!following_) {
        const ImVec2 hint = ImGui::CalcTextSize(text::kSpeedHint);
        ImGui::GetWindowDrawList()->AddText(
            ImVec2(origin.x + size.x - hint.x - 4.0f, origin.y + 2.0f),
            IM_COL32(170, 172, 182, 255), text::kSpeedHint);
    }
    ImGui::InvisibleButton("##plot", size);
    speedInput(layout);
    labelTooltip(layout, shown);
    shown->speedFrom = layout.from;
    shown->speedTo = layout.to;
    shown->speedFollows = following_;
    shown->speedAxes[0] = layout.axesMin.x;
    shown->speedAxes[1] = layout.axesMax.x;
    shown->speedEvents[0] = layout.at(plot::plotStart(history_), 0.0f).x;
    shown->speedEvents[1] = layout.at(history_.lastTime(), 0.0f).x;
    for (const plot::LegendEntry& e : layout.legend)
        shown->legend.push_back(ShownPoint{e.text, e.at.x, e.at.y, rgbOf(e.colour)});
    ImGui::End();
}

void WindowUi::speedInput(const plot::PlotLayout& layout) {
    const ImGuiIO& io = ImGui::GetIO();
    // The console's input line keeps the keyboard (it is the active item): the plot takes the
    // mouse all the same.
    const bool hovered = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
    auto show = [&](double axisFrom, double axisTo) {
        viewFrom_ = layout.axis.toTime(axisFrom);
        viewTo_ = layout.axis.toTime(axisTo);
        following_ = false;
    };
    const bool pressed = hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Left);
    if (pressed) {
        // The second click of a double click fits the span again; a click begins a drag.
        const bool twice = ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left);
        following_ = following_ || twice;
        panning_ = !twice;
        // A click on the plot needs no keys: they go back to the console.
        console_.focus().giveBack();
    }
    if (!io.MouseDown[ImGuiMouseButton_Left])
        panning_ = false;
    const double span = layout.axisTo - layout.axisFrom;
    const float width = std::max(layout.axesMax.x - layout.axesMin.x, 1.0f);
    // A drag pans from the frame after its press: the press's own frame carries the pointer's
    // move onto the plot, which may be a jump (a touch, a pointer warped there), not a drag.
    if (panning_ && !pressed && io.MouseDelta.x != 0.0f && span > 0.0) {
        const double by = -static_cast<double>(io.MouseDelta.x / width) * span;
        show(layout.axisFrom + by, layout.axisTo + by);
    }
    if (hovered && io.MouseWheel != 0.0f && span > 0.0) {
        // Around the time under the pointer, which stays under it.
        const double at = layout.axisAt(io.MousePos.x);
        const double share = std::max(std::pow(kZoomPerNotch, static_cast<double>(io.MouseWheel)),
                                      kLeastZoomSpan / span);
        show(at - (at - layout.axisFrom) * share, at + (layout.axisTo - at) * share);
    }
}

void WindowUi::labelTooltip(const plot::PlotLayout& layout, Shown* shown) {
    for (const plot::LabelBox& box : layout.labels) {
        shown->speedLabels.push_back(ShownRect{box.lines.empty() ? "" : box.lines.front().text,
                                               box.min.x, box.min.y, box.max.x - box.min.x,
                                               box.max.y - box.min.y});
    }
    if (panning_ || !ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem))
        return;
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    const auto under = std::find_if(layout.labels.begin(), layout.labels.end(), [&](const auto& b) {
        return mouse.x >= b.min.x && mouse.x < b.max.x && mouse.y >= b.min.y && mouse.y < b.max.y;
    });
    if (under == layout.labels.end())
        return;
    shown->hoveredLabel = static_cast<int>(under - layout.labels.begin());
    std::vector<std::string>& lines = shown->tooltip;
    lines.clear();
    const std::size_t last = std::min(under->last, layout.marks.size());
    for (std::size_t i = under->first; i < last && lines.size() < kLabelTipLines; ++i) {
        lines.push_back(host::fill(
            text::kLabelTipLine,
            {{"time", host::formatNumber(layout.marks[i].time)}, {"text", layout.marks[i].text}}));
    }
    const std::size_t more = last - std::min(last, under->first + lines.size());
    if (more > 0)
        lines.push_back(host::fill(text::kLabelTipMore, {{"count", std::to_string(more)}}));
    ImGui::BeginTooltip();
    ImGui::PushTextWrapPos(ImGui::GetFontSize() * kLabelTipWidth);
    for (const std::string& line : lines)
        ImGui::TextUnformatted(line.c_str());
    ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
}

//-----------------------------------------------------------------------------
// [SECTION] Pacing: when the next frame is due without input
//-----------------------------------------------------------------------------

bool WindowUi::holdKeys() const {
    // Focus that cannot land keeps the keys no longer than it is worth frames.
    return console_.focus().holdKeys() && settlingFrames_ <= kSettlingFrames;
}

std::optional<double> WindowUi::nextFrameIn() const {
    // Focus that cannot land (a pane clipped away) is not worth frames for ever; a scroll
    // asked for lands in the next frame.
    if ((settlingFrames_ > 0 && settlingFrames_ <= kSettlingFrames) || console_.scrolling())
        return 0.0;
    if (!(clock_.rate > 0.0))
        return std::nullopt;
    if (clock_.phase == ClockPhase::Playing || arena_.moving())
        return 0.0;
    if (curves_)
        return 1.0 / kScrollFramesPerSecond;
    // The next whole second, a moment past it (a frame drawn a moment early would want another).
    const double now = state_.clock();
    return (std::floor(now + 0.01) + 1.0 - now) / clock_.rate + 0.002;
}

}  // namespace tarvel::window
