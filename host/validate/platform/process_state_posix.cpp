// Reading process-wide state on POSIX systems (process_state.h).
//
// Index of this file:
// [SECTION] Names: signals and files as text
// [SECTION] The full reading's parts: descriptors 0..2, signals, limits, timers, process attributes
// [SECTION] Held: folder entries
// [SECTION] Platform: stdio's buffering, the thread's locale, the environment, code names
// [SECTION] Readings: full, held, descriptors
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sched.h>
#include <stdio_ext.h>
#include <sys/personality.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cfenv>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <iostream>
#include <new>

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

#include "validate/platform/process_state.h"
#include "validate/platform/process_state_platform.h"

extern char** environ;

namespace tarvel::validate::state {

namespace {

//-----------------------------------------------------------------------------
// [SECTION] Names: signals and files as text
//-----------------------------------------------------------------------------

std::string hex(std::uintptr_t value) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
    return text;
}

std::string signalText(int signal) {
    if (signal >= SIGRTMIN && signal <= SIGRTMAX)
        return "SIGRTMIN+" + std::to_string(signal - SIGRTMIN);
    const char* abbrev = sigabbrev_np(signal);
    return abbrev ? std::string("SIG") + abbrev : "signal " + std::to_string(signal);
}

std::string readLink(const std::string& path) {
    char target[4096];
    const ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
    return n > 0 ? std::string(target, static_cast<std::size_t>(n)) : std::string("?");
}

std::string firstLine(const std::string& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

//-----------------------------------------------------------------------------
// [SECTION] The full reading's parts: descriptors 0..2, signals, limits, timers, process attributes
//-----------------------------------------------------------------------------

std::string descriptorText(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return "closed";
    const int flags = ::fcntl(fd, F_GETFL);
    std::string kind = S_ISREG(st.st_mode)    ? "a file"
                       : S_ISCHR(st.st_mode)  ? readLink("/proc/self/fd/" + std::to_string(fd))
                       : S_ISFIFO(st.st_mode) ? "a pipe"
                       : S_ISSOCK(st.st_mode) ? "a socket"
                                              : "something else";
    kind += " (" + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ")";
    if (flags >= 0) {
        const int access = flags & O_ACCMODE;
        kind += access == O_RDONLY ? ", read" : access == O_WRONLY ? ", write" : ", read-write";
        if (flags & O_APPEND)
            kind += ", append";
        if (flags & O_NONBLOCK)
            kind += ", non-blocking";
    }
    return kind;
}

std::string limitText(rlim_t value) {
    return value == RLIM_INFINITY ? "unlimited" : std::to_string(value);
}

void signals(Items& out) {
    for (int s = 1; s < NSIG; ++s) {
        if (s == SIGKILL || s == SIGSTOP)
            continue;
        struct sigaction action {};
        if (::sigaction(s, nullptr, &action) != 0)
            continue;  // reserved by the C library
        std::string value;
        const bool info = action.sa_flags & SA_SIGINFO;
        const void* handler = info ? reinterpret_cast<const void*>(action.sa_sigaction)
                                   : reinterpret_cast<const void*>(action.sa_handler);
        if (!info && action.sa_handler == SIG_DFL)
            value = "SIG_DFL";
        else if (!info && action.sa_handler == SIG_IGN)
            value = "SIG_IGN";
        else
            value = "handled by " + platform::codeName(handler);
        static const std::pair<int, const char*> flags[] = {{SA_RESTART, "restart"},
                                                            {SA_ONSTACK, "on its own stack"},
                                                            {SA_NODEFER, "no defer"},
                                                            {SA_RESETHAND, "reset after"}};
        for (const auto& [flag, name] : flags) {
            if (action.sa_flags & flag)
                value += std::string(", ") + name;
        }
        out.push_back({"signal " + signalText(s), value});
    }
}

std::string maskText(const sigset_t& set) {
    std::string out;
    for (int s = 1; s < NSIG; ++s) {
        if (sigismember(&set, s) == 1)
            addTo(out, " ", signalText(s));
    }
    return out.empty() ? "none" : out;
}

void limits(Items& out) {
    static const std::pair<int, const char*> names[] = {{RLIMIT_AS, "address space"},
                                                        {RLIMIT_CORE, "core file size"},
                                                        {RLIMIT_CPU, "CPU time"},
                                                        {RLIMIT_DATA, "data size"},
                                                        {RLIMIT_FSIZE, "file size"},
                                                        {RLIMIT_MEMLOCK, "locked memory"},
                                                        {RLIMIT_NOFILE, "open descriptors"},
                                                        {RLIMIT_NPROC, "processes"},
                                                        {RLIMIT_RSS, "resident set"},
                                                        {RLIMIT_STACK, "stack size"},
                                                        {RLIMIT_MSGQUEUE, "message queues"},
                                                        {RLIMIT_NICE, "nice ceiling"},
                                                        {RLIMIT_RTPRIO, "real-time priority"},
                                                        {RLIMIT_RTTIME, "real-time CPU time"},
                                                        {RLIMIT_SIGPENDING, "pending signals"},
                                                        {RLIMIT_LOCKS, "file locks"}};
    for (const auto& [resource, name] : names) {
        rlimit r{};
        if (::getrlimit(resource, &r) == 0)
            out.push_back({std::string("resource limit: ") + name,
                           limitText(r.rlim_cur) + " (hard " + limitText(r.rlim_max) + ")"});
    }
}

void timers(Items& out) {
    static const std::pair<int, const char*> names[] = {{ITIMER_REAL, "ITIMER_REAL"},
                                                        {ITIMER_VIRTUAL, "ITIMER_VIRTUAL"},
                                                        {ITIMER_PROF, "ITIMER_PROF"}};
    for (const auto& [which, name] : names) {
        itimerval t{};
        if (::getitimer(which, &t) != 0)
            continue;
        const bool armed = t.it_value.tv_sec || t.it_value.tv_usec;
        const double every = static_cast<double>(t.it_interval.tv_sec) +
                             static_cast<double>(t.it_interval.tv_usec) / 1e6;
        std::string value = armed ? "armed" : "off";
        if (every > 0)
            value += ", every " + std::to_string(every) + " s";
        out.push_back({std::string("interval timer ") + name, value});
    }
}

void attributes(Items& out) {
    auto number = [](long value) { return std::to_string(value); };
    out.push_back({"dumpable", number(::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0))});
    out.push_back({"no-new-privileges", number(::prctl(PR_GET_NO_NEW_PRIVS, 0, 0, 0, 0))});
    int subreaper = 0, deathSignal = 0;
    ::prctl(PR_GET_CHILD_SUBREAPER, &subreaper, 0, 0, 0);
    ::prctl(PR_GET_PDEATHSIG, &deathSignal, 0, 0, 0);
    out.push_back({"child subreaper", number(subreaper)});
    out.push_back({"parent-death signal", deathSignal ? signalText(deathSignal) : "none"});
    char name[32] = {};
    ::prctl(PR_GET_NAME, name, 0, 0, 0);
    out.push_back({"thread name (game thread)", name});
    errno = 0;
    out.push_back({"priority (nice)", number(::getpriority(PRIO_PROCESS, 0))});
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    if (::sched_getaffinity(0, sizeof cpus, &cpus) == 0) {
        std::string set;
        for (int c = 0; c < CPU_SETSIZE; ++c) {
            if (CPU_ISSET(c, &cpus))
                addTo(set, ",", std::to_string(c));
        }
        out.push_back({"CPU affinity", set});
    }
    out.push_back({"scheduling policy", number(::sched_getscheduler(0))});
    out.push_back({"personality", hex(static_cast<unsigned>(::personality(0xffffffff)))});
    out.push_back({"user ids", number(::getuid()) + "/" + number(::geteuid())});
    out.push_back({"group ids", number(::getgid()) + "/" + number(::getegid())});
    out.push_back({"process group", number(::getpgrp())});
    out.push_back({"session", number(::getsid(0))});
}

//-----------------------------------------------------------------------------
// [SECTION] Held: folder entries
//-----------------------------------------------------------------------------

std::vector<std::string> folderEntries(const char* folder) {
    std::vector<std::string> out;
    DIR* dir = ::opendir(folder);
    if (!dir)
        return out;
    const int own = ::dirfd(dir);
    while (const dirent* e = ::readdir(dir)) {
        if (e->d_name[0] == '.' || (own >= 0 && std::to_string(own) == e->d_name))
            continue;
        out.emplace_back(e->d_name);
    }
    ::closedir(dir);
    return out;
}

}  // namespace

