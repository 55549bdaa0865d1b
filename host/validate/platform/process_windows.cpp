// The validator's platform side on Windows (process.h): CreateProcessW with a named pipe in
// message mode as the report channel (the child connects to it by name, and the client's process
// id must be the child's), a job object for the limits and for ending a child with all it
// started, a console control handler for interrupts.
#include <io.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <random>
#include <shared_mutex>
#include <vector>

#include "core/crash.h"
#include "core/numbers.h"
#include "core/paths.h"
#include "core/windows_command_line.h"
#include "validate/platform/messages.h"
#include "validate/platform/process.h"
// Last: none of its macros renames what the headers above declare.
#include "core/windows_api.h"

namespace tarvel::validate::process {

namespace {

constexpr std::uint64_t kAddressSpaceMiB = 4096;
constexpr DWORD kTickMs = 20;
// What the system gives a process of a job that ran out of its CPU time.
constexpr DWORD kOutOfQuota = ERROR_NOT_ENOUGH_QUOTA;
// The interrupts, by the numbers their POSIX names have, for the report.
constexpr int kInterrupt = 2, kTerminate = 15;

std::atomic<int> interruptSignal{0};
// The running children's jobs (several run side by side), for the control handler; null for a
// free slot.
constexpr std::size_t kMostChildren = 64;
std::atomic<HANDLE> childJobs[kMostChildren] = {};

std::size_t keepJob(HANDLE job) {
    for (std::size_t i = 0; i < kMostChildren; ++i) {
        HANDLE free = nullptr;
        if (childJobs[i].compare_exchange_strong(free, job))
            return i;
    }
    return kMostChildren;
}
void forgetJob(std::size_t slot) {
    if (slot < kMostChildren)
        childJobs[slot].store(nullptr);
}

BOOL WINAPI onControl(DWORD type) {
    if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT && type != CTRL_CLOSE_EVENT)
        return FALSE;
    interruptSignal = type == CTRL_C_EVENT ? kInterrupt : kTerminate;
    for (std::atomic<HANDLE>& slot : childJobs) {
        if (HANDLE job = slot.load())
            TerminateJobObject(job, 1);
    }
    return TRUE;
}

// The environment block: the validator's own, with the spawn's entries in place of its own of
// those names.
std::wstring environmentBlock(const std::vector<std::string>& entries) {
    std::vector<std::wstring> wide;
    for (const std::string& e : entries)
        wide.push_back(host::wideFromText(e));
    std::wstring block;
    if (wchar_t* own = GetEnvironmentStringsW()) {
        for (const wchar_t* e = own; *e; e += wcslen(e) + 1) {
            const std::wstring entry = e;
            const std::wstring name = entry.substr(0, entry.find(L'=', 1));
            bool replaced = false;
            for (const std::wstring& w : wide)
                replaced = replaced || w.compare(0, name.size() + 1, name + L"=") == 0;
            if (!replaced)
                block += entry + L'\0';
        }
        FreeEnvironmentStringsW(own);
    }
    for (const std::wstring& w : wide)
        block += w + L'\0';
    return block + L'\0';
}

// The server end of one run's channel, its client the child. One read is kept outstanding on
// it, with an event made once: under Wine every call on a pipe is a request to its server, so
// a message costs its read alone (no peek first, no event made and closed for it).
struct Pipe {
    HANDLE handle = INVALID_HANDLE_VALUE;
    OVERLAPPED connect{};
    bool connected = false;
    long long client = 0;
    OVERLAPPED read{};
    bool reading = false;  // a read started and not yet finished
    std::vector<char> buffer = std::vector<char>(kMaxMessage + 1);
};

std::atomic<unsigned> pipeCounter{0};

// Children start with it held alone; files are written with it shared (Writing).
std::shared_mutex& spawning() {
    static std::shared_mutex mutex;
    return mutex;
}

std::wstring pipeName() {
    std::random_device random;
    char name[96];
    std::snprintf(name, sizeof name, "\\\\.\\pipe\\tarvel-validate-%lu-%u-%08x%08x",
                  static_cast<unsigned long>(GetCurrentProcessId()), ++pipeCounter,
                  static_cast<unsigned>(random()), static_cast<unsigned>(random()));
    return host::wideFromText(name);
}

// Waits for a write or read of `pipe` started with `o`; the bytes moved, or nullopt.
std::optional<DWORD> finish(HANDLE pipe, OVERLAPPED& o, BOOL started) {
    DWORD n = 0;
    if (started)
        return GetOverlappedResult(pipe, &o, &n, FALSE) ? std::optional<DWORD>(n) : std::nullopt;
    const DWORD error = GetLastError();
    if (error != ERROR_IO_PENDING && error != ERROR_MORE_DATA)
        return std::nullopt;
    if (!GetOverlappedResult(pipe, &o, &n, TRUE) && GetLastError() != ERROR_MORE_DATA)
        return std::nullopt;
    return n;
}

// Once the child has connected: its process id, then the key. False when that fails.
bool greet(Pipe& pipe, const std::string& key) {
    if (!pipe.connected) {
        DWORD ignored = 0;
        if (!GetOverlappedResult(pipe.handle, &pipe.connect, &ignored, FALSE))
            return GetLastError() == ERROR_IO_INCOMPLETE;
        pipe.connected = true;
        ULONG client = 0;
        if (GetNamedPipeClientProcessId(pipe.handle, &client))
            pipe.client = client;
        OVERLAPPED o{};
        o.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        const BOOL started =
            WriteFile(pipe.handle, key.data(), static_cast<DWORD>(key.size()), nullptr, &o);
        const std::optional<DWORD> written = finish(pipe.handle, o, started);
        CloseHandle(o.hEvent);
        return written && *written == key.size();
    }
    return true;
}

// Reads the messages the channel holds now; false at its end.
bool drain(Pipe& pipe, const std::function<void(std::string_view, long long)>& take) {
    if (!pipe.connected)
        return true;
    for (;;) {
        if (!pipe.reading) {
            // The event is reset by the read itself.
            const BOOL done = ReadFile(pipe.handle, pipe.buffer.data(),
                                       static_cast<DWORD>(pipe.buffer.size()), nullptr, &pipe.read);
            if (!done && GetLastError() != ERROR_IO_PENDING && GetLastError() != ERROR_MORE_DATA)
                return false;  // the client gone
            pipe.reading = true;
        }
        DWORD n = 0;
        if (!GetOverlappedResult(pipe.handle, &pipe.read, &n, FALSE)) {
            const DWORD error = GetLastError();
            if (error == ERROR_IO_INCOMPLETE)
                return true;  // nothing more now: the read waits for the next message
            pipe.reading = false;
            if (error != ERROR_MORE_DATA)
                return false;
        }
        pipe.reading = false;
        take(std::string_view(pipe.buffer.data(), n), pipe.client);
    }
}

// Whether process `pid` is running.
bool running(long long pid) {
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    if (!process)
        return GetLastError() == ERROR_ACCESS_DENIED;
    DWORD code = 0;
    const bool alive = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
    CloseHandle(process);
    return alive;
}

}  // namespace

