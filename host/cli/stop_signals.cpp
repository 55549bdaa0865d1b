#include "cli/stop_signals.h"

#include <atomic>
#include <csignal>

#if !defined(_WIN32)
#include <signal.h>
#endif

namespace tarvel::cli {

namespace {

// Lock-free, so that a handler may store it.
std::atomic<int> gReceived{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void onStopSignal(int signal) {
    int none = 0;
    gReceived.compare_exchange_strong(none, signal);
#if defined(_WIN32)
    // Windows resets the disposition before it calls the handler.
    std::signal(signal, &onStopSignal);
#endif
}

#if defined(_WIN32)
constexpr int kSignals[] = {SIGINT, SIGTERM};
using Previous = void (*)(int);
#else
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
using Previous = struct sigaction;
#endif
constexpr int kCount = static_cast<int>(sizeof kSignals / sizeof kSignals[0]);
Previous gPrevious[kCount];

}  // namespace

StopSignals::StopSignals() {
    gReceived.store(0);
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
