#pragma once
// The speed plot's time axis: host-clock time, with idle stretches shortened.
//
// A run's story happens in bursts: a script's lines at one moment and its waits a few tenths of a
// second apart, a window or prompt left open for minutes with nothing happening. The axis gives
// width to what happened: an idle stretch (no sample and no event for at least kMinIdleSeconds,
// kMinIdleTailSeconds from the last moment to the end) that takes more than kIdleShare of the time
// that is left once the longer ones are taken out (and leaves at least kMinIdleSeconds of it, but
// for the clock running on after the last moment) is shown as a break, a short stretch of the axis
// that the plot marks as such. Each break is as long as kBreakShare of the active time, and all of
// them together no more than kBreaksShare of it. Elsewhere one second of host clock is one second
// of the axis, so a plot between two breaks reads as any other.
//
// The axis is a position in "axis seconds"; a plot maps a range of it onto pixels. Times outside
// the moments given (before the first, after the end) map as time itself does, a second a second,
// so that a view may reach past the run's ends.
#include <cstddef>
#include <vector>

#include "plot/speed_history.h"

namespace tarvel::plot {

// An idle stretch of host clock, from one moment something happened to the next.
struct IdleStretch {
    double from = 0.0;
    double to = 0.0;
};

// What an axis is made of: the idle stretches between the moments a history holds, from a
// given time on, and the first and last of those moments. Made once for a history (it walks
// every sample and event), then any number of axes from it as the end moves (a live clock).
struct Moments {
    bool any = false;
    double first = 0.0;
    double last = 0.0;
    // Every stretch of at least kMinIdleSeconds between two moments, in time order.
    std::vector<IdleStretch> idle;
};

class TimeAxis {
public:
    static constexpr double kMinIdleSeconds = 1.0;
    // The stretch from the last moment to a live clock is idle sooner: what comes after the last
    // event, while nothing happens, is only the clock running.
    static constexpr double kMinIdleTailSeconds = 0.25;
    static constexpr double kIdleShare = 0.25;
    static constexpr double kBreakShare = 0.04;
    static constexpr double kBreaksShare = 0.2;

    // No breaks: axis seconds are host-clock seconds.
    TimeAxis() = default;
    // The axis over [moments.first, end] (end: the clock now, or the run's last step; a moment
    // too, so that the stretch from the last event to it may be idle).
    TimeAxis(const Moments& moments, double end);

    double toAxis(double time) const;
    double toTime(double axis) const;
    // The stretches shown as breaks, in time order.
    const std::vector<IdleStretch>& breaks() const { return breaks_; }

private:
    std::vector<IdleStretch> breaks_;
    // The axis position of each break's start, and the length each break is shown at.
    std::vector<double> breakAxis_;
    double shown_ = 0.0;
};

// The moments of `history` from `from` on: its samples, hits, boosts, notes and game starts.
Moments momentsOf(const SpeedHistory& history, double from);

}  // namespace tarvel::plot