Limits childLimits() {
    Limits l;
    l.addressSpaceMiB = kAddressSpaceMiB;  // the job's committed memory
    return l;
}

std::uint64_t addressSpaceMiB() {
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION info{};
    if (!QueryInformationJobObject(nullptr, JobObjectExtendedLimitInformation, &info, sizeof info,
                                   nullptr) ||
        !(info.BasicLimitInformation.LimitFlags & JOB_OBJECT_LIMIT_PROCESS_MEMORY))
        return 0;
    return static_cast<std::uint64_t>(info.ProcessMemoryLimit / (1024 * 1024));
}

void limitThisProcess(const Limits&) {
    // A plain host is no job's: its reproduction runs without the child's limits here.
}

Exit run(const Spawn& spawn, const std::function<void(const Received&)>& channel,
         const KeepGoing& keepGoing) {
    Exit exit;
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const bool withChannel = !spawn.channelKey.empty();
    Pipe pipe;
    const std::wstring name = pipeName();
    if (withChannel) {
        pipe.handle = CreateNamedPipeW(
            name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
            PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1,
            static_cast<DWORD>(kMaxMessage), static_cast<DWORD>(kMaxMessage), 0, nullptr);
        if (pipe.handle == INVALID_HANDLE_VALUE) {
            exit.error = "CreateNamedPipeW failed: " + std::to_string(GetLastError());
            return exit;
        }
        pipe.connect.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        pipe.read.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (!ConnectNamedPipe(pipe.handle, &pipe.connect)) {
            if (GetLastError() == ERROR_PIPE_CONNECTED)
                SetEvent(pipe.connect.hEvent);
            else if (GetLastError() != ERROR_IO_PENDING)
                pipe.connected = false;
        }
    }
    auto closePipe = [&] {
        if (pipe.handle != INVALID_HANDLE_VALUE) {
            CancelIo(pipe.handle);
            // The buffer is the read's until the cancelled read has finished.
            DWORD ignored = 0;
            if (pipe.reading)
                GetOverlappedResult(pipe.handle, &pipe.read, &ignored, TRUE);
            pipe.reading = false;
            CloseHandle(pipe.handle);
            pipe.handle = INVALID_HANDLE_VALUE;
        }
        if (pipe.connect.hEvent) {
            CloseHandle(pipe.connect.hEvent);
            pipe.connect.hEvent = nullptr;
        }
        if (pipe.read.hEvent) {
            CloseHandle(pipe.read.hEvent);
            pipe.read.hEvent = nullptr;
        }
    };
    HANDLE reader = nullptr, writer = nullptr;
    // The child inherits every inheritable handle: its own standard handles are inheritable only
    // while no other run starts a child, and no file is being written (Writing).
    std::unique_lock inheritingTurn(spawning());
    HANDLE out = CreateFileW(spawn.output.wstring().c_str(), GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    HANDLE nul = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                             OPEN_EXISTING, 0, nullptr);
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    auto closeAll = [&] {
        for (HANDLE h : {reader, writer, out, nul, job})
            if (h && h != INVALID_HANDLE_VALUE)
                CloseHandle(h);
        closePipe();
    };
    if (out == INVALID_HANDLE_VALUE || nul == INVALID_HANDLE_VALUE || !job) {
        exit.error = "cannot prepare the child: " + std::to_string(GetLastError());
        closeAll();
        return exit;
    }
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags =
        JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_DIE_ON_UNHANDLED_EXCEPTION;
    if (spawn.limits.addressSpaceMiB) {
        limits.BasicLimitInformation.LimitFlags |= JOB_OBJECT_LIMIT_PROCESS_MEMORY;
        limits.ProcessMemoryLimit = static_cast<SIZE_T>(spawn.limits.addressSpaceMiB) << 20;
    }
    if (spawn.limits.cpuSeconds) {
        limits.BasicLimitInformation.LimitFlags |= JOB_OBJECT_LIMIT_PROCESS_TIME;
        limits.BasicLimitInformation.PerProcessUserTimeLimit.QuadPart =
            static_cast<LONGLONG>(spawn.limits.cpuSeconds) * 10'000'000;
    }
    SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);

    std::wstring command = host::commandLineArgument(spawn.executable.wstring());
    for (const std::string& a : spawn.arguments) {
        const std::string word = a == kChannelWord ? host::textFromWide(name) : a;
        command += L" " + host::commandLineArgument(host::wideFromText(word));
    }
    std::wstring environment =
        spawn.environment.empty() ? std::wstring() : environmentBlock(spawn.environment);
    STARTUPINFOW start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = nul;
    start.hStdOutput = out;
    start.hStdError = out;
    PROCESS_INFORMATION child{};
    const BOOL started =
        CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE,
                       CREATE_SUSPENDED | CREATE_NEW_PROCESS_GROUP |
                           (environment.empty() ? 0 : CREATE_UNICODE_ENVIRONMENT),
                       environment.empty() ? nullptr : environment.data(),
                       spawn.folder.empty() ? nullptr : spawn.folder.c_str(), &start, &child);
    CloseHandle(out);
    out = nullptr;
    CloseHandle(nul);
    nul = nullptr;
    inheritingTurn.unlock();
    if (!started) {
        exit.error = "CreateProcessW failed: " + std::to_string(GetLastError());
        closeAll();
        return exit;
    }
    AssignProcessToJobObject(job, child.hProcess);
    const std::size_t slot = keepJob(job);
    ResumeThread(child.hThread);
    CloseHandle(child.hThread);

    auto take = [&](std::string_view bytes, long long sender) {
        channel(Received{bytes, sender, static_cast<long long>(child.dwProcessId)});
    };
    bool open = withChannel;
    bool stopped = false;
    for (;;) {
        if (open) {
            open = greet(pipe, spawn.channelKey);
            if (open)
                open = drain(pipe, take);
        }
        const std::optional<std::chrono::milliseconds> wait = keepGoing();
        if (interrupted() || !wait) {
            TerminateJobObject(job, 1);
            WaitForSingleObject(child.hProcess, INFINITE);
            stopped = true;
            break;
        }
        const DWORD tick = static_cast<DWORD>(std::min<long long>(wait->count(), kTickMs));
        if (WaitForSingleObject(child.hProcess, tick) == WAIT_OBJECT_0)
            break;
    }
    // Whatever it started goes with it; then the channel holds all there is.
    if (open && greet(pipe, spawn.channelKey))
        drain(pipe, take);
    TerminateJobObject(job, 1);
    forgetJob(slot);
    DWORD code = 0;
    GetExitCodeProcess(child.hProcess, &code);
    CloseHandle(child.hProcess);
    closeAll();

    if (stopped) {
        exit.how = Exit::How::Stopped;
    } else if (code >= 0xC0000000u || code == 0x80000003u) {
        // An exception the process did not handle: the system's own status, as a signal.
        exit.how = Exit::How::Signalled;
        exit.code = static_cast<int>(code);
    } else {
        exit.how = Exit::How::Exited;
        exit.code = static_cast<int>(code);
        if (code == kOutOfQuota && spawn.limits.cpuSeconds)
            exit.limit =
                host::fill(text::kLimitCpu, {{"seconds", std::to_string(spawn.limits.cpuSeconds)}});
    }
    return exit;
}

