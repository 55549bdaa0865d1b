// The watch over a host's plug-ins (watch.h).
//
// Index of this file:
// [SECTION] Calls: the per-thread stack of calls into plug-ins, their timing and allocations
// [SECTION] State: the quick reading around calls, the full one now and then, what an unload left
// [SECTION] Reports: misuse, exceptions, refused loads, clamped writes, plug-in commands, faults
#include "validate/child/watch.h"

#if !defined(_WIN32)
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "measure/alloc_counter.h"
#include "measure/resident.h"
#include "validate/child/messages.h"
#include "validate/platform/process.h"

namespace tarvel::validate {

namespace {

using Clock = std::chrono::steady_clock;
using host::fill;

// The full reading every this many steps (each console command, fired timeout, batch of posted
// work is one) in which some plug-in was called, and every kFullBackstopSteps steps whatever ran
// (a plug-in's own thread changes state without a call), besides every load and unload. Between
// two readings the fingerprint (process_state.h) is compared first: the reading is made only when
// it changed.
constexpr int kFullEverySteps = 32;
constexpr int kFullBackstopSteps = 1024;
// The first calls of a kind that a plug-in makes many times pay for what is done once (pages
// touched, symbols bound, a log line's first buffers, the sanitizers' first shadow pages): under
// AddressSanitizer Tarvel's first six boosts take 180-400 us each, the rest 20-60 us. They are
// not counted; a kind is judged once it has made this many calls more. What runs once a load (an
// onLoad, an onUnload) is counted from the first call.
constexpr std::uint64_t kWarmUpCalls = 8;
constexpr std::uint64_t kSlowAfterCalls = 3;
// Its budget: a multiple of the reference's time for the same kind of call, and never less than
// a floor, so that a reference that takes next to nothing does not make noise a fault.
constexpr double kWarnFactor = 10, kFailFactor = 100;
constexpr double kWarnFloorMicros = 250, kFailFloorMicros = 5000;
// What runs once a load or unload may do more (a file read, a sibling loaded): its floors.
constexpr double kOnceWarnFloorMicros = 20000, kOnceFailFloorMicros = 500000;

bool onceALoad(std::string_view call) {
    for (std::string_view once : {"create entry", "onLoad", "onUnload", "release entry",
                                  "destructor", "static clean-up", "GetSettingsName"}) {
        if (call == once)
            return true;
    }
    return false;
}
// How long a thread that has just been joined may still show in the task list: read again every
// step, this many times at most (a thread left running stays, and is then reported).
constexpr int kThreadSettleReads = 40;
constexpr std::chrono::milliseconds kThreadSettleStep{5};
// The log one run may write: past it the run is a fault (a plug-in that logs a megabyte a hit
// fills a disk in one check). What bypasses the log meets the file size limit (process.h).
constexpr std::uint64_t kLogCapBytes = std::uint64_t{64} << 20;
// How many of the calls since the last full reading a report names.
constexpr std::size_t kCallsNamed = 6;

// What the calls of a kind may keep and log, on the mean, before they are named for it, and
// how often (in calls counted) the memory is read: a leak per call is said as a leak, and a
// flood of lines as a flood, not as the time either takes. The process's memory is the resident
// set or the heap in use, whichever grew more (memory mapped and written grows the one, blocks
// allocated and never touched the other); it must have grown by a few MiB, so that the host's own
// settling is never a plug-in's leak.
constexpr std::int64_t kKeptPerCall = 4 << 10, kKeptInAll = 4 << 20;
constexpr std::uint64_t kMemoryEveryCalls = 32;
constexpr std::uint64_t kLoudLines = 64, kFloodLines = 1024;
// A plug-in's thread that is busy this much of the time while the game idles (running, or ready
// to run and waiting for a core) works for nothing: a loop that polls, or spins on a flag. A
// thread that waits for something is neither.
constexpr double kIdleBusyPercent = 50;

struct Frame {
    std::string_view plugin, what, detail;
    Clock::time_point start;
    state::ThreadClock startClock;
    std::uint64_t nestedMicros;  // in calls and commands inside it, not its own
    std::uint64_t allocations;
    bool command;                // a console command the plug-in runs, not a call into it
    std::uint64_t logLines = 0;  // lines it logged itself
};

// The calls into plug-ins running on this thread, innermost last. Plain data, with nothing to
// destroy: a plug-in that calls exit() leaves the watch reading it after the thread's own
// destructors have run.
class CallStack {
public:
    bool empty() const { return depth_ == 0; }
    // Calls nested deeper than it holds are counted, not kept.
    void push(const Frame& frame) {
        if (depth_ < kDeepest)
            frames_[depth_] = frame;
        ++depth_;
    }
    // The innermost call kept; only while !empty().
    Frame& back() { return frames_[std::min(depth_, kDeepest) - 1]; }
    void pop() { --depth_; }
    // Innermost first.
    template <typename F>
    void each(F&& f) const {
        for (std::size_t i = std::min(depth_, kDeepest); i > 0; --i)
            if (f(frames_[i - 1]))
                return;
    }

private:
    static constexpr std::size_t kDeepest = 32;
    Frame frames_[kDeepest];
    std::size_t depth_;
};
thread_local CallStack tCalls;
// The part of the quick reading that is each thread's own, as it should be on this thread.
thread_local std::optional<state::ThreadQuick> tThread;

std::uint64_t microsSince(Clock::time_point start) {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count());
}

// What a call took of its own doing: its CPU time when it never gave the CPU up of its own
// accord (the time a loaded machine kept it waiting for one is not the plug-in's), else its wall
// time (a wait or a sleep is).
std::uint64_t ownMicros(const Frame& frame) {
    const std::uint64_t wall = microsSince(frame.start);
    if (!frame.startClock.known)
        return wall;
    const state::ThreadClock now = state::threadClock();
    if (!now.known || now.waits != frame.startClock.waits)
        return wall;
    return std::min(wall, now.cpuMicros - frame.startClock.cpuMicros);
}

// "hook Function TAGame.Car_TA.IsBumperHit": the kind of a call, for timing. Hooks are told
// apart by function; the rest by what they are.
bool sameKind(const std::string& call, std::string_view what, std::string_view detail) {
    if (what != "hook")
        return call == what;
    return call.size() == what.size() + 1 + detail.size() && call.starts_with(what) &&
           call.ends_with(detail);
}

std::string kindOf(std::string_view what, std::string_view detail) {
    std::string call(what);
    if (what == "hook") {
        call += ' ';
        call += detail;
    }
    return call;
}

std::string callName(std::string_view what, std::string_view detail) {
    std::string call(what);
    if (!detail.empty()) {
        call += ' ';
        call += detail;
    }
    return call;
}

// "10,000": a count as people read it.
std::string grouped(std::uint64_t value) {
    std::string digits = std::to_string(value), out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return out;
}

// "64 KiB", "50 MiB", "512 bytes".
std::string bytes(std::int64_t value) {
    if (value >= (std::int64_t{1} << 20))
        return grouped(static_cast<std::uint64_t>(value >> 20)) + " MiB";
    if (value >= 1024)
        return grouped(static_cast<std::uint64_t>(value >> 10)) + " KiB";
    return grouped(static_cast<std::uint64_t>(std::max<std::int64_t>(value, 0))) + " bytes";
}

// What one call of a kind is to a person: "hit" for the bumper-hit hook, "frame" for a panel's.
std::string perWhat(const std::string& call) {
    if (call.starts_with("hook ") && call.ends_with("IsBumperHit"))
        return text::kPerHit;
    if (call == "DrawSettings")
        return text::kPerFrame;
    if (call == "timeout")
        return text::kPerTimeout;
    return fill(text::kPerCall, {{"call", call}});
}

std::string micros(double value) {
    char text[32];
    std::snprintf(text, sizeof text, value < 10 ? "%.1f" : "%.0f", value);
    return text;
}

}  // namespace

