#include "child_process.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <ostream>
#include <sstream>
#include <thread>

#if defined(_WIN32)
#include "core/paths.h"
#include "core/windows_command_line.h"
// After every other header.
#include "core/windows_api.h"
#else
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves it to the program to declare this variable; ownEnvironment reads it.
extern char** environ;
#endif

namespace tarvel::test {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

Exit exitCode(int code) {
    return {.how = Exit::How::Exited, .code = code};
}

Exit killedBy(int signal) {
    return {.how = Exit::How::Signalled, .code = signal};
}

namespace {

std::string signalName(int signal) {
#if defined(_WIN32)
    return "signal " + std::to_string(signal);
#else
    // Signal 11 gives "SEGV" here and so "SIGSEGV"; a number without an abbreviation gives null
    // and falls through to the plain "signal N".
    if (const char* abbreviation = sigabbrev_np(signal))
        return std::string("SIG") + abbreviation;
    return "signal " + std::to_string(signal);
#endif
}

// The name of an environment entry, "NAME" of "NAME=VALUE" (on Windows a name may begin with
// '=').
std::string_view entryName(std::string_view entry) {
    // The search starts at index 1 so that a leading '=' counts as part of the name: "=C:=C:\dir"
    // gives "=C:". An entry with no further '=' is taken whole.
    return entry.substr(0, entry.find('=', 1));
}

bool sameName(std::string_view a, std::string_view b) {
#if defined(_WIN32)
    // Windows compares these names without case, so "Path" and "PATH" are one variable. The sizes
    // are compared first because std::equal reads as many characters from b as a has. The casts
    // matter too: toupper is undefined for a negative char.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) ==
                      std::toupper(static_cast<unsigned char>(y));
           });
#else
    return a == b;
#endif
}

// The child's environment: the test's own (unless not inherited) with the command's entries in
// place of its own of those names.
std::vector<std::string> environmentFor(const Command& command,
                                        const std::vector<std::string>& own) {
    // With own entries PATH=/bin and HOME=/h and a command entry HOME=/tmp, the result is
    // PATH=/bin, HOME=/tmp. The old entry is left out, not just followed by the new one, since a
    // duplicate name would leave it to the child which value it sees.
    std::vector<std::string> out;
    if (command.inheritEnvironment) {
        for (const std::string& entry : own) {
            const bool replaced = std::any_of(
                command.environment.begin(), command.environment.end(),
                [&](const std::string& e) { return sameName(entryName(e), entryName(entry)); });
            if (!replaced)
                out.push_back(entry);
        }
    }
    out.insert(out.end(), command.environment.begin(), command.environment.end());
    return out;
}

// What a child wrote, as a test reads it: on Windows its lines end in CR LF (a console program's
// text mode), which read as LF, as the C runtime's own text mode would read them.
std::string asText(std::string written) {
#if defined(_WIN32)
    std::string out;
    out.reserve(written.size());
    for (std::size_t i = 0; i < written.size(); ++i) {
        // Only a '\r' directly before '\n' is dropped: "a\r\nb" becomes "a\nb", and a lone '\r'
        // stays. Callers pass all the text gathered so far, not single chunks, so a pair split
        // between two reads is still found.
        if (!(written[i] == '\r' && i + 1 < written.size() && written[i + 1] == '\n'))
            out += written[i];
    }
    return out;
#else
    return written;
#endif
}

}  // namespace

// The meaning of code depends on how: an exit code, a signal number, or the time limit in
// milliseconds. The error text is used only for a child that did not start.
std::string describe(const Exit& exit) {
    switch (exit.how) {
        case Exit::How::NotStarted:
            return "not started: " + exit.error;
        case Exit::How::Exited: {
            // Exception statuses are negative as an int, so the comparison is made unsigned:
            // -1073741819 becomes 0xC0000005 and prints as "exit code 0xc0000005". POSIX exit
            // codes end at 255 and stay decimal.
            const auto code = static_cast<unsigned>(exit.code);
            if (code >= 0xC0000000u) {  // a Windows exception's status
                std::ostringstream hex;
                hex << "exit code 0x" << std::hex << code;
                return hex.str();
            }
            return "exit code " + std::to_string(exit.code);
        }
        case Exit::How::Signalled:
            return "killed by " + signalName(exit.code);
        case Exit::How::TimedOut:
            return "still running after " + std::to_string(exit.code) + " ms, killed";
    }
    return "?";
}

