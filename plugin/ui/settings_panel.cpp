// Tarvel's panel on the host's settings screen.
//
// The host draws it on its render thread, once per frame in which the panel shows, inside a
// window of the host's own. The panel keeps nothing between frames: each frame it looks the three
// variables up by name, draws their widgets from the values the host reports, and writes a value
// back only in the frame in which its widget reports a change. A variable that is missing ends
// the drawing at that point, silently.
//
// Threads: the variable getters and setValue are allowed on the render thread; the change
// callbacks a set starts here (which write multiplierIncrement, boostDelay and the hooks) run on
// the game thread, by the rule at CVarWrapper::setValue. The multipliers are read through
// LoadMultiplier, the atomic view the game thread writes through, so a cell may show a value one
// frame old.
//
// Nothing here allocates per frame: the names are the rule's string constants (boost/names.h),
// passed by reference to getCvar; the labels and texts are literals; and Dear ImGui formats the
// numbers into the context's own buffers.
#include <cmath>

#include <imgui.h>

#include <string>

#include "boost/names.h"
#include "boost/tarvel.h"

namespace {

constexpr const char* kEnableLabel = "Enable Tarvel";
constexpr const char* kRuleLine1 =
    "After a player is hit, their speed is multiplied by 1 + their multiplier";
constexpr const char* kRuleLine2 =
    "Their multiplier is the number of times they've been hit times this increment value";
constexpr const char* kIncrementLabel = "Increment";
constexpr float kIncrementMin = 0.0f;
constexpr float kIncrementMax = 2.0f;
constexpr const char* kDelayLabel = "delay";
// The same 32-bit value as the default of tarvel_delay: the shortest delay the slider offers.
constexpr float kDelayMin = 0.069f;
constexpr float kDelayMax = 2.0f;
constexpr const char* kDelayTooltip = "Time in seconds until the hit player speeds up";
constexpr const char* kSliderFormat = "%.3f";
// Linear sliders: the legacy overload's power argument, kept at 1.
constexpr float kSliderPower = 1.0f;
constexpr const char* kMultipliersHeading = "Multipliers";
constexpr const char* kCellFormat = "%f";
constexpr const char* kCredits[] = {
    "Tarvel: bumps build up speed, the last hit of a series gives the boost",
    "Plug-in by the Tarvel developers",
    "Built on BakkesMod and Dear ImGui",
};

}  // namespace

void Tarvel::DrawSettings() {
    // Handles are locals: they are released when the drawing ends, the last one first, at
    // whichever step it ends.
    CVarWrapper enabledVariable = cvarManagerRef->getCvar(tarvel::kEnabledCvar);
    if (!enabledVariable)
        return;
    bool enabled = enabledVariable.getBoolValue();
    if (ImGui::Checkbox(kEnableLabel, &enabled))
        enabledVariable.setValue(enabled ? 1 : 0);

    CVarWrapper incrementVariable = cvarManagerRef->getCvar(tarvel::kIncrementCvar);
    if (!incrementVariable)
        return;
    float increment = incrementVariable.getFloatValue();
    ImGui::TextUnformatted(kRuleLine1);
    ImGui::TextUnformatted(kRuleLine2);
    // A typed value too big for a float ("1e39") comes out of the slider as infinity: no value a
    // variable can hold, so it is not written.
    if (ImGui::SliderFloat(kIncrementLabel, &increment, kIncrementMin, kIncrementMax, kSliderFormat,
                           kSliderPower) &&
        std::isfinite(increment)) {
        incrementVariable.setValue(increment);
    }

    CVarWrapper delayVariable = cvarManagerRef->getCvar(tarvel::kDelayCvar);
    if (!delayVariable)
        return;
    float delay = delayVariable.getFloatValue();
    if (ImGui::SliderFloat(kDelayLabel, &delay, kDelayMin, kDelayMax, kSliderFormat,
                           kSliderPower) &&
        std::isfinite(delay)) {
        delayVariable.setValue(delay);
    }
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("%s", kDelayTooltip);

    ImGui::TextUnformatted(kMultipliersHeading);
    ImGui::Separator();
    ImGui::Columns(kSlotCount, nullptr, true);
    for (int slot = 0; slot < kSlotCount; ++slot) {
        ImGui::Text(kCellFormat, static_cast<double>(LoadMultiplier(slot)));
        ImGui::NextColumn();
    }
    ImGui::Columns(1);
    for (const char* line : kCredits)
        ImGui::TextUnformatted(line);
}

std::string Tarvel::GetSettingsName() {
    return tarvel::kSettingsName;
}

void Tarvel::AttachImGuiContext(std::uintptr_t ctx) {
    ImGui::SetCurrentContext(reinterpret_cast<ImGuiContext*>(ctx));
}