std::string commandOf(long long pid) {
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    if (!process)
        return text::kUnknownCommand;
    wchar_t path[MAX_PATH];
    DWORD size = MAX_PATH;
    const bool named = QueryFullProcessImageNameW(process, 0, path, &size);
    CloseHandle(process);
    if (!named)
        return text::kUnknownCommand;
    return host::textFromWide(std::filesystem::path(std::wstring(path, size)).filename().wstring());
}

std::string signalName(int signal) {
    switch (static_cast<unsigned>(signal)) {
        case 0xC0000005u:
            return "EXCEPTION_ACCESS_VIOLATION";
        case 0xC00000FDu:
            return "EXCEPTION_STACK_OVERFLOW";
        case 0xC0000094u:
            return "EXCEPTION_INT_DIVIDE_BY_ZERO";
        case 0xC000001Du:
            return "EXCEPTION_ILLEGAL_INSTRUCTION";
        case 0xC0000409u:
            return "STATUS_STACK_BUFFER_OVERRUN (a fast fail)";
        case 0x80000003u:
            return "EXCEPTION_BREAKPOINT";
        case kInterrupt:
            return "Ctrl-C";
        case kTerminate:
            return "Ctrl-Break";
        default: {
            char text[32];
            std::snprintf(text, sizeof text, "status 0x%08x", static_cast<unsigned>(signal));
            return text;
        }
    }
}

