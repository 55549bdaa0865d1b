#pragma once
// The channel a child reports on: typed events, one writer (the child's probes), one reader (the
// parent's judge). It is a descriptor of its own, never standard output or standard error, so
// nothing a plug-in prints can be taken for an event; the transcript on standard output is for
// people and for the reproduction.
//
// On the wire an event is one line: a tag, then its fields, separated by tabs, with '\\', tab and
// line end escaped inside a field. Encoding and decoding are the only two places that know it.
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

// Where a child's events go: the channel's descriptor, a list in this process, or nowhere.
class EventSink {
public:
    virtual ~EventSink() = default;
    // [any thread]
    virtual void send(const Event& event) = 0;
};

// Splits a stream of channel bytes into events as they arrive.
class EventReader {
public:
    // Takes the next bytes; calls `take` for each whole line read.
    void feed(std::string_view bytes, const std::function<void(std::optional<Event>)>& take);

private:
    std::string pending_;
};

}  // namespace tarvel::validate
