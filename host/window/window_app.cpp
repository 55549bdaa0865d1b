// tarvel-host --window.
//
// Index of this file:
// [SECTION] The `window` commands
// [SECTION] The clock: what moves it, as the script plays and after
// [SECTION] runWindow: wiring the session, the render thread and the game thread's loop
#include "window/window_app.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <limits>

#include "app/session.h"
#include "core/console.h"
#include "core/game_loop.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/script.h"
#include "match/match.h"
#include "sim/game.h"
#include "ui/panel_host.h"
#include "ui/png_file.h"
#include "window/messages.h"
#include "window/render_thread.h"
#include "window/script_clock.h"
#include "window/window_state.h"

namespace tarvel::window {
namespace {

using host::fill;
using std::chrono::milliseconds;
using WallClock = std::chrono::steady_clock;

constexpr milliseconds kScreenshotWait{5000};
// The longest one turn of the game loop waits: everything that is to do wakes it.
constexpr milliseconds kLongestWait{1000};

//-----------------------------------------------------------------------------
// [SECTION] The `window` commands
//-----------------------------------------------------------------------------

std::string pixels(float v) {
    return std::to_string(static_cast<int>(v + 0.5f));
}

std::string hexColour(unsigned rgb) {
    char text[8];
    std::snprintf(text, sizeof text, "%06x", rgb & 0xFFFFFFu);
    return text;
}

// The `window` family, the window's own: its commands reach the window's state and its render
// thread, so they live here and go with the window.
struct WindowCommands {
    host::Host& host;
    WindowState& state;
    RenderThread& render;
    std::vector<host::CommandHandle> handles;

    WindowCommands(host::Host& h, WindowState& s, RenderThread& r) : host(h), state(s), render(r) {
        static constexpr host::CommandRow<WindowCommands> kWindowCommands[] = {
            {"window screenshot", text::kScreenshotUsage, text::kScreenshotHelp,
             &WindowCommands::screenshot, 1, 1},
            {"window show", text::kShowUsage, text::kShowHelp, &WindowCommands::show, 0, 0},
        };
        handles = host::addCommands(host, *this, kWindowCommands);
    }
    WindowCommands(const WindowCommands&) = delete;
    WindowCommands& operator=(const WindowCommands&) = delete;

    host::CommandResult screenshot(std::span<const std::string> args) {
        const std::string& file = args[0];
        if (!ui::isPngName(file))
            return host::CommandResult::Error(fill(text::kScreenshotNotPng, {{"file", file}}));
        std::optional<Capture> c = state.capture(kScreenshotWait);
        if (!c) {
            return host::CommandResult::Error(fill(
                text::kScreenshotFailed,
                {{"file", file},
                 {"why", state.isClosed() ? text::kScreenshotClosed : text::kScreenshotTimeout}}));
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
    }

    host::CommandResult show(std::span<const std::string>) {
        const Shown s = state.shown();
        host.log(fill(text::kShowSize, {{"w", std::to_string(s.width)},
                                        {"h", std::to_string(s.height)},
                                        {"rate", std::to_string(render.refreshRate())},
                                        {"frames", std::to_string(state.framesDrawn())}}));
        for (const ShownRect& r : s.panes) {
            host.log(fill(text::kShowPane, {{"name", r.name},
                                            {"x", pixels(r.x)},
                                            {"y", pixels(r.y)},
                                            {"w", pixels(r.w)},
                                            {"h", pixels(r.h)}}));
        }
        for (const ShownPoint& b : s.borders) {
            host.log(fill(text::kShowBorder,
                          {{"name", b.name}, {"x", pixels(b.x)}, {"y", pixels(b.y)}}));
        }
        for (const ShownRect& r : s.panels) {
            host.log(
                fill(text::kShowPanel, {{"name", r.name},
                                        {"x", pixels(r.x)},
                                        {"y", pixels(r.y)},
                                        {"w", pixels(r.w)},
                                        {"h", pixels(r.h)},
                                        {"ix", pixels(r.itemX)},
                                        {"iy", pixels(r.itemY)}}) +
                fill(text::kShowPanelContent, {{"cw", pixels(r.contentW)},
                                               {"scrolls", r.scrollsX ? text::kShowScrolls : ""}}));
        }
        for (const ShownPoint& c : s.cars) {
            host.log(fill(text::kShowCar, {{"name", c.name},
                                           {"x", pixels(c.x)},
                                           {"y", pixels(c.y)},
                                           {"colour", hexColour(c.colour)}}));
        }
        for (const ShownPoint& w : s.wrecks) {
            host.log(fill(text::kShowWreck, {{"name", w.name},
                                             {"x", pixels(w.x)},
                                             {"y", pixels(w.y)},
                                             {"colour", hexColour(w.colour)}}));
        }
        for (const ShownPoint& e : s.legend) {
            host.log(fill(text::kShowLegend, {{"name", e.name},
                                              {"x", pixels(e.x)},
                                              {"y", pixels(e.y)},
                                              {"colour", hexColour(e.colour)}}));
        }
        host.log(fill(text::kShowSpeedSpan,
                      {{"from", host::formatNumber(s.speedFrom)},
                       {"to", host::formatNumber(s.speedTo)},
                       {"how", s.speedFollows ? text::kShowSpeedFollows : text::kShowSpeedMoved},
                       {"x0", pixels(s.speedAxes[0])},
                       {"x1", pixels(s.speedAxes[1])},
                       {"e0", pixels(s.speedEvents[0])},
                       {"e1", pixels(s.speedEvents[1])}}));
        for (const ShownRect& r : s.speedLabels) {
            host.log(fill(text::kShowSpeedLabel, {{"x", pixels(r.x)},
                                                  {"y", pixels(r.y)},
                                                  {"w", pixels(r.w)},
                                                  {"h", pixels(r.h)},
                                                  {"text", r.name}}));
        }
        if (!s.hovered.empty())
            host.log(fill(text::kShowHovered, {{"name", s.hovered}}));
        if (s.hoveredLabel >= 0 && s.hoveredLabel < static_cast<int>(s.speedLabels.size())) {
            const ShownRect& r = s.speedLabels[static_cast<std::size_t>(s.hoveredLabel)];
            host.log(fill(text::kShowLabelHovered, {{"x", pixels(r.x)}, {"y", pixels(r.y)}}));
        }
        for (const std::string& line : s.tooltip)
            host.log(fill(text::kShowTooltip, {{"line", line}}));
        if (!s.held.empty())
            host.log(fill(text::kShowHeld, {{"name", s.held}}));
        if (!s.driving.empty())
            host.log(fill(text::kShowDriving, {{"name", s.driving}}));
        for (const ShownPoint& b : s.buttons) {
            host.log(fill(text::kShowButton,
                          {{"name", b.name}, {"x", pixels(b.x)}, {"y", pixels(b.y)}}));
        }
        return host::CommandResult::Ok();
    }
};

//-----------------------------------------------------------------------------
// [SECTION] The clock: what moves it, as the script plays and after
//-----------------------------------------------------------------------------

// What moves the host clock: the script's waits (played by the script clock) while the script
// plays and under --clock manual; the wall clock (the game loop follows it) otherwise. The
// buttons' rate applies to either; the render thread sets it at any time.
class WindowClock {
public:
    WindowClock(host::Host& host, host::GameLoop& loop, WindowState& state)
        : host_(host),
          loop_(loop),
          state_(state),
          script_(
              host, [&state](const ClockReading& r) { state.setClock(r); }, 60) {}