// The watch an exit() is told to (the one started last that still exists), and the process it
// watches (a process a plug-in forked is not it).
std::atomic<Watch*> exitWatch{nullptr};
std::atomic<long long> exitWatchProcess{0};

#if !defined(_WIN32)
long long thisProcess() {
    return static_cast<long long>(::getpid());
}
#else
long long thisProcess() {
    return 0;
}
#endif

}  // namespace tarvel::validate

#if !defined(_WIN32)
// The host's own _exit(), which the executable exports (host/cli/CMakeLists.txt) so that a
// plug-in's call of it comes here: no atexit handler sees an _exit, so without this a plug-in
// that calls it from a hook ends the host with the status it chose and nothing said. The watch
// reports it first, and the host ends with status 1. (Not marked [[noreturn]] here: unistd.h's
// first declaration is, and clang refuses the attribute on a later one.)
extern "C" void _exit(int status) {
    tarvel::validate::Watch::onQuickExit(status);
    ::syscall(SYS_exit_group, status);
    __builtin_unreachable();
}
#endif

namespace tarvel::validate {

Watch::Watch(host::Host& host, EventSink& sink)
    : host_(host), sink_(sink), gameThread_(std::this_thread::get_id()) {}

Watch::~Watch() {
    Watch* self = this;
    exitWatch.compare_exchange_strong(self, nullptr);
}

void Watch::onExit() {
    Watch* watch = exitWatch.load();
    if (!watch)
        return;
    const std::string call = callOnThisThread();
    if (call.empty())
        return;  // the host's own end
    watch->fault(text::kRuleExit, call, fill(text::kPluginExitCalled, {{"call", call}}));
    if (watch->failOnExit_) {
        std::fflush(stdout);
        std::_Exit(1);
    }
}

void Watch::onQuickExit(int& status) {
    Watch* watch = exitWatch.load();
    if (!watch || exitWatchProcess.load() != thisProcess())
        return;
    const std::string call = callOnThisThread();
    if (call.empty())
        return;  // the host's own end
    watch->fault(
        text::kRuleExit, call,
        fill(text::kPluginQuickExitCalled, {{"call", call}, {"status", std::to_string(status)}}));
    std::fflush(stdout);
    status = 1;
}

void Watch::start(bool failOnExit) {
    if (started_)
        return;
    failOnExit_ = failOnExit;
    static const bool registered = std::atexit(&Watch::onExit) == 0;
    (void)registered;
    exitWatchProcess.store(thisProcess());
    exitWatch.store(this);
    quick_ = state::readQuick();
    quickItems_ = state::items(quick_);
    tThread = quick_.thread;
    full_ = state::readFull();
    fullPrint_ = state::fullFingerprint();
    for (const auto& [thread, time] : state::threadTimes())
        hostThreads_.insert(thread);
    hostThreads_.insert(state::threadId());
    started_ = true;
    // Counted only: the subscriber runs with the log locked, so a fault waits for the call's end.
    logging_ = host_.subscribeLog([this](const host::LogLine& line) {
        logBytes_.fetch_add(line.text.size() + 1, std::memory_order_relaxed);
        if (!tCalls.empty())
            ++tCalls.back().logLines;
    });
    observing_ = host::inspect::observe(host_, this);
    stepping_ = host_.addStepListener(this);
}

void Watch::lineStarted(std::size_t index, std::string_view text) {
    line_ = index;
    lineText_ = text;
}

void Watch::scriptEnded() {
    checkFull(text::kAtTheEnd);
    std::lock_guard lock(mutex_);
    for (const Stat& s : stats_)
        sink_.send(event::Timing{s.plugin, s.call, s.count, s.total, s.most, s.least});
}

void Watch::notMeasured(const char* what) {
    {
        std::lock_guard lock(mutex_);
        if (!notMeasured_.insert(what).second)
            return;
    }
    send(event::Note{text::kNotMeasuredNote, what});
}

void Watch::checkNow() {
    checkFull(text::kAtTheEnd);
}

void Watch::idle(std::chrono::milliseconds time) {
    const auto before = state::threadTimes();
    const auto start = Clock::now();
    std::this_thread::sleep_for(time);
    const auto after = state::threadTimes();
    const double wallNanos = static_cast<double>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count());
    if (after.empty()) {
        notMeasured(text::kNotMeasuredIdle);
        return;
    }
    if (wallNanos <= 0)
        return;
    const std::vector<host::inspect::PluginState> loaded = host::inspect::loadedPlugins(host_);
    for (const auto& [thread, now] : after) {
        if (hostThreads_.count(thread))
            continue;
        const auto was = before.find(thread);
        const state::ThreadTime then = was == before.end() ? state::ThreadTime{} : was->second;
        const double running = static_cast<double>(now.runningNanos - then.runningNanos);
        const double waiting = static_cast<double>(now.waitingNanos - then.waitingNanos);
        // Busy is running or wanting to: on a machine whose cores are all taken, a thread that
        // never stops gets only its share of one, and waits for the rest.
        if (100.0 * (running + waiting) / wallNanos < kIdleBusyPercent)
            continue;
        const double percent = 100.0 * running / wallNanos;
        // Whose: the plug-in loaded last before the thread was there.
        std::string owner = text::kAPlugin;
        for (auto p = loaded.rbegin(); p != loaded.rend(); ++p) {
            const auto held = heldAtLoad_.find(p->name);
            const std::string id = std::to_string(thread) + " ";
            if (held == heldAtLoad_.end() ||
                std::none_of(held->second.threads.begin(), held->second.threads.end(),
                             [&](const std::string& t) { return t.starts_with(id); })) {
                owner = p->name;
                break;
            }
        }
        char figure[16];
        std::snprintf(figure, sizeof figure, "%.0f", percent);
        report(text::kRuleIdleCpu, owner,
               fill(text::kIdleCpu, {{"plugin", owner},
                                     {"thread", std::to_string(thread)},
                                     {"percent", figure},
                                     {"ms", std::to_string(time.count())}}),
               true, true);
    }
}

