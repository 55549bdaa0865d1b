// ValidateReference: the plug-in the validator times every check's calls against. It does what a
// plug-in of this host usually does, and little of it: a variable with a change callback, a hook
// on the bumper hit that schedules a timeout, a hook on the countdown, a panel with a checkbox and
// a slider. The validator ships it beside tarvel-host (lib/tarvel-host/ValidateReference.dll).
#include <imgui.h>

#include <cmath>
#include <memory>
#include <string>

#include "bakkesmod/plugin/PluginSettingsWindow.h"
#include "bakkesmod/plugin/bakkesmodplugin.h"
#include "bakkesmod/wrappers/GameObject/CarWrapper.h"
#include "validate/reference/reference.h"

namespace {

class Reference final : public BakkesMod::Plugin::BakkesModPlugin,
                        public BakkesMod::Plugin::PluginSettingsWindow {
public:
    void onLoad() override {
        level_ = std::make_shared<float>(1.0f);
        CVarWrapper level =
            cvarManagerRef->registerCvar(tarvel::validate::reference::kVariable, "1",
                                         "the reference's variable", true, true, 0.0f, true, 10.0f);
        level.bindTo(level_);
        level.addOnValueChanged([this](std::string, CVarWrapper cvar) {
            changes_ += cvar.getFloatValue() > 5.0f ? 1 : 0;
        });
        gameWrapperRef->HookEventWithCaller<CarWrapper>(
            tarvel::validate::reference::kHitFunction,
            [this](CarWrapper caller, void*, std::string) {
                if (!caller)
                    return;
                ++hits_;
                gameWrapperRef->SetTimeout([this](GameWrapper*) { ++landed_; }, 0.05f);
            });
        gameWrapperRef->HookEventPost(tarvel::validate::reference::kCountdownFunction,
                                      [this](std::string) { hits_ = 0; });
    }

    void DrawSettings() override {
        bool on = *level_ > 5.0f;
        if (ImGui::Checkbox(tarvel::validate::reference::kCheckbox, &on))
            cvarManagerRef->getCvar(tarvel::validate::reference::kVariable).setValue(on ? 10 : 1);
        float value = *level_;
        // A typed value too big for a float comes out as infinity: no value to set.
        if (ImGui::SliderFloat(tarvel::validate::reference::kSlider, &value, 0.0f, 10.0f, "%.1f",
                               1.0f) &&
            std::isfinite(value))
            cvarManagerRef->getCvar(tarvel::validate::reference::kVariable).setValue(value);
        ImGui::Text("hits %d, landed %d", hits_, landed_);
    }
    std::string GetSettingsName() override { return "Validator reference"; }
    void AttachImGuiContext(std::uintptr_t context) override {
        ImGui::SetCurrentContext(reinterpret_cast<ImGuiContext*>(context));
    }

private:
    std::shared_ptr<float> level_;
    int hits_ = 0;
    int landed_ = 0;
    int changes_ = 0;
};

std::shared_ptr<BakkesMod::Plugin::BakkesModPlugin> instance;

}  // namespace

extern "C" {
BAKKESMOD_PLUGIN_EXPORT extern const BakkesMod::Plugin::PluginInfo exports;
BAKKESMOD_PLUGIN_EXPORT std::shared_ptr<BakkesMod::Plugin::BakkesModPlugin>* getPlugin() {
    if (!instance)
        instance = std::make_shared<Reference>();
    return &instance;
}
BAKKESMOD_PLUGIN_EXPORT void deleteMe() {
    instance.reset();
}
constinit const BakkesMod::Plugin::PluginInfo exports = {
    BAKKESMOD_PLUGIN_API_VERSION,
    "host/validate/reference/reference_plugin.cpp",
    "Reference",
    "ValidateReference",
    "1.0",
    BakkesMod::Plugin::PLUGINTYPE_FREEPLAY,
    &getPlugin,
    &deleteMe};
}
