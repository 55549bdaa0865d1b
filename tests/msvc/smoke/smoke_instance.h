#pragma once
// The instance of the MSVC-ABI smoke module (smoke_module.cpp), as the module and its loader
// (smoke_loader.cpp) both see it. It has the shape of a plug-in's instance, in core C++ only:
// a first base shaped as BakkesModPlugin (onLoad and onUnload in that slot order, no virtual
// destructor), a second shaped as PluginSettingsWindow (its virtual destructor first, then
// DrawSettings, the settings name, AttachImGuiContext), and the loader reaches the second from
// the first by a run-time cast, as the host does. The SDK's own classes hold standard-library
// objects, which this build has no library for.
#include <stdint.h>

namespace smoke {

class PluginBase {
public:
    virtual void onLoad();
    virtual void onUnload();

    int loads = 0;
    int unloads = 0;
};

class SettingsWindow {
public:
    virtual ~SettingsWindow() = default;
    virtual void DrawSettings() = 0;
    // The SDK's returns a std::string.
    virtual const char* GetSettingsName() = 0;
    virtual void AttachImGuiContext(uintptr_t context) = 0;
};

// What the loader can read of the instance besides the virtual calls.
struct InstanceState {
    // Counts up from 1 with every instance the module makes.
    int serial = 0;
    // The context AttachImGuiContext was given, and the one current when DrawSettings last ran.
    uintptr_t attachedContext = 0;
    uintptr_t drawnInContext = 0;
    // DrawSettings' own check of Dear ImGui's release and data layout against the host's.
    bool imguiLayoutMatches = false;
    int framesDrawn = 0;
    // Set by the loader: where the destructor reports that it ran (counting up).
    int* destroyed = nullptr;
};

// The instance: both bases, in the plug-in's order, and its state.
class Instance : public PluginBase, public SettingsWindow {
public:
    InstanceState state;
};

}  // namespace smoke
