// The child's side of a validation (replay.h): its sinks, its assembled host, and
// `tarvel-host validate --replay`.
#include "validate/child/replay.h"

#include <atomic>
#include <cstdio>
#include <new>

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
    playScript(session.host(), probes, lines, [this] { session.match().recordUpToNow(); });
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
    // Line by line: a child that crashes must still have shown the line it crashed on.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    Assembly assembly(options, true, *sink);
    gWatch = &assembly.probes.watch();
    assembly.play(*lines);
    const int faults = assembly.probes.watch().faults();
    gWatch = nullptr;
    std::fflush(stdout);
    return faults > 0 ? 1 : 0;
}

}  // namespace tarvel::validate