std::ostream& operator<<(std::ostream& out, const Exit& exit) {
    return out << describe(exit);
}

// The temporary lives until finish() has returned its copies, so its destructor finds the pump
// already done or about to return.
Ran run(Command command) {
    return ChildProcess(std::move(command)).finish();
}

// What the pump (one thread a child) shares with the test's thread.
struct ChildProcess::State {
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::string output;
    std::string errors;
    Exit exit;
    bool finished = false;  // ended, and everything it wrote read
    bool abandon = false;   // the object goes: kill it, and stop reading at its end
#if defined(_WIN32)
    HANDLE process = nullptr;
    int openReaders = 0;  // the pipes' readers not yet at their end
    // The count is changed by the reader threads, so it is read under the mutex. The pump must not
    // hold that mutex when it calls this, as it is not recursive.
    bool readersDone() const {
        std::lock_guard lock(mutex);
        return openReaders == 0;
    }
#else
    pid_t pid = -1;
    // Set under the mutex together with the waitpid that frees the pid; signal() checks it under
    // the same mutex.
    bool reaped = false;
#endif
    std::thread pump;

    // Called from background threads. The lock is released before the notification, so a woken
    // waiter does not run straight into a held mutex.
    void append(bool toErrors, const char* data, std::size_t n) {
        {
            std::lock_guard lock(mutex);
            (toErrors ? errors : output).append(data, n);
        }
        changed.notify_all();
    }
    // The exit is stored before finished is set, both under one lock, so whoever sees finished
    // also sees the final exit. The constructors call this themselves when the start fails, and
    // then no pump ever runs.
    void finish(Exit how) {
        {
            std::lock_guard lock(mutex);
            exit = std::move(how);
            finished = true;
        }
        changed.notify_all();
    }
    bool abandoned() const {
        std::lock_guard lock(mutex);
        return abandon;
    }
};

namespace {

#if defined(_WIN32)

std::vector<std::string> ownEnvironment() {
    std::vector<std::string> out;
    if (wchar_t* own = GetEnvironmentStringsW()) {
        // The block is a run of zero-terminated strings closed by an empty one, so each step skips
        // a string and its terminator.
        for (const wchar_t* e = own; *e; e += wcslen(e) + 1)
            out.push_back(host::textFromWide(e));
        FreeEnvironmentStringsW(own);
    }
    return out;
}

std::string lastError(const char* what) {
    return std::string(what) + " failed: error " + std::to_string(GetLastError());
}

#else

std::vector<std::string> ownEnvironment() {
    std::vector<std::string> out;
    for (char** e = environ; *e; ++e)
        out.emplace_back(*e);
    return out;
}

// The result points into the given strings, which must stay alive and unchanged until the spawn
// call is over. The null at the end is how that call finds the end of the list.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (std::string& s : strings)
        out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// Setting the descriptor to -1 makes a second close harmless and marks the stream as gone, which
// the pump's loop relies on. Pipes that were never opened are -1 from the start and pass through
// here too.
void closeFd(int& fd) {
    if (fd >= 0)
        close(fd);
    fd = -1;
}

#endif

}  // namespace

#if defined(_WIN32)

