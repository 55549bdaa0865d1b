// CoreCrasher: a plug-in that crashes the host on request, one way per value of its variable,
// for the tests of what a crash says (tests/core/crash_test.cpp):
//
//   crasher_do recurse   calls itself until the game thread's stack runs out
//   crasher_do imgui     draws a Dear ImGui text from the change callback, outside any frame
//                        (after its settings panel was drawn once, so that it has a context)
//   crasher_do null      writes through a null pointer: a crash of no cause the host knows
//
// Its settings panel draws one line of text.
#include <imgui.h>

#include <cstdint>
#include <string>

#include "bakkesmod/plugin/PluginSettingsWindow.h"
#include "bakkesmod/plugin/bakkesmodplugin.h"
#include "test_module_entries.h"

namespace {

// Deeper than any stack: the compiler cannot know that.
volatile int bottom = 1 << 30;

// Each call keeps a page of its own on the stack, and the compiler can neither make the
// recursion a loop nor drop the buffer.
int deeper(int depth) {
    volatile char page[4096];
    page[0] = static_cast<char>(depth);
    if (depth == bottom)
        return page[0];
    return deeper(depth + 1) + page[0];
}

class CoreCrasher final : public BakkesMod::Plugin::BakkesModPlugin,
                          public BakkesMod::Plugin::PluginSettingsWindow {
public:
    void onLoad() override {
        cvarManagerRef->registerCvar("crasher_do", "", "the crash to make")
            .addOnValueChanged([](std::string, CVarWrapper cvar) { crash(cvar.getStringValue()); });
    }

    void DrawSettings() override { ImGui::TextUnformatted("the crasher's panel"); }
    std::string GetSettingsName() override { return "Crasher"; }
    void AttachImGuiContext(std::uintptr_t context) override {
        ImGui::SetCurrentContext(reinterpret_cast<ImGuiContext*>(context));
    }

private:
    static void crash(const std::string& how) {
        if (how == "recurse") {
            (void)deeper(0);
        } else if (how == "imgui") {
            ImGui::TextUnformatted("drawn from a change callback");
        } else if (how == "null") {
            volatile int* nowhere = nullptr;
            *nowhere = 1;
        }
    }
};

}  // namespace

TARVEL_TEST_MODULE_ENTRIES(CoreCrasher, "CoreCrasher")
