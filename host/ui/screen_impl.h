#pragma once
// The headless settings screen's insides, shared by its two sources: settings_screen.cpp (the
// context, the render thread, frames, the screenshot) and ui_commands.cpp (input, finding an
// item, the `ui` commands). Nothing else includes it.
#include <imgui.h>
#include <imgui_internal.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "ui/headless_context.h"
#include "ui/panel_host.h"
#include "ui/settings_screen.h"

#if TARVEL_WITH_GL
#include "ui/gl_renderer.h"
#endif

namespace tarvel::ui {

// Where the panels' windows go on first use: one below the other, at the left.
inline constexpr float kMargin = 16.0f;
inline constexpr PanelLayout kLayout{kMargin, kMargin, kDisplayWidth - 2 * kMargin, 280.0f,
                                     kMargin};

// Dear ImGui 1.86 reads keys through io.KeyMap: our own key numbers for the keys we press.
inline constexpr int kEnterKey = 13;
inline constexpr int kEscapeKey = 27;

// Frames between two clicks, so that two clicks in a row never make a double click
// (io.MouseDoubleClickTime is 0.30 s). The frames a gap still needs are drawn as one frame of
// their length: nothing moves in them, and Dear ImGui's clock passes the same time.
inline constexpr int kClickGapFrames = 24;
// Steps of the search that moves the mouse over a window to find an item.
inline constexpr float kProbeStep = 3.0f;
// Frames a drag takes from its press to its release.
inline constexpr int kDragSteps = 4;
// Enough to run a window's first frames.
inline constexpr int kSettleFrames = 2;
inline constexpr int kMaxFrames = 100000;

// What one panel drew in one frame, as Dear ImGui's text log gave it.
struct PanelText {
    PanelInfo panel;
    std::vector<std::string> lines;
    // Dear ImGui ends its log at the end of any top-level window, and a tooltip is one: the
    // panel's rows after its tooltip are missing from `lines`.
    bool cutByTooltip = false;
};
using FrameText = std::vector<PanelText>;

// Where an item sits: a point inside it and its rectangle, in screen pixels.
struct ItemSpot {
    ImVec2 point;
    ImRect rect;
};

// Where a panel's window is in the screen's context, for the probe context to copy.
struct WindowPlace {
    ImVec2 pos;
    ImVec2 size;
    ImVec2 scroll;
};

// An item found by the search (findItem): where the search ran, what it found on the way (the
// step of its walk that hovered the item, the edges as its halvings left them) and the spot.
struct FoundItem {
    std::string windowName;
    WindowPlace place;
    ImRect inner;  // the probe context's copy of the window
    float x = 0;   // the line the walk went down
    float hitY = 0;
    bool firstStep = false;  // the walk's first step hovered it
    float top = 0, bottom = 0, left = 0, right = 0;
    ItemSpot spot;

    bool sameSearch(const std::string& name, const WindowPlace& at, const ImRect& in,
                    float line) const {
        return windowName == name && place.pos.x == at.pos.x && place.pos.y == at.pos.y &&
               place.size.x == at.size.x && place.size.y == at.size.y &&
               place.scroll.x == at.scroll.x && place.scroll.y == at.scroll.y &&
               inner.Min.x == in.Min.x && inner.Min.y == in.Min.y && inner.Max.x == in.Max.x &&
               inner.Max.y == in.Max.y && x == line;
    }
};

struct UiCommands;

struct SettingsScreen::Impl {
    Impl(host::Host& h, PanelHost* shared);
    ~Impl();

    // --- drawing [render thread]
    void renderLoop();
    // A frame of the fixed step, or of `seconds` (a click's gap).
    void drawFrame(FrameText* shown, float seconds = kFrameSeconds);
    // `count` frames with the input as it stands, inside a job: between them another drawer
    // waiting for the turn (the window) draws.
    void drawFrames(int count);
    std::vector<std::string> showFrame();
    int screenHeight();
    std::optional<ItemSpot> findItem(const std::string& label);
    void probeFrame(ImVec2 point);
    void frameAt(ImVec2 point, bool down);
    void clickGap();

    // Runs `job` on the render thread and waits for it.
    // [game thread]
    template <typename F>
    auto onRenderThread(F job) -> decltype(job());

    host::Host& host;
    std::unique_ptr<PanelHost> ownPanels;
    PanelHost& panels;
    // The `ui` commands; they go first when the screen goes.
    std::unique_ptr<UiCommands> commands;

    // Work for the render thread.
    std::mutex jobsMutex;
    std::condition_variable jobsChanged;
    std::deque<std::function<void()>> jobs;
    bool stopping = false;
    bool continuous = false;
    bool busy = false;
    std::condition_variable idle;

    std::atomic<std::uint64_t> frames{0};

    // --- the render thread's own [render thread]
    // Made on the game thread, with the screen, and destroyed there after the render thread.
    HeadlessContext context;
    // The turn the job or frame in progress holds.
    std::unique_lock<std::mutex>* turn = nullptr;
    // A second context, sharing the fonts, in which the search for an item moves its own mouse
    // over copies of the panels' windows, so that the screen's input stays where it is until
    // the item is found.
    HeadlessContext probe;
    std::unordered_map<std::string, WindowPlace> places;
    // The last item found for each label, for a search of it in the same place again.
    std::unordered_map<std::string, FoundItem> foundItems;
    ImVec2 mouse{-FLT_MAX, -FLT_MAX};
    bool mouseDown = false;
    bool ctrl = false;
    bool enter = false;
    std::string typed;
    // Dear ImGui's clock at the last release of the button; below 0: none yet.
    double lastRelease = -1;
    // Dear ImGui's log hands its text over through the clipboard function.
    bool capturing = false;
    std::string captured;
    std::string clipboard;
#if TARVEL_WITH_GL
    std::unique_ptr<GlRenderer> gl;
#endif

    std::thread thread;
};

// The `ui` family's table and its commands (ui_commands.cpp): the input a script gives the screen
// and what it shows.
// [game thread]
struct UiCommands {
    explicit UiCommands(SettingsScreen::Impl& screen);
    UiCommands(const UiCommands&) = delete;
    UiCommands& operator=(const UiCommands&) = delete;

    host::CommandResult frames(std::span<const std::string> args);
    host::CommandResult hover(std::span<const std::string> args);
    host::CommandResult click(std::span<const std::string> args);
    host::CommandResult press(std::span<const std::string> args);
    host::CommandResult release(std::span<const std::string> args);
    host::CommandResult drag(std::span<const std::string> args);
    host::CommandResult type(std::span<const std::string> args);
    host::CommandResult show(std::span<const std::string> args);
    // Finds the item by its label on the render thread and runs `action` there; the "no item"
    // error when there is none.
    host::CommandResult withItem(const std::string& command, const std::string& label,
                                 const std::function<void(const ItemSpot&)>& action);

    SettingsScreen::Impl& screen;
    std::vector<host::CommandHandle> handles;
};

template <typename F>
auto SettingsScreen::Impl::onRenderThread(F job) -> decltype(job()) {
    using Result = decltype(job());
    std::packaged_task<Result()> task(std::move(job));
    std::future<Result> done = task.get_future();
    {
        std::lock_guard lock(jobsMutex);
        jobs.emplace_back([&task] { task(); });
    }
    jobsChanged.notify_all();
    return done.get();
}

}  // namespace tarvel::ui
