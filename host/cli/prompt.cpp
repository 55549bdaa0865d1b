// The interactive prompt.
//
// Index of this file:
// [SECTION] History kept between sessions
// [SECTION] Readline's callbacks: a line, completion, lines written above the prompt [game thread]
// [SECTION] Ctrl-C
// [SECTION] The input watcher
// [SECTION] runPrompt
#include "cli/prompt.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cli/messages.h"
#include "core/console.h"
#include "core/game_loop.h"
#include "core/log.h"
#include "core/messages.h"
#include "core/script.h"
#include "files/replacing_file.h"

#if defined(TARVEL_HAVE_READLINE)
#include <fcntl.h>
#include <poll.h>
#include <readline/history.h>
#include <readline/readline.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tarvel::cli {

#if !defined(TARVEL_HAVE_READLINE)

bool promptAvailable() {
    return false;
}

int runPrompt(host::Host&, PromptOptions) {
    return 0;
}

#else

namespace {

namespace fs = std::filesystem;
using host::fill;

// The longest one turn of the game loop waits: everything that is to do wakes it, so this only
// bounds a turn.
constexpr std::chrono::milliseconds kLongestWait{1000};
constexpr char kHistoryFolder[] = "tarvel-host";
constexpr char kHistoryFile[] = "history";

//-----------------------------------------------------------------------------
// [SECTION] History kept between sessions
//-----------------------------------------------------------------------------

// The folder the history is kept in: $XDG_STATE_HOME/tarvel-host, else
// ~/.local/state/tarvel-host (a relative XDG_STATE_HOME counts as unset, as the XDG rules say).
std::optional<fs::path> historyFolder() {
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state != nullptr && *state != '\0' && fs::path(state).is_absolute())
        return fs::path(state) / kHistoryFolder;
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home != '\0')
        return fs::path(home) / ".local" / "state" / kHistoryFolder;
    return std::nullopt;
}

// The prompt's history: readline's list (for Up and Down), filled from the history file at the
// start and written to it a line at a time, so that a host that ends abruptly keeps what was
// typed. The console's one rule decides what goes in (host::historyTakes).
class History {
public:
    // Reads the file (or creates its folder); a problem is said in one line on standard error,
    // and the prompt goes on without a file.
    void open() {
        const std::optional<fs::path> folder = historyFolder();
        if (!folder)
            return;
        file_ = *folder / kHistoryFile;
        std::error_code ec;
        fs::create_directories(*folder, ec);
        if (ec) {
            complain(ec.message());
            return;
        }
        keepPrivate(*folder);
        std::vector<std::string> lines;
        {
            // A line past the console's limit (never one the prompt wrote) ends what is read.
            std::ifstream in(file_);
            for (std::string line;
                 host::ScriptRunner::readLine(in, line) == host::ScriptRunner::Read::Line;) {
                if (host::historyTakes(line, lines.empty() ? "" : lines.back()))
                    lines.push_back(line);
            }
        }
        if (lines.size() > host::kHistoryLines) {
            lines.erase(lines.begin(),
                        lines.end() - static_cast<std::ptrdiff_t>(host::kHistoryLines));
            rewrite(lines);
        }
        for (const std::string& line : lines)
            add_history(line.c_str());
        if (!lines.empty())
            newest_ = lines.back();
        stifle_history(static_cast<int>(host::kHistoryLines));
        usable_ = true;
    }

    void add(const std::string& line) {
        // A line the console refuses as too long is not worth keeping either.
        if (line.size() > host::kMaxLineBytes || !host::historyTakes(line, newest_))
            return;
        add_history(line.c_str());
        newest_ = line;
        if (!usable_)
            return;
        // Appended through a link at the name, as shells do: the user may keep it elsewhere.
        std::ofstream out(file_, std::ios::app);
        out << line << '\n';
        out.flush();
        if (!out && failure_.empty())
            failure_ = fill(text::kHistoryNotWritten, {{"file", file_.string()}});
    }

    // Said once, as the prompt ends: the file could not be written to.
    void reportFailure() const {
        if (!failure_.empty())
            std::fprintf(stderr, "%s\n", failure_.c_str());
    }

private:
    void complain(const std::string& why) const {
        std::fprintf(stderr, "%s\n",
                     fill(text::kHistoryNotKept, {{"file", file_.string()}, {"why", why}}).c_str());
    }
    // The folder is the user's alone: its mode set on the folder itself, never through a link
    // at its name (which is left as it is).
    static void keepPrivate(const fs::path& folder) {
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            return;
        (void)::fchmod(fd, 0700);
        ::close(fd);
    }
    // The newest lines only, through the one writer of a user's files: a fresh file beside the
    // history, renamed over it when whole. A link at the name is the user's way of keeping the
    // history elsewhere, so the file it leads to is the one replaced, as appending writes it.
    void rewrite(const std::vector<std::string>& lines) {
        std::error_code ec;
        fs::path target = file_;
        if (fs::is_symlink(file_, ec))
            target = fs::canonical(file_, ec);
        if (ec) {
            complain(ec.message());
            return;
        }
        files::ReplacingFile out;
        std::string error;
        if (out.open(target, &error)) {
            for (const std::string& line : lines) {
                out.write(line);
                out.write("\n");
            }
            if (out.commit(&error))
                return;
        }
        std::fprintf(
            stderr, "%s\n",
            fill(text::kHistoryNotTrimmed, {{"file", target.string()}, {"why", error}}).c_str());
    }

