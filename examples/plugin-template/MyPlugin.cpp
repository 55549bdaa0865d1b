// MyPlugin: a small plug-in to start from. It has one console variable, myplugin_enabled; while
// it is 1, each run of the game's bumper-hit function is counted for the player whose car was
// hit, and logged ("MyPlugin: Bob was hit (2 hits)"). Its settings panel switches the variable
// and shows the counts.
//
// Who was hit: the hook gets the car that hits (the caller) and the function's parameter block,
// whose first 8 bytes hold the address of the car that was hit (bakkesmod/wrappers/GameWrapper.h
// says what the block holds, and for how long).
//
// What every plug-in module has, in the order the host uses it:
//   exports     the registration record, read by the host as soon as it loads the module;
//   getPlugin   creates the one instance (the record's create entry);
//   onLoad      registers what the plug-in needs: here the variable and the hook;
//   DrawSettings, GetSettingsName, AttachImGuiContext: the settings panel, on the render thread;
//   deleteMe    drops the module's reference to the instance (the record's release entry).
// Before deleteMe the host discards the plug-in's variables, hooks and timeouts, so no callback
// of it outlives the instance.
//
// Thread contracts are tags, as the host's headers write them: the last line of the comment above
// a declaration is [game thread] (the host's game thread: onLoad, hooks, change callbacks),
// [render thread] (the settings panel's) or [any thread], with a short note after it if need be.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include <imgui.h>

#include "bakkesmod/plugin/PluginSettingsWindow.h"
#include "bakkesmod/plugin/bakkesmodplugin.h"
#include "bakkesmod/wrappers/GameObject/CarWrapper.h"
#include "bakkesmod/wrappers/GameObject/PriWrapper.h"

namespace {

constexpr char kClassName[] = "MyPlugin";
constexpr char kPluginName[] = "MyPlugin";
// The version given to tarvel_add_plugin (CMakeLists.txt): the version resource carries it too.
constexpr char kPluginVersion[] = TARVEL_PLUGIN_VERSION;

// A std::string made once: the panel looks the variable up on every frame, and a name longer
// than the string's inline buffer would otherwise be allocated on each look-up.
const std::string kEnabledCvar = "myplugin_enabled";
constexpr char kEnabledDefault[] = "1";
constexpr char kEnabledHelp[] = "Count and log bumper hits";
constexpr char kBumperHit[] = "Function TAGame.Car_TA.IsBumperHit";
constexpr char kHitLogBefore[] = "MyPlugin: ";
constexpr char kHitLogMiddle[] = " was hit (";
constexpr char kHitLogOne[] = "1 hit)";
constexpr char kHitLogMany[] = " hits)";
constexpr char kEnabledLabel[] = "Count bumper hits";
constexpr char kCountFormat[] = "Bumper hits counted: %d";
constexpr char kPlayerFormat[] = "  %s: %d";
constexpr char kOthersFormat[] = "  other players: %d";

// Hits per hit player, by name: kPlayers players at most (the rest counted together), each name
// kept whole up to kNameBytes - 1 bytes. Written on the game thread, read by the panel on the
// render thread without a lock: a player's entry is filled in before it is counted in `used`,
// and never changes after, so the panel reads only entries that are whole.
// [game thread] [render thread]
class HitTable {
public:
    static constexpr int kPlayers = 16;
    static constexpr std::size_t kNameBytes = 64;

    // One more hit on `name`; returns that player's count.
    // [game thread]
    int hit(const std::string& name) {
        const int n = used_.load(std::memory_order_relaxed);
        for (int i = 0; i < n; ++i) {
            if (name.compare(0, kNameBytes - 1, entries_[i].name) == 0)
                return entries_[i].hits.fetch_add(1, std::memory_order_relaxed) + 1;
        }
        if (n == kPlayers) {
            others_.fetch_add(1, std::memory_order_relaxed);
            return 0;
        }
        Entry& e = entries_[n];
        const std::size_t length = std::min(name.size(), kNameBytes - 1);
        std::memcpy(e.name, name.data(), length);
        e.name[length] = '\0';
        e.hits.store(1, std::memory_order_relaxed);
        used_.store(n + 1, std::memory_order_release);
        return 1;
    }

