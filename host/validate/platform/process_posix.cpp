// The validator's platform side on POSIX systems (process.h): fork and exec, a pipe as the report
// channel, setrlimit, a process group per child, signal handlers for interrupts.
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>

#if __has_include(<valgrind/valgrind.h>)
#include <valgrind/valgrind.h>
#endif

#include "core/crash.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "validate/platform/messages.h"
#include "validate/platform/process.h"

extern char** environ;

namespace tarvel::validate::process {

namespace {

// The descriptor a child finds its channel on.
constexpr int kChannelDescriptor = 3;
// How often the parent looks at its child between channel bytes.
constexpr int kTickMs = 20;

volatile std::sig_atomic_t interruptSignal = 0;
// The running child's process group, for the interrupt handler; 0 for none.
volatile std::sig_atomic_t childGroup = 0;

void onInterrupt(int signal) {
    interruptSignal = signal;
    if (childGroup > 0)
        ::kill(-static_cast<pid_t>(childGroup), SIGKILL);
}

constexpr std::uint64_t kAddressSpaceMiB = 4096;
constexpr std::uint64_t kOpenFiles = 256;

// Lowers the soft and hard limit of `resource` to `value`, unless it is lower already.
void lower(int resource, rlim_t value) {
    rlimit r{};
    if (getrlimit(resource, &r) != 0)
        return;
    if (r.rlim_max != RLIM_INFINITY && r.rlim_max < value)
        value = r.rlim_max;
    r.rlim_cur = r.rlim_cur == RLIM_INFINITY || r.rlim_cur > value ? value : r.rlim_cur;
    r.rlim_max = value;
    setrlimit(resource, &r);
}

// Everything below runs in the forked child before exec: only calls that are safe there.
[[noreturn]] void becomeChild(const Spawn& spawn, char* const* argv, char* const* envp, int out,
                              int nul, int channel, pid_t parent) {
    setpgid(0, 0);
    // The child goes with the validator, however the validator ends.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent)
        _exit(127);
    limitThisProcess(spawn.limits);
    lower(RLIMIT_CORE, 0);  // a crash is reported, not dumped
    if (!spawn.folder.empty() && chdir(spawn.folder.c_str()) != 0)
        _exit(127);
    dup2(out, STDOUT_FILENO);
    dup2(out, STDERR_FILENO);
    dup2(nul, STDIN_FILENO);
    if (channel == kChannelDescriptor)
        fcntl(channel, F_SETFD, 0);
    else
        dup2(channel, kChannelDescriptor);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execve(spawn.executable.c_str(), argv, envp);
    _exit(127);
}

double cpuSeconds(const rusage& usage) {
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Reads what the channel holds now; false at its end (every writer gone).
bool drain(int fd, const std::function<void(std::string_view)>& channel) {
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            channel(std::string_view(buffer, static_cast<std::size_t>(n)));
            continue;
        }
        if (n == 0)
            return false;
        if (errno == EINTR)
            continue;
        return errno == EAGAIN || errno == EWOULDBLOCK;
    }
}

// Whether process `pid` is running (a zombie counts: its parent has yet to see it end).
bool running(long long pid) {
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

}  // namespace

Limits childLimits() {
    Limits l;
    l.addressSpaceMiB = kSanitized ? 0 : kAddressSpaceMiB;
    l.openFiles = kOpenFiles;
    return l;
}

std::uint64_t addressSpaceMiB() {
    rlimit r{};
    if (getrlimit(RLIMIT_AS, &r) != 0 || r.rlim_cur == RLIM_INFINITY)
        return 0;
    return static_cast<std::uint64_t>(r.rlim_cur / (1024 * 1024));
}

void limitThisProcess(const Limits& l) {
    if (l.addressSpaceMiB)
        lower(RLIMIT_AS, static_cast<rlim_t>(l.addressSpaceMiB) * 1024 * 1024);
    if (l.cpuSeconds) {
        // The soft limit's SIGXCPU ends it; the hard one, a little later, if it ignores that.
        rlimit r{static_cast<rlim_t>(l.cpuSeconds), static_cast<rlim_t>(l.cpuSeconds + 2)};
        setrlimit(RLIMIT_CPU, &r);
    }
    if (l.openFiles)
        lower(RLIMIT_NOFILE, static_cast<rlim_t>(l.openFiles));
}

Exit run(const Spawn& spawn, const std::function<void(std::string_view)>& channel,
         const std::function<bool()>& keepGoing) {
    Exit exit;
    const int out = ::open(spawn.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int nul = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    int pipeFds[2] = {-1, -1};
    if (out < 0 || nul < 0 || pipe2(pipeFds, O_CLOEXEC) != 0) {
        exit.error = std::strerror(errno);
        for (int fd : {out, nul, pipeFds[0], pipeFds[1]})
            if (fd >= 0)
                ::close(fd);
        return exit;
    }
    std::vector<std::string> words;
    words.push_back(spawn.executable.string());
    for (const std::string& a : spawn.arguments)
        words.push_back(a == kChannelWord ? std::to_string(kChannelDescriptor) : a);
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    // The validator's environment, with the spawn's entries in place of its own of those names.
    std::vector<std::string> entries = spawn.environment;
    for (char** e = environ; e && *e; ++e) {
        const std::string_view entry = *e;
        const std::string_view name = entry.substr(0, entry.find('='));
        const bool replaced =
            std::any_of(entries.begin(), entries.end(), [&](const std::string& x) {
                return x.size() > name.size() && x.compare(0, name.size(), name) == 0 &&
                       x[name.size()] == '=';
            });
        if (!replaced)
            entries.emplace_back(entry);
    }
    std::vector<char*> envp;
    for (std::string& e : entries)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    // No interrupt between the fork and the record of the child's group.
    sigset_t interrupts, before;
    sigemptyset(&interrupts);
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
        sigaddset(&interrupts, signal);
    sigprocmask(SIG_BLOCK, &interrupts, &before);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0)
        becomeChild(spawn, argv.data(), envp.data(), out, nul, pipeFds[1], parent);
    if (pid > 0) {
        setpgid(pid, pid);
        childGroup = pid;
    }
    sigprocmask(SIG_SETMASK, &before, nullptr);
    ::close(out);
    ::close(nul);
    ::close(pipeFds[1]);
    const int reader = pipeFds[0];
    if (pid < 0) {
        exit.error = std::strerror(errno);
        ::close(reader);
        return exit;
    }
    fcntl(reader, F_SETFL, fcntl(reader, F_GETFL) | O_NONBLOCK);

    int status = 0;
    rusage usage{};
    bool open = true;
    bool stopped = false;
    for (;;) {
        if (open) {
            pollfd p{reader, POLLIN, 0};
            if (::poll(&p, 1, kTickMs) > 0)
                open = drain(reader, channel);
        } else {
            ::usleep(kTickMs * 1000);
        }
        const pid_t done = wait4(pid, &status, WNOHANG, &usage);
        if (done == pid)
            break;
        if (interrupted() || !keepGoing()) {
            ::kill(-pid, SIGKILL);
            wait4(pid, &status, 0, &usage);
            stopped = true;
            break;
        }
    }
    // Whatever it started goes with it; then the channel holds all there is.
    ::kill(-pid, SIGKILL);
    childGroup = 0;
    if (open)
        drain(reader, channel);
    ::close(reader);

    if (stopped) {
        exit.how = Exit::How::Stopped;
    } else if (WIFSIGNALED(status)) {
        exit.how = Exit::How::Signalled;
        exit.code = WTERMSIG(status);
    } else {
        exit.how = Exit::How::Exited;
        exit.code = WEXITSTATUS(status);
    }
    const bool endedBySignal = exit.how == Exit::How::Signalled;
    if (endedBySignal && (exit.code == SIGXCPU || exit.code == SIGKILL) &&
        spawn.limits.cpuSeconds &&
        cpuSeconds(usage) >= static_cast<double>(spawn.limits.cpuSeconds))
        exit.limit =
            host::fill(text::kLimitCpu, {{"seconds", std::to_string(spawn.limits.cpuSeconds)}});
    return exit;
}

std::string signalName(int signal) {
    switch (signal) {
        case SIGSEGV:
            return "SIGSEGV (segmentation fault)";
        case SIGABRT:
            return "SIGABRT (abort)";
        case SIGBUS:
            return "SIGBUS (bus error)";
        case SIGFPE:
            return "SIGFPE (arithmetic exception)";
        case SIGILL:
            return "SIGILL (illegal instruction)";
        case SIGTRAP:
            return "SIGTRAP (trap)";
        case SIGKILL:
            return "SIGKILL";
        case SIGTERM:
            return "SIGTERM";
        case SIGINT:
            return "SIGINT";
        case SIGHUP:
            return "SIGHUP";
        case SIGQUIT:
            return "SIGQUIT";
        case SIGPIPE:
            return "SIGPIPE (broken pipe)";
        case SIGXCPU:
            return "SIGXCPU (CPU time limit)";
        case SIGXFSZ:
            return "SIGXFSZ (file size limit)";
        case SIGALRM:
            return "SIGALRM (alarm)";
        case SIGUSR1:
            return "SIGUSR1";
        case SIGUSR2:
            return "SIGUSR2";
        default:
            return "signal " + std::to_string(signal);
    }
}

void catchInterrupts() {
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a wait returns at once
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
        sigaction(signal, &action, nullptr);
}

int interrupted() {
    return interruptSignal;
}

std::filesystem::path makeTemporaryFolder(std::string_view prefix) {
    std::error_code ec;
    const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    if (ec)
        return {};
    std::string pattern = (base / (std::string(prefix) + "XXXXXX")).string();
    if (!mkdtemp(pattern.data()))
        return {};
    std::ofstream(std::filesystem::path(pattern) / kOwnerFile) << getpid() << '\n';
    return pattern;
}

void removeAbandonedFolders(std::string_view prefix) {
    std::error_code ec;
    const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    if (ec)
        return;
    for (const auto& entry : std::filesystem::directory_iterator(base, ec)) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with(prefix) || !entry.is_directory(ec))
            continue;
        std::ifstream in(entry.path() / kOwnerFile);
        long long owner = 0;
        if (!(in >> owner) || owner <= 0 || running(owner))
            continue;  // not one of ours, or its validator still runs
        std::filesystem::remove_all(entry.path(), ec);
    }
}

