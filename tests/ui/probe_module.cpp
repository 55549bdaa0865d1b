// Small plug-ins that the settings-screen tests load next to Tarvel. One source, three modules:
//
//   UiVarOwner  registers, before Tarvel loads, the variables named in the environment variable
//               TARVEL_UI_OWNED (comma separated) with Tarvel's defaults. Tarvel's registration
//               then gets those back, and unloading UiVarOwner takes them away from the host:
//               the way a test shows Tarvel's panel with a variable missing.
//   UiWatcher   adds a change callback to each of Tarvel's three variables and logs every change
//               it is told of, "watch: NAME OLD -> NEW", so a test sees each setValue the panel
//               makes, in the step in which the game thread runs its callbacks.
//   UiThrower   a settings panel whose DrawSettings throws.
//   UiSloppy    a settings panel that leaves an identifier scope and a child window open.
#include <imgui.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

#include "bakkesmod/plugin/PluginSettingsWindow.h"
#include "bakkesmod/plugin/bakkesmodplugin.h"
#include "boost/names.h"
#include "test_module_entries.h"

namespace {

const std::string kWatchPrefix{"watch: "};

class Probe : public BakkesMod::Plugin::BakkesModPlugin
#if defined(UI_PROBE_THROWER) || defined(UI_PROBE_SLOPPY)
    ,
              public BakkesMod::Plugin::PluginSettingsWindow
#endif
{
public:
    void onLoad() override {
#if defined(UI_PROBE_OWNER)
        const char* owned = std::getenv("TARVEL_UI_OWNED");
        std::string names = owned ? owned : "";
        while (!names.empty()) {
            const std::size_t comma = names.find(',');
            const std::string name = names.substr(0, comma);
            names = comma == std::string::npos ? "" : names.substr(comma + 1);
            if (name == tarvel::kEnabledCvar) {
                cvarManagerRef->registerCvar(name, tarvel::kEnabledDefault,
                                             tarvel::kEnabledDescription, true, true, 0.0f, true,
                                             1.0f, true);
            } else if (name == tarvel::kIncrementCvar) {
                cvarManagerRef->registerCvar(name, tarvel::kIncrementDefault,
                                             tarvel::kIncrementDescription, true, true, 0.0f, false,
                                             0.0f, true);
            } else if (name == tarvel::kDelayCvar) {
                cvarManagerRef->registerCvar(name, tarvel::kDelayDefault, tarvel::kDelayDescription,
                                             true, true, 0.0f, false, 0.0f, true);
            }
        }
#elif defined(UI_PROBE_WATCHER)
        for (const std::string* name :
             {&tarvel::kEnabledCvar, &tarvel::kIncrementCvar, &tarvel::kDelayCvar}) {
            CVarWrapper cvar = cvarManagerRef->getCvar(*name);
            if (!cvar)
                continue;
            auto manager = cvarManagerRef;
            cvar.addOnValueChanged([manager, name](std::string oldValue, CVarWrapper changed) {
                manager->log(kWatchPrefix + *name + " " + oldValue + " -> " +
                             changed.getStringValue());
            });
        }
#endif
    }

#if defined(UI_PROBE_THROWER) || defined(UI_PROBE_SLOPPY)
#if defined(UI_PROBE_THROWER)
    // Leaves columns open when it throws: the screen must close them to end its frame.
    void DrawSettings() override {
        ImGui::TextUnformatted("about to throw");
        ImGui::Columns(2, nullptr, true);
        throw std::runtime_error("the probe panel fails on purpose");
    }
#else
    void DrawSettings() override {
        ImGui::PushID("forgotten");
        ImGui::BeginChild("left open", ImVec2(0, 40), true);
        ImGui::TextUnformatted("sloppy");
    }
#endif
    std::string GetSettingsName() override {
        return UI_PROBE_NAME;
    }
    void AttachImGuiContext(std::uintptr_t ctx) override {
        ImGui::SetCurrentContext(reinterpret_cast<ImGuiContext*>(ctx));
    }
#endif
};

}  // namespace

TARVEL_TEST_MODULE_ENTRIES(Probe, UI_PROBE_NAME)
