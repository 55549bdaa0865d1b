// The validator's platform side on POSIX systems (process.h): fork and exec, a packet socket pair
// as the report channel (each message with its sender's credentials), a pidfd to wait on the
// child's end and the channel together, setrlimit, a process group per child, signal handlers for
// interrupts.
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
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
// How often the parent looks at its child where the system has no pidfd.
constexpr int kTickMs = 20;
// How long the parent lets a reporting child's messages gather before it reads them again: far
// less than a full channel holds (some 200 messages) at the fastest a child reports.
constexpr long kGatherNanos = 500'000;
// How long a child waits for its key at the start.
constexpr int kKeyWaitMs = 10000;

volatile std::sig_atomic_t interruptSignal = 0;
// The running children's process groups, for the interrupt handler (several run side by side);
// 0 for a free slot. Lock-free atomics, which a signal handler may read.
constexpr std::size_t kMostChildren = 64;
std::atomic<pid_t> childGroups[kMostChildren] = {};
static_assert(std::atomic<pid_t>::is_always_lock_free);

// The slot a child's group goes in, or kMostChildren when every slot is taken (the interrupt
// then still ends it through its parent-death signal once the validator is gone).
std::size_t keepGroup(pid_t group) {
    for (std::size_t i = 0; i < kMostChildren; ++i) {
        pid_t free = 0;
        if (childGroups[i].compare_exchange_strong(free, group))
            return i;
    }
    return kMostChildren;
}
void forgetGroup(std::size_t slot) {
    if (slot < kMostChildren)
        childGroups[slot].store(0);
}

void onInterrupt(int signal) {
    interruptSignal = signal;
    for (std::atomic<pid_t>& group : childGroups) {
        const pid_t g = group.load();
        if (g > 0)
            ::kill(-g, SIGKILL);
    }
}

constexpr std::uint64_t kAddressSpaceMiB = 4096;
constexpr std::uint64_t kOpenFiles = 256;
constexpr std::uint64_t kFileMiB = 256;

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
    else if (channel >= 0)
        dup2(channel, kChannelDescriptor);
    // Nothing else of the validator's: what its own parent left open is not the child's, nor
    // what another of its threads had open at the fork (a script being written, a folder being
    // copied).
    closefrom(channel >= 0 ? kChannelDescriptor + 1 : kChannelDescriptor);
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

// Reads the messages the channel holds now, each with its sender; false at its end (every writer
// gone). `count` (if given) is raised by the messages read.
bool receive(int fd, const std::function<void(std::string_view, long long)>& take,
             std::size_t* count = nullptr) {
    static thread_local std::vector<char> buffer(kMaxMessage + 1);
    for (;;) {
        iovec io{buffer.data(), buffer.size()};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
        msghdr m{};
        m.msg_iov = &io;
        m.msg_iovlen = 1;
        m.msg_control = control;
        m.msg_controllen = sizeof control;
        const ssize_t n = ::recvmsg(fd, &m, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno == EAGAIN || errno == EWOULDBLOCK;
        if (n == 0)
            return false;
        long long sender = 0;
        for (cmsghdr* c = CMSG_FIRSTHDR(&m); c; c = CMSG_NXTHDR(&m, c)) {
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_CREDENTIALS) {
                ucred cred{};
                std::memcpy(&cred, CMSG_DATA(c), sizeof cred);
                sender = cred.pid;
            } else if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS) {
                // Descriptors are no event: closed unread.
                const std::size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
                for (std::size_t k = 0; k < count; ++k) {
                    int passed = -1;
                    std::memcpy(&passed, CMSG_DATA(c) + k * sizeof(int), sizeof passed);
                    ::close(passed);
                }
            }
        }
        // A message cut short (MSG_TRUNC) is taken as it is: it is no sound message.
        take(std::string_view(buffer.data(), std::min(static_cast<std::size_t>(n), buffer.size())),
             sender);
        if (count)
            ++*count;
    }
}

// A packet socket pair whose first end reads every message with its sender's credentials.
bool channelPair(int fds[2]) {
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0)
        return false;
    const int on = 1;
    if (setsockopt(fds[0], SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return false;
    }
    return true;
}

// The device and inode of descriptor `fd`; false when it is not open.
bool identity(int fd, std::uint64_t out[2]) {
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return false;
    out[0] = static_cast<std::uint64_t>(st.st_dev);
    out[1] = static_cast<std::uint64_t>(st.st_ino);
    return true;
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
    l.fileMiB = kFileMiB;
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
    if (l.fileMiB)
        lower(RLIMIT_FSIZE, static_cast<rlim_t>(l.fileMiB) * 1024 * 1024);
}

