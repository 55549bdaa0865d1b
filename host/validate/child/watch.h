#pragma once
// The watch over the plug-ins of one host: what the host tells its observer (core/inspect.h),
// turned into the validator's events. It sees
//   - every call into a plug-in: how long it took (per kind of call, against a budget), what
//     its panel allocated in a frame, and whether it changed process-wide state (the quick
//     reading around every call, the full one around every load and unload and every few
//     steps);
//   - what an unload left behind: open descriptors, threads, loaded libraries;
//   - the host's misuse reports, the exceptions plug-ins let out, the faults the host's parts
//     find (a panel left scopes open), refused loads, a plug-in's own set of a variable that
//     the host clamped, and a plug-in that ran `quit` or called exit().
// Every fault goes to the sink as an event and to the log as "validate: FAULT: ..." for people.
//
// The child of a validation has its watch on from its start (`tarvel-host validate --replay`);
// a plain tarvel-host turns it on with `validate watch`, for a reproduction script.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/host.h"
#include "core/inspect.h"
#include "validate/platform/channel.h"
#include "validate/platform/process_state.h"

namespace tarvel::validate {

class Watch final : public host::inspect::Observer, public host::StepListener {
public:
    Watch(host::Host& host, EventSink& sink);
    ~Watch() override;
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;

    // Takes the readings everything is compared with and starts observing; from now on a call
    // of exit() while a plug-in's call runs is a fault too, and with `failOnExit` the process
    // then ends with status 1 (a plain host's reproduction shows the fault that way).
    // [game thread]
    void start(bool failOnExit = false);
    bool started() const { return started_; }

    // The script's progress: the line that runs now, for the reports.
    // [game thread]
    void lineStarted(std::size_t index, std::string_view text);
    // After the last line: the full reading once more, the timings to the sink.
    void scriptEnded();

    // A fault (or a warning) found by the validator's own probes; `kind` tells it apart from
    // others of its rule.
    void fault(std::string_view rule, std::string_view kind, std::string_view message,
               bool warning = false);
    int faults() const;
    int warnings() const;

    // The validator's own probes allocated memory of their own (a watch on every variable): the
    // memory each kind of call keeps is measured again from now on.
    void probesAllocated();

    // The reference's mean time per call of `call` (microseconds): its budget is a multiple of
    // that. "*" sets the one for calls the reference never made.
    void setBudget(const std::string& call, double referenceMicros);
    // The host runs under memcheck, which slows every call down and grows the resident set with
    // its own bookkeeping: from now on calls are judged neither by their time nor by the resident
    // set (the heap in use, and the lines they log, still count).
    void underMemcheck();
    bool isUnderMemcheck() const;

    // Allocations made inside the panels' DrawSettings, per plug-in, while counting is on.
    struct Frames {
        std::uint64_t frames = 0;
        std::uint64_t allocations = 0;
    };
    void countFrameAllocations(bool on);
    std::map<std::string, Frames> frameAllocations() const;

    // The game thread idles for `time` (no line runs, no clock moves): a plug-in's thread that
    // burns CPU meanwhile is a warning (`validate idle`). Where the platform does not say what
    // each thread used, nothing is measured.
    // [game thread]
    void idle(std::chrono::milliseconds time);

    // The game check and the full reading, now (`validate verdict`).
    void checkNow();

    // --- host::inspect::Observer
    void callStarted(std::string_view plugin, std::string_view what,
                     std::string_view detail) override;
    void callEnded(std::string_view plugin, std::string_view what, std::string_view detail,
                   bool threw) override;
    void misuse(std::string_view call, std::string_view rule, std::string_view line) override;
    void exception(std::string_view plugin, std::string_view line) override;
    void loadRefused(std::string_view name, std::string_view line) override;
    void clampedWrite(std::string_view variable, std::string_view asked,
                      std::string_view kept) override;
    void pluginCommand(std::string_view plugin, std::string_view command, bool done) override;
    void pluginFault(std::string_view plugin, std::string_view line) override;

