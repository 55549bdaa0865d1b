// The child's side of a validation (replay.h): its sinks, its assembled host, and
// `tarvel-host validate --replay`.
#include "validate/child/replay.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <new>
#include <string>
#include <string_view>

#include "core/log.h"
#include "core/paths.h"
#include "match/match.h"
#include "match/messages.h"
#include "validate/child/messages.h"
#include "validate/child/watch.h"
#include "validate/platform/files.h"
#include "validate/platform/process.h"

namespace tarvel::validate {

namespace {

using host::fill;

class ChannelSink final : public EventSink {
public:
    bool open(const std::string& word) { return writer_.open(word); }
    void send(const Event& event) override { writer_.write(encode(clipped(event))); }

private:
    process::ChannelWriter writer_;
};

// The child's transcript of the host's lines, written in blocks: a line the host logs goes to
// standard output with the others of its block, every kTranscriptBlockLines lines of the script
// (and at the end, and when a block grows past kTranscriptBlockBytes), not one write a line. The
// blocks end at the same lines in every run of a script, whatever the lines hold, so that two
// runs' transcripts compare. What a plug-in writes to standard output itself goes as it writes it.
// A child that crashes loses the last block: the transcript is for people, and the events on the
// channel say what ran.
constexpr std::size_t kTranscriptBlockLines = 64;
constexpr std::size_t kTranscriptBlockBytes = std::size_t{1} << 20;

class Transcript {
public:
    // [any thread]
    static void write(std::string_view line) {
        std::lock_guard lock(mutex());
        std::string& held = block();
        held += host::Log::forTerminal(line);
        held += '\n';
        if (held.size() >= kTranscriptBlockBytes)
            writeOut(held);
    }
    static void flush() {
        std::lock_guard lock(mutex());
        writeOut(block());
    }
    // Kept from the first use to the process's end, so that an exit() flushes it safely.
    static void flushAtExit() { flush(); }

private:
    static void writeOut(std::string& held) {
        if (held.empty())
            return;
        std::fwrite(held.data(), 1, held.size(), stdout);
        std::fflush(stdout);
        held.clear();
    }
    static std::mutex& mutex() {
        static auto* m = new std::mutex;
        return *m;
    }
    static std::string& block() {
        static auto* b = new std::string;
        return *b;
    }
};

// What the child reports when a plug-in runs the host out of memory. Set while its script plays.
Watch* gWatch = nullptr;

void onOutOfMemory() {
    static std::atomic<bool> reported{false};
    if (gWatch && !reported.exchange(true)) {
        const std::string call = Watch::callOnThisThread();
        gWatch->fault(text::kRuleLimit, text::kLimitAddressSpace,
                      fill(text::kOutOfMemory, {{"mib", std::to_string(process::addressSpaceMiB())},
                                                {"call", call.empty() ? text::kTheHost : call}}));
    }
    throw std::bad_alloc();
}

void badArgument(const std::string& what) {
    std::fprintf(stderr, "%s\n", fill(text::kBadArgument, {{"what", what}}).c_str());
}

}  // namespace

const std::string_view kRecordedMatchEnd = match::text::kRecordedEnd;

Assembly::Assembly(const host::Options& options, bool echo, EventSink& sink)
    : session(app::SessionOptions{options, true, echo}),
      probes(session.host(), session.game(), session.screen(), &sink) {
    // A match's recording goes to the parent as it is made.
    session.match().setRecorder(
        [&sink](const std::string& line) { sink.send(event::Recorded{line}); });
}

Assembly::~Assembly() {
    session.host().unloadAllPlugins();
    session.match().setRecorder({});
}

void Assembly::play(const std::vector<std::string>& lines) {
    playScript(session.host(), probes, lines, [this] {
        session.match().recordUpToNow();
        if (afterLine)
            afterLine();
    });
}

void ListSink::send(const Event& event) {
    std::lock_guard lock(mutex_);
    if (std::holds_alternative<event::Line>(event) && !events_.empty() &&
        std::holds_alternative<event::Line>(events_.back())) {
        events_.back() = event;
        return;
    }
    if (std::holds_alternative<event::Loaded>(event) ||
        std::holds_alternative<event::Refused>(event)) {
        const std::string key = encode(event);
        if (!seen_.insert(key).second)
            return;
    }
    events_.push_back(event);
}

std::vector<Event> ListSink::take() {
    std::lock_guard lock(mutex_);
    return std::move(events_);
}

int replayMain(const std::filesystem::path& script, const host::Options& options,
               const std::string& channel, const std::optional<std::filesystem::path>& crashFile) {
    const std::optional<std::vector<std::string>> lines = readLines(script);
    if (!lines) {
        badArgument(fill(text::kCannotRead, {{"file", host::pathText(script)}}));
        return 2;
    }
    if (crashFile && !process::sayCrashesIn(*crashFile)) {
        badArgument(fill(text::kCannotWriteCrashFile, {{"file", host::pathText(*crashFile)}}));
        return 2;
    }
    ChannelSink channelSink;
    ListSink keep;  // a replay by hand keeps its events to itself
    EventSink* sink = &keep;
    if (!channel.empty()) {
        if (!channelSink.open(channel)) {
            badArgument(fill(text::kBadChannel, {{"channel", channel}}));
            return 2;
        }
        sink = &channelSink;
        // What a plug-in makes of the memory limit shows as a fault, not only as its crash.
        std::set_new_handler(onOutOfMemory);
    }
    // What a plug-in writes itself goes out line by line.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // Registered before the watch's own (which an exit() runs first, reporting to the transcript).
    std::atexit(&Transcript::flushAtExit);
    Assembly assembly(options, true, *sink);
    if (!channel.empty()) {
        assembly.session.host().setLogSink(&Transcript::write);
        assembly.afterLine = [lineCount = std::size_t{0}]() mutable {
            if (++lineCount % kTranscriptBlockLines == 0)
                Transcript::flush();
        };
    }
    gWatch = &assembly.probes.watch();
    assembly.play(*lines);
    Transcript::flush();
    const int faults = assembly.probes.watch().faults();
    gWatch = nullptr;
    std::fflush(stdout);
    return faults > 0 ? 1 : 0;
}

}  // namespace tarvel::validate
