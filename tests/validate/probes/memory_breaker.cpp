// ValidateProbe*: plug-ins that each make one memory error of the kind only a checker of memory
// sees in a build without sanitizers (PROBE_BREAKS_*, chosen at build time), on hits of the
// bumper-hit function: a read and a write of freed memory from a pending timeout, a read past the
// end of a block, a decision on an uninitialised value, a free of a pointer into a block, a block
// lost on every hit. A plain run mostly passes them; `--memcheck` fails each, naming the
// function and line.
#include <imgui.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "bakkesmod/plugin/PluginSettingsWindow.h"
#include "bakkesmod/plugin/bakkesmodplugin.h"
#include "bakkesmod/wrappers/GameObject/CarWrapper.h"
#include "test_module_entries.h"

namespace {

constexpr const char* kHitFunction = "Function TAGame.Car_TA.IsBumperHit";

// Kept out of reach of the optimiser (and of the compiler's own warnings), so that each error
// happens as written.
volatile int sink = 0;
volatile int pastTheEnd = 8;
int* volatile lastCopy = nullptr;

}  // namespace

class MemoryBreaker final : public BakkesMod::Plugin::BakkesModPlugin,
                            public BakkesMod::Plugin::PluginSettingsWindow {
public:
    void onLoad() override {
        cvarManagerRef->registerCvar("probe_level", "1", "a probe variable", true, true, 0.0f, true,
                                     10.0f, false);
        gameWrapperRef->HookEventWithCaller<CarWrapper>(
            kHitFunction, [this](CarWrapper, void*, std::string) { OnHit(); });
    }

    void DrawSettings() override {
        bool on = true;
        ImGui::Checkbox("Probe switch", &on);
    }
    std::string GetSettingsName() override { return "Probe"; }
    void AttachImGuiContext(std::uintptr_t context) override {
        ImGui::SetCurrentContext(reinterpret_cast<ImGuiContext*>(context));
    }

private:
    void OnHit() {
        ++hits_;
        if (hits_ != 3)
            return;
#if defined(PROBE_BREAKS_USE_AFTER_FREE)
        // The count lives in a block the timeout still points at when it fires.
        int* count = new int(hits_);
        gameWrapperRef->SetTimeout(
            [count](GameWrapper*) {
                sink = *count;
                *count = 0;
            },
            0.01f);
        delete count;
#elif defined(PROBE_BREAKS_OUT_OF_BOUNDS)
        int* slots = static_cast<int*>(std::malloc(8 * sizeof(int)));
        for (int i = 0; i < 8; ++i)
            slots[i] = i;
        sink = slots[pastTheEnd];
        std::free(slots);
#elif defined(PROBE_BREAKS_UNINITIALISED)
        int* volatile level = static_cast<int*>(std::malloc(sizeof(int)));
        if (*level > 5)
            sink = 1;
        std::free(level);
#elif defined(PROBE_BREAKS_INVALID_FREE)
        char* text = static_cast<char*>(std::malloc(32));
        char* volatile inside = text + 8;
        std::free(inside);
#elif defined(PROBE_BREAKS_DEFINITELY_LOST)
        // A copy of the hit's count that nobody frees, or can: its address, kept where the
        // compiler cannot drop the block, is gone the moment after.
        int* copy = new int[16];
        copy[0] = hits_;
        lastCopy = copy;
        lastCopy = nullptr;
#endif
    }

    int hits_ = 0;
};

TARVEL_TEST_MODULE_ENTRIES(MemoryBreaker, "MemoryBreaker")
