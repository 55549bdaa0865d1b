// ValidateProbe*: plug-ins that each change one piece of process-wide state that a plug-in shares
// with the whole host (PROBE_BREAKS_*, chosen at build time), or leave one behind at their unload.
// Most do it in onLoad; the C locale is changed on the third hit, so that the report can name
// the hook.
#include <dlfcn.h>
#include <fcntl.h>
#include <imgui.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cfenv>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iomanip>
#include <iostream>
#include <locale>
#include <new>
#include <string>
#include <thread>

#if defined(__x86_64__)
#include <xmmintrin.h>
#endif

#include "bakkesmod/plugin/PluginSettingsWindow.h"
#include "bakkesmod/plugin/bakkesmodplugin.h"
#include "bakkesmod/wrappers/GameObject/CarWrapper.h"
#include "test_module_entries.h"

namespace {

constexpr const char* kHitFunction = "Function TAGame.Car_TA.IsBumperHit";

[[noreturn]] [[maybe_unused]] void probeTerminate() {
    std::abort();
}

[[maybe_unused]] void probeNewHandler() {
    throw std::bad_alloc();
}

// What the probe changes, in onLoad.
void change() {
#if defined(PROBE_BREAKS_CHDIR)
    if (chdir("/") != 0)
        std::perror("chdir");
#elif defined(PROBE_BREAKS_SETENV)
    setenv("PROBE_WAS_HERE", "1", 1);
#elif defined(PROBE_BREAKS_SIGNAL_DISPOSITION)
    std::signal(SIGPIPE, SIG_IGN);
#elif defined(PROBE_BREAKS_SIGNAL_MASK)
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGUSR2);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
#elif defined(PROBE_BREAKS_CXX_LOCALE)
    std::locale::global(std::locale(std::locale::classic(), new std::numpunct<char>()));
#elif defined(PROBE_BREAKS_ROUNDING_MODE)
    std::fesetround(FE_TOWARDZERO);
#elif defined(PROBE_BREAKS_FLUSH_TO_ZERO)
    _mm_setcsr(_mm_getcsr() | 0x8040);  // flush-to-zero and denormals-are-zero
#elif defined(PROBE_BREAKS_FP_EXCEPTIONS)
    feenableexcept(FE_DIVBYZERO);
#elif defined(PROBE_BREAKS_UMASK)
    umask(077);
#elif defined(PROBE_BREAKS_LEAK_DESCRIPTOR)
    (void)open("/dev/null", O_RDONLY);
#elif defined(PROBE_BREAKS_LEAK_THREAD)
    // A thread that starts in the C library and waits there for good: it outlives the module
    // without ever running the module's code, whenever the module goes.
    pthread_t thread;
    if (pthread_create(&thread, nullptr,
                       reinterpret_cast<void* (*)(void*)>(reinterpret_cast<void (*)()>(&pause)),
                       nullptr) == 0)
        pthread_detach(thread);
#elif defined(PROBE_BREAKS_LEAK_LIBRARY)
    (void)dlopen("libresolv.so.2", RTLD_NOW);
#elif defined(PROBE_BREAKS_COUT_FORMAT)
    std::cout << std::hex << std::setfill('*');
    std::cout.precision(3);
#elif defined(PROBE_BREAKS_STDOUT_BUFFERING)
    std::setvbuf(stdout, nullptr, _IONBF, 0);
#elif defined(PROBE_BREAKS_REDIRECT_STDOUT)
    const int nowhere = open("/dev/null", O_WRONLY);
    dup2(nowhere, STDOUT_FILENO);
    close(nowhere);
#elif defined(PROBE_BREAKS_TERMINATE_HANDLER)
    std::set_terminate(probeTerminate);
#elif defined(PROBE_BREAKS_NEW_HANDLER)
    std::set_new_handler(probeNewHandler);
#elif defined(PROBE_BREAKS_RESOURCE_LIMIT)
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_cur > 200 ? 200 : files.rlim_cur - 1;
    setrlimit(RLIMIT_NOFILE, &files);
#elif defined(PROBE_BREAKS_INTERVAL_TIMER)
    itimerval later{};
    later.it_value.tv_sec = 100000;  // of CPU time: it never fires here
    setitimer(ITIMER_VIRTUAL, &later, nullptr);
#elif defined(PROBE_BREAKS_THREAD_NAME)
    prctl(PR_SET_NAME, "probe-owned", 0, 0, 0);
#endif
}

}  // namespace

class StateBreaker final : public BakkesMod::Plugin::BakkesModPlugin,
                           public BakkesMod::Plugin::PluginSettingsWindow {
public:
    void onLoad() override {
        cvarManagerRef->registerCvar("probe_level", "1", "a probe variable", true, true, 0.0f, true,
                                     10.0f, false);
        gameWrapperRef->HookEventWithCaller<CarWrapper>(
            kHitFunction, [this](CarWrapper, void*, std::string) {
#if defined(PROBE_BREAKS_C_LOCALE)
                if (++hits_ == 3)
                    std::setlocale(LC_NUMERIC, "C.UTF-8");
#else
                ++hits_;
#endif
            });
        change();
    }

    void DrawSettings() override {
        bool on = true;
        ImGui::Checkbox("Probe switch", &on);
    }
    std::string GetSettingsName() override {
        return "Probe";
    }
    void AttachImGuiContext(std::uintptr_t context) override {
        ImGui::SetCurrentContext(reinterpret_cast<ImGuiContext*>(context));
    }

private:
    int hits_ = 0;
};

TARVEL_TEST_MODULE_ENTRIES(StateBreaker, "StateBreaker")
