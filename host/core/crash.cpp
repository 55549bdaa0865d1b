// What a crash was (crash.h): its line, formatted without allocating; the guards, regions whose
// use is a known cause; the fault handler on an alternate signal stack (POSIX) and the
// unhandled-exception filter (Windows).
//
// Index of this file:
// [SECTION] The line
// [SECTION] Guards
// [SECTION] POSIX
// [SECTION] Windows
#include "core/crash.h"

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <string_view>
#include <utility>

#include "core/internal.h"

#if defined(_WIN32)
#include "core/windows_api.h"
#else
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace tarvel::host::crash {

namespace {

// The sanitizers' own handlers report what this one would.
constexpr bool kSanitized =
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    true;
#else
    false;
#endif

//-----------------------------------------------------------------------------
// [SECTION] The line
//-----------------------------------------------------------------------------

// fill() into a buffer of the caller's, cut at its capacity: no allocation, so that a signal
// handler may use it. Returns the length written.
std::size_t fillInto(char* out, std::size_t capacity, std::string_view pattern,
                     std::initializer_list<std::pair<std::string_view, std::string_view>> values) {
    std::size_t n = 0;
    fillPieces(pattern, values, [&](std::string_view piece) {
        for (char c : piece) {
            if (n == capacity)
                return;
            out[n++] = c;
        }
    });
    return n;
}

constexpr std::size_t kLineCapacity = 512;

// What the crash was: the cause, and the call into a plug-in it happened in.
std::size_t whatInto(char* out, const char* cause, std::string_view plugin, std::string_view what,
                     std::string_view detail) {
    if (what.empty())
        return fillInto(out, kLineCapacity, "{cause}", {{"cause", cause}});
    // "hook Function TAGame.Car_TA.IsBumperHit": the call as the host names it.
    char call[256];
    const std::size_t length =
        fillInto(call, sizeof call, detail.empty() ? "{what}" : "{what} {detail}",
                 {{"what", what}, {"detail", detail}});
    return fillInto(out, kLineCapacity, text::kCrashInCall,
                    {{"cause", cause},
                     {"plugin", plugin.empty() ? std::string_view(text::kHostOwner) : plugin},
                     {"call", std::string_view(call, length)}});
}

std::atomic<Listener> listener{nullptr};

void writeAll(const char* data, std::size_t length);

// Says the cause, naming the call into a plug-in that runs on this thread.
void tell(const char* cause) {
    char what[kLineCapacity];
    const PluginRecord* plugin = Host::Impl::current();
    const Host::Impl::CallSite site = Host::Impl::currentCall();
    const std::size_t n = whatInto(
        what, cause, plugin ? std::string_view(plugin->name) : std::string_view(),
        plugin ? site.what : std::string_view(), plugin ? site.detail : std::string_view());
    if (Listener tellTo = listener.load())
        tellTo(what, n);
    char line[kLineCapacity + 1];
    const std::size_t length =
        fillInto(line, kLineCapacity, text::kCrashed, {{"what", std::string_view(what, n)}});
    line[length] = '\n';
    writeAll(line, length + 1);
}

//-----------------------------------------------------------------------------
// [SECTION] Guards
//-----------------------------------------------------------------------------

struct Guard {
    std::uintptr_t begin = 0, end = 0;
    const char* cause = nullptr;
};
constexpr std::size_t kMostGuards = 16;
Guard guards[kMostGuards];
std::atomic<std::size_t> guardCount{0};

const char* guardCause(std::uintptr_t address) {
    const std::size_t n = guardCount.load(std::memory_order_acquire);
    for (std::size_t i = 0; i < n && i < kMostGuards; ++i) {
        if (address >= guards[i].begin && address < guards[i].end)
            return guards[i].cause;
    }
    return nullptr;
}

void* reserveInaccessible(std::size_t size);

}  // namespace

void setListener(Listener tellTo) {
    listener.store(tellTo);
}

void* makeGuard(std::size_t size, const char* cause) {
    static std::mutex making;
    std::lock_guard lock(making);
    const std::size_t n = guardCount.load(std::memory_order_relaxed);
    if (n == kMostGuards)
        return nullptr;
    void* memory = reserveInaccessible(size);
    if (!memory)
        return nullptr;
    const auto begin = reinterpret_cast<std::uintptr_t>(memory);
    guards[n] = Guard{begin, begin + size, cause};
    guardCount.store(n + 1, std::memory_order_release);
    return memory;
}

#if !defined(_WIN32)

//-----------------------------------------------------------------------------
// [SECTION] POSIX
//-----------------------------------------------------------------------------

namespace {

// A fault this far below the lowest address a watched stack may reach, or this far above it,
// is the stack running out (a large frame skips past the end).
constexpr std::uintptr_t kBelowStack = 1u << 20, kAboveStackEnd = 64u << 10;
constexpr std::size_t kAlternateStack = 64u << 10;

// The watched stack of this thread: the lowest address it may grow to; 0: not watched.
thread_local std::uintptr_t tStackEnd = 0;

struct sigaction previousSegv {
}, previousBus{};

void writeAll(const char* data, std::size_t length) {
    while (length > 0) {
        const ssize_t n = ::write(STDERR_FILENO, data, length);
        if (n <= 0)
            return;
        data += n;
        length -= static_cast<std::size_t>(n);
    }
}

void onFault(int signal, siginfo_t* info, void* /*context*/) {
    const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    const char* cause = guardCause(address);
    if (!cause && tStackEnd != 0 && address + kBelowStack >= tStackEnd &&
        address < tStackEnd + kAboveStackEnd)
        cause = text::kCauseStackOverflow;
    if (cause)
        tell(cause);
    // What was there before (the default) again: the faulting instruction, run again as the
    // handler returns, ends the process by this signal, as without the host. A signal sent by
    // another process (no instruction to fault again) is sent again.
    ::sigaction(signal, signal == SIGBUS ? &previousBus : &previousSegv, nullptr);
    if (info->si_code <= 0)
        ::raise(signal);
}

bool installHandler() {
    struct sigaction action {};
    action.sa_sigaction = &onFault;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    // Only where nothing else handles these: a handler of someone else's stays theirs.
    struct sigaction segv {
    }, bus{};
    if (::sigaction(SIGSEGV, nullptr, &segv) != 0 || ::sigaction(SIGBUS, nullptr, &bus) != 0)
        return false;
    if (segv.sa_handler != SIG_DFL || bus.sa_handler != SIG_DFL)
        return false;
    previousSegv = segv;
    previousBus = bus;
    return ::sigaction(SIGSEGV, &action, nullptr) == 0 &&
           ::sigaction(SIGBUS, &action, nullptr) == 0;
}

void* reserveInaccessible(std::size_t size) {
    void* memory = ::mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return memory == MAP_FAILED ? nullptr : memory;
}

}  // namespace

void watchGameThread() {
    if (kSanitized || tStackEnd != 0)
        return;
    static const bool handling = installHandler();
    if (!handling)
        return;
    // An alternate signal stack of the thread's own, unless it has one.
    stack_t current{};
    if (::sigaltstack(nullptr, &current) != 0)
        return;
    if (current.ss_flags & SS_DISABLE) {
        void* memory = ::mmap(nullptr, kAlternateStack, PROT_READ | PROT_WRITE,
                              MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED)
            return;
        stack_t alternate{};
        alternate.ss_sp = memory;
        alternate.ss_size = kAlternateStack;
        if (::sigaltstack(&alternate, nullptr) != 0) {
            ::munmap(memory, kAlternateStack);
            return;
        }
    }
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0)
        return;
    void* lowest = nullptr;
    std::size_t size = 0;
    if (pthread_attr_getstack(&attributes, &lowest, &size) == 0)
        tStackEnd = reinterpret_cast<std::uintptr_t>(lowest);
    pthread_attr_destroy(&attributes);
}

