// ValidateProbe*: plug-ins that each break exactly one rule a host relies on, for the
// validator's own tests. One source; the rule it breaks is chosen at build time (PROBE_BREAKS_*).
// Without any, it is a well-behaved plug-in: a variable, a hook, a panel. The rules of
// process-wide state are state_breaker.cpp's.
#include <fcntl.h>
#include <imgui.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bakkesmod/plugin/PluginSettingsWindow.h"
#include "bakkesmod/plugin/bakkesmodplugin.h"
#include "bakkesmod/wrappers/GameObject/CarWrapper.h"
#include "test_module_entries.h"

namespace {

constexpr const char* kHitFunction = "Function TAGame.Car_TA.IsBumperHit";

#if defined(_WIN32) || !defined(PROBE_BREAKS_GNU_UNIQUE)
#define PROBE_EXPORTED
#else
#define PROBE_EXPORTED __attribute__((visibility("default")))
#endif

// The variable's default and limits.
#if defined(PROBE_BREAKS_NAN_DEFAULT)
constexpr const char* kDefault = "nan";
#elif defined(PROBE_BREAKS_DEFAULT_OUTSIDE)
constexpr const char* kDefault = "20";
#else
constexpr const char* kDefault = "1";
#endif
#if defined(PROBE_BREAKS_INVERTED_LIMITS)
constexpr float kMin = 10.0f, kMax = 0.0f;
#else
constexpr float kMin = 0.0f, kMax = 10.0f;
#endif

// A slow probe is slow by a wide margin: a hundred times the validator's warning budget for a
// kind of call (250 us; its failing one is 5000 us), so that the verdict is FAILED on any
// machine, loaded or not. A load only makes a call slower.
[[maybe_unused]] constexpr std::chrono::milliseconds kSlowCall{25};

// Deeper than any stack, which the compiler cannot know.
[[maybe_unused]] volatile int bottom = 1 << 30;

// A page of the stack per call, kept, and no loop the compiler could make of it.
[[maybe_unused]] int deeper(int depth) {
    volatile char page[4096];
    page[0] = static_cast<char>(depth);
    if (depth == bottom)
        return page[0];
    return deeper(depth + 1) + page[0];
}

// Busy for `spell` of the thread's own CPU time (and so of wall time too): slow by its own doing,
// however much of a loaded machine's CPU it gets.
[[maybe_unused]] void busyFor(std::chrono::microseconds spell) {
#if defined(_WIN32)
    const auto until = std::chrono::steady_clock::now() + spell;
    while (std::chrono::steady_clock::now() < until) {
    }
#else
    const auto ran = [] {
        timespec t{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
    };
    const auto until = ran() + spell;
    while (ran() < until) {
    }
#endif
}

}  // namespace

// A static local of an inline function with default visibility: a GNU unique symbol when the
// module is built with -fgnu-unique, which pins the module in memory for good.
PROBE_EXPORTED inline int& probeLoads() {
    static int loads = 0;
    return loads;
}

class RuleBreaker final : public BakkesMod::Plugin::BakkesModPlugin,
                          public BakkesMod::Plugin::PluginSettingsWindow {
public:
    void onLoad() override {
        ++probeLoads();
#if defined(PROBE_BREAKS_SET_AFTER_RELOAD)
        // Its module's statics go with each unload: a file in its data folder says it was here.
        const std::filesystem::path data = gameWrapperRef->GetBakkesModPath() / "data";
        std::error_code ec;
        std::filesystem::create_directories(data, ec);
        const std::filesystem::path marker = data / "probe-loaded";
        reloaded_ = std::filesystem::exists(marker);
        std::ofstream{marker} << "loaded\n";
#endif
#if defined(PROBE_BREAKS_HANG_ON_LOAD)
        for (volatile bool forever = true; forever;) {
        }
#endif
#if defined(PROBE_BREAKS_THREAD_REGISTER)
        std::thread([this] {
            cvarManagerRef->registerCvar("probe_from_thread", "0",
                                         "registered off the game thread");
        }).join();
#endif
#if !defined(PROBE_BREAKS_NO_VARIABLES)  // no rule broken: a plug-in of a hook and a panel only
        CVarWrapper level = cvarManagerRef->registerCvar(
            "probe_level", kDefault, "a probe variable", true, true, kMin, true, kMax, false);
        level.addOnValueChanged([](std::string, CVarWrapper cvar) {
#if defined(PROBE_BREAKS_THROW_IN_CALLBACK)
            if (cvar.getFloatValue() > 9.5f)
                throw std::runtime_error("probe_level is too high");
#else
            (void)cvar;
#endif
        });
#if defined(PROBE_BREAKS_NAN_SET_VALUE)
        // A float of its own, without limits.
        cvarManagerRef->registerCvar("probe_ratio", "0.5", "a probe ratio");
#endif
#if defined(PROBE_BREAKS_IMGUI_FROM_CALLBACK)
        // Draws when its variable changes, whether or not a frame is being drawn.
        level.addOnValueChanged([this](std::string, CVarWrapper) {
            if (frames_ > 0)
                ImGui::Text("level changed");
        });
#endif
#endif
        gameWrapperRef->HookEventWithCaller<CarWrapper>(
            kHitFunction, [this](CarWrapper caller, void*, std::string) { OnHit(caller); });
    }

#if defined(PROBE_BREAKS_SLOW_UNLOAD)
    void onUnload() override {
        std::this_thread::sleep_for(std::chrono::seconds(2));
    }
#endif

#if defined(PROBE_BREAKS_USE_AFTER_UNLOAD)
    // Its destructor runs at the unload, after the host has taken back what it registered: a
    // timeout asked for then would run in a plug-in that is gone.
    ~RuleBreaker() override {
        if (gameWrapperRef)
            gameWrapperRef->SetTimeout([](GameWrapper*){}, 1.0f);
    }
#endif

    void DrawSettings() override {
        bool on = true;
        ImGui::Checkbox("Probe switch", &on);
        ++frames_;
#if defined(PROBE_BREAKS_LEAVE_OPEN)
        ImGui::BeginChild("probe child");
#endif
#if defined(PROBE_BREAKS_SET_WITHOUT_INPUT)
        cvarManagerRef->getCvar("probe_level").setValue(2);
#endif
#if defined(PROBE_BREAKS_SET_AFTER_RELOAD)
        // Only once it has been loaded again: a watch that forgot the variable at the unload
        // misses it.
        if (reloaded_)
            cvarManagerRef->getCvar("probe_level").setValue(5);
#endif
#if defined(PROBE_BREAKS_SET_EVERY_FIFTIETH_FRAME)
        if (frames_ % 50 == 0)
            cvarManagerRef->getCvar("probe_level").setValue(frames_ % 100 == 0 ? 3 : 4);
#endif
#if defined(PROBE_BREAKS_IMGUI_ASSERT)
        ImGui::PopStyleVar();  // nothing was pushed: Dear ImGui's own check fails
#endif
#if defined(PROBE_BREAKS_ALLOCATE_IN_DRAW)
        // A text built afresh on every frame.
        const std::string line = "level " + std::string(40, '#') +
                                 cvarManagerRef->getCvar("probe_level").getStringValue();
        ImGui::TextUnformatted(line.c_str());
#endif
#if defined(PROBE_BREAKS_SLOW_FRAME)
        busyFor(kSlowCall);
#endif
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
#if defined(PROBE_BREAKS_CRASH_ON_HIT)
        if (hits_ == PROBE_BREAKS_CRASH_ON_HIT) {
            volatile int* nowhere = nullptr;
            *nowhere = 1;
        }
#endif
#if defined(PROBE_BREAKS_NAN_CAR)
        if (hits_ >= 3 && caller)
            caller.SetVelocity(Vector{std::numeric_limits<float>::quiet_NaN(), 0, 0});
#endif
#if defined(PROBE_BREAKS_QUICK_SERIES)
        // Only when three hits come within a quarter of a second (as bumps of a match do, now
        // and then): the caller's car gets a velocity that is no number.
        ++recent_;
        gameWrapperRef->SetTimeout([this](GameWrapper*) { --recent_; }, 0.25f);
        if (recent_ >= 3 && caller)
            caller.SetVelocity(Vector{std::numeric_limits<float>::quiet_NaN(), 0, 0});
#endif
#if defined(PROBE_BREAKS_QUIT_FROM_HOOK)
        if (hits_ == 3)
            cvarManagerRef->executeCommand("quit");
#endif
#if defined(PROBE_BREAKS_VERDICT_FROM_HOOK)
        if (hits_ == 3)
            cvarManagerRef->executeCommand("validate verdict");
#endif
#if defined(PROBE_BREAKS_EXIT_FROM_HOOK)
        if (hits_ == 3)
            std::exit(0);
#endif
#if defined(PROBE_BREAKS_CLAMPED_WRITE)
        // Its own write, beyond its own maximum of 10.
        if (hits_ == 3)
            cvarManagerRef->getCvar("probe_level").setValue(99);
#endif
#if defined(PROBE_BREAKS_SLOW_HIT)
        busyFor(kSlowCall);
#endif
#if defined(PROBE_BREAKS_LOG_SPAM)
        for (int i = 0; i < 10000; ++i)
            cvarManagerRef->log("probe: a line nobody asked for");
#endif
#if defined(PROBE_BREAKS_THREAD_SET_VELOCITY)
        // A game object touched from a thread of its own.
        if (caller) {
            std::thread([caller]() mutable { caller.SetVelocity(Vector{1, 2, 3}); }).join();
        }
#endif
#if defined(PROBE_BREAKS_NAN_SET_VALUE)
        if (hits_ == 3)
            cvarManagerRef->getCvar("probe_ratio")
                .setValue(std::numeric_limits<float>::quiet_NaN());
#endif
#if defined(PROBE_BREAKS_HUGE_VELOCITY)
        // Finite, but no car can go that fast.
        if (hits_ >= 3 && caller)
            caller.SetVelocity(Vector{1e20f, 1e20f, 1e20f});
#endif
#if defined(PROBE_BREAKS_STACK_OVERFLOW)
        if (hits_ == 3)
            sink_ = deeper(0);
#endif
            // An SDK call from a thread of its own, other than Execute.
#if defined(PROBE_BREAKS_THREAD_SET_VALUE)
        if (hits_ == 3) {
            CVarWrapper level = cvarManagerRef->getCvar("probe_level");
            std::thread([level]() mutable { level.setValue(3); }).join();
        }
#endif
#if defined(PROBE_BREAKS_THREAD_GET_CVAR)
        if (hits_ == 3)
            std::thread([this] { (void)cvarManagerRef->getCvar("probe_level"); }).join();
#endif
#if defined(PROBE_BREAKS_THREAD_LOG)
        if (hits_ == 3)
            std::thread([this] { cvarManagerRef->log("probe: from a thread of its own"); }).join();
#endif
#if defined(PROBE_BREAKS_THREAD_EXECUTE_COMMAND)
        if (hits_ == 3)
            std::thread([this] { cvarManagerRef->executeCommand("probe_level 2"); }).join();
#endif
#if defined(PROBE_BREAKS_THREAD_SET_TIMEOUT)
        if (hits_ == 3)
            std::thread([this] { gameWrapperRef->SetTimeout([](GameWrapper*){}, 0.1f); }).join();
#endif
#if defined(PROBE_BREAKS_THREAD_HOOK)
        if (hits_ == 3) {
            std::thread([this] {
                gameWrapperRef->HookEvent(kHitFunction, [](std::string){});
            }).join();
        }
#endif
#if defined(PROBE_BREAKS_OPEN_PER_HIT)
        // Descriptors opened on every hit, and never closed: the limit (256) is reached within a
        // few hits, so that the failing script shrinks to a few lines.
        for (int i = 0; i < 64; ++i)
            (void)open("/dev/null", O_RDONLY);
#endif
#if defined(PROBE_BREAKS_HUGE_ALLOCATION)
        // More than the host may have at once, in one block.
        if (hits_ == 3)
            kept_.emplace_back(new char[std::size_t{5} << 30]);
#endif
#if defined(PROBE_BREAKS_KEEP_MEMORY)
        // 50 MB kept on every hit (never touched, so it takes no time and only address space).
        kept_.emplace_back(new char[50u << 20]);
#endif
        (void)caller;
    }

    int hits_ = 0;
#if defined(PROBE_BREAKS_QUICK_SERIES)
    int recent_ = 0;  // hits within the last quarter of a second
#endif
    [[maybe_unused]] int sink_ = 0;
    long frames_ = 0;
    bool reloaded_ = false;
    std::vector<std::unique_ptr<char[]>> kept_;
};

#if defined(PROBE_BREAKS_TWO_INSTANCES)
// getPlugin makes a new instance on every call.
namespace {
std::shared_ptr<BakkesMod::Plugin::BakkesModPlugin> probeInstance;
}
extern "C" {
BAKKESMOD_PLUGIN_EXPORT extern const BakkesMod::Plugin::PluginInfo exports;
BAKKESMOD_PLUGIN_EXPORT std::shared_ptr<BakkesMod::Plugin::BakkesModPlugin>* getPlugin() {
    probeInstance = std::make_shared<RuleBreaker>();
    return &probeInstance;
}
BAKKESMOD_PLUGIN_EXPORT void deleteMe() {
    probeInstance.reset();
}
constinit const BakkesMod::Plugin::PluginInfo exports = {
    BAKKESMOD_PLUGIN_API_VERSION,           __FILE__,   "RuleBreaker", "RuleBreaker", "1.0",
    BakkesMod::Plugin::PLUGINTYPE_FREEPLAY, &getPlugin, &deleteMe};
}
#elif defined(PROBE_BREAKS_DELETE_FIRST)
// deleteMe assumes getPlugin ran first.
namespace {
std::shared_ptr<BakkesMod::Plugin::BakkesModPlugin> probeInstance;
}
extern "C" {
BAKKESMOD_PLUGIN_EXPORT extern const BakkesMod::Plugin::PluginInfo exports;
BAKKESMOD_PLUGIN_EXPORT std::shared_ptr<BakkesMod::Plugin::BakkesModPlugin>* getPlugin() {
    if (!probeInstance)
        probeInstance = std::make_shared<RuleBreaker>();
    return &probeInstance;
}
BAKKESMOD_PLUGIN_EXPORT void deleteMe() {
    volatile int* counts = reinterpret_cast<volatile int*>(probeInstance.get());
    counts[0] = 0;  // "clear" the instance before letting it go
    probeInstance.reset();
}
constinit const BakkesMod::Plugin::PluginInfo exports = {
    BAKKESMOD_PLUGIN_API_VERSION,           __FILE__,   "RuleBreaker", "RuleBreaker", "1.0",
    BakkesMod::Plugin::PLUGINTYPE_FREEPLAY, &getPlugin, &deleteMe};
}
#elif defined(PROBE_BREAKS_NO_EXPORTS)
// Entry functions, but no registration record: the host has nothing to read.
namespace {
std::shared_ptr<BakkesMod::Plugin::BakkesModPlugin> probeInstance;
}
extern "C" {
BAKKESMOD_PLUGIN_EXPORT std::shared_ptr<BakkesMod::Plugin::BakkesModPlugin>* getPlugin() {
    if (!probeInstance)
        probeInstance = std::make_shared<RuleBreaker>();
    return &probeInstance;
}
BAKKESMOD_PLUGIN_EXPORT void deleteMe() {
    probeInstance.reset();
}
}
#elif defined(PROBE_BREAKS_WRONG_VERSION) || defined(PROBE_BREAKS_NULL_CREATE)
// A record built for another SDK, or without its create entry.
namespace {
std::shared_ptr<BakkesMod::Plugin::BakkesModPlugin> probeInstance;
}
extern "C" {
BAKKESMOD_PLUGIN_EXPORT extern const BakkesMod::Plugin::PluginInfo exports;
BAKKESMOD_PLUGIN_EXPORT std::shared_ptr<BakkesMod::Plugin::BakkesModPlugin>* getPlugin() {
    if (!probeInstance)
        probeInstance = std::make_shared<RuleBreaker>();
    return &probeInstance;
}
BAKKESMOD_PLUGIN_EXPORT void deleteMe() {
    probeInstance.reset();
}
#if defined(PROBE_BREAKS_WRONG_VERSION)
constinit const BakkesMod::Plugin::PluginInfo exports = {94,
                                                         __FILE__,
                                                         "RuleBreaker",
                                                         "RuleBreaker",
                                                         "1.0",
                                                         BakkesMod::Plugin::PLUGINTYPE_FREEPLAY,
                                                         &getPlugin,
                                                         &deleteMe};
#else
constinit const BakkesMod::Plugin::PluginInfo exports = {
    BAKKESMOD_PLUGIN_API_VERSION,           __FILE__, "RuleBreaker", "RuleBreaker", "1.0",
    BakkesMod::Plugin::PLUGINTYPE_FREEPLAY, nullptr,  &deleteMe};
#endif
}
#else
TARVEL_TEST_MODULE_ENTRIES(RuleBreaker, "RuleBreaker")
#endif