void Watch::checkLogCap() {
    const std::uint64_t bytes = logBytes_.load(std::memory_order_relaxed);
    if (bytes < kLogCapBytes || logCapped_.exchange(true))
        return;
    // The kind of call that logged the most lines, and its lines per call.
    std::string plugin, call;
    std::uint64_t lines = 0, calls = 0;
    {
        std::lock_guard lock(mutex_);
        for (const Stat& s : stats_) {
            if (s.logLines > lines) {
                lines = s.logLines;
                calls = s.calls;
                plugin = s.plugin;
                call = s.call;
            }
        }
    }
    const std::string mib = std::to_string(bytes >> 20);
    if (plugin.empty()) {
        fault(text::kRuleLogCap, "log", fill(text::kLogCapHost, {{"mib", mib}}));
        return;
    }
    const std::uint64_t perCall = lines / std::max<std::uint64_t>(calls, 1);
    fault(text::kRuleLogCap, call,
          fill(text::kLogCap,
               {{"plugin", plugin},
                {"mib", mib},
                {"lines", perCall == 1 ? "1 line" : std::to_string(perCall) + " lines"},
                {"call", call}}));
}

void Watch::stepped() {
    checkLogCap();
    ++stepsSinceFull_;
    const bool called = pluginCalls_.load(std::memory_order_relaxed) != callsAtFull_;
    if ((called && stepsSinceFull_ >= kFullEverySteps) || stepsSinceFull_ >= kFullBackstopSteps)
        checkFull({});
}

