#include "cli/prompt.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cli/messages.h"
#include "core/console.h"
#include "core/game_loop.h"
#include "core/log.h"
#include "core/script.h"

#if defined(TARVEL_HAVE_READLINE)
#include <poll.h>
#include <readline/history.h>
#include <readline/readline.h>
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

// The longest one turn of the game loop waits: everything that is to do wakes it, so this only
// bounds a turn.
constexpr std::chrono::milliseconds kLongestWait{1000};

// readline calls back through plain functions: the one prompt of the process.
struct PromptState {
    host::Host* host = nullptr;
    int failed = 0;
    bool quit = false;
    bool endOfInput = false;
    bool inHandler = false;  // running a line: the terminal holds no half-typed line
    std::vector<std::string> candidates;
    std::size_t next = 0;
};
PromptState* state = nullptr;

void onLine(char* raw) {
    if (!raw) {
        state->endOfInput = true;  // Ctrl-D
        return;
    }
    std::string line = raw;
    std::free(raw);
    if (host::ScriptRunner::hasCommand(line))
        add_history(line.c_str());
    state->inHandler = true;
    const host::ExecuteResult result = state->host->execute(line);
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
    state->candidates =
        host::completeLine(*state->host, std::string_view(rl_line_buffer, std::size_t(end)))
            .candidates;
    return rl_completion_matches(text, &nextCandidate);
}

// Log lines that arrive while the user is typing (a timeout fired on the wall clock) go above
// the prompt, which is drawn again with what was typed.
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

// Watches standard input on a thread of its own and wakes the game loop when a key is there.
// readline itself runs on the game thread only: the loop reads the key when it wakes, and the
// watcher waits until it has before it looks again.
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

    // Game thread: whether a key waits; after reading it, call taken().
    bool ready() {
        std::lock_guard lock(mutex_);
        return ready_;
    }
    void taken() {
        {
            std::lock_guard lock(mutex_);
            ready_ = false;
        }
        taken_.notify_all();
    }

private:
    void watch() {
        for (;;) {
            pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
            if (::poll(fds, stopPipe_[0] >= 0 ? 2 : 1, -1) < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            if (fds[1].revents != 0)
                return;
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
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace

bool promptAvailable() {
    return isatty(STDIN_FILENO) != 0;
}

int runPrompt(host::Host& host, PromptOptions options) {
    PromptState prompt;
    prompt.host = &host;
    state = &prompt;
    rl_attempted_completion_function = &complete;
    host.setLogSink(&printAbovePrompt);
    rl_callback_handler_install(text::kPrompt, &onLine);
    {
        // The game loop waits for posted work, the next timeout on the wall clock (when it
        // follows it) and the watcher's wake; a line typed runs on the game thread, inside
        // readline's callback.
        host::GameLoop loop(host);
        loop.setWallClock(options.wallClock);
        InputWatcher watcher(loop);
        while (!prompt.quit && !prompt.endOfInput) {
            loop.runOnce(kLongestWait);
            if (watcher.ready()) {
                rl_callback_read_char();
                watcher.taken();
            }
        }
    }
    if (!prompt.quit)
        rl_callback_handler_remove();
    host.setLogSink(&host::Log::writeToStdout);
    if (prompt.endOfInput)
        std::fputc('\n', stdout);
    rl_attempted_completion_function = nullptr;
    state = nullptr;
    return prompt.failed;
}

#endif

}  // namespace tarvel::cli
