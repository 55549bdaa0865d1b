#pragma once
#include <cstdint>
#include <string>

namespace BakkesMod::Plugin {

// The settings-window interface. A plug-in that has a panel on the host's settings screen
// derives from it as well as from BakkesModPlugin; the host finds it by a run-time cast of the
// instance.
//
// The host asks GetSettingsName once, when the plug-in is loaded. It calls AttachImGuiContext
// before the first DrawSettings, and DrawSettings once per frame in which the panel shows, inside
// a window of the host's own titled with that name. Those two run on the host's render thread,
// never on the game thread, so a panel may call only what the render thread may (the tags of
// CVarWrapper's members say which).
class PluginSettingsWindow {
public:
    virtual ~PluginSettingsWindow() = default;

    // Draws the panel into the current window of the host's Dear ImGui context.
    // [render thread]
    virtual void DrawSettings() = 0;
    // The panel's name, shown as its window title.
    // [game thread]
    virtual std::string GetSettingsName() = 0;
    // Makes the host's context (an ImGuiContext*) the current context of the module's Dear ImGui.
    // [render thread]
    virtual void AttachImGuiContext(std::uintptr_t ctx) = 0;
};

}  // namespace BakkesMod::Plugin