//-----------------------------------------------------------------------------
// [SECTION] Calls: the per-thread stack of calls into plug-ins, their timing and allocations
//-----------------------------------------------------------------------------

void Watch::callStarted(std::string_view plugin, std::string_view what, std::string_view detail) {
    const std::uint64_t callsBefore = pluginCalls_.fetch_add(1, std::memory_order_relaxed);
    // A change seen now came before the call: from the module's loading, or another thread.
    checkQuick(plugin, what == "create entry" ? text::kInLoadingModule : text::kBeforeCall);
    const bool game = std::this_thread::get_id() == gameThread_;
    if (game && (what == "create entry" || what == "onUnload")) {
        // What a load is compared with: the last reading, when no plug-in ran since (an unload
        // ended with one).
        if (what == "onUnload" || callsBefore != callsAtFull_)
            checkFull({});
        if (what == "create entry" && !plugin.empty()) {
            heldAtLoad_[std::string(plugin)] = state::readHeld();
            // What an unload gave back is no longer kept: the memory is read afresh.
            std::lock_guard lock(mutex_);
            for (Stat& s : stats_) {
                if (s.plugin == plugin)
                    s.measuring = false;
            }
        }
    }
    if (game && callsSinceFull_.size() < kCallsNamed &&
        std::none_of(callsSinceFull_.begin(), callsSinceFull_.end(), [&](const auto& c) {
            return c.first == plugin && sameKind(c.second, what, detail);
        })) {
        callsSinceFull_.emplace_back(std::string(plugin), kindOf(what, detail));
    }
    tCalls.push(Frame{plugin, what, detail, Clock::now(), state::threadClock(), 0, 0, false});
    tCalls.back().allocations = measure::threadAllocations();
}

