// One frame of Tarvel's settings panel in a headless Dear ImGui context (fixed display size and
// time step, no renderer), next to a frame that draws the same widgets, with the same labels,
// ranges and formats, from plain local values. Tarvel is loaded by the emulated host, so each
// DrawSettings frame pays the real variable look-ups by name and the value reads.
//
// Counters, per frame:
//   allocs/frame         operator new calls during the frame, by anyone (host and SDK included)
//   module_allocs/frame  those whose caller is code of Tarvel.dll
// Dear ImGui allocates through malloc, so neither counts its own buffers. check_module_allocs
// (switching the rule on and off once, before measuring) shows that the counting sees the
// module's own allocations at all.
//
// Run: build/bench/bin/bench_ui_frame --benchmark_counters_tabular=true
#include <benchmark/benchmark.h>
#include <imgui.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <new>
#include <string>

#include "bakkesmod/plugin/PluginSettingsWindow.h"
#include "bakkesmod/plugin/bakkesmodplugin.h"
#include "bakkesmod/wrappers/PluginManagerWrapper.h"
#include "core/host.h"
#include "measure/alloc_counter.h"
#include "ui/headless_context.h"
#include "ui/panel_host.h"

namespace fs = std::filesystem;

namespace {

constexpr float kDisplayWidth = 720.0f;
constexpr float kDisplayHeight = 600.0f;

// A headless Dear ImGui context and one window per frame, as the settings screen draws it. The
// benchmark's thread holds the turn at Dear ImGui and keeps the context current throughout.
class Frames {
public:
    Frames()
        : context_({.displaySize = ImVec2(kDisplayWidth, kDisplayHeight)}),
          turn_(tarvel::ui::imguiTurn()),
          current_(context_) {
        // The mouse rests over the window but away from every widget.
        ImGui::GetIO().MousePos = ImVec2(kDisplayWidth - 40.0f, 270.0f);
    }
    ImGuiContext* context() const { return context_.get(); }

    template <typename Draw>
    void frame(Draw&& draw) {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(16.0f, 16.0f), ImGuiCond_FirstUseEver);
        ImGui::SetNextWindowSize(ImVec2(688.0f, 280.0f), ImGuiCond_FirstUseEver);
        ImGui::Begin("Tarvel###bench", nullptr, ImGuiWindowFlags_NoSavedSettings);
        draw();
        ImGui::End();
        ImGui::Render();
    }

private:
    tarvel::ui::HeadlessContext context_;
    std::lock_guard<std::mutex> turn_;
    tarvel::ui::HeadlessContext::Current current_;
};