    // Once the display's rate is known: the clock's phase for the script (or its end) and
    // --clock.
    // [game thread]
    void begin(int refresh, bool scriptPlays, bool manual) {
        script_.setRefresh(refresh);
        manual_ = manual;
        phase(scriptPlays);
    }
    // The script has ended (or there was none).
    // [game thread]
    void phase(bool scriptPlays) {
        scriptPlays_ = scriptPlays;
        following_ = !scriptPlays && !manual_;
        if (following_) {
            script_.setPlaying(false, false);
            loop_.setWallClock(true, rateOf(script_.mode()));
        } else {
            loop_.setWallClock(false);
            script_.setPlaying(true, scriptPlays);
        }
        publish();
    }
    // Around each console line (the script's, a typed one).
    // [game thread]
    void beforeLine() { script_.beforeLine(); }
    // The clock as it stands, for the render thread.
    // [game thread]
    void publish() {
        if (!following_) {
            script_.publishStill();
            return;
        }
        ClockReading r;
        r.host = host_.now();
        r.mode = script_.mode();
        r.rate = rateOf(r.mode);
        r.carry = std::numeric_limits<double>::infinity();
        r.phase = ClockPhase::Following;
        state_.setClock(r);
    }

    // The buttons.
    // [render thread]
    void setMode(ClockMode mode) {
        script_.setMode(mode);
        if (following_)
            loop_.setWallClock(true, rateOf(mode));
    }
    // [render thread]
    void step() {
        if (following_) {
            host_.post([this] { loop_.step(kStepSeconds); });
            return;
        }
        // A wait being played (and held): it goes on by a step.
        if (script_.step(kStepSeconds) || scriptPlays_)
            return;
        // --clock manual, the clock still: it moves by a step at once.
        host_.post([this] {
            if (script_.step(kStepSeconds))
                return;
            script_.passNext(kStepSeconds);
            loop_.step(kStepSeconds);
            publish();
        });
    }
    // The window is gone; a wait being played ends at once.
    // [any thread]
    void release() { script_.release(); }

private:
    host::Host& host_;
    host::GameLoop& loop_;
    WindowState& state_;
    ScriptClock script_;
    bool manual_ = false;
    std::atomic<bool> scriptPlays_{false};
    std::atomic<bool> following_{false};
};

}  // namespace

//-----------------------------------------------------------------------------
// [SECTION] runWindow: wiring the session, the render thread and the game thread's loop
//-----------------------------------------------------------------------------

int runWindow(app::Session& session, const WindowOptions& options, std::string* error) {
    host::Host& host = session.host();
    const std::vector<std::string>& script = options.script;

    WindowState state;
    // The console reads the log itself (from its first line); a line written is a change.
    host::Log::Subscription lines =
        host.subscribeLog([&state](const host::LogLine&) { state.changed(); });
    // The arena and the speed pane: every snapshot from now on, then the one there is.
    sim::SnapshotSubscription snapshots = session.game().onSnapshot(
        [&state](const sim::SnapshotPtr& snapshot) { state.addSnapshot(snapshot); });
    state.addSnapshot(session.game().snapshot());

    host::GameLoop loop(host);
    WindowClock clock(host, loop, state);
    // Lines typed in the window run as a script's lines do: echoed, so the console shows them.
    // They have a runner of their own, so the script's summary counts the script's lines only.
    host::ScriptRunner typed(host);
    host::ScriptRunner runner(host);
    auto runTyped = [&](const std::string& line) {
        clock.beforeLine();
        typed.runLine(line);
        clock.publish();
    };
    loop.setLineRunner(runTyped);
    // The match button's lines, each run as a typed line.
    // [game thread]
    auto playMatch = [&] {
        const std::filesystem::path tarvel = host.options().hostFolder / "plugins" / "Tarvel.dll";
        if (!host.findPlugin("Tarvel")) {
            if (std::filesystem::exists(tarvel))
                runTyped(text::kLoadTarvel);
            else
                host.log(fill(text::kNoTarvel, {{"file", tarvel.string()}}));
        }
        if (host.findPlugin("Tarvel"))
            runTyped(text::kTarvelOn);
        for (const char* line : text::kMatchLines)
            runTyped(line);
    };

    WindowLinks links;
    links.panels = &session.panels();
    links.linesSince = [&host](std::uint64_t seq) { return host.linesSince(seq); };
    links.submit = [&loop](std::string line) { loop.submit(std::move(line)); };
    links.setClock = [&clock](ClockMode m) { clock.setMode(m); };
    links.step = [&clock] { clock.step(); };
    links.playMatch = [&host, &playMatch] { host.post(playMatch); };
    match::Match& match = session.match();
    links.drive = [&host, &match](std::string name, DriveKeys keys) {
        host.post([&match, name = std::move(name), keys] {
            match.drive(name, match::CarControls{keys.throttle, keys.steer, keys.boost});
        });
    };
    std::atomic<bool> closed{false};
    RenderThread render(
        state, links,
        [&](bool lost) {
            if (lost)
                host.log(text::kDisplayLost);
            closed = true;
            clock.release();
            loop.stop();
        },
        options.width, options.height);

    WindowCommands commands(host, state, render);
    state.setNames(host::completionNames(host));
    if (!render.start(error))
        return 2;
    bool scriptDone = script.empty();
    clock.begin(render.refreshRate(), !scriptDone, options.manualClock);
    if (scriptDone && options.match)
        host.post(playMatch);

    std::size_t next = 0;
    auto due = WallClock::now();
    std::uint64_t seenSeq = host.lastLogSeq();
    const std::string& scriptName = options.scriptName;
    while (!closed && !runner.quitRequested() && !typed.quitRequested()) {
        milliseconds wait = kLongestWait;
        if (!scriptDone) {
            const auto left = std::chrono::ceil<milliseconds>(due - WallClock::now());
            wait = std::clamp(left, milliseconds{0}, kLongestWait);
        }
        if (!loop.runOnce(wait))
            break;
        if (!scriptDone && !closed && WallClock::now() >= due) {
            // The next line that holds a command; comment lines go by without a pause.
            while (next < script.size() && !host::ScriptRunner::hasCommand(script[next]))
                ++next;
            if (next < script.size()) {
                clock.beforeLine();
                runner.runLine(script[next++]);
                clock.publish();
                due = WallClock::now() + std::chrono::duration_cast<WallClock::duration>(
                                             std::chrono::duration<double>(options.pace));
            }
            if (next >= script.size() || runner.quitRequested()) {
                scriptDone = true;
                runner.summarise(scriptName);
                if (!runner.quitRequested())
                    host.log(fill(text::kScriptDone, {{"name", scriptName}}));
                clock.phase(false);
                if (options.match && !runner.quitRequested())
                    host.post(playMatch);
            }
        }
        clock.publish();
        // Commands and variables come and go with plug-ins: Tab completes what there is now.
        if (host.lastLogSeq() != seenSeq) {
            seenSeq = host.lastLogSeq();
            state.setNames(host::completionNames(host));
        }
    }
    // A script cut short by a close still says how its lines went.
    if (!scriptDone)
        runner.summarise(scriptName);
    loop.stop();
    render.stop();
    // What the render thread posted last (a Step) runs while what it refers to is still here.
    host.runPosted();
    const bool failed = runner.linesFailed() + typed.linesFailed() > 0;
    return options.strict && failed ? 1 : 0;
}

}  // namespace tarvel::window