void Watch::callEnded(std::string_view plugin, std::string_view what, std::string_view detail,
                      bool /*threw*/) {
    if (tCalls.empty())
        return;
    const Frame frame = tCalls.back();
    const std::uint64_t allocated = measure::threadAllocations() - frame.allocations;
    tCalls.pop();
    const std::uint64_t spent = ownMicros(frame);
    if (!tCalls.empty())
        tCalls.back().nestedMicros += spent;
    const std::uint64_t own = spent > frame.nestedMicros ? spent - frame.nestedMicros : 0;
    timed(plugin, what, detail, own, frame.logLines);
    checkLogCap();
    if (what == "DrawSettings") {
        std::lock_guard lock(mutex_);
        if (countingFrames_) {
            Frames& f = frames_[std::string(plugin)];
            ++f.frames;
            f.allocations += allocated;
        }
    }
    const std::string call = callName(what, detail);
    checkQuick(plugin, fill(text::kInCall, {{"call", call}}));
    if (std::this_thread::get_id() != gameThread_)
        return;
    if (what == "onLoad") {
        checkFull(fill(text::kInLoading, {{"plugin", plugin}}));
    } else if (what == "static clean-up") {
        checkFull(fill(text::kInUnloading, {{"plugin", plugin}}));
        leftBehind(std::string(plugin));
    }
}

void Watch::pluginCommand(std::string_view plugin, std::string_view command, bool done) {
    if (!done) {
        // A line that starts with `quit` ends the host there: who ran it is the report.
        const std::size_t start = std::min(command.find_first_not_of(' '), command.size());
        const std::string_view word =
            command.substr(start, command.find_first_of(" ;", start) - start);
        if (word == "quit") {
            quitBy_ = std::string(plugin);
            quitCall_.clear();
            if (!tCalls.empty())
                quitCall_ = callName(tCalls.back().what, tCalls.back().detail);
        }
        tCalls.push(Frame{plugin, {}, {}, Clock::now(), state::threadClock(), 0, 0, true});
        return;
    }
    if (tCalls.empty() || !tCalls.back().command)
        return;
    const std::uint64_t spent = ownMicros(tCalls.back());
    tCalls.pop();
    if (!tCalls.empty())
        tCalls.back().nestedMicros += spent;
}

std::string Watch::quitBy() const {
    if (quitBy_.empty())
        return {};
    return fill(quitCall_.empty() ? text::kPluginRan : text::kPluginRanFrom,
                {{"plugin", quitBy_}, {"call", quitCall_}});
}

std::string Watch::callOnThisThread() {
    std::string out;
    tCalls.each([&](const Frame& f) {
        if (f.command)
            return false;
        out =
            fill(text::kPluginsCall, {{"plugin", f.plugin}, {"call", callName(f.what, f.detail)}});
        return true;
    });
    return out;
}

void Watch::timed(std::string_view plugin, std::string_view what, std::string_view detail,
                  std::uint64_t spent, std::uint64_t logLines) {
    if (plugin.empty())
        return;  // the host's own callback, or a module not loaded as a plug-in
    std::optional<Finding> found;
    {
        std::lock_guard lock(mutex_);
        auto it = std::find_if(stats_.begin(), stats_.end(), [&](const Stat& s) {
            return s.plugin == plugin && sameKind(s.call, what, detail);
        });
        if (it == stats_.end()) {
            stats_.push_back(Stat{std::string(plugin), kindOf(what, detail)});
            it = stats_.end() - 1;
        }
        Stat& s = *it;
        ++s.calls;
        s.logLines += logLines;
        if (s.warmUp < kWarmUpCalls && !onceALoad(s.call)) {
            ++s.warmUp;
            return;
        }
        if (s.count == 0)
            s.least = spent;
        ++s.count;
        if (!s.measuring) {
            s.measuring = true;
            s.countAtStart = s.count;
            s.residentAtStart = measure::residentBytes();
            s.heapAtStart = measure::heapInUseBytes();
        }
        s.total += spent;
        s.most = std::max(s.most, spent);
        s.least = std::min(s.least, spent);
        if (s.count < kSlowAfterCalls)
            return;
        // What the calls keep and what they log are named before their time, which they are
        // often the cause of: the memory is read again now, when the time would be reported.
        found = slow(s);
        if (std::optional<Finding> keeping = kept(s, found.has_value()))
            found = std::move(keeping);
        else if (std::optional<Finding> logging = loud(s))
            found = std::move(logging);
        else if (found)
            (found->warning ? s.warned : s.failed) = true;
    }
    if (found)
        report(found->rule, found->kind, std::move(found->message), found->warning, true);
}