    // --- host::StepListener
    void stepped() override;

    // The script line reports name (its index and text).
    std::size_t line() const { return line_; }
    const std::string& lineText() const { return lineText_; }
    // Who ran `quit`, if a plug-in did: "Tarvel, from its hook ...," ("" when none did).
    std::string quitBy() const;
    // The innermost call into a plug-in running on this thread ("Tarvel's hook Function ..."),
    // or "" outside any.
    static std::string callOnThisThread();

private:
    struct Stat {
        std::string plugin;
        std::string call;
        std::uint64_t count = 0, total = 0, most = 0, least = 0;
        std::uint64_t warmUp = 0;               // the first calls, not counted (see kWarmUpCalls)
        std::uint64_t calls = 0, logLines = 0;  // every call, and the lines they logged
        bool warned = false, failed = false;
        // The process's memory after the first call counted since the plug-in's last load (and
        // that count): what the calls since kept.
        std::int64_t residentAtStart = 0, heapAtStart = 0;
        std::uint64_t countAtStart = 0;
        bool measuring = false;
        bool loud = false, keeping = false;  // named as logging or keeping too much
    };
    // What the calls of one kind are to be reported for, if anything.
    struct Finding {
        const char* rule = nullptr;
        std::string kind, message;
        bool warning = false;
    };
    void send(Event event);
    void report(std::string_view rule, std::string_view kind, std::string message, bool warning,
                bool log);
    void checkQuick(std::string_view plugin, std::string_view where);
    void checkFull(std::string_view where);
    void timed(std::string_view plugin, std::string_view what, std::string_view detail,
               std::uint64_t micros, std::uint64_t logLines);
    // Under mutex_: what a kind of call keeps, logs, or takes too long for, in that order.
    std::optional<Finding> kept(Stat& s, bool now);
    std::optional<Finding> loud(Stat& s);
    std::optional<Finding> slow(Stat& s);
    // A fault once the run's log passed its cap.
    void checkLogCap();
    double budgetOf(const std::string& call) const;
    // Says once, as a note, that a rule measures nothing on this platform (and why).
    void notMeasured(const char* what);
    void leftBehind(const std::string& plugin);

    static void onExit();

public:
    // A plug-in's _exit(STATUS), before it ends the process: reported as a fault, `status` made 1.
    static void onQuickExit(int& status);

private:
    host::Host& host_;
    EventSink& sink_;
    bool started_ = false;
    bool failOnExit_ = false;
    const std::thread::id gameThread_;

    mutable std::mutex mutex_;  // guards what the render thread reaches too (below)
    int faults_ = 0;
    int warnings_ = 0;
    std::set<std::string> reported_;     // rule and kind of each report, sent once
    std::set<std::string> notMeasured_;  // each said once
    std::vector<Stat> stats_;
    std::map<std::string, double> budgets_;
    bool underMemcheck_ = false;
    bool countingFrames_ = false;
    std::map<std::string, Frames> frames_;
    state::Quick quick_;  // what the process-wide part of the quick reading should be
    state::Items quickItems_;

    // --- the script's progress [game thread]
    std::size_t line_ = 0;
    std::string lineText_;
    state::Items full_;
    int steps_ = 0;
    // The kinds of call into plug-ins since the last full reading: plug-in and call, distinct, a
    // few.
    std::vector<std::pair<std::string, std::string>> callsSinceFull_;
    std::map<std::string, state::Held> heldAtLoad_;
    // The threads the process had when the watch started: the host's own (its game thread, its
    // render thread), never a plug-in's.
    std::set<std::uint64_t> hostThreads_;
    std::string quitBy_, quitCall_;
    std::atomic<std::uint64_t> logBytes_{0};
    std::atomic<bool> logCapped_{false};
    // The host's observer, a step listener and the log's subscription once started; last, so
    // that they go first.
    host::Log::Subscription logging_;
    host::ListenerRegistration observing_, stepping_;
};

}  // namespace tarvel::validate
