// ValidateProbe*: plug-ins that each do one thing outside the host's objects that a plug-in must
// not (PROBE_BREAKS_*, chosen at build time): start a process and leave it, write a file outside
// its data folder, burn a core in a thread of its own, keep memory on every hit, fail at a line
// that changes from run to run. Each has a variable, a hook and a panel, as a plug-in has.
#include <imgui.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <thread>

#include "bakkesmod/plugin/PluginSettingsWindow.h"
#include "bakkesmod/plugin/bakkesmodplugin.h"
#include "bakkesmod/wrappers/GameObject/CarWrapper.h"
#include "test_module_entries.h"

namespace {

constexpr const char* kHitFunction = "Function TAGame.Car_TA.IsBumperHit";

#if defined(PROBE_BREAKS_NOT_REPRODUCIBLE)
// The hit by a car it fails on: the 3rd or the 7th, by the number the host folder's path ends
// in, which differs from one run to the next as a clock reading or a random number would.
int failingHit(const std::filesystem::path& hostFolder) {
    const std::string text = hostFolder.parent_path().filename().string();
    const std::size_t digit = text.find_last_not_of("0123456789");
    const std::string number = digit == std::string::npos ? text : text.substr(digit + 1);
    const int run = number.empty() ? 0 : std::atoi(number.c_str());
    return run % 2 == 0 ? 3 : 7;
}
#endif

}  // namespace

class OutsideBreaker final : public BakkesMod::Plugin::BakkesModPlugin,
                             public BakkesMod::Plugin::PluginSettingsWindow {
public:
    void onLoad() override {
        cvarManagerRef->registerCvar("probe_level", "1", "a probe variable", true, true, 0.0f, true,
                                     10.0f, false);
        gameWrapperRef->HookEventWithCaller<CarWrapper>(
            kHitFunction, [this](CarWrapper caller, void*, std::string) { OnHit(caller); });
#if defined(PROBE_BREAKS_FORK_CHILD)
        // A helper process, started and forgotten.
        if (const pid_t child = fork(); child == 0) {
            execlp("sleep", "sleep", "600", static_cast<char*>(nullptr));
            _exit(127);
        }
#elif defined(PROBE_BREAKS_ZOMBIE_CHILD)
        // A helper that is done at once and never waited for. The probe waits for its end but
        // leaves it unreaped (WNOWAIT), so that at the unload it has exited however slowly a
        // loaded machine ran it: a helper still running is another fault (ForkChild's).
        if (const pid_t child = fork(); child == 0) {
            _exit(0);
        } else if (child > 0) {
            siginfo_t ended{};
            while (waitid(P_PID, static_cast<id_t>(child), &ended, WEXITED | WNOWAIT) != 0 &&
                   errno == EINTR) {
            }
        }
#elif defined(PROBE_BREAKS_WRITE_HOME)
        if (const char* home = std::getenv("HOME"))
            std::ofstream(std::filesystem::path(home) / ".validate-probe-settings") << "level 1\n";
#elif defined(PROBE_BREAKS_WRITE_WORKING_FOLDER)
        std::ofstream("validate-probe.log") << "loaded\n";
#elif defined(PROBE_BREAKS_SPIN_THREAD)
        // A worker that polls for work with nothing to wait on, from load to unload.
        spinning_ = true;
        worker_ = std::thread([this] {
            while (spinning_.load(std::memory_order_relaxed)) {
            }
        });
#elif defined(PROBE_BREAKS_NOT_REPRODUCIBLE)
        failAt_ = failingHit(gameWrapperRef->GetBakkesModPath());
#endif
    }

    void onUnload() override {
#if defined(PROBE_BREAKS_SPIN_THREAD)
        spinning_ = false;
        if (worker_.joinable())
            worker_.join();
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
        ++hits_;
#if defined(PROBE_BREAKS_MAP_PER_HIT)
        // 64 KiB mapped and written on every hit, never unmapped: no heap, all resident.
        constexpr std::size_t kKept = 64u << 10;
        if (void* kept =
                mmap(nullptr, kKept, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            kept != MAP_FAILED)
            std::memset(kept, hits_ & 0xff, kKept);
#elif defined(PROBE_BREAKS_NOT_REPRODUCIBLE)
        // Counting the hits a car made, which every run of a script makes alike.
        if (caller && ++carHits_ == failAt_)
            caller.SetVelocity(Vector{std::numeric_limits<float>::quiet_NaN(), 0, 0});
#endif
        (void)caller;
    }

    int hits_ = 0;
#if defined(PROBE_BREAKS_SPIN_THREAD)
    std::atomic<bool> spinning_{false};
    std::thread worker_;
#endif
#if defined(PROBE_BREAKS_NOT_REPRODUCIBLE)
    int failAt_ = 3;
    int carHits_ = 0;
#endif
};

TARVEL_TEST_MODULE_ENTRIES(OutsideBreaker, "OutsideBreaker")