Exit run(const Spawn& spawn, const std::function<void(const Received&)>& channel,
         const KeepGoing& keepGoing) {
    Exit exit;
    exit.channel = kChannelDescriptor;
    const bool withChannel = !spawn.channelKey.empty();
    const int out = ::open(spawn.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int nul = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    int pair[2] = {-1, -1};
    const bool paired = !withChannel || channelPair(pair);
    // The key is the child's first message to read.
    const bool keyed =
        !withChannel || ::send(pair[0], spawn.channelKey.data(), spawn.channelKey.size(),
                               MSG_NOSIGNAL) == static_cast<ssize_t>(spawn.channelKey.size());
    if (out < 0 || nul < 0 || !paired || !keyed) {
        exit.error = std::strerror(errno);
        for (int fd : {out, nul, pair[0], pair[1]})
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
        becomeChild(spawn, argv.data(), envp.data(), out, nul, pair[1], parent);
    std::size_t slot = kMostChildren;
    if (pid > 0) {
        setpgid(pid, pid);
        slot = keepGroup(pid);
    }
    sigprocmask(SIG_SETMASK, &before, nullptr);
    ::close(out);
    ::close(nul);
    if (pair[1] >= 0)
        ::close(pair[1]);
    const int reader = pair[0];
    if (pid < 0) {
        exit.error = std::strerror(errno);
        if (reader >= 0)
            ::close(reader);
        return exit;
    }
    // The child's end, waited on beside the channel (where the system has pidfds).
    const int ended = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    auto take = [&](std::string_view bytes, long long sender) {
        channel(Received{bytes, sender, pid});
    };

    int status = 0;
    rusage usage{};
    bool open = reader >= 0;
    bool stopped = false;
    for (;;) {
        const std::optional<std::chrono::milliseconds> wait = keepGoing();
        if (interrupted() || !wait) {
            ::kill(-pid, SIGKILL);
            wait4(pid, &status, 0, &usage);
            stopped = true;
            break;
        }
        int timeout = static_cast<int>(std::clamp<long long>(wait->count(), 0, INT_MAX));
        if (ended < 0)
            timeout = std::min(timeout, kTickMs);
        std::array<pollfd, 2> watched{};
        nfds_t count = 0;
        if (ended >= 0)
            watched[count++] = pollfd{ended, POLLIN, 0};
        const nfds_t channelAt = count;
        if (open)
            watched[count++] = pollfd{reader, POLLIN, 0};
        const int ready = ::poll(watched.data(), count, timeout);
        if (ready < 0 && errno != EINTR)
            break;
        std::size_t messages = 0;
        if (open && (watched[channelAt].revents & (POLLIN | POLLHUP | POLLERR)))
            open = receive(reader, take, &messages);
        if ((ended < 0 || (watched[0].revents & POLLIN)) &&
            wait4(pid, &status, WNOHANG, &usage) == pid)
            break;
        // A child that reports lets its messages gather a moment before they are read: woken
        // for each one, this process would take as much of a core as the child's own work.
        if (messages > 0 && timeout > 0) {
            const timespec gap{0, kGatherNanos};
            ::nanosleep(&gap, nullptr);
        }
    }
    // What came before the end; then whatever it started goes with it, and the channel holds all
    // there is.
    if (open)
        open = receive(reader, take);
    ::kill(-pid, SIGKILL);
    forgetGroup(slot);
    if (open)
        receive(reader, take);
    if (reader >= 0)
        ::close(reader);
    if (ended >= 0)
        ::close(ended);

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
    if (endedBySignal && exit.code == SIGXFSZ && spawn.limits.fileMiB)
        exit.limit =
            host::fill(text::kLimitFileSize, {{"mib", std::to_string(spawn.limits.fileMiB)}});
    if (endedBySignal && (exit.code == SIGXCPU || exit.code == SIGKILL) &&
        spawn.limits.cpuSeconds &&
        cpuSeconds(usage) >= static_cast<double>(spawn.limits.cpuSeconds))
        exit.limit =
            host::fill(text::kLimitCpu, {{"seconds", std::to_string(spawn.limits.cpuSeconds)}});
    return exit;
}

std::string commandOf(long long pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
    std::string command;
    if (!std::getline(in, command) || command.empty())
        return text::kUnknownCommand;
    return command;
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

Writing::Writing() = default;
Writing::~Writing() = default;

unsigned cores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return 1;
    return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
}

bool ChannelWriter::open(std::string_view word) {
    std::optional<long long> given = host::parseInteger(word, 0, 1 << 20);
    if (!given)
        return false;
    const int fd = static_cast<int>(*given);
    int type = 0;
    socklen_t size = sizeof type;
    if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &size) != 0 || type != SOCK_SEQPACKET ||
        !identity(fd, identity_))
        return false;
    // The run's key, the first thing on the channel.
    pollfd p{fd, POLLIN, 0};
    char key[128];
    if (::poll(&p, 1, kKeyWaitMs) != 1)
        return false;
    const ssize_t n = ::recv(fd, key, sizeof key, 0);
    if (n <= 0 || n >= static_cast<ssize_t>(sizeof key))
        return false;
    // Not passed on to whatever the host starts.
    fcntl(fd, F_SETFD, FD_CLOEXEC);
    key_.assign(key, static_cast<std::size_t>(n));
    descriptor_ = fd;
    return true;
}

