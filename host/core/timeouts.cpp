#include "core/timeouts.h"

#include <algorithm>
#include <cmath>

#include "core/internal.h"

namespace tarvel::host {

void Timeouts::schedule(PluginRecord* owner, double seconds, GameWrapper::TimeoutCallback callback,
                        GameWrapper* self) {
    if (!callback)
        return;
    if (!(seconds > 0.0))  // also NaN
        seconds = 0.0;
    queue_.push_back(Entry{now_ + seconds, nextSeq_++, owner, self, std::move(callback)});
    std::push_heap(queue_.begin(), queue_.end(), later);
}

void Timeouts::scheduleHost(double seconds, std::function<void()> callback) {
    if (!callback)
        return;
    schedule(
        nullptr, seconds, [cb = std::move(callback)](GameWrapper*) { cb(); }, nullptr);
}

bool Timeouts::advance(double seconds) {
    if (advancing_)
        return false;
    advancing_ = true;
    const double end = now_ + (seconds > 0.0 ? seconds : 0.0);
    while (!queue_.empty() && queue_.front().due <= end) {
        std::pop_heap(queue_.begin(), queue_.end(), later);
        Entry entry = std::move(queue_.back());
        queue_.pop_back();
        now_ = std::max(now_, entry.due);
        host_.callPlugin(entry.owner, "timeout", {}, [&] { entry.callback(entry.self); });
        host_.runPosted();
    }
    now_ = std::max(now_, end);
    advancing_ = false;
    return true;
}

void Timeouts::discardOwnedBy(PluginRecord* owner) {
    auto removed = std::remove_if(queue_.begin(), queue_.end(),
                                  [&](const Entry& e) { return e.owner == owner; });
    if (removed == queue_.end())
        return;
    queue_.erase(removed, queue_.end());
    std::make_heap(queue_.begin(), queue_.end(), later);
}

std::size_t Timeouts::countOwnedBy(PluginRecord* owner) const {
    return std::count_if(queue_.begin(), queue_.end(),
                         [&](const Entry& e) { return e.owner == owner; });
}

}  // namespace tarvel::host