//-----------------------------------------------------------------------------
// [SECTION] Platform: stdio's buffering, the thread's locale, the environment, code names
//-----------------------------------------------------------------------------

namespace platform {

int stdioMode(FILE* stream) {
    if (__flbf(stream))
        return 1;
    return __fbufsize(stream) == 1 ? 2 : 0;
}

std::uint64_t environmentDigest() {
    std::uint64_t h = 1469598103934665603ull ^ reinterpret_cast<std::uintptr_t>(environ);
    for (char** e = environ; e && *e; ++e)
        h = (h ^ reinterpret_cast<std::uintptr_t>(*e)) * 1099511628211ull;
    return h;
}

std::vector<std::pair<std::string, std::string>> environment() {
    std::vector<std::pair<std::string, std::string>> out;
    for (char** e = environ; e && *e; ++e) {
        const char* eq = std::strchr(*e, '=');
        out.emplace_back(eq ? std::string(*e, static_cast<std::size_t>(eq - *e)) : std::string(*e),
                         eq ? std::string(eq + 1) : std::string());
    }
    return out;
}

const void* threadLocale() {
    const locale_t own = ::uselocale(static_cast<locale_t>(nullptr));
    return own == LC_GLOBAL_LOCALE ? nullptr : own;
}

// A code address as its symbol and module, where the loader knows them.
std::string codeName(const void* address) {
    if (!address)
        return "none";
    Dl_info info{};
    if (dladdr(address, &info) && info.dli_fname) {
        std::string module = info.dli_fname;
        if (const std::size_t slash = module.rfind('/'); slash != std::string::npos)
            module.erase(0, slash + 1);
        if (info.dli_sname)
            return std::string(info.dli_sname) + " in " + module;
        return "code in " + module;
    }
    return hex(reinterpret_cast<std::uintptr_t>(address));
}

}  // namespace platform