#else

//-----------------------------------------------------------------------------
// [SECTION] Windows
//-----------------------------------------------------------------------------

namespace {

// Room the system keeps on a watched thread's stack for the filter after an overflow.
constexpr ULONG kStackGuarantee = 64u << 10;
thread_local bool tWatched = false;
LPTOP_LEVEL_EXCEPTION_FILTER previousFilter = nullptr;

void writeAll(const char* data, std::size_t length) {
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), data, static_cast<DWORD>(length), &written, nullptr);
}

LONG WINAPI onUnhandled(EXCEPTION_POINTERS* exception) {
    const EXCEPTION_RECORD& record = *exception->ExceptionRecord;
    const char* cause = nullptr;
    if (record.ExceptionCode == EXCEPTION_STACK_OVERFLOW && tWatched)
        cause = text::kCauseStackOverflow;
    else if (record.ExceptionCode == EXCEPTION_ACCESS_VIOLATION && record.NumberParameters >= 2)
        cause = guardCause(static_cast<std::uintptr_t>(record.ExceptionInformation[1]));
    if (cause)
        tell(cause);
    // Whatever was to happen without the host happens: the process ends by this exception.
    return previousFilter ? previousFilter(exception) : EXCEPTION_CONTINUE_SEARCH;
}

void* reserveInaccessible(std::size_t size) {
    return VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_NOACCESS);
}

}  // namespace

void watchGameThread() {
    if (kSanitized || tWatched)
        return;
    static const bool filtering = [] {
        previousFilter = SetUnhandledExceptionFilter(&onUnhandled);
        return true;
    }();
    (void)filtering;
    ULONG guarantee = kStackGuarantee;
    SetThreadStackGuarantee(&guarantee);
    tWatched = true;
}

#endif

}  // namespace tarvel::host::crash
