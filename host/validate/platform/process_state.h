#pragma once
// What a plug-in can change for the whole host process, read so that the validator can tell when
// a plug-in changed it (or left something of its own behind at its unload).
//
// Three readings, by cost:
//   Quick  read without a system call: the C and C++ global locales and the thread's locale, the
//          floating-point environment (x87 control word, MXCSR: rounding, flush-to-zero,
//          denormals-are-zero, exception masks), the standard streams' format state, buffers and
//          error state, stdio's buffering, the terminate and new handlers, the environment. Read
//          around every call into a plug-in.
//   Full   read through system calls: the working folder, umask, signal dispositions, the signal
//          mask and alternate stack, resource limits, interval timers, process attributes
//          (dumpable, no-new-privileges, child subreaper, death signal, thread name, priority,
//          CPU affinity, scheduling policy, personality), ids, process group and session, the
//          standard descriptors 0, 1 and 2 (what they are, their flags), stdio's sync with C++
//          streams, the count of open descriptors. Read every few steps and at loads and unloads.
//   Held   what a plug-in may open and must give back by its unload: open descriptors, threads,
//          loaded libraries, child processes (running, or exited and never waited for).
// Each reading is a list of named items; a change is an item whose text differs.
#include <cstdint>
#include <locale>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace tarvel::validate::state {

struct Item {
    std::string name;   // "signal SIGPIPE", "locale LC_ALL", "umask"
    std::string value;  // "SIG_IGN", "\"C\"", "022"
};
using Items = std::vector<Item>;

struct Change {
    std::string name;
    std::string before, after;  // "(none)" where the item was missing
};
// The items of `now` that differ from `before`, in `before`'s order (then the new ones).
std::vector<Change> changes(const Items& before, const Items& now);

// The part of the quick reading that is each thread's own: its floating-point environment and
// locale.
struct ThreadQuick {
    std::uint32_t fpControl = 0;  // the x87 control word
    std::uint32_t mxcsr = 0;      // without its exception flags
    const void* threadLocale = nullptr;
    bool operator==(const ThreadQuick& other) const = default;
};

// The quick reading: values taking and comparing which costs next to nothing.
struct Quick {
    char cLocale[256] = {};
    std::locale cxxLocale;
    struct Stream {
        long flags = 0;
        long precision = 0, width = 0;
        int fill = 0;
        int exceptions = 0, state = 0;
        const void* buffer = nullptr;
        const void* tie = nullptr;
        std::locale locale;
    };
    Stream streams[4];       // std::cout, std::cerr, std::clog, std::cin
    int stdioModes[2] = {};  // stdout, stderr: 0 full, 1 line, 2 none
    const void* terminateHandler = nullptr;
    const void* newHandler = nullptr;
    std::uint64_t environment = 0;  // a digest of the environment's entries
    ThreadQuick thread;             // the calling thread's

    // The process-wide part only.
    bool operator==(const Quick& other) const;
};
Quick readQuick();
// A reading just taken as items, for a report: the process-wide part (with the environment as it
// is now), and the thread's part.
Items items(const Quick& quick);
Items items(const ThreadQuick& thread);

// The full reading (the calling thread's mask, stack and name for the per-thread ones).
Items readFull();
// What the full reading reads, as the raw values of the same system calls: bytes that differ
// whenever the full reading's text would (and sometimes when it would not), without making
// any text. A watch reads this and makes the full reading only when it changed.
std::string fullFingerprint();

struct Held {
    std::set<std::string> descriptors;  // "5 -> /tmp/x"
    std::set<std::string> threads;      // "1234 probe-thread"
    std::set<std::string> libraries;    // paths
    std::set<std::string> processes;    // "4321 `sleep 600`" (none read on Windows)
};
Held readHeld();
// Whether readHeld reads the child processes here (not on Windows).
bool readsChildProcesses();
// Ends a child process of `processes` (its item) and waits for it.
void endChildProcess(const std::string& item);

// What each thread of the process has had of the CPUs so far, by thread id: the time it ran on
// one, and the time it was ready to run but waited for one (a busy thread on a loaded machine
// waits much of the time), in nanoseconds. Empty where the platform does not say (Windows).
struct ThreadTime {
    std::uint64_t runningNanos = 0, waitingNanos = 0;
};
std::map<std::uint64_t, ThreadTime> threadTimes();
// The id of the calling thread, as threadTimes names it.
std::uint64_t threadId();

// The calling thread's own clock, read around a call to time it as the call's own doing: the
// time it has run on a CPU, and how often it gave the CPU up of its own accord (a wait, a sleep,
// a blocking system call). A call that never gave it up took its CPU time, whatever the machine
// made it wait besides; one that did took its wall time. One system call; `known` false where
// the platform does not say precisely enough (Windows counts CPU time in ticks of 15.6 ms).
struct ThreadClock {
    std::uint64_t cpuMicros = 0, waits = 0;
    bool known = false;
};
ThreadClock threadClock();

// The count of open descriptors, and how many the process may have open (0: no limit).
std::size_t openDescriptors();
std::size_t descriptorLimit();

}  // namespace tarvel::validate::state
