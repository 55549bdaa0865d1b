#pragma once
// What the window's two threads share. The game thread writes the log lines (as a subscriber of
// the log, on whichever thread wrote the line), the snapshots, the host clock and the names the
// console completes; the render thread reads them for its frames, and writes back what the last
// frame showed (for `window show`) and the pixels a screenshot asked for. Every member is
// guarded by the state's own locks; no lock is held while calling out.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "plot/speed_history.h"
#include "sim/snapshot.h"

namespace tarvel::window {

enum class ClockMode { Paused, Normal, Slow };

// What a frame showed: pane rectangles, settings panels (with their first item) and cars, in
// window pixels.
struct ShownRect {
    std::string name;
    float x = 0, y = 0, w = 0, h = 0;
    float itemX = 0, itemY = 0;  // panels: the centre of the first item's square
};
struct ShownCar {
    std::string name;
    float x = 0, y = 0;
};
struct Shown {
    int width = 0, height = 0;
    std::vector<ShownRect> panes;
    std::vector<ShownRect> panels;
    std::vector<ShownCar> cars;
    std::vector<ShownCar> buttons;  // the clock bar's, by label, at their centres
    std::string hovered;            // the player whose car shows its tooltip, if any
};

struct Capture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgba;
};

class WindowState {
public:
    // Lines the console pane keeps; older ones scroll away.
    static constexpr std::size_t kConsoleLines = 20000;
    // Seconds of host clock the speed pane's history keeps.
    static constexpr double kSpeedSeconds = 60.0;

    // --- console lines (any thread)
    void addLine(std::string line);
    // The lines after the `after`-th one (counting from 1); returns the count so far.
    std::uint64_t linesAfter(std::uint64_t after, std::vector<std::string>* out) const;

    // --- the game (game thread writes, any thread reads)
    void addSnapshot(const sim::SnapshotPtr& snapshot);
    sim::SnapshotPtr snapshot() const;
    // Calls `read` with the speed history under the lock.
    void readHistory(const std::function<void(const plot::SpeedHistory&)>& read) const;

    // --- host clock: the game thread stores each reading with the rate it runs at; readers
    // get it carried forward to now along the wall clock.
    void setClock(double hostSeconds, ClockMode mode, double rate);
    double clock() const;
    ClockMode clockMode() const;

    // --- names for Tab completion (game thread writes)
    void setNames(std::vector<std::string> names);
    std::vector<std::string> names() const;

    // --- what the last frame showed (render thread writes)
    void setShown(Shown shown);
    Shown shown() const;

    // --- screenshots: the game thread asks and waits; the render thread captures the next
    // frame it draws.
    std::optional<Capture> capture(std::chrono::milliseconds timeout);
    bool captureWanted() const;
    void delivered(Capture capture);
    // The render thread is gone: pending and later captures fail at once.
    void closed();
    bool isClosed() const;

private:
    mutable std::mutex linesMutex_;
    std::deque<std::string> lines_;
    std::uint64_t lineCount_ = 0;

    mutable std::mutex gameMutex_;
    sim::SnapshotPtr snapshot_;
    plot::SpeedHistory history_;

    mutable std::mutex clockMutex_;
    double clock_ = 0.0;
    double rate_ = 0.0;
    ClockMode mode_ = ClockMode::Normal;
    std::chrono::steady_clock::time_point stamp_ = std::chrono::steady_clock::now();

    mutable std::mutex namesMutex_;
    std::vector<std::string> names_;

    mutable std::mutex shownMutex_;
    Shown shown_;

    mutable std::mutex captureMutex_;
    std::condition_variable captureDone_;
    bool wanted_ = false;
    bool closed_ = false;
    std::optional<Capture> captured_;
};

}  // namespace tarvel::window