    // Calls `each(name, hits)` for every player counted so far, in the order they were first
    // hit; returns the hits on players past the table.
    // [any thread]
    template <typename Each>
    int forEach(Each each) const {
        const int n = used_.load(std::memory_order_acquire);
        for (int i = 0; i < n; ++i)
            each(entries_[i].name, entries_[i].hits.load(std::memory_order_relaxed));
        return others_.load(std::memory_order_relaxed);
    }

private:
    struct Entry {
        char name[kNameBytes] = {};
        std::atomic<int> hits{0};
    };
    Entry entries_[kPlayers];
    std::atomic<int> used_{0};
    std::atomic<int> others_{0};
};

// Its members are for the game thread; the settings panel's overrides keep the render thread of
// what they override.
// [game thread]
class MyPlugin final : public BakkesMod::Plugin::BakkesModPlugin,
                       public BakkesMod::Plugin::PluginSettingsWindow {
public:
    void onLoad() override {
        cvarManagerRef->registerCvar(kEnabledCvar, kEnabledDefault, kEnabledHelp, true, true, 0.0f,
                                     true, 1.0f);
        // The host runs hooks on the game thread and discards them before the instance goes,
        // so the hook may hold `this`.
        gameWrapperRef->HookEventWithCaller<CarWrapper>(
            kBumperHit,
            [this](CarWrapper caller, void* params, std::string) { OnBumperHit(caller, params); });
    }

    void DrawSettings() override {
        CVarWrapper enabled = cvarManagerRef->getCvar(kEnabledCvar);
        if (!enabled)
            return;
        bool on = enabled.getBoolValue();
        if (ImGui::Checkbox(kEnabledLabel, &on))
            enabled.setValue(on ? 1 : 0);
        ImGui::Text(kCountFormat, hits_.load(std::memory_order_relaxed));
        const int others = table_.forEach(
            [](const char* name, int hits) { ImGui::Text(kPlayerFormat, name, hits); });
        if (others > 0)
            ImGui::Text(kOthersFormat, others);
    }

    std::string GetSettingsName() override { return kPluginName; }

    void AttachImGuiContext(std::uintptr_t ctx) override {
        ImGui::SetCurrentContext(reinterpret_cast<ImGuiContext*>(ctx));
    }

private:
    // `caller` is the car that hits; the block's first 8 bytes hold the address of the car that
    // was hit (copied out, as the block need not be aligned). Either car may be null, or a car
    // nobody drives: such a hit names nobody.
    // [game thread]
    void OnBumperHit(CarWrapper caller, void* params) {
        CVarWrapper enabled = cvarManagerRef->getCvar(kEnabledCvar);
        if (!enabled || !enabled.getBoolValue())
            return;
        hits_.fetch_add(1, std::memory_order_relaxed);
        if (!caller || params == nullptr)
            return;
        std::uintptr_t hitAddress = 0;
        std::memcpy(&hitAddress, params, sizeof hitAddress);
        CarWrapper hitCar(hitAddress);
        if (!hitCar)
            return;
        PriWrapper hitPlayer = hitCar.GetPRI();
        if (!hitPlayer)
            return;
        UnrealStringWrapper name = hitPlayer.GetPlayerName();
        if (name.IsNull())
            return;
        const std::string who = name.ToString();
        const int count = table_.hit(who);
        if (count == 0)
            return;  // past the table: counted, not logged by name
        std::string line = kHitLogBefore + who + kHitLogMiddle;
        line += count == 1 ? std::string(kHitLogOne) : std::to_string(count) + kHitLogMany;
        cvarManagerRef->log(line);
    }

    // [game thread] [render thread] written on the game thread, read by the panel
    std::atomic<int> hits_{0};
    HitTable table_;
};

std::shared_ptr<BakkesMod::Plugin::BakkesModPlugin> pluginInstance;

}  // namespace

extern "C" {

BAKKESMOD_PLUGIN_EXPORT std::shared_ptr<BakkesMod::Plugin::BakkesModPlugin>* getPlugin() noexcept;
BAKKESMOD_PLUGIN_EXPORT void deleteMe() noexcept;

BAKKESMOD_PLUGIN_EXPORT extern const BakkesMod::Plugin::PluginInfo exports;
constinit const BakkesMod::Plugin::PluginInfo exports = {
    BAKKESMOD_PLUGIN_API_VERSION,           "MyPlugin.cpp", kClassName, kPluginName, kPluginVersion,
    BakkesMod::Plugin::PLUGINTYPE_FREEPLAY, &getPlugin,     &deleteMe,
};

// The same instance on every call. An instance that cannot be made leaves the pointer empty,
// which the host refuses.
std::shared_ptr<BakkesMod::Plugin::BakkesModPlugin>* getPlugin() noexcept {
    if (!pluginInstance) {
        try {
            // A shared_ptr<MyPlugin> remembers to destroy the complete object.
            pluginInstance = std::shared_ptr<MyPlugin>(new MyPlugin());
        } catch (const std::bad_alloc&) {
        }
    }
    return &pluginInstance;
}

void deleteMe() noexcept {
    pluginInstance.reset();
}

}  // extern "C"