    fs::path file_;
    std::string newest_;
    bool usable_ = false;
    std::string failure_;
};

//-----------------------------------------------------------------------------
// [SECTION] Readline's callbacks: a line, completion, lines written above the prompt [game thread]
//-----------------------------------------------------------------------------

// readline calls back through plain functions: the one prompt of the process.
struct PromptState {
    host::Host* host = nullptr;
    History history;
    host::CompletionNames names;
    int failed = 0;
    bool quit = false;
    bool endOfInput = false;  // Ctrl-D, or Ctrl-C on an empty line
    bool inHandler = false;   // running a line: the terminal holds no half-typed line
    std::vector<std::string> candidates;
    std::size_t next = 0;
};
PromptState* state = nullptr;

// Set while a line runs, read by the signal handler.
std::atomic<bool> gRunningLine{false};

void onLine(char* raw) {
    if (!raw) {
        state->endOfInput = true;  // Ctrl-D
        return;
    }
    std::string line = raw;
    std::free(raw);
    state->history.add(line);
    state->inHandler = true;
    gRunningLine = true;
    const host::ExecuteResult result = state->host->execute(line);
    gRunningLine = false;
    state->inHandler = false;
    if (!result.ok)
        ++state->failed;
    if (result.quit) {
        state->quit = true;
        rl_callback_handler_remove();
    }
}

// readline asks for the candidates one by one, `calls` counting from 0.
char* nextCandidate(const char*, int calls) {
    if (calls == 0)
        state->next = 0;
    if (state->next >= state->candidates.size())
        return nullptr;
    return strdup(state->candidates[state->next++].c_str());
}

char** complete(const char* text, int /*start*/, int end) {
    rl_attempted_completion_over = 1;  // never fall back to file names
    // Commands and variables come and go with plug-ins: the names as they are now.
    state->names = host::completionNames(*state->host);
    state->candidates =
        host::completeLine(state->names, std::string_view(rl_line_buffer, std::size_t(end)))
            .candidates;
    return rl_completion_matches(text, &nextCandidate);
}

// Log lines that arrive while the user is typing (a timeout fired on the wall clock) go above
// the prompt, which is drawn again with what was typed.
// [any thread] the host's log sink; elsewhere, or while a line runs, the line is only written
void printAbovePrompt(std::string_view line) {
    if (state->inHandler || state->quit || !state->host->onGameThread()) {
        host::Log::writeToStdout(line);
        return;
    }
    const int point = rl_point;
    char* typed = rl_copy_text(0, rl_end);
    rl_save_prompt();
    rl_replace_line("", 0);
    rl_redisplay();
    std::fputs("\r\x1b[K", stdout);
    host::Log::writeToStdout(line);
    rl_restore_prompt();
    rl_replace_line(typed, 0);
    rl_point = point;
    std::free(typed);
    rl_forced_update_display();
}

//-----------------------------------------------------------------------------
// [SECTION] Ctrl-C
//-----------------------------------------------------------------------------

// What the handler leaves for the game thread (async-signal-safe: a write and atomics).
int gSignalPipe[2] = {-1, -1};
std::atomic<bool> gInterruptedWhileRunning{false};

// [any thread] the signal handler: async-signal-safe calls only
void onInterrupt(int) {
    if (gRunningLine)
        gInterruptedWhileRunning = true;
    if (gSignalPipe[1] >= 0) {
        const int saved = errno;
        (void)!::write(gSignalPipe[1], "x", 1);
        errno = saved;
    }
}

// Ctrl-C: as in a shell, a typed line is dropped for a fresh prompt; on an empty line it leaves
// (as Ctrl-D does). Pressed while a line ran, it only gives a fresh prompt.
// [game thread]
void interrupted() {
    const bool whileRunning = gInterruptedWhileRunning.exchange(false);
    if (state->quit || state->endOfInput)
        return;
    rl_callback_sigcleanup();
    rl_echo_signal_char(SIGINT);
    if (rl_end == 0 && !whileRunning) {
        state->endOfInput = true;
        return;
    }
    rl_replace_line("", 0);
    history_set_pos(history_length);
    rl_crlf();
    rl_on_new_line();
    rl_redisplay();
}