ChildProcess::ChildProcess(Command command) : state_(std::make_shared<State>()) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE outRead = nullptr, outWrite = nullptr, errRead = nullptr, errWrite = nullptr;
    HANDLE inRead = nullptr, inWrite = nullptr;
    auto closeAll = [&] {
        for (HANDLE* h : {&outRead, &outWrite, &errRead, &errWrite, &inRead, &inWrite}) {
            if (*h && *h != INVALID_HANDLE_VALUE)
                CloseHandle(*h);
            *h = nullptr;
        }
    };
    auto fail = [&](const std::string& why) {
        closeAll();
        state_->finish({.how = Exit::How::NotStarted, .error = why});
    };
    if (!CreatePipe(&outRead, &outWrite, &inherit, 0)) {
        fail(lastError("CreatePipe"));
        return;
    }
    // The pipes are created inheritable for the child's sake, so the test's own ends are taken out
    // again one by one. For the input this is vital: a child that inherited the write end of its
    // own input would never read an end of file.
    SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
    if (!command.mergeErrors) {
        if (!CreatePipe(&errRead, &errWrite, &inherit, 0)) {
            fail(lastError("CreatePipe"));
            return;
        }
        SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
    }
    if (command.input) {
        if (!CreatePipe(&inRead, &inWrite, &inherit, 0)) {
            fail(lastError("CreatePipe"));
            return;
        }
        SetHandleInformation(inWrite, HANDLE_FLAG_INHERIT, 0);
    } else {
        // Without given input the child reads from NUL, so it meets the end of file at once and
        // does not take the test's own standard input.
        inRead = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                             OPEN_EXISTING, 0, nullptr);
        if (inRead == INVALID_HANDLE_VALUE) {
            fail(lastError("CreateFileW(NUL)"));
            return;
        }
    }
    // A job holds the child and all it starts, so that a kill reaches them all.
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (!job) {
        fail(lastError("CreateJobObjectW"));
        return;
    }
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    // Closing the last handle to the job ends what is still in it. The pump does so after its
    // loop, so a background process that let go of the pipes does not outlive the run either.
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);

    fs::path program = command.program;
    // A relative path such as bin/tool is meant from the test's folder, so it is made absolute
    // before the child gets another one. A bare name is left alone for the system's search.
    if (!command.folder.empty() && program.has_parent_path())
        program = fs::absolute(program);
    std::wstring line = host::commandLineArgument(program.make_preferred().wstring());
    for (const std::string& arg : command.arguments)
        line += L" " + host::commandLineArgument(host::wideFromText(arg));
    std::wstring block;
    for (const std::string& entry : environmentFor(command, ownEnvironment()))
        block += host::wideFromText(entry) + L'\0';
    block += L'\0';
    const std::wstring folder = command.folder.empty() ? std::wstring() : command.folder.wstring();

    STARTUPINFOW start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = inRead;
    start.hStdOutput = outWrite;
    start.hStdError = command.mergeErrors ? outWrite : errWrite;
    PROCESS_INFORMATION child{};
    // The child starts suspended so that it is in the job before its first instruction; otherwise
    // it could start a process that the job does not hold. The command line goes in as a writable
    // buffer, which CreateProcessW requires, and the environment flag says that the block is wide
    // text.
    const BOOL started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE,
                                        CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT, block.data(),
                                        folder.empty() ? nullptr : folder.c_str(), &start, &child);
    if (!started) {
        CloseHandle(job);
        fail(lastError("CreateProcessW"));
        return;
    }
    AssignProcessToJobObject(job, child.hProcess);
    ResumeThread(child.hThread);
    CloseHandle(child.hThread);
    state_->process = child.hProcess;
    // The child's ends are its own now: the pipes end when it (and what it started) has gone.
    for (HANDLE* h : {&outWrite, &errWrite, &inRead}) {
        if (*h)
            CloseHandle(*h);
        *h = nullptr;
    }

    // The pipes are read, and the input written, on threads of their own that hold the state:
    // one that some process outside the job keeps open is left behind when the object goes.
    if (inWrite) {
        // A thread for the input alone lets the child fill its output pipe before it reads
        // anything, without both sides waiting on each other. Text of 150000 bytes goes out in
        // pieces of 65536, 65536 and 18928. Closing the handle afterwards is the child's end of
        // file.
        std::thread([in = inWrite, text = *command.input] {
            std::size_t done = 0;
            while (done < text.size()) {
                DWORD n = 0;
                const DWORD chunk =
                    static_cast<DWORD>(std::min<std::size_t>(text.size() - done, 65536));
                if (!WriteFile(in, text.data() + done, chunk, &n, nullptr))
                    break;  // it stopped reading
                done += n;
            }
            CloseHandle(in);
        }).detach();
        inWrite = nullptr;
    }
    auto reader = [state = state_](HANDLE pipe, bool toErrors) {
        char buffer[65536];
        DWORD n = 0;
        while (ReadFile(pipe, buffer, sizeof buffer, &n, nullptr) && n > 0)
            state->append(toErrors, buffer, n);
        CloseHandle(pipe);
        std::lock_guard lock(state->mutex);
        --state->openReaders;
    };
    // Counted before any reader or the pump starts. If the readers counted themselves in, the pump
    // could see zero after a quick child's end and finish before the output was read.
    state_->openReaders = errRead ? 2 : 1;
    std::thread(reader, outRead, false).detach();
    if (errRead)
        std::thread(reader, errRead, true).detach();
    outRead = errRead = nullptr;

    state_->pump = std::thread([state = state_, job, limit = command.timeLimit] {
        const auto deadline = limit ? Clock::now() + *limit : Clock::time_point::max();
        bool killed = false;
        bool timedOut = false;
        for (;;) {
            // The 10 ms wait also paces the checks below, so a time limit or a destructor is
            // noticed within about that time while the child runs.
            const bool ended = WaitForSingleObject(state->process, 10) == WAIT_OBJECT_0;
            if (ended && state->readersDone())
                break;
            const bool abandoned = state->abandoned();
            // At the time limit, or when the object goes: the child and all it started, once;
            // what it started may still hold the pipes after the child itself has ended.
            if (!killed && (abandoned || Clock::now() >= deadline)) {
                // A child that had already ended keeps its own exit code, even if the kill was
                // needed for something it left behind. With a limit of 500 ms and an exit with 0
                // after 100 ms, a leftover process holding the pipe is killed at 500 ms and the
                // result is still exit code 0.
                timedOut = !ended && !abandoned;
                TerminateJobObject(job, 1);
                killed = true;
            }
            // Nobody will read the output of an abandoned child, so the pump does not wait for the
            // readers; they are detached and keep the State alive themselves.
            if (ended && abandoned)
                break;
        }
        CloseHandle(job);
        DWORD code = 0;
        GetExitCodeProcess(state->process, &code);
        if (timedOut)
            state->finish({.how = Exit::How::TimedOut, .code = static_cast<int>(limit->count())});
        else
            state->finish(exitCode(static_cast<int>(code)));
    });
}

