// SimProbe: a test plug-in that reports, through the SDK's handles, what the simulated game
// shows a plug-in: who bumps whom and what the game queries answer at the countdown. It lets the
// sim tests check the whole road (command, game function, host hook, handles) as a plug-in sees it.
#include <cstdio>
#include <memory>
#include <string>

#include "bakkesmod/plugin/bakkesmodplugin.h"
#include "bakkesmod/wrappers/GameObject/CarWrapper.h"
#include "test_module_entries.h"

namespace {

std::string describe(CarWrapper car) {
    if (!car)
        return "null";
    PriWrapper pri = car.GetPRI();
    if (!pri)
        return "car without player";
    return pri.GetPlayerName().ToString();
}

const char* same(std::uintptr_t a, std::uintptr_t b) {
    if (a == 0)
        return "none";
    return a == b ? "the game" : "another object";
}

class SimProbe : public BakkesMod::Plugin::BakkesModPlugin {
public:
    void onLoad() override {
        gameWrapperRef->HookEventWithCaller<CarWrapper>(
            "Function TAGame.Car_TA.IsBumperHit",
            [this](CarWrapper caller, void* params, std::string) {
                std::uintptr_t hit = 0;
                if (params)
                    hit = *static_cast<const std::uintptr_t*>(params);
                cvarManagerRef->log("probe: bump caller " + describe(caller) + ", hit " +
                                    describe(CarWrapper(hit)));
            });
        gameWrapperRef->HookEventWithCaller<ServerWrapper>(
            "Function GameEvent_Soccar_TA.Countdown.BeginState",
            [this](ServerWrapper caller, void*, std::string) {
                GameWrapper& g = *gameWrapperRef;
                const std::uintptr_t self = caller.memory_address;
                GameSettingPlaylistWrapper playlist = caller.GetPlaylist();
                char line[256];
                std::snprintf(line, sizeof line,
                              "probe: countdown: in game %d, online %d, replay %d, online game %s, "
                              "server %s, playlist %d, players %d",
                              g.IsInGame(), g.IsInOnlineGame(), g.IsInReplay(),
                              same(g.GetOnlineGame().memory_address, self),
                              same(g.GetGameEventAsServer().memory_address, self),
                              playlist ? playlist.GetPlaylistId() : -1, caller.GetPRIs().Count());
                cvarManagerRef->log(line);
            });
    }
};

}  // namespace

TARVEL_TEST_MODULE_ENTRIES(SimProbe, "SimProbe")
