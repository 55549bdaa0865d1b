#include "cli/stop_signals.h"

#include <atomic>
#include <csignal>

#if !defined(_WIN32)
#include <semaphore.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <thread>
#endif

namespace tarvel::cli {

namespace {

// Lock-free, so that a handler may use it.
std::atomic<int> gReceived{0};
static_assert(std::atomic<int>::is_always_lock_free);

#if defined(_WIN32)
constexpr int kSignals[] = {SIGINT, SIGTERM};
using Previous = void (*)(int);
#else
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
using Previous = struct sigaction;
// Posted by the handler (sem_post may be called from one) and by the destructor.
sem_t gWake;
std::atomic<bool> gClosing{false};
std::atomic<bool> gStopping{false};  // the front end has reached its stop
#endif
constexpr int kCount = static_cast<int>(sizeof kSignals / sizeof kSignals[0]);
Previous gPrevious[kCount];

// Ends the process by `signal` as its default action would.
void endBy(int signal) {
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

extern "C" void onStopSignal(int signal) {
    int none = 0;
    if (!gReceived.compare_exchange_strong(none, signal)) {
        // Asked again while stopping: the host goes now.
        if (none == signal)
            endBy(signal);
        return;
    }
#if defined(_WIN32)
    // Windows resets the disposition before it calls the handler.
    std::signal(signal, &onStopSignal);
#else
    const int saved = errno;
    sem_post(&gWake);
    errno = saved;
#endif
}

}  // namespace

#if !defined(_WIN32)
// Waits for the first stop signal, then gives the host kGraceSeconds to stop before it ends it by
// that signal. The stop signals are blocked here, so they interrupt the game thread's read.
struct StopSignals::Grace {
    std::thread thread;

    Grace() {
        sigset_t stops, before;
        sigemptyset(&stops);
        for (int s : kSignals)
            sigaddset(&stops, s);
        pthread_sigmask(SIG_BLOCK, &stops, &before);
        thread = std::thread([] { watch(); });
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
    }
    ~Grace() {
        gClosing.store(true);
        sem_post(&gWake);
        thread.join();
    }

    static void watch() {
        while (sem_wait(&gWake) != 0 && errno == EINTR) {
        }
        if (gClosing.load())
            return;
        timespec deadline{};
        clock_gettime(CLOCK_REALTIME, &deadline);
        deadline.tv_sec += kGraceSeconds;
        for (;;) {
            if (sem_timedwait(&gWake, &deadline) == 0) {
                if (gClosing.load() || gStopping.load())
                    return;
                continue;
            }
            if (errno == ETIMEDOUT)
                break;
        }
        // Nothing of the host runs its way out: the default action, process-wide.
        const int signal = gReceived.load();
        struct sigaction fallback {};
        fallback.sa_handler = SIG_DFL;
        sigemptyset(&fallback.sa_mask);
        ::sigaction(signal, &fallback, nullptr);
        ::kill(::getpid(), signal);
    }
};
#endif

StopSignals::StopSignals() {
    gReceived.store(0);
#if !defined(_WIN32)
    gClosing.store(false);
    gStopping.store(false);
    sem_init(&gWake, 0, 0);
    grace_ = new Grace();
#endif
    for (int i = 0; i < kCount; ++i) {
#if defined(_WIN32)
        gPrevious[i] = std::signal(kSignals[i], &onStopSignal);
#else
        // No SA_RESTART: a read of standard input that the signal interrupts fails, so the
        // script ends at once instead of waiting for its next line.
        struct sigaction action {};
        action.sa_handler = &onStopSignal;
        sigemptyset(&action.sa_mask);
        ::sigaction(kSignals[i], &action, &gPrevious[i]);
#endif
    }
}

StopSignals::~StopSignals() {
    for (int i = 0; i < kCount; ++i) {
#if defined(_WIN32)
        std::signal(kSignals[i], gPrevious[i] == SIG_ERR ? SIG_DFL : gPrevious[i]);
#else
        ::sigaction(kSignals[i], &gPrevious[i], nullptr);
#endif
    }
#if !defined(_WIN32)
    delete grace_;
    sem_destroy(&gWake);
#endif
}

void StopSignals::stopping() {
#if !defined(_WIN32)
    if (gReceived.load() != 0 && !gStopping.exchange(true))
        sem_post(&gWake);
#endif
}

int StopSignals::received() {
    return gReceived.load();
}

std::string StopSignals::name(int signal) {
    switch (signal) {
        case SIGTERM:
            return "SIGTERM";
        case SIGINT:
            return "SIGINT";
#if !defined(_WIN32)
        case SIGHUP:
            return "SIGHUP";
#endif
    }
    return "signal " + std::to_string(signal);
}

}  // namespace tarvel::cli