void Watch::probesAllocated() {
    std::lock_guard lock(mutex_);
    for (Stat& s : stats_)
        s.measuring = false;
}

std::optional<Watch::Finding> Watch::kept(Stat& s, bool now) {
    const std::uint64_t calls = s.count - s.countAtStart;  // since the memory was read
    if (s.keeping || calls == 0 || (!now && calls % kMemoryEveryCalls != 0))
        return std::nullopt;
    const std::int64_t heap = measure::heapInUseBytes() - s.heapAtStart;
    // The resident set says nothing under memcheck (its own bookkeeping) or a sanitizer (freed
    // blocks held in quarantine, the shadow of the heap): the heap alone counts there.
    const std::int64_t grown = underMemcheck_ || process::kSanitized
                                   ? heap
                                   : std::max(measure::residentBytes() - s.residentAtStart, heap);
    const std::int64_t perCall = grown / static_cast<std::int64_t>(calls);
    if (grown < kKeptInAll || perCall < kKeptPerCall)
        return std::nullopt;
    s.keeping = true;
    return Finding{text::kRuleKept, s.plugin + ": " + s.call,
                   fill(text::kKeepsPerCall, {{"plugin", s.plugin},
                                              {"size", bytes(perCall)},
                                              {"per", perWhat(s.call)},
                                              {"grown", bytes(grown)},
                                              {"count", grouped(calls)},
                                              {"call", s.call}}),
                   false};
}

std::optional<Watch::Finding> Watch::loud(Stat& s) {
    const std::uint64_t perCall = s.logLines / std::max<std::uint64_t>(s.calls, 1);
    if (s.loud || perCall <= kLoudLines)
        return std::nullopt;
    s.loud = true;
    return Finding{text::kRuleLoud, s.plugin + ": " + s.call,
                   fill(text::kLogsPerCall, {{"plugin", s.plugin},
                                             {"lines", grouped(perCall)},
                                             {"per", perWhat(s.call)},
                                             {"total", grouped(s.logLines)},
                                             {"count", grouped(s.calls)},
                                             {"call", s.call}}),
                   perCall <= kFloodLines};
}

std::optional<Watch::Finding> Watch::slow(Stat& s) {
    if (underMemcheck_ || s.failed || s.keeping || s.loud)
        return std::nullopt;
    // The mean without the slowest call: one call that the machine held up decides nothing.
    const double mean = static_cast<double>(s.total - s.most) / static_cast<double>(s.count - 1);
    const double reference = budgetOf(s.call);
    const bool once = onceALoad(s.call);
    const double warnAt =
        std::max(kWarnFactor * reference, once ? kOnceWarnFloorMicros : kWarnFloorMicros);
    const double failAt =
        std::max(kFailFactor * reference, once ? kOnceFailFloorMicros : kFailFloorMicros);
    if (mean <= warnAt || (mean <= failAt && s.warned))
        return std::nullopt;
    const bool warning = mean <= failAt;
    const std::string count = std::to_string(s.count);
    const std::string budget = micros(warning ? warnAt : failAt);
    std::string message;
    if (reference >= 0.05) {
        message = fill(text::kSlow, {{"plugin", s.plugin},
                                     {"factor", micros(mean / reference)},
                                     {"call", s.call},
                                     {"mean", micros(mean)},
                                     {"count", count},
                                     {"reference", micros(reference)},
                                     {"budget", budget}});
    } else {
        message = fill(text::kSlowNoReference, {{"plugin", s.plugin},
                                                {"call", s.call},
                                                {"mean", micros(mean)},
                                                {"count", count},
                                                {"budget", budget}});
    }
    return Finding{text::kRuleSlow, s.plugin + ": " + s.call, std::move(message), warning};
}

