#include "core/log.h"

#include <algorithm>
#include <cstdio>

namespace tarvel::host {

namespace {

// The log whose lines this thread is delivering right now (it holds that log's lock).
thread_local const Log* tDelivering = nullptr;

// Calls `line` for each line of `text`, as write() splits it.
template <typename F>
void forEachLine(std::string_view text, F&& line) {
    for (;;) {
        std::size_t end = text.find('\n');
        line(text.substr(0, end));
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
        if (text.empty())
            break;  // a trailing newline ends the last line; it does not start an empty one
    }
}

}  // namespace

Log::Log(std::size_t capacity) : capacity_(capacity) {}

Log::~Log() = default;

bool Log::deliveringHere() const {
    return tDelivering == this;
}

std::unique_lock<std::mutex> Log::lockUnlessDelivering() const {
    std::unique_lock lock(mutex_, std::defer_lock);
    if (!deliveringHere())
        lock.lock();
    return lock;
}

void Log::write(std::string_view text) {
    if (deliveringHere()) {
        // A subscriber writing: this thread already holds the lock, further up the stack.
        forEachLine(text, [&](std::string_view line) {
            if (deferredTaken_ < kMaxDeferredLines) {
                ++deferredTaken_;
                deferred_.emplace_back(line);
            } else {
                ++dropped_;
            }
        });
        return;
    }
    std::lock_guard lock(mutex_);
    deferredTaken_ = 0;
    forEachLine(text, [&](std::string_view line) { append(line); });
    while (!deferred_.empty()) {
        std::vector<std::string> batch;
        batch.swap(deferred_);
        for (const std::string& line : batch)
            append(line);
    }
    // Only what a subscriber wrote is held here; let it go with the outer write.
    if (deferred_.capacity() > 0)
        std::vector<std::string>().swap(deferred_);
    if (clearPending_) {
        clearPending_ = false;
        ring_.clear();
        head_ = 0;
    }
}

void Log::append(std::string_view line) {
    ++lastSeq_;
    if (capacity_ == 0) {
        deliver(LogLine{lastSeq_, std::string(line)});
        return;
    }
    LogLine* slot = nullptr;
    if (ring_.size() < capacity_) {
        if (ring_.size() == ring_.capacity())
            ring_.reserve(std::min(capacity_, std::max<std::size_t>(64, ring_.size() * 2)));
        ring_.push_back(LogLine{lastSeq_, std::string(line)});
        slot = &ring_.back();
    } else {
        slot = &ring_[head_];
        head_ = (head_ + 1) % capacity_;
        slot->seq = lastSeq_;
        // Reuse the dropped line's storage when it fits the new line closely. Storage that is
        // far too big goes: otherwise every slot would keep the longest line that ever passed
        // through it, and a full ring would still grow, line length by line length.
        if (slot->text.capacity() > 2 * line.size() + 32)
            slot->text = std::string(line);
        else
            slot->text.assign(line);
    }
    deliver(*slot);
}

void Log::deliver(const LogLine& line) {
    const Log* const outer = tDelivering;
    tDelivering = this;
    // Subscribers added by a subscriber see the next line, not this one. Entries are not
    // erased during a delivery (see unsubscribe), so the pointers stay valid.
    const std::size_t count = subscribers_.size();
    for (std::size_t i = 0; i < count; ++i) {
        Entry* entry = subscribers_[i].get();
        if (!entry->active)
            continue;
        try {
            entry->subscriber(line);
        } catch (...) {
            // A subscriber's failure must not reach the writer, which may be any thread; the
            // line is kept and the other subscribers still get it.
        }
    }
    tDelivering = outer;
    if (pruneSubscribers_) {
        pruneSubscribers_ = false;
        std::erase_if(subscribers_, [](const auto& e) { return !e->active; });
    }
}

std::uint64_t Log::lastSeq() const {
    std::unique_lock lock = lockUnlessDelivering();
    return lastSeq_;
}

std::vector<LogLine> Log::linesSince(std::uint64_t seq) const {
    std::unique_lock lock = lockUnlessDelivering();
    std::vector<LogLine> lines;
    const std::size_t kept = ring_.size();
    if (kept == 0 || seq >= lastSeq_)
        return lines;
    const std::size_t oldest = kept < capacity_ ? 0 : head_;
    const std::uint64_t firstSeq = ring_[oldest].seq;
    const std::uint64_t from = std::max(seq + 1, firstSeq);
    const std::size_t count = static_cast<std::size_t>(lastSeq_ - from + 1);
    const std::size_t offset = static_cast<std::size_t>(from - firstSeq);
    lines.reserve(count);
    for (std::size_t k = 0; k < count; ++k)
        lines.push_back(ring_[(oldest + offset + k) % kept]);
    return lines;
}

std::vector<std::string> Log::transcript() const {
    std::unique_lock lock = lockUnlessDelivering();
    std::vector<std::string> texts;
    const std::size_t kept = ring_.size();
    const std::size_t oldest = kept < capacity_ ? 0 : head_;
    texts.reserve(kept);
    for (std::size_t k = 0; k < kept; ++k)
        texts.push_back(ring_[(oldest + k) % kept].text);
    return texts;
}

void Log::clear() {
    if (deliveringHere()) {
        // The line being delivered lives in the ring: clear once the outer write is done.
        clearPending_ = true;
        return;
    }
    std::lock_guard lock(mutex_);
    ring_.clear();
    head_ = 0;
}

std::uint64_t Log::droppedLines() const {
    std::unique_lock lock = lockUnlessDelivering();
    return dropped_;
}

Log::Subscription Log::subscribe(Subscriber subscriber) {
    if (!subscriber)
        return {};
    std::unique_lock lock = lockUnlessDelivering();
    const std::uint64_t id = nextId_++;
    subscribers_.push_back(std::make_unique<Entry>(Entry{id, std::move(subscriber)}));
    return Subscription(this, id);
}

void Log::unsubscribe(std::uint64_t id) {
    if (deliveringHere()) {
        // The delivery loop further up this thread's stack walks the list: mark the entry, and
        // let the loop erase it when it is done.
        for (auto& entry : subscribers_) {
            if (entry->id == id)
                entry->active = false;
        }
        pruneSubscribers_ = true;
        return;
    }
    // Taking the lock waits for a delivery in progress on another thread.
    std::lock_guard lock(mutex_);
    std::erase_if(subscribers_, [&](const auto& e) { return e->id == id; });
}

Log::Subscription::Subscription(Subscription&& other) noexcept : log_(other.log_), id_(other.id_) {
    other.log_ = nullptr;
}

Log::Subscription& Log::Subscription::operator=(Subscription&& other) noexcept {
    if (this != &other) {
        reset();
        log_ = other.log_;
        id_ = other.id_;
        other.log_ = nullptr;
    }
    return *this;
}

void Log::Subscription::reset() {
    if (log_ != nullptr) {
        log_->unsubscribe(id_);
        log_ = nullptr;
    }
}

namespace {

// What a terminal would act on rather than show: the C0 controls but the tab, and DEL.
bool disturbsTerminal(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u < 0x20 && c != '\t') || u == 0x7f;
}

}  // namespace

std::string Log::forTerminal(std::string_view line) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(line.size() + 8);
    for (const char c : line) {
        if (!disturbsTerminal(c)) {
            out += c;
            continue;
        }
        const auto u = static_cast<unsigned char>(c);
        out += "\\x";
        out += kHex[u >> 4];
        out += kHex[u & 0xf];
    }
    return out;
}

void Log::writeToStdout(std::string_view line) {
    if (std::any_of(line.begin(), line.end(), disturbsTerminal)) {
        const std::string shown = forTerminal(line);
        std::fwrite(shown.data(), 1, shown.size(), stdout);
    } else {
        std::fwrite(line.data(), 1, line.size(), stdout);
    }
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

}  // namespace tarvel::host
