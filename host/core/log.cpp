#include "core/log.h"

#include <algorithm>
#include <bit>
#include <cstdio>

namespace tarvel::host {

namespace {

// The hub whose log's lines this thread is delivering right now (it holds that hub's lock).
thread_local const Log::Hub* tDelivering = nullptr;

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

// The lock and the subscribers, shared with the subscriptions (weakly), so that one that outlives
// the log ends nothing, and one ended while the log goes on another thread still finds them.
// The lock guards the log's ring too: a line is numbered, kept and delivered under it.
class Log::Hub {
public:
    std::mutex mutex;

    bool deliveringHere() const { return tDelivering == this; }

    // With the lock held.
    std::uint64_t add(Subscriber subscriber) {
        const std::uint64_t id = nextId_++;
        subscribers_.push_back(std::make_unique<Entry>(Entry{id, std::move(subscriber)}));
        return id;
    }
    void deliver(const LogLine& line);
    // Takes the lock (waiting for a delivery in progress on another thread), unless this thread
    // is delivering.
    void remove(std::uint64_t id);

private:
    struct Entry {
        std::uint64_t id;
        Subscriber subscriber;
        bool active = true;
    };

    std::uint64_t nextId_ = 1;
    std::vector<std::unique_ptr<Entry>> subscribers_;
    bool prune_ = false;
};

void Log::Hub::deliver(const LogLine& line) {
    const Hub* const outer = tDelivering;
    tDelivering = this;
    // Subscribers added by a subscriber see the next line, not this one. Entries are not
    // erased during a delivery (see remove), so the pointers stay valid.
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
    if (prune_) {
        prune_ = false;
        std::erase_if(subscribers_, [](const auto& e) { return !e->active; });
    }
}

void Log::Hub::remove(std::uint64_t id) {
    if (deliveringHere()) {
        // The delivery loop further up this thread's stack walks the list: mark the entry, and
        // let the loop erase it when it is done.
        for (auto& entry : subscribers_) {
            if (entry->id == id)
                entry->active = false;
        }
        prune_ = true;
        return;
    }
    // Taking the lock waits for a delivery in progress on another thread.
    std::lock_guard lock(mutex);
    std::erase_if(subscribers_, [&](const auto& e) { return e->id == id; });
}

void unregister(Log::Hub& hub, std::uint64_t id) {
    hub.remove(id);
}

Log::Log(std::size_t capacity, std::size_t byteCapacity)
    : capacity_(capacity), byteCapacity_(byteCapacity), hub_(std::make_shared<Hub>()) {}

Log::~Log() = default;

std::unique_lock<std::mutex> Log::lockUnlessDelivering() const {
    std::unique_lock lock(hub_->mutex, std::defer_lock);
    if (!hub_->deliveringHere())
        lock.lock();
    return lock;
}

void Log::write(std::string_view text) {
    if (hub_->deliveringHere()) {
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
    std::lock_guard lock(hub_->mutex);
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
        oldest_ = kept_ = bytes_ = 0;
    }
}

namespace {

// The longest start of `line` that holds at most `bytes` bytes and ends between characters
// (UTF-8 continuation bytes are 10xxxxxx).
std::string_view cutTo(std::string_view line, std::size_t bytes) {
    if (line.size() <= bytes)
        return line;
    std::size_t cut = bytes;
    while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80)
        --cut;
    return line.substr(0, cut);
}

// The storage a kept line of `size` bytes gets: the string's own for a short one, else a power
// of two (less the terminating byte). A slot's storage is reused for the next line only when that
// line gets the same, so what a full ring holds depends on the lines it keeps now, never on the
// longer ones that passed through its slots before (it would creep up line after line).
std::size_t storageFor(std::size_t size) {
    constexpr std::size_t kShort = 15;  // what any std::string holds without storage of its own
    return size <= kShort ? kShort : std::bit_ceil(size + 1) - 1;
}

}  // namespace

void Log::dropOldest(bool reuse) {
    LogLine& slot = ring_[oldest_];
    bytes_ -= slot.text.size();
    oldest_ = (oldest_ + 1) % ring_.size();
    --kept_;
    if (!reuse)
        std::string().swap(slot.text);
}

void Log::append(std::string_view line) {
    ++lastSeq_;
    if (capacity_ == 0) {
        hub_->deliver(LogLine{lastSeq_, std::string(line)});
        return;
    }
    if (kept_ == capacity_)
        dropOldest(true);  // its slot takes the new line
    const std::string_view kept = cutTo(line, byteCapacity_);
    const std::size_t end = oldest_ + kept_;
    LogLine* slot = nullptr;
    if (ring_.size() < capacity_ && end == ring_.size()) {
        if (ring_.size() == ring_.capacity())
            ring_.reserve(std::min(capacity_, std::max<std::size_t>(64, ring_.size() * 2)));
        ring_.push_back(LogLine{lastSeq_, {}});
        slot = &ring_.back();
        if (storageFor(kept.size()) > slot->text.capacity())
            slot->text.reserve(storageFor(kept.size()));
        slot->text.assign(kept);
    } else {
        slot = &ring_[end % ring_.size()];
        slot->seq = lastSeq_;
        const std::size_t storage = storageFor(kept.size());
        if (slot->text.capacity() != storage) {
            std::string fresh;
            if (storage > fresh.capacity())
                fresh.reserve(storage);
            slot->text = std::move(fresh);
        }
        slot->text.assign(kept);
    }
    ++kept_;
    bytes_ += slot->text.size();
    // Within the bytes too; the newest line stays whatever its size (it is cut to the bound).
    while (kept_ > 1 && bytes_ > byteCapacity_)
        dropOldest(false);
    if (kept.size() == line.size()) {
        hub_->deliver(*slot);
    } else {
        hub_->deliver(LogLine{lastSeq_, std::string(line)});
    }
}

std::uint64_t Log::lastSeq() const {
    std::unique_lock lock = lockUnlessDelivering();
    return lastSeq_;
}

std::vector<LogLine> Log::linesSince(std::uint64_t seq) const {
    std::unique_lock lock = lockUnlessDelivering();
    std::vector<LogLine> lines;
    if (kept_ == 0 || seq >= lastSeq_)
        return lines;
    const std::uint64_t firstSeq = ring_[oldest_].seq;
    const std::uint64_t from = std::max(seq + 1, firstSeq);
    const std::size_t count = static_cast<std::size_t>(lastSeq_ - from + 1);
    const std::size_t offset = static_cast<std::size_t>(from - firstSeq);
    lines.reserve(count);
    for (std::size_t k = 0; k < count; ++k)
        lines.push_back(ring_[(oldest_ + offset + k) % ring_.size()]);
    return lines;
}

std::vector<std::string> Log::transcript() const {
    std::unique_lock lock = lockUnlessDelivering();
    std::vector<std::string> texts;
    texts.reserve(kept_);
    for (std::size_t k = 0; k < kept_; ++k)
        texts.push_back(ring_[(oldest_ + k) % ring_.size()].text);
    return texts;
}

void Log::clear() {
    if (hub_->deliveringHere()) {
        // The line being delivered lives in the ring: clear once the outer write is done.
        clearPending_ = true;
        return;
    }
    std::lock_guard lock(hub_->mutex);
    ring_.clear();
    oldest_ = kept_ = bytes_ = 0;
}

std::size_t Log::keptBytes() const {
    std::unique_lock lock = lockUnlessDelivering();
    return bytes_;
}

std::size_t Log::storageBytes() const {
    std::unique_lock lock = lockUnlessDelivering();
    std::size_t storage = 0;
    for (const LogLine& line : ring_)
        storage += line.text.capacity();
    return storage;
}

std::uint64_t Log::droppedLines() const {
    std::unique_lock lock = lockUnlessDelivering();
    return dropped_;
}

Log::Subscription Log::subscribe(Subscriber subscriber) {
    if (!subscriber)
        return {};
    std::unique_lock lock = lockUnlessDelivering();
    return Subscription(hub_, hub_->add(std::move(subscriber)));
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
