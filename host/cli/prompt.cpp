#include "cli/prompt.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "cli/messages.h"
#include "core/console.h"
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

using Clock = std::chrono::steady_clock;

// The longest the loop sleeps with the wall clock on: work posted from another thread (a value
// set on the settings screen) does not wake it, so it looks at least this often.
constexpr std::chrono::milliseconds kLongestWait{100};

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

// Waits for standard input, or until the next timeout falls due on the wall clock (with the
// wall clock on), and moves the host clock on by the wall time that passed. Returns whether
// standard input is readable.
class WallClockWait {
public:
    WallClockWait(host::Host& host, bool wallClock) : host_(host), wallClock_(wallClock) {}

    bool wait() {
        int timeout = -1;
        if (wallClock_) {
            auto wait = kLongestWait;
            if (std::optional<double> due = host_.nextTimeoutDue()) {
                const double seconds = std::max(0.0, *due - host_.now());
                wait = std::min(wait, std::chrono::milliseconds(
                                          static_cast<long long>(std::ceil(seconds * 1000.0))));
            }
            timeout = static_cast<int>(wait.count());
        }
        pollfd input{STDIN_FILENO, POLLIN, 0};
        const int ready = ::poll(&input, 1, timeout);
        if (wallClock_) {
            const Clock::time_point now = Clock::now();
            const double seconds = std::chrono::duration<double>(now - last_).count();
            last_ = now;
            host_.advance(seconds);
        }
        host_.runPosted();
        return ready > 0 && (input.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
    }

private:
    host::Host& host_;
    bool wallClock_;
    Clock::time_point last_ = Clock::now();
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
    WallClockWait waiter(host, options.wallClock);
    while (!prompt.quit && !prompt.endOfInput) {
        if (waiter.wait())
            rl_callback_read_char();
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