double Watch::budgetOf(const std::string& call) const {
    // The same kind of call, else any hook for a hook on another function, else the default.
    auto it = budgets_.find(call);
    if (it == budgets_.end() && call.starts_with("hook "))
        it = budgets_.find("hook");
    if (it == budgets_.end())
        it = budgets_.find("*");
    return it == budgets_.end() ? 0.0 : it->second;
}

void Watch::underMemcheck() {
    std::lock_guard lock(mutex_);
    underMemcheck_ = true;
}

bool Watch::isUnderMemcheck() const {
    std::lock_guard lock(mutex_);
    return underMemcheck_;
}

void Watch::setBudget(const std::string& call, double referenceMicros) {
    std::lock_guard lock(mutex_);
    budgets_[call] = referenceMicros;
}

void Watch::countFrameAllocations(bool on) {
    std::lock_guard lock(mutex_);
    countingFrames_ = on;
    if (on)
        frames_.clear();
}

std::map<std::string, Watch::Frames> Watch::frameAllocations() const {
    std::lock_guard lock(mutex_);
    return frames_;
}

//-----------------------------------------------------------------------------
// [SECTION] State: the quick reading around calls, the full one now and then, what an unload left
//-----------------------------------------------------------------------------

void Watch::checkQuick(std::string_view plugin, std::string_view where) {
    if (!started_)
        return;
    const state::Quick now = state::readQuick();
    std::vector<state::Change> changed;
    {
        std::lock_guard lock(mutex_);
        if (!(now == quick_)) {
            state::Items items = state::items(now);
            changed = state::changes(quickItems_, items);
            quick_ = now;
            quickItems_ = std::move(items);
        }
    }
    if (!tThread)
        tThread = quick_.thread;
    if (!(now.thread == *tThread)) {
        for (state::Change& c : state::changes(state::items(*tThread), state::items(now.thread)))
            changed.push_back(std::move(c));
        tThread = now.thread;
    }
    for (const state::Change& c : changed) {
        const std::string who =
            plugin.empty() ? std::string(text::kTheModule) : std::string(plugin);
        report(text::kRuleProcessState, c.name,
               fill(text::kStateChanged, {{"plugin", who},
                                          {"what", c.name},
                                          {"where", where},
                                          {"before", c.before},
                                          {"after", c.after}}),
               false, true);
    }
}

void Watch::checkFull(std::string_view where) {
    if (!started_)
        return;
    // A descriptor short of the limit: the next open fails, the host's own among them.
    const std::size_t limit = state::descriptorLimit();
    if (limit > 0 && state::openDescriptors() + 1 >= limit) {
        std::string who;
        for (const auto& [plugin, call] : callsSinceFull_)
            who += (who.empty() ? "" : ", ") + plugin + ": " + call;
        report(text::kRuleLimit, text::kLimitDescriptors,
               fill(text::kDescriptorLimit,
                    {{"limit", std::to_string(limit)},
                     {"where", who.empty() ? std::string(text::kNoCallSince)
                                           : fill(text::kInCallsSince, {{"calls", who}})}}),
               false, true);
    }
    stepsSinceFull_ = 0;
    callsAtFull_ = pluginCalls_.load(std::memory_order_relaxed);
    std::string print = state::fullFingerprint();
    if (print == fullPrint_) {
        callsSinceFull_.clear();
        return;
    }
    fullPrint_ = std::move(print);
    state::Items now = state::readFull();
    const std::vector<state::Change> changed = state::changes(full_, now);
    full_ = std::move(now);
    std::string calls;
    for (const auto& [plugin, call] : callsSinceFull_)
        calls += (calls.empty() ? "" : ", ") + plugin + ": " + call;
    callsSinceFull_.clear();
    for (const state::Change& c : changed) {
        std::string at(where);
        if (at.empty())
            at = calls.empty() ? std::string(text::kNoCallSince)
                               : fill(text::kInCallsSince, {{"calls", calls}});
        report(text::kRuleProcessState, c.name,
               fill(text::kFullStateChanged,
                    {{"what", c.name}, {"where", at}, {"before", c.before}, {"after", c.after}}),
               false, true);
    }
}