// The panel's widgets from plain values: what a frame costs without the look-ups and reads.
struct PlainPanel {
    bool enabled = false;
    float increment = 0.1f;
    float delay = 0.069f;
    float multipliers[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    int writes = 0;

    void draw() {
        bool flag = enabled;
        if (ImGui::Checkbox("Enable Tarvel", &flag))
            ++writes;
        float inc = increment;
        ImGui::TextUnformatted(
            "After a player is hit, their speed is multiplied by 1 + their multiplier");
        ImGui::TextUnformatted(
            "Their multiplier is the number of times they've been hit times this increment value");
        if (ImGui::SliderFloat("Increment", &inc, 0.0f, 2.0f, "%.3f", 1.0f))
            ++writes;
        float del = delay;
        if (ImGui::SliderFloat("delay", &del, 0.069f, 2.0f, "%.3f", 1.0f))
            ++writes;
        if (ImGui::IsItemHovered())
            ImGui::SetTooltip("%s", "Time in seconds until the hit player speeds up");
        ImGui::TextUnformatted("Multipliers");
        ImGui::Separator();
        ImGui::Columns(8, nullptr, true);
        for (float m : multipliers) {
            ImGui::Text("%f", static_cast<double>(m));
            ImGui::NextColumn();
        }
        ImGui::Columns(1);
        ImGui::TextUnformatted(
            "Tarvel: bumps build up speed, the last hit of a series gives the boost");
        ImGui::TextUnformatted("Plug-in by the Tarvel developers");
        ImGui::TextUnformatted("Built on BakkesMod and Dear ImGui");
    }
};

// A fresh host folder with Tarvel.dll, the host, and Tarvel loaded.
class PanelBench {
public:
    PanelBench() {
        folder_ = fs::temp_directory_path() / ("tarvel-bench-ui-" + std::to_string(::getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_ / "plugins");
        fs::create_directories(folder_ / "package");
        fs::copy_file(TARVEL_MODULE_FILE, folder_ / "plugins" / "Tarvel.dll");
        tarvel::host::Options options;
        options.hostFolder = folder_;
        options.packageFolder = folder_ / "package";
        host_ = std::make_unique<tarvel::host::Host>(options);
        host_->setLogSink(nullptr);
        ok_ = host_->execute("plugin load Tarvel").ok;
        // Let the netcode client's start-up attempts run out before measuring.
        host_->advance(60.0);
        const bool watching = tarvel::measure::watchModule("Tarvel.dll");
        if (LoadedPlugin* plugin = host_->findPlugin("Tarvel")) {
            window_ = dynamic_cast<BakkesMod::Plugin::PluginSettingsWindow*>(plugin->_plugin.get());
        }
        ok_ = ok_ && window_ != nullptr && watching;
        // Switching the rule on and off hooks and unhooks two game functions from Tarvel's own
        // code, which copies their names (longer than a short string): allocations the counter
        // must attribute to the module.
        const std::uint64_t before = tarvel::measure::allocations().module;
        host_->execute("tarvel_enabled 1");
        host_->execute("tarvel_enabled 0");
        selfCheck_ = tarvel::measure::allocations().module - before;
        if (ok_)
            window_->AttachImGuiContext(reinterpret_cast<std::uintptr_t>(frames_.context()));
    }
    ~PanelBench() {
        host_.reset();
        tarvel::measure::stopWatching();
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    bool ok() const { return ok_; }
    std::uint64_t selfCheck() const { return selfCheck_; }
    Frames& frames() { return frames_; }
    BakkesMod::Plugin::PluginSettingsWindow& window() { return *window_; }

private:
    Frames frames_;
    fs::path folder_;
    std::unique_ptr<tarvel::host::Host> host_;
    BakkesMod::Plugin::PluginSettingsWindow* window_ = nullptr;
    std::uint64_t selfCheck_ = 0;
    bool ok_ = false;
};

template <typename Draw>
void RunFrames(benchmark::State& state, Frames& frames, Draw&& draw) {
    for (int i = 0; i < 100; ++i)
        frames.frame(draw);  // let the window settle
    const tarvel::measure::AllocationCounts before = tarvel::measure::allocations();
    for (auto _ : state)
        frames.frame(draw);
    const double n = static_cast<double>(state.iterations());
    state.counters["allocs/frame"] =
        static_cast<double>(tarvel::measure::allocations().all - before.all) / n;
    state.counters["module_allocs/frame"] =
        static_cast<double>(tarvel::measure::allocations().module - before.module) / n;
}

void BM_DrawSettingsFrame(benchmark::State& state) {
    PanelBench bench;
    // Shows that the counting sees the module's own allocations at all.
    state.counters["check_module_allocs"] = static_cast<double>(bench.selfCheck());
    if (!bench.ok()) {
        state.SkipWithError("set-up failed: Tarvel did not load with a settings panel");
        return;
    }
    RunFrames(state, bench.frames(), [&] { bench.window().DrawSettings(); });
}
BENCHMARK(BM_DrawSettingsFrame);

void BM_PlainWidgetsFrame(benchmark::State& state) {
    Frames frames;
    PlainPanel panel;
    RunFrames(state, frames, [&] { panel.draw(); });
    if (panel.writes != 0)
        state.SkipWithError("a frame without input reported a change");
}
BENCHMARK(BM_PlainWidgetsFrame);

}  // namespace

BENCHMARK_MAIN();
