#pragma once
// The host clock and its one-shot timeouts.
//
// The clock only moves when told to (`sim wait`, Host::advance), so a script's timing is exact
// and repeatable. It counts whole microseconds from 0 up to its end, kEndMicros (9e12 seconds,
// some 285,000 years): every delay and every wait is rounded to the nearest microsecond of its
// value (a double: what a wait given in decimal means to the microsecond up to about 1e9
// seconds), so a timeout fires at its delay to the microsecond however long the clock has run, and
// waits add up without drift. A wait that would take the clock past its end is refused; a timeout
// due past it could never fire and is not kept.
//
// Timeouts fire in order of their due time, ties in the order they were scheduled; a timeout
// scheduled by a firing one joins the same queue and fires within the same advance when it
// falls due before its end, later on the clock than the one that scheduled it. One due at once
// (a delay of 0, or one that rounds to 0 microseconds) waits for the next advance, as work
// posted by posted work waits for the next step: a timeout that schedules itself again with
// delay 0 fires once per advance and cannot keep an advance from returning.
//
// The fixed step. While a Ticker is set (the match's world), an advance also runs it at each of
// its step times: every 1/hz second from the moment it was set, each rounded to the nearest
// microsecond (at 120 steps a second: 8333, 16667, 25000, ... after). Timeouts due by a step's
// time fire before it, those due after it after it; each step ends an advance of its own, so a
// timeout scheduled to fall due at once from a step (or from a timeout fired before it) fires
// right after that step, at its time.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bakkesmod/wrappers/GameWrapper.h"
#include "core/host.h"

namespace tarvel::host {

struct PluginRecord;

// [game thread]
class Timeouts {
public:
    using Micros = std::int64_t;
    static constexpr Micros kEndMicros = 9'000'000'000'000'000'000;

    explicit Timeouts(Host::Impl& host) : host_(host) {}

    double now() const { return static_cast<double>(now_) / 1e6; }
    Micros nowMicros() const { return now_; }
    // `seconds` (0 or more) as whole microseconds, rounded to the nearest; nullopt beyond the
    // clock's end or for NaN. Inline, and with no call in it: every timeout scheduled and every
    // advance pays for it.
    // [any thread]
    static std::optional<Micros> toMicros(double seconds) {
        if (!(seconds >= 0.0))  // also NaN
            return seconds < 0.0 ? std::optional<Micros>(0) : std::nullopt;
        if (!(seconds <= static_cast<double>(kEndMicros / 1'000'000)))
            return std::nullopt;
        // Whole seconds and their fraction apart (both exact: the whole seconds fit a double's
        // mantissa), so that no product of a large value loses its microseconds. A conversion,
        // not std::floor, which is a call where the compiler does not expand it.
        const Micros whole = static_cast<Micros>(seconds);
        const double fraction = seconds - static_cast<double>(whole);
        const Micros micros = whole * 1'000'000 + static_cast<Micros>(nearestWhole(fraction * 1e6));
        if (micros > kEndMicros)
            return std::nullopt;
        return micros;
    }
    // Exact seconds text of a clock reading ("12", "0.069", "9000000000000").
    // [any thread]
    static std::string formatSeconds(Micros micros);

    // Negative or NaN delays count as 0: the callback runs at the next advance (scheduled from
    // a firing timeout, at the advance after this one).
    void schedule(PluginRecord* owner, double seconds, GameWrapper::TimeoutCallback callback,
                  GameWrapper* self);
    void scheduleHost(double seconds, std::function<void()> callback);

    // Advances the clock by `seconds` (negative: 0). Returns the line that says why it did not
    // (called from a firing timeout, or a wait past the clock's end); nothing moved then.
    std::optional<std::string> advance(double seconds);
    bool advancing() const { return advancing_; }
    // When the earliest pending timeout or the ticker's next step falls due; none when neither
    // is.
    std::optional<double> nextDue() const;

    // One ticker at a time (nullptr: none); its first step is 1/hz second from now.
    void setTicker(Ticker* ticker, int hz);
    Ticker* ticker() const { return ticker_; }

    void discardOwnedBy(PluginRecord* owner);
    std::size_t countOwnedBy(PluginRecord* owner) const;

private:
    // std::nearbyint for 0 <= x < 2^52, without its call: adding 2^52 leaves no bits below the
    // units, so the sum is rounded as nearbyint rounds (the current rounding mode: to the
    // nearest, ties to even), and taking 2^52 away again is exact.
    static double nearestWhole(double x) {
        constexpr double kUnits = 4503599627370496.0;  // 2^52
        return (x + kUnits) - kUnits;
    }

    struct Entry {
        Micros due;
        std::uint64_t seq;
        PluginRecord* owner;
        GameWrapper* self;
        GameWrapper::TimeoutCallback callback;
    };
    // std::push_heap keeps the largest on top; "largest" here is the earliest.
    static bool later(const Entry& a, const Entry& b) {
        return a.due != b.due ? a.due > b.due : a.seq > b.seq;
    }

    // The ticker's next step time; kNoTick when there is none. Both run at every timeout that
    // fires: inline, their calls only when there is a ticker, or something held.
    static constexpr Micros kNoTick = -1;
    Micros nextTick() const { return ticker_ ? tickerDue() : kNoTick; }
    Micros tickerDue() const;
    void releaseHeld() {
        if (!held_.empty())
            queueHeld();
    }
    void queueHeld();

    Host::Impl& host_;
    Micros now_ = 0;
    Ticker* ticker_ = nullptr;
    int tickHz_ = 0;
    Micros tickOrigin_ = 0;
    std::int64_t tickIndex_ = 0;  // the next step's number (1, 2, ... from the origin)
    std::uint64_t nextSeq_ = 0;
    bool advancing_ = false;
    std::vector<Entry> queue_;  // a heap by `later`
    // Scheduled during an advance to fall due at once: they join queue_ when the advance ends.
    std::vector<Entry> held_;
};

}  // namespace tarvel::host