void catchInterrupts() {
    SetConsoleCtrlHandler(onControl, TRUE);
}

int interrupted() {
    return interruptSignal;
}

std::filesystem::path makeTemporaryFolder(std::string_view prefix) {
    std::error_code ec;
    const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    if (ec)
        return {};
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(random()));
        const std::filesystem::path folder = base / (std::string(prefix) + suffix);
        if (std::filesystem::create_directory(folder, ec)) {
            std::ofstream(folder / kOwnerFile) << GetCurrentProcessId() << '\n';
            return folder;
        }
    }
    return {};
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
    return _isatty(_fileno(stdout)) != 0;
}

Writing::Writing() {
    spawning().lock_shared();
}

Writing::~Writing() {
    spawning().unlock_shared();
}

unsigned cores() {
    DWORD_PTR process = 0, system = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system) || process == 0)
        return 1;
    unsigned n = 0;
    for (; process; process &= process - 1)
        ++n;
    return n;
}

bool ChannelWriter::open(std::string_view word) {
    const std::wstring name = host::wideFromText(std::string(word));
    HANDLE h = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    DWORD mode = PIPE_READMODE_MESSAGE;
    ULONG server = 0;
    char key[128];
    DWORD n = 0;
    if (!SetNamedPipeHandleState(h, &mode, nullptr, nullptr) ||
        !GetNamedPipeServerProcessId(h, &server) ||
        !ReadFile(h, key, sizeof key - 1, &n, nullptr) || n == 0) {
        CloseHandle(h);
        return false;
    }
    key_.assign(key, n);
    // Nothing in the process can close the handle now (CloseHandle on it fails, and so does
    // DuplicateHandle's closing of it): so its number never comes to name another object, and a
    // write goes to this pipe or fails.
    guarded_ = SetHandleInformation(h, HANDLE_FLAG_PROTECT_FROM_CLOSE,
                                    HANDLE_FLAG_PROTECT_FROM_CLOSE) != FALSE;
    identity_[0] = server;
    identity_[1] = reinterpret_cast<std::uintptr_t>(h);
    descriptor_ = static_cast<long long>(reinterpret_cast<std::uintptr_t>(h));
    return true;
}

