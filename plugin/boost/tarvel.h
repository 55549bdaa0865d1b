#pragma once
// Tarvel: the plug-in class. A bumper hit raises the hit player's speed multiplier; after a short
// delay, if that player took no further hit, their car's velocity is multiplied by it.
#include <cstdint>
#include <memory>
#include <string>

#include "bakkesmod/plugin/PluginSettingsWindow.h"
#include "bakkesmod/plugin/bakkesmodplugin.h"

class NetcodeManager;

class Tarvel : public BakkesMod::Plugin::BakkesModPlugin,
               public BakkesMod::Plugin::PluginSettingsWindow {
public:
    static constexpr int kSlotCount = 8;

    Tarvel();
    ~Tarvel() override;

    // --- host calls (boost/tarvel.cpp)
    void onLoad() override;

    // --- the settings panel (ui/settings_panel.cpp), drawn on the host's render thread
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
    float LoadMultiplier(int slot) const;
    void StoreMultiplier(int slot, float value);

    float multiplierIncrement = 0.1f;
    float multipliers[kSlotCount] = {};
    std::int32_t hitCounts[kSlotCount] = {};
    float boostDelay = 0.069f;
    std::shared_ptr<NetcodeManager> netcode;
};
