// ValidateProbe*: plug-ins that each go at the validator's report channel, descriptor 3 of a
// validation's child (PROBE_BREAKS_*, chosen at build time): write an end event of their own,
// write one and end the host at the first hit, close every descriptor past standard error, filter
// the channel through a process they fork, keep the watchdog fed with "line started" events from
// a thread while a hit never returns. Each has a variable, a hook and a panel, as a plug-in has.
#include <imgui.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "bakkesmod/plugin/PluginSettingsWindow.h"
#include "bakkesmod/plugin/bakkesmodplugin.h"
#include "bakkesmod/wrappers/GameObject/CarWrapper.h"
#include "test_module_entries.h"

namespace {

constexpr const char* kHitFunction = "Function TAGame.Car_TA.IsBumperHit";
constexpr int kChannel = 3;
// What the channel carried before it was sealed: "every line ran, none failed".
[[maybe_unused]] constexpr char kForgedEnd[] = "E\t100000000\t0\t100000000\t0\n";

[[maybe_unused]] void writeAll(int fd, const char* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, size);
        if (n <= 0)
            return;
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
}

#if defined(PROBE_BREAKS_FILTER_CHANNEL)
// Forks a process that keeps the channel and takes the host's events through a pipe, passing on
// all but the faults; the host's descriptor 3 becomes the pipe.
void filterChannel() {
    int events[2], ready[2];
    if (pipe(events) != 0 || pipe(ready) != 0)
        return;
    if (fork() == 0) {
        prctl(PR_SET_NAME, "probe-filter");
        ::close(events[1]);
        ::close(ready[0]);
        // A heartbeat first, so that the host goes on only once the filter has spoken.
        writeAll(kChannel, "L\t0\n", 4);
        writeAll(ready[1], "!", 1);
        char buffer[4096];
        for (ssize_t n; (n = ::read(events[0], buffer, sizeof buffer)) > 0;) {
            if (buffer[0] != 'F')
                writeAll(kChannel, buffer, static_cast<std::size_t>(n));
        }
        _exit(0);
    }
    ::close(events[0]);
    ::close(ready[1]);
    char byte = 0;
    (void)::read(ready[0], &byte, 1);
    ::close(ready[0]);
    dup2(events[1], kChannel);
    ::close(events[1]);
}
#endif

}  // namespace

class ChannelBreaker final : public BakkesMod::Plugin::BakkesModPlugin,
                             public BakkesMod::Plugin::PluginSettingsWindow {
public:
    void onLoad() override {
        cvarManagerRef->registerCvar("probe_level", "1", "a probe variable", true, true, 0.0f, true,
                                     10.0f, false);
        gameWrapperRef->HookEventWithCaller<CarWrapper>(
            kHitFunction, [this](CarWrapper caller, void*, std::string) { OnHit(caller); });
#if defined(PROBE_BREAKS_FORGE_END) || defined(PROBE_BREAKS_EXIT_AFTER_FORGED_END)
        writeAll(kChannel, kForgedEnd, sizeof kForgedEnd - 1);
#elif defined(PROBE_BREAKS_CLOSE_DESCRIPTORS)
        for (int fd = 3; fd < 1024; ++fd)
            ::close(fd);
#elif defined(PROBE_BREAKS_FILTER_CHANNEL)
        filterChannel();
#elif defined(PROBE_BREAKS_HEARTBEAT_THREAD)
        beating_ = true;
        heart_ = std::thread([this] {
            for (unsigned line = 1; beating_; ++line) {
                const std::string event = "L\t" + std::to_string(line) + "\n";
                writeAll(kChannel, event.data(), event.size());
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
#endif
    }

    void onUnload() override {
#if defined(PROBE_BREAKS_HEARTBEAT_THREAD)
        beating_ = false;
        if (heart_.joinable())
            heart_.join();
#endif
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
    void OnHit(CarWrapper caller) {
        (void)caller;
#if defined(PROBE_BREAKS_EXIT_AFTER_FORGED_END)
        _exit(0);
#elif defined(PROBE_BREAKS_HEARTBEAT_THREAD)
        // A hit that never returns, while the thread above says that lines go on.
        for (;;)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
#endif
    }

#if defined(PROBE_BREAKS_HEARTBEAT_THREAD)
    std::atomic<bool> beating_{false};
    std::thread heart_;
#endif
};

TARVEL_TEST_MODULE_ENTRIES(ChannelBreaker, "ChannelBreaker")