bool outputIsTerminal() {
    return isatty(STDOUT_FILENO) == 1;
}

bool ChannelWriter::open(std::string_view word) {
    std::optional<long long> fd = host::parseInteger(word, 0, 1 << 20);
    if (!fd || fcntl(static_cast<int>(*fd), F_GETFD) < 0)
        return false;
    // Not passed on to whatever the host starts.
    fcntl(static_cast<int>(*fd), F_SETFD, FD_CLOEXEC);
    descriptor_ = *fd;
    return true;
}

void ChannelWriter::write(std::string_view bytes) {
    if (descriptor_ < 0)
        return;
    // One event at a time, whole, whichever thread reports.
    static std::mutex turn;
    std::lock_guard lock(turn);
    while (!bytes.empty()) {
        const ssize_t n = ::write(static_cast<int>(descriptor_), bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

namespace {

int crashFile = -1;

void writeCrash(const char* what, std::size_t length) {
    if (crashFile < 0)
        return;
    const char end = '\n';
    if (::write(crashFile, what, length) == static_cast<ssize_t>(length))
        (void)::write(crashFile, &end, 1);
}

}  // namespace

void tellValgrindLine(std::size_t index) {
#if __has_include(<valgrind/valgrind.h>)
    if (RUNNING_ON_VALGRIND)
        VALGRIND_PRINTF("%s%lu\n", kMemcheckLineMark, static_cast<unsigned long>(index));
#else
    (void)index;
#endif
}

bool sayCrashesIn(const std::filesystem::path& file) {
    crashFile = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (crashFile < 0)
        return false;
    host::crash::setListener(&writeCrash);
    return true;
}

}  // namespace tarvel::validate::process