//-----------------------------------------------------------------------------
// [SECTION] Readings: full, held, descriptors
//-----------------------------------------------------------------------------

Items readFull() {
    Items out;
    char folder[4096];
    out.push_back({"the working folder", ::getcwd(folder, sizeof folder) ? folder : "?"});
    const mode_t mask = ::umask(0);
    ::umask(mask);
    char octal[8];
    std::snprintf(octal, sizeof octal, "%03o", static_cast<unsigned>(mask));
    out.push_back({"umask", octal});
    signals(out);
    sigset_t blocked;
    if (::pthread_sigmask(SIG_SETMASK, nullptr, &blocked) == 0)
        out.push_back({"signal mask (game thread)", maskText(blocked)});
    stack_t stack{};
    if (::sigaltstack(nullptr, &stack) == 0)
        out.push_back({"alternate signal stack (game thread)",
                       (stack.ss_flags & SS_DISABLE)
                           ? std::string("none")
                           : std::to_string(stack.ss_size) + " bytes at " +
                                 hex(reinterpret_cast<std::uintptr_t>(stack.ss_sp))});
    limits(out);
    timers(out);
    attributes(out);
    static const char* const names[] = {"standard input", "standard output", "standard error"};
    for (int fd = 0; fd < 3; ++fd)
        out.push_back({std::string(names[fd]) + " (descriptor " + std::to_string(fd) + ")",
                       descriptorText(fd)});
    // With true it only says whether the streams are in sync; it never turns sync on again.
    out.push_back({"C++ streams in sync with stdio (std::ios::sync_with_stdio)",
                   std::ios::sync_with_stdio(true) ? "on" : "off"});
    return out;
}

