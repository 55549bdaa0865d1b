#pragma once
// The channel a child reports on: typed events, one writer (the child's probes), one reader (the
// parent's judge). It is a descriptor of its own, never standard output or standard error, so
// nothing a plug-in prints can be taken for an event; the transcript on standard output is for
// people and for the reproduction.
//
// On the wire an event is one line: a tag, then its fields, separated by tabs, with '\\', tab and
// line end escaped inside a field. Encoding and decoding are the only two places that know it.
//
// The channel carries sealed messages (a datagram of a packet socket, a message of a pipe in
// message mode), each a header line "K\tKEY\tSEQUENCE" and one or more events. The key is the
// run's own, given to the child at its start and to no one else; the sequence counts from 1 with
// no gap. The parent takes a message only from the child's own process (the platform tells the
// sender of each), with the run's key and the next sequence: so a plug-in that writes to a
// descriptor it does not own, or a process that inherited one, never writes an event.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tarvel::validate {

namespace event {

// The child started line `index` (0-based) of its script.
struct Line {
    std::size_t index = 0;
};
// The plug-in `plugin` finished loading.
struct Loaded {
    std::string plugin;
};
// The host refused to load `plugin`; `reason` is its own error line.
struct Refused {
    std::string plugin;
    std::string reason;
};
// A rule broken. `rule` names the rule ("misuse", "process-state", ...), `kind` what in it (the
// call, the state), so that "fails the same way" is rule and kind; `message` says it for people;
// `line` is the script line that was running (or the last that ran).
struct Fault {
    std::string rule;
    std::string kind;
    std::string message;
    std::size_t line = 0;
    bool warning = false;  // worth a WARNING, not a failure
};
// A figure for the report ("rss-kib" "12").
struct Note {
    std::string key;
    std::string value;
};
// What discovery found: a kind ("var", "hook", ...) and its values.
struct Discovered {
    std::string what;
    std::vector<std::string> values;
};
// How long a plug-in's calls of one kind took (microseconds, wall clock, without the calls and
// commands inside them).
struct Timing {
    std::string plugin;
    std::string call;
    std::uint64_t count = 0;
    std::uint64_t totalMicros = 0;
    std::uint64_t maxMicros = 0;
    std::uint64_t minMicros = 0;
};
// A line of a match's recording (match/match.h): what the plug-ins saw of the match as a plain
// console line, to be played again without physics. They come in order, between the lines they
// stand for; each line during which a match played ends with the wait up to its own end.
struct Recorded {
    std::string line;
};
// The script's end: how many of its lines ran and failed, out of how many; whether a `quit`
// ended it early.
struct End {
    std::size_t linesRun = 0;
    std::size_t linesFailed = 0;
    std::size_t lines = 0;
    bool quit = false;
};

}  // namespace event

using Event = std::variant<event::Line, event::Loaded, event::Refused, event::Fault, event::Note,
                           event::Discovered, event::Timing, event::Recorded, event::End>;

// The event as one line of the channel (with its line end).
std::string encode(const Event& event);
// The event of one line of the channel (without its line end); nullopt for a line that is no
// event.
std::optional<Event> decode(std::string_view line);

// An event's texts cut to a size a message holds (what a plug-in threw or logged can be any size).
Event clipped(Event event);
// The biggest message either side takes; an event is clipped well below it.
inline constexpr std::size_t kMaxMessage = 256 * 1024;

// A fresh key for one run: 32 hexadecimal digits from the system's random source.
std::string newChannelKey();
// One message: the header, then `events` (encoded events, each with its line end).
std::string seal(std::string_view key, std::uint64_t sequence, std::string_view events);

// The reading side of one run's channel: messages in, sound events out, anything else counted
// as what it shows.
class ChannelCheck {
public:
    // `key` is the run's; `host` the process allowed to write (0 until known: setHost).
    explicit ChannelCheck(std::string key, long long host = 0);
    void setHost(long long host) { host_ = host; }
    // One message as received from process `sender` (0 when the platform cannot tell it); `take`
    // gets each event of a sound one.
    void message(std::string_view bytes, long long sender, const std::function<void(Event)>& take);
    // The first message from another process: its pid and command.
    struct Foreign {
        long long pid = 0;
        std::string command;
    };
    const std::optional<Foreign>& foreign() const { return foreign_; }
    // Messages from the host's own process that were no sound message of this run: a wrong or
    // missing key, a sequence out of order, or no event in it.
    std::size_t forged() const { return forged_; }
    // Sound messages taken.
    std::uint64_t sequence() const { return sequence_; }

private:
    std::string key_;
    long long host_ = 0;
    std::uint64_t sequence_ = 0;
    std::size_t forged_ = 0;
    std::optional<Foreign> foreign_;
};

// Where a child's events go: the channel's descriptor, a list in this process, or nowhere.
class EventSink {
public:
    virtual ~EventSink() = default;
    // [any thread]
    virtual void send(const Event& event) = 0;
};

}  // namespace tarvel::validate
