#pragma once
// The host's console log: a ring of the most recent lines, each with a sequence number, and the
// subscribers that see every line as it is written (standard output, the window's console, a
// test's collector).
//
// Delivery. Any thread may write. A line is numbered, kept and handed to every subscriber under
// the log's lock, so every subscriber sees the lines in sequence order and lines from two threads
// never interleave. A subscriber therefore runs with the log locked: it must be quick, and it
// must not wait for another thread that may be writing to the log.
//
// A subscriber that writes to the log. Its line is not lost and nothing deadlocks: the write is
// deferred until the line being delivered has reached every subscriber, then written (numbered,
// kept, delivered) by the same thread before the outer write() returns. Lines deferred while a
// deferred line is delivered are deferred again, up to kMaxDeferredLines per outer write(); past
// that bound the rest are dropped and counted (droppedLines()), so a subscriber that answers
// every line with another cannot keep a writer in the log forever.
//
// Memory. The ring holds at most `capacity` lines and at most `byteCapacity` bytes of their
// text; the oldest lines are dropped to stay within both. A
// single line longer than `byteCapacity` reaches the subscribers whole and is kept cut to that
// length. A kept line's storage is a power of two (for all but short lines), reused for a later
// line that gets the same, so a full ring's size is that of the lines it keeps, whatever mix of
// line lengths passed through it before. Nothing else in the log grows with the number of lines
// written.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/registration.h"

namespace tarvel::host {

struct LogLine {
    std::uint64_t seq;  // from 1, +1 per line, never reused (not even after clear())
    std::string text;
};

// [any thread]
class Log {
public:
    // Called on the thread that writes the line, with the log locked (see Delivery above).
    // [any thread]
    using Subscriber = std::function<void(const LogLine&)>;

    // What the log shares with its subscriptions: its lock and its subscribers (log.cpp).
    class Hub;
    // Move-only; unsubscribes when destroyed, reset or assigned over. Ending it waits for a
    // delivery in progress on another thread; from inside a delivery (the subscriber ending its
    // own subscription, say) it takes effect at once and does not wait. It may outlive the log;
    // it then does nothing.
    // [any thread]
    using Subscription = Registration<Hub>;

    static constexpr std::size_t kDefaultCapacity = 100000;
    static constexpr std::size_t kDefaultByteCapacity = std::size_t{64} << 20;  // 64 MiB
    static constexpr std::size_t kMaxDeferredLines = 1000;

    explicit Log(std::size_t capacity = kDefaultCapacity,
                 std::size_t byteCapacity = kDefaultByteCapacity);
    ~Log();
    Log(const Log&) = delete;
    Log& operator=(const Log&) = delete;

    // Text holding newlines becomes one line per part (a trailing newline ends the
    // last line), so that every kept line is one line of output. Everything else is kept as
    // written, a carriage return too.
    void write(std::string_view text);

    // The sequence number of the newest line written; 0 before the first line.
    std::uint64_t lastSeq() const;
    // The kept lines with a sequence number greater than `seq`, oldest first. Lines that the
    // ring has dropped are not there: compare the first line's seq with seq + 1 to tell.
    std::vector<LogLine> linesSince(std::uint64_t seq) const;
    // The kept lines' texts, oldest first.
    std::vector<std::string> transcript() const;
    // Drops every kept line; numbering goes on where it was. Called by a subscriber, it takes
    // effect when the write() being delivered ends.
    void clear();
    std::size_t capacity() const { return capacity_; }
    std::size_t byteCapacity() const { return byteCapacity_; }
    // The bytes of text the kept lines hold (at most byteCapacity()).
    std::size_t keptBytes() const;
    // The storage their strings hold for them (under twice that, and a short line's own).
    std::size_t storageBytes() const;
    // Lines that subscribers wrote past kMaxDeferredLines and that were therefore dropped.
    std::uint64_t droppedLines() const;

    // The subscriber sees every line written from now on, not the kept ones. To show
    // those too (a console opened late), subscribe first, then read linesSince(0) and keep the
    // lines with a seq below the first one the subscriber got: no line is missed or doubled.
    [[nodiscard]] Subscription subscribe(Subscriber subscriber);

    // Writes the line and a newline to standard output and flushes, so that a transcript piped
    // into a file or a test keeps the order of lines even when the process dies right after.
    // Control characters that a terminal would act on (the C0 controls but the tab, and DEL)
    // are shown escaped, never dropped: forTerminal(line).
    static void writeToStdout(std::string_view line);
    // The line as the terminal sink shows it: each such control character as \xHH (a carriage
    // return as \x0d); everything else, backslashes included, as it is.
    static std::string forTerminal(std::string_view line);

private:
    // With the hub's lock held.
    void append(std::string_view line);
    // Drops the oldest kept line; its storage goes unless `reuse` (its slot takes the next line).
    void dropOldest(bool reuse);
    // Holds the hub's lock, unless this thread already does further up its stack (a
    // subscriber's call).
    std::unique_lock<std::mutex> lockUnlessDelivering() const;

    const std::size_t capacity_;
    const std::size_t byteCapacity_;
    const std::shared_ptr<Hub> hub_;
    // The ring: kept_ lines from ring_[oldest_] on, around the end once ring_ has grown to
    // capacity_ slots (it grows only at its end before that). Slots outside them hold no text.
    std::vector<LogLine> ring_;
    std::size_t oldest_ = 0;
    std::size_t kept_ = 0;
    std::size_t bytes_ = 0;  // the kept lines' text
    std::uint64_t lastSeq_ = 0;
    std::uint64_t dropped_ = 0;
    // Lines written by subscribers during a delivery (the delivering thread holds the lock), and
    // how many the current outer write() has taken.
    std::vector<std::string> deferred_;
    std::size_t deferredTaken_ = 0;
    // clear() called by a subscriber: done when the outer write() ends.
    bool clearPending_ = false;
};

// What a Log::Subscription needs of the log's hub (core/registration.h).
void unregister(Log::Hub& hub, std::uint64_t id);

}  // namespace tarvel::host