ChildProcess::~ChildProcess() {
    {
        std::lock_guard lock(state_->mutex);
        state_->abandon = true;
    }
    // The pump waits on the process handle, so it is joined before the handle is closed. After a
    // failed start there is neither a pump nor a handle.
    if (state_->pump.joinable())
        state_->pump.join();
    if (state_->process)
        CloseHandle(state_->process);
}

#else

ChildProcess::ChildProcess(Command command) : state_(std::make_shared<State>()) {
    int out[2] = {-1, -1};
    int err[2] = {-1, -1};
    int in[2] = {-1, -1};
    auto closeAll = [&] {
        for (int* fd : {&out[0], &out[1], &err[0], &err[1], &in[0], &in[1]})
            closeFd(*fd);
    };
    auto fail = [&](const std::string& why) {
        closeAll();
        state_->finish({.how = Exit::How::NotStarted, .error = why});
    };
    if (pipe2(out, O_CLOEXEC) != 0 || (!command.mergeErrors && pipe2(err, O_CLOEXEC) != 0) ||
        (command.input && pipe2(in, O_CLOEXEC) != 0)) {
        fail(std::string("pipe: ") + std::strerror(errno));
        return;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (command.input)
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    else
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, command.mergeErrors ? out[1] : err[1], 2);
    // Nothing else of the test's (or of the test runner's) descriptors: the child starts with
    // the three a shell gives it, so that descriptor 3 is free as it would be there.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    fs::path program = command.program;
    if (!command.folder.empty()) {
        // The program's own path as the test meant it, not from inside the folder.
        if (program.has_parent_path())
            program = fs::absolute(program);
        posix_spawn_file_actions_addchdir_np(&actions, command.folder.c_str());
    }
    // A process group of its own, so that a kill reaches what it started too; the signals as a
    // fresh program has them, whatever the test's process does with its own.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(
        &attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<std::string> argv = {program.string()};
    argv.insert(argv.end(), command.arguments.begin(), command.arguments.end());
    std::vector<std::string> env = environmentFor(command, ownEnvironment());
    std::vector<char*> argp = pointers(argv);
    std::vector<char*> envp = pointers(env);
    pid_t pid = -1;
    const int spawned =
        posix_spawnp(&pid, argv[0].c_str(), &actions, &attributes, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) {
        fail(argv[0] + ": " + std::strerror(spawned));
        return;
    }
    state_->pid = pid;
    // The child's ends are its own now: the pipes end when it (and what it started) has gone.
    closeFd(out[1]);
    closeFd(err[1]);
    closeFd(in[0]);

    state_->pump = std::thread([state = state_, outFd = out[0], errFd = err[0], inFd = in[1],
                                input = command.input.value_or(""),
                                limit = command.timeLimit]() mutable {
        // A child that stops reading its input makes a write fail here, not end the test.
        sigset_t pipeSignal;
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
        if (inFd >= 0)
            fcntl(inFd, F_SETFL, fcntl(inFd, F_GETFL) | O_NONBLOCK);
        if (inFd >= 0 && input.empty())
            closeFd(inFd);

        const auto deadline = limit ? Clock::now() + *limit : Clock::time_point::max();
        std::size_t written = 0;
        bool ended = false;
        bool killed = false;
        bool timedOut = false;
        int status = 0;
        for (;;) {
            pollfd fds[3];
            nfds_t n = 0;
            for (int fd : {outFd, errFd})
                if (fd >= 0)
                    fds[n++] = {fd, POLLIN, 0};
            if (inFd >= 0)
                fds[n++] = {inFd, POLLOUT, 0};
            if (n > 0)
                poll(fds, n, 10);
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            for (nfds_t i = 0; i < n; ++i) {
                if (fds[i].revents == 0)
                    continue;
                if (fds[i].fd == inFd) {
                    const ssize_t w = write(inFd, input.data() + written, input.size() - written);
                    if (w > 0)
                        written += static_cast<std::size_t>(w);
                    if ((w < 0 && errno != EAGAIN) || written == input.size()) {
                        if (w < 0 && errno == EPIPE) {
                            const timespec now{};
                            sigtimedwait(&pipeSignal, nullptr, &now);
                        }
                        closeFd(inFd);
                    }
                    continue;
                }
                char buffer[65536];
                const ssize_t r = read(fds[i].fd, buffer, sizeof buffer);
                if (r > 0) {
                    state->append(fds[i].fd == errFd, buffer, static_cast<std::size_t>(r));
                } else if (r == 0 || errno != EINTR) {
                    closeFd(fds[i].fd == outFd ? outFd : errFd);
                }
            }
            if (!ended) {
                siginfo_t info{};
                if (waitid(P_PID, static_cast<id_t>(state->pid), &info,
                           WEXITED | WNOHANG | WNOWAIT) == 0 &&
                    info.si_pid == state->pid) {
                    std::lock_guard lock(state->mutex);
                    waitpid(state->pid, &status, 0);
                    state->reaped = true;
                    ended = true;
                }
            }
            if (ended && outFd < 0 && errFd < 0)
                break;
            const bool abandoned = state->abandoned();
            // At the time limit, or when the object goes: the child and its group, once; what
            // it started may still hold the pipes after the child itself has ended.
            if (!killed && (abandoned || Clock::now() >= deadline)) {
                timedOut = !ended && !abandoned;
                killpg(state->pid, SIGKILL);
                killed = true;
            }
            if (ended && abandoned)
                break;
        }
        closeFd(outFd);
        closeFd(errFd);
        closeFd(inFd);
        if (timedOut)
            state->finish({.how = Exit::How::TimedOut, .code = static_cast<int>(limit->count())});
        else if (WIFSIGNALED(status))
            state->finish(killedBy(WTERMSIG(status)));
        else
            state->finish(exitCode(WEXITSTATUS(status)));
    });
}

