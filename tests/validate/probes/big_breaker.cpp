// ValidateProbe*: plug-ins too big for a validator that keeps what it reads (PROBE_BREAKS_*, chosen
// at build time): one that registers 100,000 variables, one that logs a line of 1 MiB on every
// hit. Each has a hook and a panel, as a plug-in has; neither breaks a rule of the host.
#include <imgui.h>

#include <string>

#include "bakkesmod/plugin/PluginSettingsWindow.h"
#include "bakkesmod/plugin/bakkesmodplugin.h"
#include "bakkesmod/wrappers/GameObject/CarWrapper.h"
#include "test_module_entries.h"

namespace {

constexpr const char* kHitFunction = "Function TAGame.Car_TA.IsBumperHit";
[[maybe_unused]] constexpr int kVariables = 100000;
[[maybe_unused]] constexpr std::size_t kLineBytes = 1u << 20;

}  // namespace

class BigBreaker final : public BakkesMod::Plugin::BakkesModPlugin,
                         public BakkesMod::Plugin::PluginSettingsWindow {
public:
    void onLoad() override {
#if defined(PROBE_BREAKS_MANY_VARIABLES)
        for (int i = 0; i < kVariables; ++i)
            cvarManagerRef->registerCvar("probe_many_" + std::to_string(i), "1", "one of many",
                                         true, true, 0.0f, true, 10.0f, false);
#else
        cvarManagerRef->registerCvar("probe_level", "1", "a probe variable", true, true, 0.0f, true,
                                     10.0f, false);
#endif
        gameWrapperRef->HookEventWithCaller<CarWrapper>(
            kHitFunction, [this](CarWrapper, void*, std::string) { OnHit(); });
    }

    void onUnload() override {}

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
    void OnHit() {
#if defined(PROBE_BREAKS_MEGABYTE_LOG_LINES)
        cvarManagerRef->log("probe: " + std::string(kLineBytes, 'x'));
#endif
    }
};

TARVEL_TEST_MODULE_ENTRIES(BigBreaker, "BigBreaker")