// Installs the handler for the prompt's life; the previous one comes back after it.
class InterruptHandler {
public:
    InterruptHandler() {
        if (::pipe(gSignalPipe) != 0) {
            gSignalPipe[0] = gSignalPipe[1] = -1;
            return;
        }
        for (int fd : gSignalPipe)
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        struct sigaction action {};
        action.sa_handler = &onInterrupt;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGINT, &action, &previous_);
        installed_ = true;
    }
    ~InterruptHandler() {
        if (installed_)
            ::sigaction(SIGINT, &previous_, nullptr);
        for (int& fd : gSignalPipe) {
            if (fd >= 0)
                ::close(fd);
            fd = -1;
        }
    }
    InterruptHandler(const InterruptHandler&) = delete;
    InterruptHandler& operator=(const InterruptHandler&) = delete;

private:
    struct sigaction previous_ {};
    bool installed_ = false;
};

//-----------------------------------------------------------------------------
// [SECTION] The input watcher
//-----------------------------------------------------------------------------

// Watches standard input (and Ctrl-C's pipe) on a thread of its own and wakes the game loop when
// a key or a Ctrl-C is there. readline itself runs on the game thread only: the loop reads the key
// when it wakes, and the watcher waits until it has before it looks again.
class InputWatcher {
public:
    explicit InputWatcher(host::GameLoop& loop) : loop_(loop) {
        if (::pipe(stopPipe_) != 0)
            stopPipe_[0] = stopPipe_[1] = -1;
        thread_ = std::thread([this] { watch(); });
    }
    ~InputWatcher() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        taken_.notify_all();
        if (stopPipe_[1] >= 0)
            (void)!::write(stopPipe_[1], "x", 1);
        thread_.join();
        for (int fd : stopPipe_) {
            if (fd >= 0)
                ::close(fd);
        }
    }
    InputWatcher(const InputWatcher&) = delete;
    InputWatcher& operator=(const InputWatcher&) = delete;

    // Whether a key waits; after reading it, call taken().
    // [game thread]
    bool ready() {
        std::lock_guard lock(mutex_);
        return ready_;
    }
    // [game thread]
    void taken() {
        {
            std::lock_guard lock(mutex_);
            ready_ = false;
        }
        taken_.notify_all();
    }
    // How many times Ctrl-C was pressed since the last call.
    // [game thread]
    int interrupted() {
        std::lock_guard lock(mutex_);
        return std::exchange(interrupted_, 0);
    }

private:
    void watch() {
        for (;;) {
            pollfd fds[3] = {
                {STDIN_FILENO, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}, {gSignalPipe[0], POLLIN, 0}};
            if (::poll(fds, 3, -1) < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            if (fds[1].revents != 0)
                return;
            if (fds[2].revents & POLLIN) {
                char drained[16];
                int presses = 0;
                for (ssize_t n; (n = ::read(gSignalPipe[0], drained, sizeof drained)) > 0;)
                    presses += static_cast<int>(n);
                {
                    std::lock_guard lock(mutex_);
                    interrupted_ += presses;
                }
                loop_.wake();
            }
            if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0)
                continue;
            std::unique_lock lock(mutex_);
            ready_ = true;
            lock.unlock();
            loop_.wake();
            lock.lock();
            taken_.wait(lock, [&] { return !ready_ || stopping_; });
            if (stopping_)
                return;
        }
    }

    host::GameLoop& loop_;
    int stopPipe_[2] = {-1, -1};
    std::mutex mutex_;
    std::condition_variable taken_;
    bool ready_ = false;
    int interrupted_ = 0;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace

//-----------------------------------------------------------------------------
// [SECTION] runPrompt
//-----------------------------------------------------------------------------

bool promptAvailable() {
    return isatty(STDIN_FILENO) != 0;
}

int runPrompt(host::Host& host, PromptOptions options) {
    PromptState prompt;
    prompt.host = &host;
    state = &prompt;
    prompt.history.open();
    rl_attempted_completion_function = &complete;
    // Ctrl-C is the prompt's own (section 3), not readline's.
    rl_catch_signals = 0;
    host.setLogSink(&printAbovePrompt);
    {
        InterruptHandler interrupts;
        rl_callback_handler_install(text::kPrompt, &onLine);
        // The game loop waits for posted work, the next timeout on the wall clock (when it
        // follows it) and the watcher's wake; a line typed runs on the game thread, inside
        // readline's callback.
        host::GameLoop loop(host);
        loop.setWallClock(options.wallClock);
        InputWatcher watcher(loop);
        while (!prompt.quit && !prompt.endOfInput && !(options.stop && options.stop())) {
            loop.runOnce(kLongestWait);
            for (int presses = watcher.interrupted(); presses > 0; --presses)
                interrupted();
            if (!prompt.quit && !prompt.endOfInput && watcher.ready()) {
                rl_callback_read_char();
                watcher.taken();
            }
        }
        if (!prompt.quit)
            rl_callback_handler_remove();
    }
    host.setLogSink(&host::Log::writeToStdout);
    if (prompt.endOfInput)
        std::fputc('\n', stdout);
    prompt.history.reportFailure();
    rl_attempted_completion_function = nullptr;
    state = nullptr;
    return prompt.failed;
}

#endif

}  // namespace tarvel::cli