ChildProcess::~ChildProcess() {
    {
        std::lock_guard lock(state_->mutex);
        state_->abandon = true;
    }
    if (state_->pump.joinable())
        state_->pump.join();
}

void ChildProcess::signal(int number) {
    std::lock_guard lock(state_->mutex);
    if (state_->pid > 0 && !state_->reaped)
        kill(state_->pid, number);
}

int ChildProcess::pid() const {
    std::lock_guard lock(state_->mutex);
    return state_->pid;
}

#endif

// May be called while the child runs and then returns what has arrived so far.
std::string ChildProcess::output() const {
    std::lock_guard lock(state_->mutex);
    return asText(state_->output);
}

std::string ChildProcess::errors() const {
    std::lock_guard lock(state_->mutex);
    return asText(state_->errors);
}

bool ChildProcess::waitForOutput(std::string_view text, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(state_->mutex);
    // Searches everything received so far, so a text that came in two pieces is found too. The
    // predicate runs with the mutex held.
    auto holds = [&] { return asText(state_->output).find(text) != std::string::npos; };
    state_->changed.wait_for(lock, timeout, [&] { return state_->finished || holds(); });
    // Looks again because the wait also ends when the child finishes: a child that ends without
    // writing the text gives false without using up the timeout.
    return holds();
}

