#pragma once
#include <cstdint>
#include <string>

namespace BakkesMod::Plugin {

// The settings-window interface. A plug-in that has a panel on the host's settings screen
// derives from it as well as from BakkesModPlugin; the host finds it by a run-time cast of the
// instance.
//
// The host calls AttachImGuiContext before the first DrawSettings, and DrawSettings once per frame
// in which the panel shows, inside a window of the host's own titled with GetSettingsName. These
// run on the host's render thread, not on the game thread (see CVarWrapper for what that thread
// may call).
class PluginSettingsWindow {
public:
    virtual ~PluginSettingsWindow() = default;

    // Draws the panel into the current window of the host's Dear ImGui context.
    virtual void DrawSettings() = 0;
    // The panel's name, shown as its window title.
    virtual std::string GetSettingsName() = 0;
    // Makes the host's context (an ImGuiContext*) the current context of the module's Dear ImGui.
    virtual void AttachImGuiContext(std::uintptr_t ctx) = 0;
};

}  // namespace BakkesMod::Plugin
