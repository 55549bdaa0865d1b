#include "core/timeouts.h"

#include <algorithm>

#include "core/internal.h"
#include "core/numbers.h"

namespace tarvel::host {

std::string Timeouts::formatSeconds(Micros micros) {
    std::string text = std::to_string(micros / 1'000'000);
    if (const Micros fraction = micros % 1'000'000) {
        std::string digits = std::to_string(fraction);
        // Zeros on the left keep the fraction's place value: 69,000 microseconds become "069000",
        // then "0.069" once the trailing zeros go.
        text += '.' + std::string(6 - digits.size(), '0') + digits;
        while (text.back() == '0')
            text.pop_back();
    }
    return text;
}

void Timeouts::schedule(PluginRecord* owner, double seconds, GameWrapper::TimeoutCallback callback,
                        GameWrapper* self) {
    if (!callback)
        return;
    if (!(seconds > 0.0))  // also NaN
        seconds = 0.0;
    std::optional<Micros> delay = toMicros(seconds);
    // Compared by subtraction, since now_ plus a long delay could overflow 64 bits.
    if (!delay || *delay > kEndMicros - now_)
        return;  // due past the clock's end: it could never fire
    Entry entry{now_ + *delay, nextSeq_++, owner, self, std::move(callback)};
    if (advancing_ && *delay == 0) {
        held_.push_back(std::move(entry));  // not within the advance that scheduled it
        return;
    }
    queue_.push_back(std::move(entry));
    std::push_heap(queue_.begin(), queue_.end(), later);
}

void Timeouts::scheduleHost(double seconds, std::function<void()> callback) {
    if (!callback)
        return;
    schedule(
        nullptr, seconds, [cb = std::move(callback)](GameWrapper*) { cb(); }, nullptr);
}

void Timeouts::setTicker(Ticker* ticker, int hz) {
    ticker_ = hz > 0 ? ticker : nullptr;
    tickHz_ = ticker_ ? hz : 0;
    tickOrigin_ = now_;
    tickIndex_ = 1;
}

Timeouts::Micros Timeouts::tickerDue() const {
    // Whole seconds and the steps within one apart, so that no product leaves the range.
    const std::int64_t whole = tickIndex_ / tickHz_;
    const std::int64_t part = tickIndex_ % tickHz_;
    if (whole > (kEndMicros - tickOrigin_) / 1'000'000)
        return kNoTick;
    const Micros due = tickOrigin_ + whole * 1'000'000 + (part * 1'000'000 + tickHz_ / 2) / tickHz_;
    return due <= kEndMicros ? due : kNoTick;
}

std::optional<double> Timeouts::nextDue() const {
    Micros due = nextTick();
    if (!queue_.empty() && (due == kNoTick || queue_.front().due < due))
        due = queue_.front().due;
    if (due == kNoTick)
        return std::nullopt;
    return static_cast<double>(due) / 1e6;
}

void Timeouts::queueHeld() {
    for (Entry& entry : held_) {
        queue_.push_back(std::move(entry));
        std::push_heap(queue_.begin(), queue_.end(), later);
    }
    held_.clear();
}

std::optional<std::string> Timeouts::advance(double seconds) {
    if (advancing_)
        return std::string(text::kSimWaitNested);
    std::optional<Micros> step = toMicros(seconds > 0.0 ? seconds : 0.0);
    if (!step || *step > kEndMicros - now_) {
        return fill(text::kClockPastEnd, {{"seconds", formatNumber(seconds)},
                                          {"now", formatSeconds(now_)},
                                          {"end", formatSeconds(kEndMicros)}});
    }
    advancing_ = true;
    const Micros end = now_ + *step;
    for (;;) {
        const Micros tick = nextTick();
        const bool timeoutDue = !queue_.empty() && queue_.front().due <= end &&
                                (tick == kNoTick || queue_.front().due <= tick);
        if (!timeoutDue) {
            if (tick == kNoTick || tick > end)
                break;
            // A step of the ticker: an advance of its own, so what was held for the next
            // advance joins the queue after it.
            now_ = std::max(now_, tick);
            ++tickIndex_;
            ticker_->tick();
            releaseHeld();
            host_.runPosted();
            host_.stepped();
            continue;
        }
        std::pop_heap(queue_.begin(), queue_.end(), later);
        Entry entry = std::move(queue_.back());
        queue_.pop_back();
        now_ = std::max(now_, entry.due);
        if (ticker_ && entry.owner)
            ticker_->timeoutDue();
        host_.callPlugin(entry.owner, "timeout", {}, [&] { entry.callback(entry.self); });
        host_.runPosted();
        host_.stepped();
    }
    now_ = std::max(now_, end);
    advancing_ = false;
    releaseHeld();
    return std::nullopt;
}

void Timeouts::discardOwnedBy(PluginRecord* owner) {
    std::erase_if(held_, [&](const Entry& e) { return e.owner == owner; });
    auto removed = std::remove_if(queue_.begin(), queue_.end(),
                                  [&](const Entry& e) { return e.owner == owner; });
    if (removed == queue_.end())
        return;
    queue_.erase(removed, queue_.end());
    // Removing entries from the middle breaks the heap order, so it is rebuilt; the early return
    // above leaves an untouched heap alone.
    std::make_heap(queue_.begin(), queue_.end(), later);
}

std::size_t Timeouts::countOwnedBy(PluginRecord* owner) const {
    auto owned = [&](const Entry& e) { return e.owner == owner; };
    return std::count_if(queue_.begin(), queue_.end(), owned) +
           std::count_if(held_.begin(), held_.end(), owned);
}

}  // namespace tarvel::host