// An empty result means only that the timeout passed; the child runs on, and the call can be
// repeated.
std::optional<Exit> ChildProcess::wait(std::chrono::milliseconds timeout) {
    std::unique_lock lock(state_->mutex);
    if (!state_->changed.wait_for(lock, timeout, [&] { return state_->finished; }))
        return std::nullopt;
    return state_->exit;
}

// Waits without a timeout of its own, so for a child that never ends only the command's time limit
// brings it back. The texts are copied, so a second call gives the same result.
Ran ChildProcess::finish() {
    std::unique_lock lock(state_->mutex);
    state_->changed.wait(lock, [&] { return state_->finished; });
    return {state_->exit, asText(state_->output), asText(state_->errors)};
}

bool onPath(std::string_view program) {
    const char* path = std::getenv("PATH");
#if defined(_WIN32)
    const char separator = ';';
#else
    const char separator = ':';
#endif
    // An unset PATH becomes an empty list, and the answer is false.
    std::istringstream folders(path ? path : "");
    for (std::string folder; std::getline(folders, folder, separator);) {
        // An empty entry, as between the colons of "/bin::/usr/bin", is skipped and not read as
        // the current folder.
        if (folder.empty())
            continue;
        const fs::path candidate = fs::path(folder) / program;
        std::error_code ec;
#if defined(_WIN32)
        // The suffix is appended, not substituted, so "tool.1" is also tried as "tool.1.exe". The
        // error_code overload turns an unreadable folder into a plain no instead of an exception.
        if (fs::is_regular_file(candidate, ec) ||
            fs::is_regular_file(fs::path(candidate).concat(".exe"), ec))
            return true;
#else
        if (fs::is_regular_file(candidate, ec) && access(candidate.c_str(), X_OK) == 0)
            return true;
#endif
    }
    return false;
}

}  // namespace tarvel::test
