#include "window/render_thread.h"

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <optional>

#include "core/host.h"
#include "window/sdl_window.h"

namespace tarvel::window {
namespace {

using WallClock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How often the waiting thread looks at the state's change count. The game thread never calls
// into SDL or X (a dropped connection must find out only here), so a change cannot wake SDL's
// wait itself.
constexpr milliseconds kLook{10};
// Frames drawn after input, for Dear ImGui's hover and active states to settle.
constexpr int kSettleFrames = 2;

milliseconds until(WallClock::time_point when, WallClock::time_point now) {
    if (when <= now)
        return milliseconds{0};
    return std::min(kLook, std::chrono::ceil<milliseconds>(when - now));
}

}  // namespace

RenderThread::RenderThread(WindowState& state, WindowLinks links,
                           std::function<void(bool lost)> closed, int width, int height)
    : state_(state),
      links_(std::move(links)),
      closed_(std::move(closed)),
      width_(width),
      height_(height) {}

RenderThread::~RenderThread() {
    stop();
}

bool RenderThread::start(std::string* error) {
    std::promise<std::string> opened;
    std::future<std::string> result = opened.get_future();
    thread_ = std::thread([this, &opened] { run(opened); });
    *error = result.get();
    if (!error->empty()) {
        thread_.join();
        return false;
    }
    return true;
}

void RenderThread::stop() {
    stopping_ = true;
    if (thread_.joinable())
        thread_.join();
}

void RenderThread::run(std::promise<std::string>& opened) {
    const host::HostThread mine;
    std::string error;
    std::unique_ptr<SdlWindow> window = SdlWindow::open(width_, height_, &error);
    if (!window) {
        state_.closed();
        opened.set_value(error.empty() ? "?" : error);
        return;
    }
    refresh_ = window->refreshRate();
    opened.set_value("");

    WindowLinks links = links_;
    links.keys = SdlWindow::editKeys();
    WindowUi ui(state_, links);
    const auto interval = std::chrono::duration_cast<WallClock::duration>(
        std::chrono::duration<double>(1.0 / refresh_));
    WallClock::time_point lastFrame = WallClock::now() - interval;
    std::uint64_t seen = state_.changes() - 1;  // the first frame is due at once
    std::uint64_t frames = 0;
    int settle = kSettleFrames;
    // When something on screen next needs a frame (nullopt: nothing moves).
    std::optional<WallClock::time_point> due;
    bool lost = false;
    bool closedByUser = false;
    bool captureNext = false;
    auto wanted = [&](WallClock::time_point now) {
        return settle > 0 || window->eventsHeldBack() || state_.changes() != seen ||
               state_.captureWanted() || (due && *due <= now);
    };
    while (!stopping_) {
        WallClock::time_point now = WallClock::now();
        // Not more often than the display's rate; otherwise until the next frame something
        // needs, looking at the state's changes meanwhile.
        const milliseconds wait = wanted(now) ? until(lastFrame + interval, now)
                                  : due       ? until(*due, now)
                                              : kLook;
        window->waitForEvent(wait);
        const SdlWindow::Events events = window->pumpEvents();
        if (window->lost()) {
            lost = true;
            break;
        }
        if (events.close) {
            closedByUser = true;
            break;
        }
        if (events.input)
            settle = kSettleFrames;
        now = WallClock::now();
        if (!wanted(now) || now < lastFrame + interval)
            continue;

        seen = state_.changes();
        // A screenshot is the second frame after it was asked for: Dear ImGui shows some of
        // what a frame does (a scroll, a new window's size) only in the next one.
        const bool wantsCapture = state_.captureWanted();
        const bool capture = wantsCapture && captureNext;
        captureNext = wantsCapture && !capture;
        window->beginFrame(ui.holdKeys());
        ui.frame(window->context(), frames);
        if (capture) {
            Capture c;
            window->endFrame(&c.rgba, &c.width, &c.height);
            state_.delivered(std::move(c));
        } else {
            window->endFrame();
        }
        ++frames;
        lastFrame = now;
        settle = std::max(settle - 1, 0);
        if (window->lost()) {
            lost = true;
            break;
        }
        const std::optional<double> next = ui.nextFrameIn();
        due = next ? std::optional<WallClock::time_point>(
                         now + std::chrono::duration_cast<WallClock::duration>(
                                   std::chrono::duration<double>(*next)))
                   : std::nullopt;
    }
    state_.closed();
    if (lost || closedByUser)
        closed_(lost);
    window.reset();
}

}  // namespace tarvel::window
