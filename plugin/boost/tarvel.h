#pragma once
// Tarvel: the plug-in class. A bumper hit raises the hit player's speed multiplier; after a short
// delay, if that player took no further hit, their car's velocity is multiplied by it.
//
// Thread contracts as tags, in the host's one form (host/core/host.h): [game thread],
// [render thread], [any thread].
#include <cstdint>
#include <memory>
#include <string>

#include "bakkesmod/plugin/PluginSettingsWindow.h"
#include "bakkesmod/plugin/bakkesmodplugin.h"
#include "boost/names.h"

class NetcodeManager;

// Its members are for the game thread, where the host calls in, but for those tagged otherwise.
// [game thread]
class Tarvel : public BakkesMod::Plugin::BakkesModPlugin,
               public BakkesMod::Plugin::PluginSettingsWindow {
public:
    static constexpr int kSlotCount = 8;

    // What the module's shell (shell/shell.cpp) hands the instance it makes: the module's
    // registration record, which the netcode client sends to name the plug-in, and the module's
    // slot for the host's console-variable manager, which onLoad fills and which the module's
    // static clean-up empties before the instance goes.
    Tarvel(const BakkesMod::Plugin::PluginInfo& record,
           std::shared_ptr<CVarManagerWrapper>& moduleCvarManager);
    ~Tarvel() override;
    // One instance is one set of callbacks at the host: a copy would share them.
    Tarvel(const Tarvel&) = delete;
    Tarvel& operator=(const Tarvel&) = delete;

    // --- host calls (boost/tarvel.cpp)
    void onLoad() override;

    // --- the settings panel (ui/settings_panel.cpp) [render thread]
    void DrawSettings() override;
    std::string GetSettingsName() override;
    void AttachImGuiContext(std::uintptr_t ctx) override;

    // --- the rule's state and handlers (boost/tarvel.cpp)
    void ResetSlots();
    void OnIncrementChanged(std::string oldValue, CVarWrapper cvar);
    void OnDelayChanged(std::string oldValue, CVarWrapper cvar);
    void OnEnabledChanged(std::string oldValue, CVarWrapper cvar);
    void OnBumperHit(CarWrapper caller, void* params, std::string eventName);
    void ApplyBoost(int slot, int expectedHitCount);
    ServerWrapper GetActiveServer();
    void OnNetcodeMessage(const std::string& message, PriWrapper sender);

    // The settings panel reads `multipliers` on the render thread while the game thread writes
    // them: every access from either thread goes through these relaxed atomic views, which cost
    // a plain load or store.
    // [game thread] [render thread]
    float LoadMultiplier(int slot) const;
    // [game thread] [render thread]
    void StoreMultiplier(int slot, float value);

    // The live instance of this module with that serial, or nullptr once it is gone.
    //
    // Every callback the rule hands the host (change handlers, hooks, boost timeouts) names its
    // instance by serial and looks it up here before it touches anything. A host that keeps a
    // plug-in's callbacks after the instance is destroyed then finds nothing and the callback
    // does nothing; and since serials are never reused, a callback of a destroyed instance never
    // reaches a newer one that happens to live at the same address. With one live instance (the
    // normal case) this is one comparison.
    // [game thread] like every callback
    static Tarvel* FindLive(std::uint64_t serial);
    std::uint64_t Serial() const { return serial_; }

    float multiplierIncrement = 0.1f;
    // [game thread] [render thread] through LoadMultiplier and StoreMultiplier only
    float multipliers[kSlotCount] = {};
    std::int32_t hitCounts[kSlotCount] = {};
    float boostDelay = 0.069f;
    std::shared_ptr<NetcodeManager> netcode;

private:
    const BakkesMod::Plugin::PluginInfo& record_;
    std::shared_ptr<CVarManagerWrapper>& moduleCvarManager_;
    // The module's record of live instances: an intrusive list, most recent first.
    std::uint64_t serial_;
    Tarvel* nextLive_;
};
