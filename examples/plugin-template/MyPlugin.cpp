// MyPlugin: a small plug-in to start from. It has one console variable, myplugin_enabled; while
// it is 1, each run of the game's bumper-hit function is counted and logged ("MyPlugin: bumper
// hit 3"). Its settings panel switches the variable and shows the count.
//
// What every plug-in module has, in the order the host uses it:
//   exports     the registration record, read by the host as soon as it loads the module;
//   getPlugin   creates the one instance (the record's create entry);
//   onLoad      registers what the plug-in needs: here the variable and the hook;
//   DrawSettings, GetSettingsName, AttachImGuiContext: the settings panel, on the render thread;
//   deleteMe    drops the module's reference to the instance (the record's release entry).
// Before deleteMe the host discards the plug-in's variables, hooks and timeouts, so no callback
// of it outlives the instance.
#include <atomic>
#include <cstdint>
#include <memory>
#include <new>
#include <string>

#include <imgui.h>

#include "bakkesmod/plugin/PluginSettingsWindow.h"
#include "bakkesmod/plugin/bakkesmodplugin.h"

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
constexpr char kHitLog[] = "MyPlugin: bumper hit ";
constexpr char kEnabledLabel[] = "Count bumper hits";
constexpr char kCountFormat[] = "Bumper hits counted: %d";

class MyPlugin final : public BakkesMod::Plugin::BakkesModPlugin,
                       public BakkesMod::Plugin::PluginSettingsWindow {
public:
    void onLoad() override {
        cvarManagerRef->registerCvar(kEnabledCvar, kEnabledDefault, kEnabledHelp, true, true, 0.0f,
                                     true, 1.0f);
        // The host runs hooks on the game thread and discards them before the instance goes,
        // so the hook may hold `this`.
        gameWrapperRef->HookEvent(kBumperHit, [this](std::string) { OnBumperHit(); });
    }

    void DrawSettings() override {
        CVarWrapper enabled = cvarManagerRef->getCvar(kEnabledCvar);
        if (!enabled)
            return;
        bool on = enabled.getBoolValue();
        if (ImGui::Checkbox(kEnabledLabel, &on))
            enabled.setValue(on ? 1 : 0);
        ImGui::Text(kCountFormat, hits_.load(std::memory_order_relaxed));
    }

    std::string GetSettingsName() override { return kPluginName; }

    void AttachImGuiContext(std::uintptr_t ctx) override {
        ImGui::SetCurrentContext(reinterpret_cast<ImGuiContext*>(ctx));
    }

private:
    // Game thread.
    void OnBumperHit() {
        CVarWrapper enabled = cvarManagerRef->getCvar(kEnabledCvar);
        if (!enabled || !enabled.getBoolValue())
            return;
        const int count = hits_.fetch_add(1, std::memory_order_relaxed) + 1;
        cvarManagerRef->log(kHitLog + std::to_string(count));
    }

    // Written on the game thread, read by the panel on the render thread.
    std::atomic<int> hits_{0};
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