void Watch::leftBehind(const std::string& plugin) {
    auto at = heldAtLoad_.find(plugin);
    if (at == heldAtLoad_.end())
        return;
    const state::Held before = std::move(at->second);
    heldAtLoad_.erase(at);
    // A thread the plug-in joined can still be listed for a moment after the join: the list is
    // read again for a while (bounded) until no new thread is in it, then judged.
    state::Held now = state::readHeld();
    for (int attempt = 0; attempt < kThreadSettleReads; ++attempt) {
        const bool newThread =
            std::any_of(now.threads.begin(), now.threads.end(),
                        [&](const std::string& t) { return !before.threads.count(t); });
        if (!newThread)
            break;
        std::this_thread::sleep_for(kThreadSettleStep);
        now = state::readHeld();
    }
    // The modules of the plug-ins still loaded (one it loaded, say) are theirs; its own module
    // still mapped is the `closed` probe's to explain.
    std::set<std::string> modules;
    for (const host::inspect::PluginState& p : host::inspect::loadedPlugins(host_))
        modules.insert(p.file.filename().string());
    modules.insert(plugin + ".dll");
    auto report = [&](const std::set<std::string>& was, const std::set<std::string>& is,
                      const char* what, bool library) {
        for (const std::string& item : is) {
            if (was.count(item))
                continue;
            if (library && modules.count(std::filesystem::path(item).filename().string()))
                continue;
            this->report(
                text::kRuleLeftBehind, what,
                fill(text::kLeftBehind, {{"plugin", plugin}, {"what", what}, {"item", item}}),
                false, true);
        }
    };
    report(before.descriptors, now.descriptors, text::kADescriptor, false);
    report(before.threads, now.threads, text::kAThread, false);
    report(before.libraries, now.libraries, text::kALibrary, true);
    report(before.processes, now.processes, text::kAProcess, false);
    if (!state::readsChildProcesses())
        notMeasured(text::kNotMeasuredProcesses);
    // A process left behind is ended, so that it outlives neither the check nor the host.
    for (const std::string& item : now.processes) {
        if (!before.processes.count(item))
            state::endChildProcess(item);
    }
}

//-----------------------------------------------------------------------------
// [SECTION] Reports: misuse, exceptions, refused loads, clamped writes, plug-in commands, faults
//-----------------------------------------------------------------------------

void Watch::send(Event event) {
    sink_.send(event);
}

void Watch::report(std::string_view rule, std::string_view kind, std::string message, bool warning,
                   bool log) {
    {
        std::lock_guard lock(mutex_);
        std::string key = std::string(rule) + "\n" + std::string(kind);
        if (!reported_.insert(std::move(key)).second)
            return;
        ++(warning ? warnings_ : faults_);
    }
    if (log)
        host_.log((warning ? text::kWarningPrefix : text::kFaultPrefix) + message);
    send(event::Fault{std::string(rule), std::string(kind), std::move(message), line_, warning});
}

void Watch::fault(std::string_view rule, std::string_view kind, std::string_view message,
                  bool warning) {
    report(rule, kind, std::string(message), warning, true);
}

int Watch::faults() const {
    std::lock_guard lock(mutex_);
    return faults_;
}

int Watch::warnings() const {
    std::lock_guard lock(mutex_);
    return warnings_;
}

void Watch::misuse(std::string_view call, std::string_view, std::string_view line) {
    report(text::kRuleMisuse, call, std::string(line), false, false);
}

void Watch::exception(std::string_view plugin, std::string_view line) {
    report(text::kRuleException, plugin, std::string(line), false, false);
}

void Watch::pluginFault(std::string_view plugin, std::string_view line) {
    report(text::kRulePanel, plugin, std::string(line), false, false);
}

void Watch::loadRefused(std::string_view name, std::string_view line) {
    send(event::Refused{std::string(name), std::string(line)});
}

void Watch::clampedWrite(std::string_view variable, std::string_view asked, std::string_view kept) {
    // A panel's write is what the user typed or dragged, which the host takes as the console's
    // input: kept within the limits.
    if (tCalls.empty() || tCalls.back().command || tCalls.back().what == "DrawSettings")
        return;
    const Frame& call = tCalls.back();
    report(text::kRuleClamped, variable,
           fill(text::kClamped, {{"plugin", call.plugin},
                                 {"variable", variable},
                                 {"asked", asked},
                                 {"kept", kept},
                                 {"call", callName(call.what, call.detail)}}),
           true, true);
}

}  // namespace tarvel::validate
