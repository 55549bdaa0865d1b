#pragma once
// The host clock and its one-shot timeouts.
//
// The clock only moves when told to (`sim wait`, Host::advance), so a script's timing is exact
// and repeatable. Timeouts fire in order of their due time, ties in the order they were
// scheduled; a timeout scheduled by a firing one joins the same queue and fires within the same
// advance when it falls due before its end.
#include <cstdint>
#include <functional>
#include <vector>

#include "bakkesmod/wrappers/GameWrapper.h"
#include "core/host.h"

namespace tarvel::host {

struct PluginRecord;

class Timeouts {
public:
    explicit Timeouts(Host::Impl& host) : host_(host) {}

    double now() const { return now_; }

    // Negative or NaN delays count as 0: the callback runs at the next advance.
    void schedule(PluginRecord* owner, double seconds, GameWrapper::TimeoutCallback callback,
                  GameWrapper* self);
    void scheduleHost(double seconds, std::function<void()> callback);

    // Returns false (and does nothing) when called from a firing timeout: the clock cannot be
    // advanced from inside its own advance.
    bool advance(double seconds);
    bool advancing() const { return advancing_; }

    void discardOwnedBy(PluginRecord* owner);
    std::size_t countOwnedBy(PluginRecord* owner) const;

private:
    struct Entry {
        double due;
        std::uint64_t seq;
        PluginRecord* owner;
        GameWrapper* self;
        GameWrapper::TimeoutCallback callback;
    };
    // std::push_heap keeps the largest on top; "largest" here is the earliest.
    static bool later(const Entry& a, const Entry& b) {
        return a.due != b.due ? a.due > b.due : a.seq > b.seq;
    }

    Host::Impl& host_;
    double now_ = 0.0;
    std::uint64_t nextSeq_ = 0;
    bool advancing_ = false;
    std::vector<Entry> queue_;  // a heap by `later`
};

}  // namespace tarvel::host