void ChannelWriter::fail(int status, const std::string& why) {
    std::fprintf(stderr, "%s\n", why.c_str());
    std::fflush(stderr);
    std::_Exit(status);
}

void ChannelWriter::write(std::string_view events) {
    if (descriptor_ < 0)
        return;
    static std::mutex turn;
    std::lock_guard lock(turn);
    HANDLE h = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(descriptor_));
    // Still the pipe opened: the call fails on a handle that is no pipe, and no other pipe of the
    // validator's lets a second client in (each has one instance, its child connected). Under
    // Wine each call on the handle asks its server and waits for the answer, which costs more
    // than the write: a guarded handle (open) is asked every kGuardedCheckEvery messages, to
    // catch one whose guard a plug-in took off before closing it.
    constexpr std::uint64_t kGuardedCheckEvery = 64;
    ULONG server = 0;
    if ((!guarded_ || sequence_ % kGuardedCheckEvery == 0) &&
        (!GetNamedPipeServerProcessId(h, &server) || server != identity_[0]))
        fail(kChannelLostStatus,
             host::fill(text::kChannelLost, {{"descriptor", std::to_string(descriptor_)}}));
    const std::string message = seal(key_, ++sequence_, events);
    DWORD n = 0;
    if (!WriteFile(h, message.data(), static_cast<DWORD>(message.size()), &n, nullptr) ||
        n != message.size())
        fail(kChannelFailedStatus,
             host::fill(text::kChannelWriteFailed, {{"descriptor", std::to_string(descriptor_)},
                                                    {"why", std::to_string(GetLastError())}}));
}

StandInChannel::StandInChannel() = default;
StandInChannel::~StandInChannel() = default;

bool StandInChannel::open() {
    // No stand-in here: a reproduction shows what the watch itself sees.
    return false;
}

void StandInChannel::drain() {}

void tellValgrindLine(std::size_t) {}

namespace {

HANDLE crashFile = INVALID_HANDLE_VALUE;

void writeCrash(const char* what, std::size_t length) {
    if (crashFile == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    WriteFile(crashFile, what, static_cast<DWORD>(length), &written, nullptr);
    WriteFile(crashFile, "\n", 1, &written, nullptr);
}

}  // namespace

bool sayCrashesIn(const std::filesystem::path& file) {
    crashFile = CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
    if (crashFile == INVALID_HANDLE_VALUE)
        return false;
    host::crash::setListener(&writeCrash);
    return true;
}

}  // namespace tarvel::validate::process
