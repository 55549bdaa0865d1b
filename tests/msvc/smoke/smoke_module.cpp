// The MSVC-ABI smoke module: the parts of Tarvel.dll that need no C++ standard library, built
// with clang-cl and lld-link in MSVC's ABI against Wine's UCRT and vcruntime (the CMake branch
// for MSVC, cmake/TarvelPlugin.cmake): the registration record of the SDK's own header, with its
// layout checks, under the plain name `exports`; a create and a release entry; the version
// resource of plugin/shell/Tarvel.rc; and a settings panel drawn with Dear ImGui 1.86 into the
// context the loader hands over.
//
// The SDK headers are read through the declaration-only stand-ins of tools/std-standins, so the
// record's type is the SDK's, with its create entry returning a std::shared_ptr<BakkesModPlugin>*.
// What that pointer points at here is no shared pointer (there is no library for one): a slot
// laid out as MSVC's std::shared_ptr is, the element pointer first and the control block second,
// holding the instance and no control block.
#include "bakkesmod/plugin/bakkesmodplugin.h"

#include "imgui.h"
#include "shell/version.h"
#include "smoke_instance.h"

#ifndef TARVEL_MAIN_SOURCE_FILE
#error "TARVEL_MAIN_SOURCE_FILE (the record's source path) must be defined by the build"
#endif

// A named namespace, not an anonymous one: MSVC's ABI names an anonymous namespace by a hash of
// the source file's path, which the type information of a class in it spells out, and the module
// would differ with the folder it is built in.
namespace smoke_module {

constexpr char kClassName[] = "Tarvel";
constexpr char kPluginName[] = "Tarvel";
constexpr char kPluginVersion[] = TARVEL_VERSION_TEXT;

int instancesMade = 0;

class SmokeInstance final : public smoke::Instance {
public:
    SmokeInstance() { state.serial = ++instancesMade; }
    ~SmokeInstance() override {
        if (state.destroyed != nullptr) {
            ++*state.destroyed;
        }
    }

    void onLoad() override { ++loads; }

    void DrawSettings() override {
        state.drawnInContext = reinterpret_cast<uintptr_t>(ImGui::GetCurrentContext());
        // The plug-in draws into the host's context with its own copy of the library, so the
        // two must be of one release and one data layout: Dear ImGui's own check of that.
        state.imguiLayoutMatches = IMGUI_CHECKVERSION();
        ImGui::Checkbox("Enable Tarvel", &enabled_);
        ImGui::SliderFloat("Multiplier increment", &increment_, 0.0f, 1.0f, "%.3f");
        ImGui::Separator();
        ImGui::Columns(2, "multipliers", false);
        for (int slot = 0; slot < 8; ++slot) {
            ImGui::Text("Player %d", slot + 1);
            ImGui::NextColumn();
            ImGui::Text("%.2f", 1.0);
            ImGui::NextColumn();
        }
        ImGui::Columns(1);
        ++state.framesDrawn;
    }
    const char* GetSettingsName() override { return kPluginName; }
    void AttachImGuiContext(uintptr_t context) override {
        state.attachedContext = context;
        ImGui::SetCurrentContext(reinterpret_cast<ImGuiContext*>(context));
    }

private:
    bool enabled_ = false;
    float increment_ = 0.1f;
};

// Shaped as MSVC's std::shared_ptr<T>: the element, then the control block (none here).
struct InstanceSlot {
    smoke::PluginBase* element = nullptr;
    void* control = nullptr;

    // The module's static clean-up: an instance never released is destroyed with the module.
    ~InstanceSlot() { Release(); }
    void Release() {
        // Through the complete object, never through the base without a virtual destructor.
        delete static_cast<SmokeInstance*>(element);
        element = nullptr;
    }
};
static_assert(sizeof(InstanceSlot) == 16, "MSVC's std::shared_ptr is two pointers");

InstanceSlot pluginInstance;

}  // namespace smoke_module

using smoke_module::kClassName;
using smoke_module::kPluginName;
using smoke_module::kPluginVersion;
using smoke_module::pluginInstance;
using smoke_module::SmokeInstance;

void smoke::PluginBase::onLoad() {}
void smoke::PluginBase::onUnload() {}

extern "C" {

BAKKESMOD_PLUGIN_EXPORT std::shared_ptr<BakkesMod::Plugin::BakkesModPlugin>* getPlugin() {
    if (pluginInstance.element == nullptr) {
        pluginInstance.element = new SmokeInstance();
    }
    return reinterpret_cast<std::shared_ptr<BakkesMod::Plugin::BakkesModPlugin>*>(&pluginInstance);
}

BAKKESMOD_PLUGIN_EXPORT void deleteMe() {
    pluginInstance.Release();
}

// The record as Tarvel's: constant-initialised (C++20's constinit), never written.
BAKKESMOD_PLUGIN_EXPORT extern constinit const BakkesMod::Plugin::PluginInfo exports;
constinit const BakkesMod::Plugin::PluginInfo exports = {
    BAKKESMOD_PLUGIN_API_VERSION,
    TARVEL_MAIN_SOURCE_FILE,
    kClassName,
    kPluginName,
    kPluginVersion,
    BakkesMod::Plugin::PLUGINTYPE_FREEPLAY,
    &getPlugin,
    &deleteMe,
};

}  // extern "C"