std::string fullFingerprint() {
    std::string out;
    out.reserve(4096);
    auto put = [&](const auto& value) {
        out.append(reinterpret_cast<const char*>(&value), sizeof value);
    };
    char folder[4096];
    if (::getcwd(folder, sizeof folder))
        out += folder;
    out += '\0';
    const mode_t mask = ::umask(0);
    ::umask(mask);
    put(mask);
    for (int s = 1; s < NSIG; ++s) {
        if (s == SIGKILL || s == SIGSTOP)
            continue;
        struct sigaction action {};
        if (::sigaction(s, nullptr, &action) != 0) {
            out += 'r';
            continue;
        }
        put(reinterpret_cast<std::uintptr_t>(action.sa_handler));
        put(action.sa_flags);
    }
    // Set whole first: the C library fills only the part the kernel uses.
    sigset_t blocked;
    sigemptyset(&blocked);
    if (::pthread_sigmask(SIG_SETMASK, nullptr, &blocked) == 0) {
        for (int s = 1; s < NSIG; ++s)
            out += static_cast<char>(sigismember(&blocked, s) == 1);
    }
    stack_t stack{};
    if (::sigaltstack(nullptr, &stack) == 0) {
        put(stack.ss_flags & SS_DISABLE);
        put(stack.ss_size);
        put(reinterpret_cast<std::uintptr_t>(stack.ss_sp));
    }
    for (int resource :
         {RLIMIT_AS, RLIMIT_CORE, RLIMIT_CPU, RLIMIT_DATA, RLIMIT_FSIZE, RLIMIT_MEMLOCK,
          RLIMIT_NOFILE, RLIMIT_NPROC, RLIMIT_RSS, RLIMIT_STACK, RLIMIT_MSGQUEUE, RLIMIT_NICE,
          RLIMIT_RTPRIO, RLIMIT_RTTIME, RLIMIT_SIGPENDING, RLIMIT_LOCKS}) {
        rlimit r{};
        if (::getrlimit(resource, &r) == 0) {
            put(r.rlim_cur);
            put(r.rlim_max);
        }
    }
    for (int which : {ITIMER_REAL, ITIMER_VIRTUAL, ITIMER_PROF}) {
        // What the text says of a timer: armed or not, and its interval (not the time left).
        itimerval t{};
        if (::getitimer(which, &t) == 0) {
            put(static_cast<bool>(t.it_value.tv_sec || t.it_value.tv_usec));
            put(t.it_interval.tv_sec);
            put(t.it_interval.tv_usec);
        }
    }
    put(::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0));
    put(::prctl(PR_GET_NO_NEW_PRIVS, 0, 0, 0, 0));
    int subreaper = 0, deathSignal = 0;
    ::prctl(PR_GET_CHILD_SUBREAPER, &subreaper, 0, 0, 0);
    ::prctl(PR_GET_PDEATHSIG, &deathSignal, 0, 0, 0);
    put(subreaper);
    put(deathSignal);
    char name[32] = {};
    ::prctl(PR_GET_NAME, name, 0, 0, 0);
    put(name);
    errno = 0;
    put(::getpriority(PRIO_PROCESS, 0));
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    if (::sched_getaffinity(0, sizeof cpus, &cpus) == 0)
        put(cpus);
    put(::sched_getscheduler(0));
    put(::personality(0xffffffff));
    put(::getuid());
    put(::geteuid());
    put(::getgid());
    put(::getegid());
    put(::getpgrp());
    put(::getsid(0));
    for (int fd = 0; fd < 3; ++fd) {
        struct stat st {};
        if (::fstat(fd, &st) != 0) {
            out += 'c';
            continue;
        }
        put(st.st_dev);
        put(st.st_ino);
        put(st.st_mode);
        put(::fcntl(fd, F_GETFL));
    }
    put(std::ios::sync_with_stdio(true));
    return out;
}