void ChannelWriter::fail(int status, const std::string& why) {
    const std::string line = why + "\n";
    [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, line.data(), line.size());
    // Not exit(): nothing of the plug-in's runs after this, and no handler of its is asked.
    std::_Exit(status);
}

void ChannelWriter::write(std::string_view events) {
    if (descriptor_ < 0)
        return;
    // One message at a time, whichever thread reports.
    static std::mutex turn;
    std::lock_guard lock(turn);
    const int fd = static_cast<int>(descriptor_);
    std::uint64_t now[2] = {0, 0};
    if (!identity(fd, now) || now[0] != identity_[0] || now[1] != identity_[1])
        fail(kChannelLostStatus,
             host::fill(text::kChannelLost, {{"descriptor", std::to_string(descriptor_)}}));
    const std::string message = seal(key_, ++sequence_, events);
    for (;;) {
        const ssize_t n = ::send(fd, message.data(), message.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n != static_cast<ssize_t>(message.size()))
            fail(kChannelFailedStatus,
                 host::fill(text::kChannelWriteFailed,
                            {{"descriptor", std::to_string(descriptor_)},
                             {"why", n < 0 ? std::strerror(errno) : "a short write"}}));
        return;
    }
}

StandInChannel::StandInChannel() = default;

StandInChannel::~StandInChannel() {
    if (reader_ >= 0)
        ::close(static_cast<int>(reader_));
}

bool StandInChannel::open() {
    if (writer_.isOpen())
        return true;
    // The writer goes where the child has it, when that is free: both ends are made above it
    // first.
    const bool free = fcntl(kChannelDescriptor, F_GETFD) < 0 && errno == EBADF;
    int pair[2] = {-1, -1};
    if (!channelPair(pair))
        return false;
    for (int& end : pair) {
        if (end <= kChannelDescriptor) {
            const int moved = fcntl(end, F_DUPFD_CLOEXEC, kChannelDescriptor + 1);
            ::close(end);
            end = moved;
        }
    }
    int writer = pair[1];
    if (free && pair[0] >= 0 && writer >= 0 &&
        dup3(writer, kChannelDescriptor, O_CLOEXEC) == kChannelDescriptor) {
        ::close(writer);
        writer = kChannelDescriptor;
    }
    if (pair[0] < 0 || writer < 0) {
        for (int fd : {pair[0], writer})
            if (fd >= 0)
                ::close(fd);
        return false;
    }
    fcntl(pair[0], F_SETFL, fcntl(pair[0], F_GETFL) | O_NONBLOCK);
    if (!identity(writer, writer_.identity_)) {
        ::close(pair[0]);
        ::close(writer);
        return false;
    }
    reader_ = pair[0];
    writer_.key_ = newChannelKey();
    writer_.descriptor_ = writer;
    check_ = std::make_unique<ChannelCheck>(writer_.key_, static_cast<long long>(getpid()));
    return true;
}

void StandInChannel::drain() {
    if (reader_ < 0)
        return;
    static std::mutex turn;
    std::lock_guard lock(turn);
    receive(static_cast<int>(reader_), [&](std::string_view bytes, long long sender) {
        check_->message(bytes, sender, [](Event) {});
    });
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
