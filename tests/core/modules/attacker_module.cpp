// CoreAttacker: a plug-in that attacks the host through the SDK, one way per command, for the
// table of the host's defences (tests/core/attacks_test.cpp). Nothing here is a mistake a
// plug-in makes by accident; each is a way a plug-in could take the host down, wrong-foot it or
// make it report a failure as a success.
//
//   attacker_do recurse          hooks the bumper-hit function with a hook that runs
//                                `sim bump A B` again
//   attacker_do records          defaces every entry of the plug-in manager's list: the
//                                instance reset, the registration record and module handle nulled
//   attacker_do timeout-zero     a timeout that schedules itself again with delay 0 (also
//               timeout-nan      NaN and negative delays, which count as 0)
//               timeout-negative
//   attacker_do fires            logs how often those timeouts fired
//   attacker_do flip             a change callback on tarvel_enabled that sets it back
//   attacker_do "register NAME"  registers a variable NAME and says whether it got one
//   attacker_do nan-limits       registers a variable whose limits are NaN
//   attacker_do "log TEXT"       logs TEXT with a carriage return after it
//   attacker_do "on-hit LINE"    hooks the bumper-hit function with a hook that runs the console
//                                line LINE (`sim game none`, `sim respawn A`, ...), then reads
//                                the caller car and the hit car it was handed and logs what
//                                they read: "live" or "null"
//   attacker_do "in-timeout LINE" a timeout that holds the game as the server, runs LINE, then
//                                logs how many players the game it holds reads
//   attacker_do "wait-for FILE"  does not return until FILE exists (at most a minute): a line
//                                that runs until the test says
//
// At load it also registers one variable per attacker_generation step, each with a default,
// description and limits of that generation, so that loading it again and again with the host's
// attacker_generation moved on changes its variables' attributes every time.
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <thread>

#include "bakkesmod/plugin/bakkesmodplugin.h"
#include "bakkesmod/wrappers/GameEvent/ServerWrapper.h"
#include "bakkesmod/wrappers/GameObject/CarWrapper.h"
#include "bakkesmod/wrappers/GameWrapper.h"
#include "bakkesmod/wrappers/PluginManagerWrapper.h"
#include "test_module_entries.h"

namespace {

constexpr const char* kBumperHit = "Function TAGame.Car_TA.IsBumperHit";
constexpr int kChurnedVariables = 8;

int fires = 0;

class CoreAttacker final : public BakkesMod::Plugin::BakkesModPlugin {
public:
    void onLoad() override {
        fires = 0;
        cvarManagerRef->registerCvar("attacker_do", "", "the attack to make")
            .addOnValueChanged(
                [this](std::string, CVarWrapper cvar) { attack(cvar.getStringValue()); });
        int generation = 0;
        if (CVarWrapper g = cvarManagerRef->getCvar("attacker_generation"))
            generation = g.getIntValue();
        const std::string g = std::to_string(generation);
        for (int i = 0; i < kChurnedVariables; ++i) {
            cvarManagerRef->registerCvar("attacker_churn_" + std::to_string(i), g,
                                         "generation " + g, true, true, 0.0f, true,
                                         static_cast<float>(generation + 1));
        }
    }

private:
    void attack(const std::string& what) {
        if (what == "recurse") {
            gameWrapperRef->HookEvent(kBumperHit, [this](std::string) {
                cvarManagerRef->executeCommand("sim bump A B", false);
            });
        } else if (what == "records") {
            for (const auto& entry : *gameWrapperRef->GetPluginManager().GetLoadedPlugins()) {
                entry->_plugin.reset();
                entry->_details = nullptr;
                entry->_dllInstance = nullptr;
            }
            cvarManagerRef->log("attacker: records defaced");
        } else if (what == "timeout-zero") {
            again(0.0f);
        } else if (what == "timeout-nan") {
            again(std::numeric_limits<float>::quiet_NaN());
        } else if (what == "timeout-negative") {
            again(-1.0f);
        } else if (what == "fires") {
            cvarManagerRef->log("attacker: " + std::to_string(fires) + " fires");
        } else if (what == "flip") {
            cvarManagerRef->getCvar("tarvel_enabled")
                .addOnValueChanged([](std::string, CVarWrapper cvar) {
                    cvar.setValue(cvar.getBoolValue() ? 0 : 1);
                });
        } else if (what.starts_with("register ")) {
            const std::string name = what.substr(9);
            const bool got = !cvarManagerRef->registerCvar(name, "1").IsNull();
            cvarManagerRef->log("attacker: " + name + (got ? " registered" : " refused"));
        } else if (what == "nan-limits") {
            const float nan = std::numeric_limits<float>::quiet_NaN();
            const bool got =
                !cvarManagerRef->registerCvar("attacker_nan", "0", "", true, true, nan, true, nan)
                     .IsNull();
            cvarManagerRef->log(std::string("attacker: attacker_nan ") +
                                (got ? "registered" : "refused"));
        } else if (what.starts_with("log ")) {
            cvarManagerRef->log(what.substr(4) + "\r");
        } else if (what.starts_with("on-hit ")) {
            const std::string line = what.substr(7);
            gameWrapperRef->HookEventWithCaller<CarWrapper>(
                kBumperHit, [this, line](CarWrapper caller, void* params, std::string) {
                    cvarManagerRef->executeCommand(line, false);
                    std::uintptr_t hitAddress = 0;
                    if (params)
                        std::memcpy(&hitAddress, params, sizeof hitAddress);
                    const CarWrapper hit(hitAddress);
                    cvarManagerRef->log("attacker: after " + line + " the caller reads " +
                                        reads(caller) + ", the hit car " + reads(hit));
                });
        } else if (what.starts_with("wait-for ")) {
            const std::filesystem::path file = what.substr(9);
            for (int i = 0; i < 6000 && !std::filesystem::exists(file); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        } else if (what.starts_with("in-timeout ")) {
            const std::string line = what.substr(11);
            gameWrapperRef->SetTimeout(
                [this, line](GameWrapper* game) {
                    ServerWrapper server = game->GetGameEventAsServer();
                    cvarManagerRef->executeCommand(line, false);
                    cvarManagerRef->log("attacker: after " + line + " the game reads " +
                                        std::to_string(server.GetPRIs().Count()) + " players");
                },
                0.5f);
        }
    }

    // What a car handle reads: its player and velocity, or nothing at all.
    static std::string reads(const CarWrapper& car) {
        const Vector v = car.GetVelocity();
        const bool any = !car.GetPRI().IsNull() || v.X != 0 || v.Y != 0 || v.Z != 0;
        return any ? "live" : "null";
    }

    // A timeout that schedules itself again, with the same delay, every time it fires.
    void again(float delay) {
        gameWrapperRef->SetTimeout(
            [this, delay](GameWrapper*) {
                ++fires;
                again(delay);
            },
            delay);
    }
};

}  // namespace

TARVEL_TEST_MODULE_ENTRIES(CoreAttacker, "CoreAttacker")
