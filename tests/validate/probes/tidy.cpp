// ValidateProbeTidy: a well-behaved plug-in that uses much of what the host offers, so that the
// validator's own tests see it pass: variables with and without limits, a binding, change
// callbacks that set another variable of its own, hooks before and after both game functions
// (added and removed as it is switched), timeouts that find the game again, work handed to the
// game thread, a panel with a child window, an identifier scope and a tooltip, a file of its own
// in its data folder. It changes the locale and the floating-point environment inside a call and
// puts them back before it returns. Built with PROBE_BREAKS_JOIN_AT_UNLOAD
// (ValidateProbeJoinAtUnload) it also keeps a worker thread from its load, which its unload stops
// and joins right before it returns: nothing is left.
#include <imgui.h>

#include <cfenv>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <locale>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "bakkesmod/plugin/PluginSettingsWindow.h"
#include "bakkesmod/plugin/bakkesmodplugin.h"
#include "bakkesmod/wrappers/GameEvent/ServerWrapper.h"
#include "bakkesmod/wrappers/GameObject/CarWrapper.h"
#include "bakkesmod/wrappers/GameObject/PriWrapper.h"
#include "test_module_entries.h"

namespace {

const std::string kHit = "Function TAGame.Car_TA.IsBumperHit";
const std::string kCountdown = "Function GameEvent_Soccar_TA.Countdown.BeginState";
const std::string kRatio = "tidy_ratio";
const std::string kOn = "tidy_on";
const std::string kLabel = "tidy_label";

}  // namespace

class Tidy final : public BakkesMod::Plugin::BakkesModPlugin,
                   public BakkesMod::Plugin::PluginSettingsWindow {
public:
    void onLoad() override {
#if defined(PROBE_BREAKS_JOIN_AT_UNLOAD)
        stopping_ = false;
        worker_ = std::thread([this] {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_; });
        });
#endif
        ratio_ = std::make_shared<float>(0.5f);
        CVarWrapper ratio =
            cvarManagerRef->registerCvar(kRatio, "0.5", "a fraction", true, true, 0.0f, true, 1.0f);
        ratio.bindTo(ratio_);
        ratio.addOnValueChanged([this](std::string, CVarWrapper cvar) {
            // Another variable of its own, set from a callback, within what it takes.
            cvarManagerRef->getCvar(kLabel).setValue(cvar.getFloatValue() > 0.5f ? "high" : "low");
        });
        cvarManagerRef->registerCvar(kLabel, "low", "a text of its own");
        CVarWrapper on =
            cvarManagerRef->registerCvar(kOn, "0", "switches it", true, true, 0.0f, true, 1.0f);
        on.addOnValueChanged(
            [this](std::string, CVarWrapper cvar) { switchTo(cvar.getBoolValue()); });
    }

    // What it keeps between sessions goes in the data folder the host gives plug-ins.
    void onUnload() override {
        switchTo(false);
        const std::filesystem::path data = gameWrapperRef->GetBakkesModPath() / "data" / "tidy";
        std::error_code ec;
        std::filesystem::create_directories(data, ec);
        std::ofstream(data / "last-session.txt") << "hits " << hits_ << "\n";
#if defined(PROBE_BREAKS_JOIN_AT_UNLOAD)
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        worker_.join();
#endif
    }

    void DrawSettings() override {
        bool on = cvarManagerRef->getCvar(kOn).getBoolValue();
        if (ImGui::Checkbox("Tidy switch", &on))
            cvarManagerRef->getCvar(kOn).setValue(on ? 1 : 0);
        float ratio = *ratio_;
        if (ImGui::SliderFloat("Tidy ratio", &ratio, 0.0f, 1.0f, "%.2f", 1.0f) &&
            std::isfinite(ratio))
            cvarManagerRef->getCvar(kRatio).setValue(ratio);
        if (ImGui::IsItemHovered())
            ImGui::SetTooltip("%s", "how much of a hit it keeps");
        ImGui::PushID("tidy");
        ImGui::BeginChild("tidy counts", ImVec2(0, 40), true);
        ImGui::Text("hits %d, landed %d", hits_, landed_);
        ImGui::EndChild();
        ImGui::PopID();
    }
    std::string GetSettingsName() override {
        return "Tidy";
    }
    void AttachImGuiContext(std::uintptr_t context) override {
        ImGui::SetCurrentContext(reinterpret_cast<ImGuiContext*>(context));
    }

private:
    void switchTo(bool on) {
        if (on == hooked_)
            return;
        hooked_ = on;
        if (!on) {
            gameWrapperRef->UnhookEvent(kHit);
            gameWrapperRef->UnhookEventPost(kHit);
            gameWrapperRef->UnhookEventPost(kCountdown);
            return;
        }
        gameWrapperRef->HookEventWithCaller<CarWrapper>(
            kHit, [this](CarWrapper caller, void*, std::string) { onHit(caller); });
        gameWrapperRef->HookEventPost(kHit, [this](std::string) { ++posts_; });
        gameWrapperRef->HookEventPost(kCountdown, [this](std::string) {
            hits_ = 0;
            gameWrapperRef->Execute([this](GameWrapper*) { ++landed_; });
        });
    }

    void onHit(CarWrapper caller) {
        if (!caller)
            return;
        ++hits_;
        // Work that wants another rounding and the classic locale gets them for its own span.
        const int rounding = std::fegetround();
        std::fesetround(FE_UPWARD);
        const std::locale before = std::locale::global(std::locale::classic());
        const float kept = std::nearbyint(*ratio_ * 10.0f) / 10.0f;
        std::locale::global(before);
        std::fesetround(rounding);
        gameWrapperRef->SetTimeout(
            [this, kept](GameWrapper* game) {
                ++landed_;
                ServerWrapper server = game->GetGameEventAsServer();
                if (!server)
                    return;
                ArrayWrapper<PriWrapper> players = server.GetPRIs();
                for (int i = 0; i < players.Count(); ++i) {
                    CarWrapper car = players.Get(i).GetCar();
                    if (!car)
                        continue;
                    Vector v = car.GetVelocity();
                    const float scale = 1.0f + 0.0f * kept;
                    if (std::isfinite(v.X) && std::isfinite(v.Y) && std::isfinite(v.Z))
                        car.SetVelocity(Vector{v.X * scale, v.Y * scale, v.Z * scale});
                }
            },
            0.02f);
    }

    std::shared_ptr<float> ratio_;
    bool hooked_ = false;
    int hits_ = 0, posts_ = 0, landed_ = 0;
#if defined(PROBE_BREAKS_JOIN_AT_UNLOAD)
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread worker_;
#endif
};

TARVEL_TEST_MODULE_ENTRIES(Tidy, "Tidy")
