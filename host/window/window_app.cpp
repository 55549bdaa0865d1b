#include "window/window_app.h"

#include <atomic>
#include <future>
#include <thread>
#include <vector>

#include "app/session.h"
#include "core/console.h"
#include "core/game_loop.h"
#include "core/messages.h"
#include "core/script.h"
#include "sim/game.h"
#include "ui/output_file.h"
#include "ui/panel_host.h"
#include "ui/settings_screen.h"
#include "window/messages.h"
#include "window/sdl_window.h"
#include "window/window_state.h"
#include "window/window_ui.h"

namespace tarvel::window {
namespace {

using host::fill;
using std::chrono::milliseconds;
using WallClock = std::chrono::steady_clock;

constexpr milliseconds kScreenshotWait{5000};
// The game thread looks at the clock and the script this often while nothing else wakes it.
constexpr milliseconds kTurn{15};

double rateOf(ClockMode mode) {
    switch (mode) {
        case ClockMode::Paused:
            return 0.0;
        case ClockMode::Slow:
            return 0.1;
        case ClockMode::Normal:
            break;
    }
    return 1.0;
}

// Command and variable names, and the two-word commands, for the console's Tab completion.
std::vector<std::string> completionNames(host::Host& host) {
    std::vector<std::string> names;
    for (const std::string& first : host::completeLine(host, "").candidates) {
        names.push_back(first);
        for (const std::string& second : host::completeLine(host, first + " ").candidates)
            names.push_back(first + " " + second);
    }
    return names;
}

std::string pixels(float v) {
    return std::to_string(static_cast<int>(v + 0.5f));
}

// The render thread: opens the window, then draws frames until told to stop or the window is
// closed. Never waits for the game thread.
class RenderThread {
public:
    RenderThread(WindowState& state, WindowLinks links, std::function<void()> closed)
        : state_(state), links_(std::move(links)), closed_(std::move(closed)) {}
    ~RenderThread() { stop(); }

