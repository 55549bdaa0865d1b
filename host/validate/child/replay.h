#pragma once
// The child's side of a validation, `tarvel-host validate --replay SCRIPT`: a host assembled as
// tarvel-host assembles one, with the validator's probes and their watch, playing one script and
// reporting on the channel the parent gave it. The parent's --in-process run assembles the same
// host in its own process.
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/session.h"
#include "core/host.h"
#include "validate/child/probes.h"
#include "validate/platform/channel.h"

namespace tarvel::validate {

// A host as tarvel-host assembles one (the composition root), with the validator's probes, their
// events going to `sink`, and the recording of every match played (event::Recorded).
// [game thread] (the thread that constructs it)
struct Assembly {
    Assembly(const host::Options& options, bool echo, EventSink& sink);
    ~Assembly();
    // Plays the script (playScript), a match's recording brought up to the end of each line,
    // then `afterLine` (if any).
    void play(const std::vector<std::string>& lines);
    std::function<void()> afterLine;
    app::Session session;
    Probes probes;
};

// The line a match's recording ends each match with (a comment: match/messages.h).
extern const std::string_view kRecordedMatchEnd;

// The events of a run in this process. What repeats with every line or cycle is kept once (the
// last line started, each plug-in's first load), so that the list does not grow with the run:
// it shares the heap the load-unload check measures.
// [any thread]
class ListSink final : public EventSink {
public:
    void send(const Event& event) override;
    std::vector<Event> take();

private:
    std::mutex mutex_;
    std::vector<Event> events_;
    std::set<std::string> seen_;
};

// `tarvel-host validate --replay SCRIPT [--channel WORD] [--crash-file FILE]`. A crash of a cause
// the host knows (core/crash.h) is said in FILE, a line. Returns its exit status: 0 when the
// script ran to its end without a fault, 1 otherwise, 2 when the script, the channel or the file
// cannot be used.
int replayMain(const std::filesystem::path& script, const host::Options& options,
               const std::string& channel,
               const std::optional<std::filesystem::path>& crashFile = std::nullopt);

}  // namespace tarvel::validate