namespace {

// A process's command line, its words joined by blanks ("self": this one's).
std::string commandLine(const std::string& pid) {
    std::ifstream in("/proc/" + pid + "/cmdline", std::ios::binary);
    std::string command((std::istreambuf_iterator<char>(in)), {});
    while (!command.empty() && command.back() == '\0')
        command.pop_back();
    std::replace(command.begin(), command.end(), '\0', ' ');
    return command;
}

// What a child that exited and was never waited for is said to be.
constexpr char kNotWaitedFor[] = " (exited, never waited for)";

// The process's children, as "PID `COMMAND`": every thread's (a child belongs to the thread that
// started it), running or exited and not yet waited for.
void readChildren(std::set<std::string>& out) {
    for (const std::string& tid : folderEntries("/proc/self/task")) {
        std::ifstream in("/proc/self/task/" + tid + "/children");
        for (std::string pid; in >> pid;) {
            // A child just forked is the host's copy until it runs a program of its own, and one
            // that is exiting has no command line left before it is a zombie: given a moment,
            // it says what it is. An exited child has only its name and state (Z).
            std::string command, stat;
            bool exited = false;
            for (int wait = 0; wait < 20; ++wait) {
                if (wait > 0)
                    ::usleep(5000);
                command = commandLine(pid);
                stat = firstLine("/proc/" + pid + "/stat");
                const std::size_t close = stat.rfind(')');
                exited = close != std::string::npos && stat.compare(close, 3, ") Z") == 0;
                const bool exiting = command.empty() && !exited && !stat.empty();
                if (command != commandLine("self") && !exiting)
                    break;
            }
            const std::size_t open = stat.find('('), close = stat.rfind(')');
            if (command.empty() && open != std::string::npos && close != std::string::npos)
                command = stat.substr(open + 1, close - open - 1);
            out.insert(pid + " `" + command + "`" + (exited ? kNotWaitedFor : ""));
        }
    }
}

}  // namespace

bool readsChildProcesses() {
    return true;
}

void endChildProcess(const std::string& item) {
    const pid_t pid = static_cast<pid_t>(std::atoll(item.c_str()));
    if (pid <= 0)
        return;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

Held readHeld() {
    Held held;
    readChildren(held.processes);
    for (const std::string& fd : folderEntries("/proc/self/fd"))
        held.descriptors.insert(fd + " -> " + readLink("/proc/self/fd/" + fd));
    for (const std::string& tid : folderEntries("/proc/self/task"))
        held.threads.insert(tid + " \"" + firstLine("/proc/self/task/" + tid + "/comm") + "\"");
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
            if (info->dlpi_name && info->dlpi_name[0] != '\0')
                static_cast<Held*>(data)->libraries.insert(info->dlpi_name);
            return 0;
        },
        &held);
    return held;
}

std::map<std::uint64_t, ThreadTime> threadTimes() {
    std::map<std::uint64_t, ThreadTime> out;
    for (const std::string& tid : folderEntries("/proc/self/task")) {
        // schedstat: the time on a CPU and the time waiting on a run queue, in nanoseconds.
        std::ifstream in("/proc/self/task/" + tid + "/schedstat");
        ThreadTime time;
        if (in >> time.runningNanos >> time.waitingNanos)
            out[std::strtoull(tid.c_str(), nullptr, 10)] = time;
    }
    return out;
}

std::uint64_t threadId() {
    return static_cast<std::uint64_t>(::gettid());
}

ThreadClock threadClock() {
    ThreadClock clock;
#ifdef RUSAGE_THREAD
    rusage usage{};
    if (::getrusage(RUSAGE_THREAD, &usage) != 0)
        return clock;
    const auto micros = [](const timeval& t) {
        return static_cast<std::uint64_t>(t.tv_sec) * 1'000'000u +
               static_cast<std::uint64_t>(t.tv_usec);
    };
    clock.cpuMicros = micros(usage.ru_utime) + micros(usage.ru_stime);
    clock.waits = static_cast<std::uint64_t>(usage.ru_nvcsw);
    clock.known = true;
#endif
    return clock;
}

std::size_t openDescriptors() {
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir)
        return errno == EMFILE ? descriptorLimit() : 0;  // every descriptor is taken
    std::size_t count = 0;
    while (const dirent* e = ::readdir(dir))
        count += e->d_name[0] != '.';
    ::closedir(dir);
    return count - 1;  // not the one listing them
}

std::size_t descriptorLimit() {
    rlimit r{};
    if (::getrlimit(RLIMIT_NOFILE, &r) != 0 || r.rlim_cur == RLIM_INFINITY)
        return 0;
    return static_cast<std::size_t>(r.rlim_cur);
}

}  // namespace tarvel::validate::state
