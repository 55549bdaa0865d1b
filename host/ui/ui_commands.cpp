// The `ui` commands and the input they give the settings screen: clicks, hovering, drags,
// typing, and finding an item by its label (in the probe context, before any input moves).
//
// Index of this file:
// [SECTION] Small helpers
// [SECTION] Input
// [SECTION] The commands
#include <algorithm>
#include <charconv>
#include <cmath>
#include <span>
#include <utility>

#include "core/messages.h"
#include "core/numbers.h"
#include "ui/messages.h"
#include "ui/screen_impl.h"

namespace tarvel::ui {
namespace {

//-----------------------------------------------------------------------------
// [SECTION] Small helpers
//-----------------------------------------------------------------------------

std::string joinWords(std::span<const std::string> words) {
    std::string out;
    for (const std::string& word : words) {
        if (!out.empty())
            out += ' ';
        out += word;
    }
    return out;
}

// A word that reads as a number no double holds finitely ("inf", "nan", "1e400").
bool nonFinite(const std::string& text) {
    double value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ptr == end && !text.empty() &&
           (ec == std::errc::result_out_of_range || (ec == std::errc() && !std::isfinite(value)));
}

// Puts each panel's window in the probe context where it is on the screen.
class CopyPlaces final : public PanelObserver {
public:
    explicit CopyPlaces(const std::unordered_map<std::string, WindowPlace>& places)
        : places_(places) {}
    void placePanel(const PanelInfo& panel) override {
        auto it = places_.find(panel.windowName);
        if (it == places_.end())
            return;
        ImGui::SetNextWindowPos(it->second.pos, ImGuiCond_Always);
        ImGui::SetNextWindowSize(it->second.size, ImGuiCond_Always);
        ImGui::SetNextWindowScroll(it->second.scroll);
    }
    void beforePanel(const PanelInfo&) override {}
    void afterPanel(const PanelInfo&, bool) override {}

private:
    const std::unordered_map<std::string, WindowPlace>& places_;
};

}  // namespace

//-----------------------------------------------------------------------------
// [SECTION] Input
//-----------------------------------------------------------------------------

void SettingsScreen::Impl::frameAt(ImVec2 point, bool down) {
    mouse = point;
    const bool released = mouseDown && !down;
    mouseDown = down;
    drawFrame(nullptr);
    if (released)
        lastRelease = ImGui::GetTime();
}

void SettingsScreen::Impl::clickGap() {
    if (lastRelease < 0)
        return;
    // In frames, as the gap is counted: the clock adds up each frame's step.
    const double gap = kClickGapFrames * static_cast<double>(kFrameSeconds);
    const double missing = gap - (ImGui::GetTime() - lastRelease);
    if (missing > 0.5 * kFrameSeconds)
        drawFrame(nullptr, static_cast<float>(missing));
}

// One frame of the probe context with its mouse at `point` and no button down; the screen's
// context is current again afterwards.
void SettingsScreen::Impl::probeFrame(ImVec2 point) {
    ImGui::SetCurrentContext(probe.get());
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(kDisplayWidth, kDisplayHeight);
    io.DeltaTime = kFrameSeconds;
    io.MousePos = point;
    ImGui::NewFrame();
    CopyPlaces copy(places);
    panels.drawPanels(probe.get(), kLayout, &copy);
    ImGui::EndFrame();
    ImGui::SetCurrentContext(context.get());
}

std::optional<ItemSpot> SettingsScreen::Impl::findItem(const std::string& label) {
    // New windows need their first frames on the screen before their items can be found; these
    // frames keep the input as it stands.
    for (int i = 0; i < kSettleFrames; ++i)
        drawFrame(nullptr);
    const std::vector<PanelInfo> listed = panels.panels();
    places.clear();
    for (const PanelInfo& panel : listed) {
        ImGuiWindow* window = ImGui::FindWindowByName(panel.windowName.c_str());
        if (window != nullptr && window->WasActive)
            places[panel.windowName] = WindowPlace{window->Pos, window->Size, window->Scroll};
    }
    const ImVec2 away(-FLT_MAX, -FLT_MAX);
    for (int i = 0; i < kSettleFrames; ++i)
        probeFrame(away);

    std::optional<ItemSpot> found;
    bool first = true;
    for (const PanelInfo& panel : listed) {
        if (!places.contains(panel.windowName))
            continue;
        const bool firstPanel = std::exchange(first, false);
        ImGui::SetCurrentContext(probe.get());
        ImGuiWindow* window = ImGui::FindWindowByName(panel.windowName.c_str());
        if (window == nullptr || !window->WasActive) {
            ImGui::SetCurrentContext(context.get());
            continue;
        }
        // The panel opens no identifier scope of its own: its items' ids are seeded by the
        // window's, as the window's own GetID does.
        const ImGuiID id = ImHashStr(label.c_str(), 0, window->ID);
        const ImRect inner = window->InnerRect;
        const float x = window->DC.CursorStartPos.x + 2.0f;
        ImGui::SetCurrentContext(context.get());
        // Dear ImGui floors the mouse position before it tests an item, so a point hovers as its
        // whole pixel does: each pixel is tried once, with a frame of its own.
        std::vector<std::pair<ImVec2, bool>> tried;
        auto hovers = [&](ImVec2 point) {
            const ImVec2 at(std::floor(point.x), std::floor(point.y));
            for (const auto& [pixel, answer] : tried) {
                if (pixel.x == at.x && pixel.y == at.y)
                    return answer;
            }
            probeFrame(point);
            const bool answer = probe.get()->HoveredId == id;
            tried.emplace_back(at, answer);
            return answer;
        };
        // The search below, done before for this label on this panel in the same place, finds
        // the same spot when the pixels on either side of each edge it found answer as they
        // did: a few frames instead of the walk and the halvings.
        const WindowPlace& place = places[panel.windowName];
        const auto known = foundItems.find(label);
        if (firstPanel && known != foundItems.end() &&
            known->second.sameSearch(panel.windowName, place, inner, x)) {
            const FoundItem& f = known->second;
            const float midY = (f.top + f.bottom) / 2;
            const bool same = (f.firstStep || !hovers(ImVec2(x, f.hitY - kProbeStep))) &&
                              hovers(ImVec2(x, f.hitY)) && hovers(ImVec2(x, std::floor(f.top))) &&
                              !hovers(ImVec2(x, std::floor(f.top) - 1)) &&
                              hovers(ImVec2(x, std::floor(f.bottom))) &&
                              !hovers(ImVec2(x, std::floor(f.bottom) + 1)) &&
                              hovers(ImVec2(std::floor(f.left), midY)) &&
                              !hovers(ImVec2(std::floor(f.left) - 1, midY)) &&
                              hovers(ImVec2(std::floor(f.right), midY)) &&
                              !hovers(ImVec2(std::floor(f.right) + 1, midY));
            if (same) {
                found = f.spot;
                break;
            }
            tried.clear();
        }
        // Every widget of a panel starts at the left of the content region: walk the mouse down
        // that edge until the item reports hovered.
        std::optional<float> hitY;
        for (float y = inner.Min.y + 1.0f; y < inner.Max.y; y += kProbeStep) {
            if (hovers(ImVec2(x, y))) {
                hitY = y;
                break;
            }
        }
        if (!hitY)
            continue;
        // Then its edges, by halving the distance between a point inside and one outside.
        auto edge = [&](ImVec2 inside, ImVec2 outside) {
            for (int i = 0; i < 16; ++i) {
                const ImVec2 mid((inside.x + outside.x) / 2, (inside.y + outside.y) / 2);
                if (hovers(mid)) {
                    inside = mid;
                } else {
                    outside = mid;
                }
            }
            return inside;
        };
        const ImVec2 at(x, *hitY);
        const float top = edge(at, ImVec2(x, *hitY - kProbeStep)).y;
        const float bottom = edge(at, ImVec2(x, std::min(*hitY + 64.0f, inner.Max.y))).y;
        const float midY = (top + bottom) / 2;
        const float left = edge(ImVec2(x, midY), ImVec2(inner.Min.x, midY)).x;
        const float right = edge(ImVec2(x, midY), ImVec2(inner.Max.x, midY)).x;
        // Dear ImGui lays items out on whole pixels: the edges found lie within a fraction of
        // a pixel inside them.
        ItemSpot spot;
        spot.rect =
            ImRect(std::round(left), std::round(top), std::round(right), std::round(bottom));
        spot.point = ImVec2(spot.rect.Min.x + 4.0f, std::floor(spot.rect.GetCenter().y));
        found = spot;
        if (firstPanel) {
            foundItems[label] = FoundItem{
                panel.windowName, place, inner, x,   *hitY, *hitY <= inner.Min.y + 1.0f, top,
                bottom,           left,  right, spot};
        }
        break;
    }
    // The probe context's mouse leaves, so that its panels show no hover of their own.
    probeFrame(away);
    return found;
}

host::CommandResult UiCommands::withItem(const std::string& command, const std::string& label,
                                         const std::function<void(const ItemSpot&)>& action) {
    const bool found = screen.onRenderThread([&] {
        std::optional<ItemSpot> spot = screen.findItem(label);
        if (!spot)
            return false;
        // Found: only now does the input move. A button still held is released where it is,
        // as a user lets go before reaching for the next item.
        if (screen.mouseDown)
            screen.frameAt(screen.mouse, false);
        screen.mouse = spot->point;
        action(*spot);
        return true;
    });
    if (!found) {
        return host::CommandResult::Error(
            host::fill(text::kNoItem, {{"command", command}, {"label", label}}));
    }
    return host::CommandResult::Ok();
}

//-----------------------------------------------------------------------------
// [SECTION] The commands
//-----------------------------------------------------------------------------

UiCommands::UiCommands(SettingsScreen::Impl& s) : screen(s) {
    static constexpr host::CommandRow<UiCommands> kUiCommands[] = {
        {"ui frames", text::kFramesUsage, text::kFramesHelp, &UiCommands::frames, 1, 1},
        {"ui hover", text::kHoverUsage, text::kHoverHelp, &UiCommands::hover, 1, host::kAnyCount},
        {"ui click", text::kClickUsage, text::kClickHelp, &UiCommands::click, 1, host::kAnyCount},
        {"ui press", text::kPressUsage, text::kPressHelp, &UiCommands::press, 0, 0},
        {"ui release", text::kReleaseUsage, text::kReleaseHelp, &UiCommands::release, 0, 0},
        {"ui drag", text::kDragUsage, text::kDragHelp, &UiCommands::drag, 2, host::kAnyCount},
        {"ui type", text::kTypeUsage, text::kTypeHelp, &UiCommands::type, 2, host::kAnyCount},
        {"ui show", text::kShowUsage, text::kShowHelp, &UiCommands::show, 0, 0},
    };
    handles = host::addCommands(screen.host, *this, kUiCommands);
}

host::CommandResult UiCommands::frames(std::span<const std::string> args) {
    const std::optional<long long> n = host::parseInteger(args[0], 1, kMaxFrames);
    if (!n) {
        return host::CommandResult::Error(
            host::fill(text::kFramesCount, {{"max", std::to_string(kMaxFrames)}}));
    }
    const int count = static_cast<int>(*n);
    screen.onRenderThread([&] { screen.drawFrames(count); });
    return host::CommandResult::Ok();
}

host::CommandResult UiCommands::hover(std::span<const std::string> args) {
    // Over the middle of the item, where a user would rest the mouse.
    return withItem("ui hover", joinWords(args), [&](const ItemSpot& spot) {
        screen.frameAt(ImVec2(std::floor(spot.rect.GetCenter().x), spot.point.y), false);
    });
}

host::CommandResult UiCommands::click(std::span<const std::string> args) {
    return withItem("ui click", joinWords(args), [&](const ItemSpot& spot) {
        screen.clickGap();
        screen.frameAt(spot.point, false);
        screen.frameAt(spot.point, true);
        screen.frameAt(spot.point, false);
    });
}

host::CommandResult UiCommands::press(std::span<const std::string>) {
    screen.onRenderThread([&] {
        screen.clickGap();
        screen.frameAt(screen.mouse, true);
    });
    return host::CommandResult::Ok();
}

host::CommandResult UiCommands::release(std::span<const std::string>) {
    screen.onRenderThread([&] { screen.frameAt(screen.mouse, false); });
    return host::CommandResult::Ok();
}

host::CommandResult UiCommands::drag(std::span<const std::string> args) {
    // The label may have spaces: the numbers are the last one or two words.
    for (std::size_t i = args.size() >= 3 ? args.size() - 2 : 0; i < args.size(); ++i) {
        if (nonFinite(args[i]))
            return host::CommandResult::Error(
                host::fill(text::kDragNotFinite, {{"text", args[i]}}));
    }
    std::optional<double> to;
    std::optional<double> from = 0.5;
    std::size_t labelWords = 0;
    if (args.size() >= 3 && host::parseNumber(args[args.size() - 1]) &&
        host::parseNumber(args[args.size() - 2])) {
        to = host::parseNumber(args[args.size() - 2]);
        from = host::parseNumber(args[args.size() - 1]);
        labelWords = args.size() - 2;
    } else {
        to = host::parseNumber(args.back());
        labelWords = args.size() - 1;
    }
    if (!to || !from)
        return host::CommandResult::WrongArguments();
    const double toFraction = *to;
    const double fromFraction = *from;
    return withItem("ui drag", joinWords(args.first(labelWords)), [&](const ItemSpot& spot) {
        // A slider's value follows the middle of its grab, which moves between the ends minus
        // the grab's padding and size.
        const double padding = 2.0;
        const double grab = ImGui::GetStyle().GrabMinSize;
        const double start = spot.rect.Min.x + padding + grab / 2;
        const double usable = spot.rect.GetWidth() - 2 * padding - grab;
        const float y = spot.point.y;
        auto at = [&](double f) {
            // The mouse stays on the display, as a real one does: a fraction far past an end
            // of the slider reaches that end and no further. Dear ImGui floors the mouse
            // position: round it here instead.
            const double x =
                std::clamp(start + f * usable, 0.0, static_cast<double>(kDisplayWidth) - 1.0);
            return ImVec2(static_cast<float>(std::round(x)), y);
        };
        screen.clickGap();
        screen.frameAt(at(fromFraction), false);
        screen.frameAt(at(fromFraction), true);
        for (int step = 1; step <= kDragSteps; ++step) {
            const double f = fromFraction + (toFraction - fromFraction) * step / kDragSteps;
            screen.frameAt(at(f), true);
        }
        screen.frameAt(at(toFraction), false);
    });
}

host::CommandResult UiCommands::type(std::span<const std::string> args) {
    const std::string typedText = args.back();
    for (char c : typedText) {
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7e)
            return host::CommandResult::Error(text::kTypeText);
    }
    return withItem("ui type", joinWords(args.first(args.size() - 1)), [&](const ItemSpot& spot) {
        screen.clickGap();
        screen.frameAt(spot.point, false);
        screen.ctrl = true;
        screen.frameAt(spot.point, true);
        screen.frameAt(spot.point, false);
        screen.ctrl = false;
        screen.typed = typedText;
        screen.drawFrame(nullptr);
        screen.enter = true;
        screen.drawFrame(nullptr);
        screen.enter = false;
        screen.drawFrame(nullptr);
    });
}

host::CommandResult UiCommands::show(std::span<const std::string>) {
    std::vector<std::string> lines = screen.onRenderThread([&] { return screen.showFrame(); });
    for (const std::string& line : lines)
        screen.host.log(line);
    return host::CommandResult::Ok();
}

}  // namespace tarvel::ui