    // Starts the thread and waits until the window is open (true) or could not be (false).
    bool start(std::string* error) {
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

    void stop() {
        stopping_ = true;
        if (thread_.joinable())
            thread_.join();
    }

    int refreshRate() const { return refresh_; }

private:
    void run(std::promise<std::string>& opened) {
        std::string error;
        std::unique_ptr<SdlWindow> window = SdlWindow::open(&error);
        if (!window) {
            state_.closed();
            opened.set_value(error.empty() ? "?" : error);
            return;
        }
        refresh_ = window->refreshRate();
        opened.set_value("");
        WindowUi ui(state_, links_);
        while (!stopping_) {
            const bool open = window->beginFrame();
            const bool capture = state_.captureWanted();
            ui.frame(window->context());
            if (capture) {
                Capture c;
                window->endFrame(&c.rgba, &c.width, &c.height);
                state_.delivered(std::move(c));
            } else {
                window->endFrame();
            }
            if (!open) {
                closed_();
                break;
            }
            window->pace();
        }
        state_.closed();
        window.reset();
    }

    WindowState& state_;
    WindowLinks links_;
    std::function<void()> closed_;
    std::atomic<bool> stopping_{false};
    std::atomic<int> refresh_{60};
    std::thread thread_;
};

}  // namespace

bool windowAvailable() {
    return true;
}

int runWindow(app::Session& session, const WindowOptions& options, std::string* error) {
    host::Host& host = session.host();
    const std::vector<std::string>& script = options.script;

    WindowState state;
    // The console pane: what the log held already, then every line as it is written.
    for (const host::LogLine& line : host.linesSince(0))
        state.addLine(line.text);
    host::Log::Subscription lines =
        host.subscribeLog([&state](const host::LogLine& line) { state.addLine(line.text); });

    // The arena and the speed pane: the game's snapshots as they are published.
    state.addSnapshot(session.game().snapshot());
    sim::SnapshotSubscription snapshots = session.game().onSnapshot(
        [&state](const sim::SnapshotPtr& snapshot) { state.addSnapshot(snapshot); });

    host::GameLoop loop(host);
    // Lines typed in the window run as a script's lines do: echoed, so the console shows them.
    // They have a runner of their own, so the script's summary counts the script's lines only.
    host::ScriptRunner typed(host);
    host::ScriptRunner runner(host);
    loop.setLineRunner([&typed](const std::string& line) { typed.runLine(line); });
    std::atomic<ClockMode> mode{ClockMode::Normal};
    loop.setWallClock(true, rateOf(ClockMode::Normal));

    ui::PanelHost panels(host);
    // A script's `ui` lines (synthetic input, `ui show`) work here too: the headless driver
    // draws the same panels in a context of its own, taking turns with the window, and what it
    // sets shows in the window's panels.
    ui::SettingsScreen driver(host, panels);
    WindowLinks links;
    links.panels = &panels;
    links.submit = [&loop](std::string line) { loop.submit(std::move(line)); };
    links.setClock = [&loop, &mode](ClockMode m) {
        mode = m;
        loop.setWallClock(true, rateOf(m));
    };
    links.step = [&host, &loop] { host.post([&loop] { loop.step(kStepSeconds); }); };
    std::atomic<bool> closed{false};
    RenderThread render(state, links, [&] {
        closed = true;
        loop.stop();
    });

    host::CommandHandle screenshot = host.addCommand(
        {std::string(text::kWindowWord) + " screenshot", text::kScreenshotUsage,
         text::kScreenshotHelp, [&](std::span<const std::string> args) {
             if (args.size() != 1)
                 return host::CommandResult::Error(text::kScreenshotArgs);
             const std::string& file = args[0];
             if (!ui::isPngName(file))
                 return host::CommandResult::Error(fill(text::kScreenshotNotPng, {{"file", file}}));
             std::optional<Capture> c = state.capture(kScreenshotWait);
             if (!c) {
                 return host::CommandResult::Error(
                     fill(text::kScreenshotFailed,
                          {{"file", file},
                           {"why", state.isClosed() ? text::kScreenshotClosed
                                                    : text::kScreenshotTimeout}}));
             }
             std::string why;
             if (!ui::writePng(file, c->width, c->height, c->rgba, &why)) {
                 return host::CommandResult::Error(
                     fill(text::kScreenshotFailed, {{"file", file}, {"why", why}}));
             }
             host.log(fill(text::kScreenshotWritten, {{"file", file},
                                                      {"width", std::to_string(c->width)},
                                                      {"height", std::to_string(c->height)}}));
             return host::CommandResult::Ok();
         }});
    host::CommandHandle show = host.addCommand(
        {std::string(text::kWindowWord) + " show", text::kShowUsage, text::kShowHelp,
         [&](std::span<const std::string>) {
             const Shown s = state.shown();
             host.log(fill(text::kShowSize, {{"w", std::to_string(s.width)},
                                             {"h", std::to_string(s.height)},
                                             {"rate", std::to_string(render.refreshRate())}}));
             for (const ShownRect& r : s.panes) {
                 host.log(fill(text::kShowPane, {{"name", r.name},
                                                 {"x", pixels(r.x)},
                                                 {"y", pixels(r.y)},
                                                 {"w", pixels(r.w)},
                                                 {"h", pixels(r.h)}}));
             }
             for (const ShownRect& r : s.panels) {
                 host.log(fill(text::kShowPanel, {{"name", r.name},
                                                  {"x", pixels(r.x)},
                                                  {"y", pixels(r.y)},
                                                  {"w", pixels(r.w)},
                                                  {"h", pixels(r.h)},
                                                  {"ix", pixels(r.itemX)},
                                                  {"iy", pixels(r.itemY)}}));
             }
             for (const ShownCar& c : s.cars) {
                 host.log(fill(text::kShowCar,
                               {{"name", c.name}, {"x", pixels(c.x)}, {"y", pixels(c.y)}}));
             }
             if (!s.hovered.empty())
                 host.log(fill(text::kShowHovered, {{"name", s.hovered}}));
             for (const ShownCar& b : s.buttons) {
                 host.log(fill(text::kShowButton,
                               {{"name", b.name}, {"x", pixels(b.x)}, {"y", pixels(b.y)}}));
             }
             return host::CommandResult::Ok();
         }});

    state.setClock(host.now(), mode, rateOf(mode));
    state.setNames(completionNames(host));
    if (!render.start(error))
        return 2;

    std::size_t next = 0;
    auto due = WallClock::now();
    std::uint64_t seenSeq = ~std::uint64_t{0};
    const std::string& scriptName = options.scriptName;
    bool scriptDone = script.empty();
    while (!closed && !runner.quitRequested() && !typed.quitRequested()) {
        milliseconds wait = kTurn;
        if (!scriptDone) {
            const auto left = std::chrono::duration_cast<milliseconds>(due - WallClock::now());
            wait = std::clamp(left, milliseconds{0}, kTurn);
        }
        if (!loop.runOnce(wait))
            break;
        if (!scriptDone && WallClock::now() >= due) {
            // The next line that holds a command; comment lines go by without a pause.
            while (next < script.size() && !host::ScriptRunner::hasCommand(script[next]))
                ++next;
            if (next < script.size()) {
                runner.runLine(script[next++]);
                due = WallClock::now() + std::chrono::duration_cast<WallClock::duration>(
                                             std::chrono::duration<double>(options.pace));
            }
            if (next >= script.size() || runner.quitRequested()) {
                scriptDone = true;
                runner.summarise(scriptName);
                if (!runner.quitRequested())
                    host.log(fill(text::kScriptDone, {{"name", scriptName}}));
            }
        }
        state.setClock(host.now(), mode, rateOf(mode));
        if (host.lastLogSeq() != seenSeq) {
            seenSeq = host.lastLogSeq();
            state.setNames(completionNames(host));
        }
    }
    loop.stop();
    render.stop();
    return 0;
}

}  // namespace tarvel::window
