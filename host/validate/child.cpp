// Running a check's script.
//
// Index of this file:
// [SECTION] Sinks: where a script's events go, the channel or a list in this process
// [SECTION] Child: the replay side, a host assembled with the probes, playing the script
// [SECTION] Parent: a fresh host folder per run, the child under its watchdog (or --in-process)
#include "validate/child.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <new>
#include <set>
#include <sstream>

#include "app/session.h"
#include "core/normalise.h"
#include "core/paths.h"
#include "validate/messages.h"
#include "validate/probes.h"
#include "validate/process.h"
#include "validate/watch.h"

namespace tarvel::validate {

namespace fs = std::filesystem;

namespace {

using host::fill;
using Clock = std::chrono::steady_clock;

//-----------------------------------------------------------------------------
// [SECTION] Sinks: where a script's events go, the channel or a list in this process
//-----------------------------------------------------------------------------

class ChannelSink final : public EventSink {
public:
    bool open(const std::string& word) { return writer_.open(word); }
    void send(const Event& event) override { writer_.write(encode(event)); }

private:
    process::ChannelWriter writer_;
};

// The events of a run in this process. What repeats with every line or cycle is kept once (the
// last line started, each plug-in's first load), so that the list does not grow with the run:
// it shares the heap the load-unload check measures.
class ListSink final : public EventSink {
public:
    void send(const Event& event) override {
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
    std::vector<Event> take() {
        std::lock_guard lock(mutex_);
        return std::move(events_);
    }

private:
    std::mutex mutex_;
    std::vector<Event> events_;
    std::set<std::string> seen_;
};

// A host as tarvel-host assembles one (the composition root), with the validator's probes.
struct Assembly {
    Assembly(const host::Options& options, bool echo, EventSink& sink)
        : session(app::SessionOptions{options, true, echo}),
          probes(session.host(), session.game(), session.screen(), &sink) {}
    ~Assembly() { session.host().unloadAllPlugins(); }
    app::Session session;
    Probes probes;
};

std::vector<std::string> readLines(const fs::path& file) {
    std::vector<std::string> lines;
    std::ifstream in(file, std::ios::binary);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

//-----------------------------------------------------------------------------
// [SECTION] Child: the replay side, a host assembled with the probes, playing the script
//-----------------------------------------------------------------------------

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

}  // namespace

bool writeScript(const fs::path& file, const std::vector<std::string>& script) {
    std::ofstream out(file, std::ios::binary);
    for (const std::string& line : script)
        out << line << '\n';
    out.flush();
    return static_cast<bool>(out);
}

int replayMain(const fs::path& script, const host::Options& options, const std::string& channel) {
    std::ifstream in(script, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "%s\n",
                     fill(text::kBadArgument,
                          {{"what", fill(text::kCannotRead, {{"file", host::pathText(script)}})}})
                         .c_str());
        return 2;
    }
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    ChannelSink channelSink;
    ListSink keep;  // a replay by hand keeps its events to itself
    EventSink* sink = &keep;
    if (!channel.empty()) {
        if (!channelSink.open(channel)) {
            std::fprintf(stderr, "%s\n",
                         fill(text::kBadArgument,
                              {{"what", fill(text::kBadChannel, {{"channel", channel}})}})
                             .c_str());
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
    playScript(assembly.session.host(), assembly.probes, lines);
    const int faults = assembly.probes.watch().faults();
    gWatch = nullptr;
    std::fflush(stdout);
    return faults > 0 ? 1 : 0;
}

//-----------------------------------------------------------------------------
// [SECTION] Parent: a fresh host folder per run, the child under its watchdog (or --in-process)
//-----------------------------------------------------------------------------

namespace {

std::atomic<int> runCounter{0};

// A folder of its own for one run, holding a copy of the staged host folder as "host".
fs::path freshRunFolder(const ChildSetup& setup) {
    const fs::path folder = setup.workFolder / ("run-" + std::to_string(++runCounter));
    std::error_code ec;
    fs::create_directories(folder, ec);
    fs::copy(setup.stagedFolder, folder / "host",
             fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    return folder;
}

// What the sanitizer wrote ("sanitizer.PID" files beside the run).
std::vector<std::string> sanitizerReport(const fs::path& folder) {
    std::vector<std::string> lines;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        if (entry.path().filename().string().starts_with(text::kSanitizerLog)) {
            for (std::string& line : readLines(entry.path()))
                lines.push_back(std::move(line));
        }
    }
    return lines;
}

RunResult runHere(const ChildSetup& setup, const std::vector<std::string>& script) {
    const fs::path folder = freshRunFolder(setup);
    host::Options options;
    options.hostFolder = folder / "host";
    options.packageFolder = setup.packageFolder;
    RunResult result;
    ListSink sink;
    const auto start = Clock::now();
    {
        // The lines go nowhere: kept, they would count as the plug-in's memory.
        Assembly assembly(options, false, sink);
        playScript(assembly.session.host(), assembly.probes, script);
    }
    result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    result.exit.how = process::Exit::How::Exited;
    result.events = sink.take();
    std::error_code ec;
    fs::remove_all(folder, ec);
    return result;
}

}  // namespace

RunResult runScript(const ChildSetup& setup, const std::vector<std::string>& script,
                    const Watchdog& watchdog) {
    if (setup.inProcess)
        return runHere(setup, script);
    RunResult result;
    const fs::path folder = freshRunFolder(setup);
    const fs::path scriptFile = folder / "script.tvs";
    writeScript(scriptFile, script);
    process::Spawn spawn;
    spawn.executable = setup.executable;
    spawn.arguments = {"validate",
                       "--replay",
                       host::pathText(scriptFile),
                       "--host-folder",
                       host::pathText(folder / "host"),
                       "--package-folder",
                       host::pathText(setup.packageFolder),
                       "--channel",
                       process::kChannelWord};
    // A sanitizer's report goes to files of the run's own ("sanitizer.PID"), each sanitizer's
    // options kept as they were given.
    if (process::kSanitized) {
        for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"}) {
            const char* given = std::getenv(name);
            std::string options = given ? given : "";
            options += (options.empty() ? "" : ":") + std::string("log_path=") +
                       host::pathText(folder / text::kSanitizerLog);
            spawn.environment.push_back(std::string(name) + "=" + options);
        }
    }
    spawn.output = folder / "transcript.txt";
    spawn.limits = setup.limits;

    EventReader reader;
    const auto start = Clock::now();
    auto lastLine = start;
    auto take = [&](std::optional<Event> event) {
        if (!event) {
            ++result.malformed;
            return;
        }
        if (std::holds_alternative<event::Line>(*event))
            lastLine = Clock::now();
        result.events.push_back(std::move(*event));
    };
    auto keepGoing = [&] {
        const auto now = Clock::now();
        if (now - lastLine > std::chrono::milliseconds(watchdog.lineMs)) {
            result.stop = RunResult::Stop::Hang;
            return false;
        }
        if (now - start > std::chrono::seconds(watchdog.checkSeconds)) {
            result.stop = RunResult::Stop::OutOfTime;
            return false;
        }
        return true;
    };
    result.exit = process::run(
        spawn, [&](std::string_view bytes) { reader.feed(bytes, take); }, keepGoing);
    if (process::interrupted())
        result.stop = RunResult::Stop::Interrupted;
    result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    result.transcript = readLines(spawn.output);
    result.sanitizer = sanitizerReport(folder);
    // UndefinedBehaviorSanitizer beside AddressSanitizer writes to standard error whatever its
    // log path: in a sanitizer build (only there) its report lines are taken from the transcript.
    if (process::kSanitized && result.sanitizer.empty()) {
        for (const std::string& line : result.transcript) {
            if (line.find(text::kUbsanMarker) != std::string::npos)
                result.sanitizer.push_back(line);
        }
    }
    std::error_code ec;
    fs::remove_all(folder, ec);
    return result;
}

}  // namespace tarvel::validate
