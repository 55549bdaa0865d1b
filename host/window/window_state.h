#pragma once
// What the window's two threads share.
//
// The game thread writes the snapshots (and the speed history built from them), the host clock
// reading and the names the console completes; the render thread reads them for its frames, and
// writes back what the last frame showed (for `window show`) and the pixels a screenshot asked
// for. The console's lines are not kept here: the render thread reads them from the host's log
// itself (Host::linesSince), so the log's ring is the one copy besides the console's own.
//
// Every member is guarded by the state's own locks, and no lock is held while calling out: the
// render thread takes copies (the snapshot pointer, the history, the names) and draws from them.
//
// Changes. Whatever changes what a frame shows (a log line, a snapshot, the clock, a screenshot
// asked for) counts one change; the render thread draws a frame when the count moved (or input
// came, or something moves on screen) and otherwise waits.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/console.h"
#include "plot/speed_history.h"
#include "sim/snapshot.h"

namespace tarvel::window {

// The clock buttons' setting.
enum class ClockMode { Paused, Normal, Slow };
// What moves the host clock now.
enum class ClockPhase {
    Following,  // it follows the wall clock (after the script, --clock wall)
    Still,      // it moves only with `sim wait` (between a script's lines, --clock manual)
    Playing,    // a `sim wait` is being played over wall seconds
};

// The buttons' rates, in host seconds per wall second.
double rateOf(ClockMode mode);

// A reading of the host clock as the game thread stored it. Readers carry it forward along the
// wall clock at `rate`, at most `carry` host seconds: while it follows the wall clock the host
// catches up at its next turn whatever the wall time, while a wait plays the next tick comes
// within a frame, and a still clock is not carried at all.
struct ClockReading {
    double host = 0.0;
    double rate = 0.0;
    double carry = 0.0;
    ClockMode mode = ClockMode::Normal;
    ClockPhase phase = ClockPhase::Following;
    bool script = false;  // a script is playing (Step cannot move its clock between lines)
};

// What a frame showed: pane rectangles, settings panels (with their first item) and cars, in
// window pixels.
struct ShownRect {
    std::string name;
    float x = 0, y = 0, w = 0, h = 0;
    float itemX = 0, itemY = 0;  // panels: the centre of the first item's square
    float contentW = 0;          // panels: the width their contents take
    bool scrollsX = false;       // panels: scrolled sideways (contents wider than the window)
};
struct ShownPoint {
    std::string name;
    float x = 0, y = 0;
    unsigned colour = 0;  // cars and legend entries: the colour drawn, 0xRRGGBB
};
struct Shown {
    int width = 0, height = 0;
    std::vector<ShownRect> panes;
    std::vector<ShownRect> panels;
    std::vector<ShownPoint> cars;
    std::vector<ShownPoint> wrecks;      // a match's demolished cars, where they were demolished
    std::vector<ShownPoint> buttons;     // the clock bar's, by label, at their centres
    std::vector<ShownPoint> borders;     // the draggable borders between panes, at their centres
    std::string hovered;                 // the player whose car shows its tooltip, if any
    std::vector<std::string> tooltip;    // its lines
    std::string held;                    // the car picked first (held still), if any
    std::string driving;                 // the match car the keyboard drives, if any
    std::vector<ShownPoint> legend;      // the speed pane's legend: its key and players, in colour
    std::vector<ShownRect> speedLabels;  // the speed pane's label boxes, each by its first line
    int hoveredLabel = -1;  // the label whose tooltip shows (its lines in `tooltip`), if any
    // The speed pane's span (host clock), and whether it follows the clock (fitted to the run)
    // or shows what the user zoomed or panned to.
    double speedFrom = 0.0, speedTo = 0.0;
    bool speedFollows = true;
    // Where the speed pane's axes are, and where the run's events (from its first car to its last
    // step) lie on them, in window pixels.
    float speedAxes[2] = {0, 0};
    float speedEvents[2] = {0, 0};
};

struct Capture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgba;
};

class WindowState {
public:
    // --- changes [any thread]
    void changed() { changes_.fetch_add(1, std::memory_order_release); }
    std::uint64_t changes() const { return changes_.load(std::memory_order_acquire); }

    // --- the game: the game thread writes it, the render thread reads it
    // [game thread]
    void addSnapshot(const sim::SnapshotPtr& snapshot);
    // [any thread]
    sim::SnapshotPtr snapshot() const;
    // Copies the speed history into *out when it changed since `version` (0: never copied);
    // returns the version copied.
    // [any thread]
    std::uint64_t copyHistory(std::uint64_t version, plot::SpeedHistory* out) const;

    // --- the host clock: the game thread writes it
    // Readings this close to where the last one had been carried count as no change.
    static constexpr double kSameReading = 0.005;
    // [game thread]
    void setClock(const ClockReading& reading);
    // [any thread]
    ClockReading clockReading() const;
    // The reading carried forward to now.
    // [any thread]
    double clock() const;

    // --- names for Tab completion: the game thread writes them
    // [game thread]
    void setNames(host::CompletionNames names);
    // [any thread]
    host::CompletionNames names() const;

    // --- what the last frame showed: the render thread writes it
    // [render thread]
    void setShown(Shown shown, std::uint64_t frames);
    // [any thread]
    Shown shown() const;
    // [any thread]
    std::uint64_t framesDrawn() const;

    // --- screenshots: the game thread asks and waits; the render thread captures the next
    // frame it draws.
    // [game thread]
    std::optional<Capture> capture(std::chrono::milliseconds timeout);
    // [render thread]
    bool captureWanted() const;
    // [render thread]
    void delivered(Capture capture);
    // The render thread is gone: pending and later captures fail at once.
    // [render thread]
    void closed();
    // [any thread]
    bool isClosed() const;

private:
    std::atomic<std::uint64_t> changes_{0};

    mutable std::mutex gameMutex_;
    sim::SnapshotPtr snapshot_;
    plot::SpeedHistory history_;
    std::uint64_t historyVersion_ = 0;

    mutable std::mutex clockMutex_;
    ClockReading clock_;
    std::chrono::steady_clock::time_point stamp_ = std::chrono::steady_clock::now();

    mutable std::mutex namesMutex_;
    host::CompletionNames names_;

    mutable std::mutex shownMutex_;
    Shown shown_;
    std::uint64_t frames_ = 0;

    mutable std::mutex captureMutex_;
    std::condition_variable captureDone_;
    bool wanted_ = false;
    bool closed_ = false;
    std::optional<Capture> captured_;
};

}  // namespace tarvel::window
