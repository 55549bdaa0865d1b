#include "plot/time_axis.h"

#include <algorithm>
#include <numeric>

namespace tarvel::plot {

TimeAxis::TimeAxis(const Moments& moments, double end) {
    if (!moments.any)
        return;
    const double first = moments.first;
    end = std::max(end, moments.last);
    std::vector<IdleStretch> idle = moments.idle;
    const bool tail = end - moments.last >= kMinIdleTailSeconds;
    if (tail)
        idle.push_back(IdleStretch{moments.last, end});
    // The longest first: each is a break while it takes more than its share of what is left.
    std::vector<std::size_t> longest(idle.size());
    std::iota(longest.begin(), longest.end(), std::size_t{0});
    auto length = [&](std::size_t i) { return idle[i].to - idle[i].from; };
    std::stable_sort(longest.begin(), longest.end(),
                     [&](std::size_t a, std::size_t b) { return length(a) > length(b); });
    double active = end - first;
    std::vector<bool> chosen(idle.size(), false);
    std::size_t count = 0;
    for (const std::size_t i : longest) {
        if (!(length(i) > kIdleShare * active))
            break;
        // A stretch between two moments leaves some of the run as it is: moments a second apart
        // and nothing else are a second apart on the axis too. The clock running on after the
        // last moment is idle however little else there is.
        const bool isTail = tail && i + 1 == idle.size();
        if (!isTail && active - length(i) < kMinIdleSeconds)
            continue;
        chosen[i] = true;
        active -= length(i);
        ++count;
    }
    if (count == 0)
        return;
    // A run whose moments all fall in one instant still gets breaks one can see.
    const double base = std::max(active, 1.0);
    shown_ = base * std::min(kBreakShare, kBreaksShare / static_cast<double>(count));
    double removed = 0.0;
    for (std::size_t i = 0; i < idle.size(); ++i) {
        if (!chosen[i])
            continue;
        breaks_.push_back(idle[i]);
        breakAxis_.push_back(idle[i].from - removed);
        removed += length(i) - shown_;
    }
}

double TimeAxis::toAxis(double time) const {
    // The last break that starts at or before `time`.
    const auto after = std::upper_bound(breaks_.begin(), breaks_.end(), time,
                                        [](double t, const IdleStretch& b) { return t < b.from; });
    if (after == breaks_.begin())
        return time;
    const std::size_t i = static_cast<std::size_t>(after - breaks_.begin()) - 1;
    const IdleStretch& b = breaks_[i];
    if (time <= b.to)
        return breakAxis_[i] + (time - b.from) / (b.to - b.from) * shown_;
    return breakAxis_[i] + shown_ + (time - b.to);
}

double TimeAxis::toTime(double axis) const {
    const auto after = std::upper_bound(breakAxis_.begin(), breakAxis_.end(), axis);
    if (after == breakAxis_.begin())
        return axis;
    const std::size_t i = static_cast<std::size_t>(after - breakAxis_.begin()) - 1;
    const IdleStretch& b = breaks_[i];
    if (axis <= breakAxis_[i] + shown_)
        return b.from + (axis - breakAxis_[i]) / shown_ * (b.to - b.from);
    return b.to + (axis - breakAxis_[i] - shown_);
}

Moments momentsOf(const SpeedHistory& history, double from) {
    // Reused from call to call: a window makes this once per change of its history.
    thread_local std::vector<double> times;
    times.clear();
    auto take = [&](double t) {
        if (t >= from)
            times.push_back(t);
    };
    for (const PlayerSeries& s : history.players()) {
        for (const SpeedSample& sample : s.samples)
            take(sample.time);
    }
    for (const SpeedEvent& e : history.hits())
        take(e.time);
    for (const SpeedEvent& e : history.boosts())
        take(e.time);
    for (const sim::NoteEvent& n : history.notes())
        take(n.time);
    for (const GameMark& g : history.games())
        take(g.time);
    Moments m;
    if (times.empty())
        return m;
    std::sort(times.begin(), times.end());
    m.any = true;
    m.first = times.front();
    m.last = times.back();
    for (std::size_t i = 1; i < times.size(); ++i) {
        if (times[i] - times[i - 1] >= TimeAxis::kMinIdleSeconds)
            m.idle.push_back(IdleStretch{times[i - 1], times[i]});
    }
    return m;
}

}  // namespace tarvel::plot
