// The bump-boost rule: its console variables, its slot table, the two game hooks, the hit
// handler and the delayed boost.
#include "boost/tarvel.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <type_traits>
#include <utility>

#include "bakkesmod/wrappers/Engine/ArrayWrapper.h"
#include "bakkesmod/wrappers/GameEvent/GameSettingPlaylistWrapper.h"
#include "bakkesmod/wrappers/GameEvent/ServerWrapper.h"
#include "bakkesmod/wrappers/GameObject/CarWrapper.h"
#include "bakkesmod/wrappers/GameObject/PriWrapper.h"
#include "bakkesmod/wrappers/wrapperstructs.h"
#include "netcode/netcode_manager.h"

using tarvel::kBumperHitEvent;
using tarvel::kCountdownEvent;
using tarvel::kDelayCvar;
using tarvel::kDelayDefault;
using tarvel::kDelayDescription;
using tarvel::kEnabledCvar;
using tarvel::kEnabledDefault;
using tarvel::kEnabledDescription;
using tarvel::kHitTooSoonLine;
using tarvel::kIncrementCvar;
using tarvel::kIncrementDefault;
using tarvel::kIncrementDescription;

namespace {

// The only playlist in which an online game gets boosts.
constexpr int kBoostPlaylistId = 24;
// The team number of a player on no team.
constexpr unsigned char kNoTeam = 255;
// The fastest a car can go in any game, in unreal units a second: the field (about 10,000 uu
// long) crossed a thousand times a second. A boost past it is no speed a game can hold.
constexpr double kMostSpeed = 1e7;

// The module's live instances (see Tarvel::FindLive). Plain data with no destructor, so it is
// usable at any point of the module's static clean-up, when pluginInstance may destroy the last
// instance.
constinit Tarvel* liveHead = nullptr;
constinit std::uint64_t lastSerial = 0;

// One scheduled boost: the instance, the hit count the slot had right after the hit, and the
// slot. The instance is named by its serial rather than by address, so that a timeout that
// outlives its instance cannot reach another one. The host keeps the ticket in the timeout's
// std::function; it is small and trivially copyable so that it fits the function's own buffer
// and scheduling a boost allocates nothing.
struct BoostTicket {
    std::uint64_t instance;
    std::int32_t expectedHitCount;
    std::int32_t slot;

    void operator()(GameWrapper* /*ignored*/) const {
        if (Tarvel* tarvel = Tarvel::FindLive(instance)) {
            tarvel->ApplyBoost(slot, expectedHitCount);
        }
    }
};
static_assert(sizeof(BoostTicket) <= 16 && std::is_trivially_copyable_v<BoostTicket>,
              "a boost ticket must fit std::function's small buffer");

// The slot of a spectator shortcut: 0..7 for shortcuts 1..8, -1 for any other shortcut.
int SlotOfShortcut(int shortcut) {
    if (shortcut < 1 || shortcut > Tarvel::kSlotCount) {
        return -1;
    }
    return shortcut - 1;
}

}  // namespace

Tarvel::Tarvel(const BakkesMod::Plugin::PluginInfo& record,
               std::shared_ptr<CVarManagerWrapper>& moduleCvarManager)
    : record_(record),
      moduleCvarManager_(moduleCvarManager),
      serial_(++lastSerial),
      nextLive_(liveHead) {
    liveHead = this;
}

Tarvel::~Tarvel() {
    for (Tarvel** link = &liveHead; *link != nullptr; link = &(*link)->nextLive_) {
        if (*link == this) {
            *link = nextLive_;
            break;
        }
    }
}

Tarvel* Tarvel::FindLive(std::uint64_t serial) {
    for (Tarvel* tarvel = liveHead; tarvel != nullptr; tarvel = tarvel->nextLive_) {
        if (tarvel->serial_ == serial) {
            return tarvel;
        }
    }
    return nullptr;
}

float Tarvel::LoadMultiplier(int slot) const {
    // atomic_ref wants a non-const object; the load does not write it.
    return std::atomic_ref<float>(const_cast<float&>(multipliers[slot]))
        .load(std::memory_order_relaxed);
}

void Tarvel::StoreMultiplier(int slot, float value) {
    std::atomic_ref<float>(multipliers[slot]).store(value, std::memory_order_relaxed);
}

void Tarvel::onLoad() {
    moduleCvarManager_ = cvarManagerRef;

    // The netcode client comes first, before any variable of ours exists: its constructor
    // already makes the first attempt to reach NetcodePlugin. Its callback names this instance
    // by serial, as the handlers below do.
    netcode = std::make_shared<NetcodeManager>(
        cvarManagerRef, gameWrapperRef, record_,
        [serial = serial_](const std::string& message, PriWrapper sender) {
            if (Tarvel* tarvel = FindLive(serial)) {
                tarvel->OnNetcodeMessage(message, sender);
            }
        });

    // Each handler names this instance by serial: see FindLive.
    const std::uint64_t self = serial_;
    CVarWrapper enabled = cvarManagerRef->registerCvar(
        kEnabledCvar, kEnabledDefault, kEnabledDescription, true, true, 0.0f, true, 1.0f, true);
    enabled.addOnValueChanged([self](std::string oldValue, CVarWrapper cvar) {
        if (Tarvel* tarvel = FindLive(self)) {
            tarvel->OnEnabledChanged(std::move(oldValue), cvar);
        }
    });

    CVarWrapper increment =
        cvarManagerRef->registerCvar(kIncrementCvar, kIncrementDefault, kIncrementDescription, true,
                                     true, 0.0f, false, 0.0f, true);
    increment.addOnValueChanged([self](std::string oldValue, CVarWrapper cvar) {
        if (Tarvel* tarvel = FindLive(self)) {
            tarvel->OnIncrementChanged(std::move(oldValue), cvar);
        }
    });

    CVarWrapper delay = cvarManagerRef->registerCvar(kDelayCvar, kDelayDefault, kDelayDescription,
                                                     true, true, 0.0f, false, 0.0f, true);
    delay.addOnValueChanged([self](std::string oldValue, CVarWrapper cvar) {
        if (Tarvel* tarvel = FindLive(self)) {
            tarvel->OnDelayChanged(std::move(oldValue), cvar);
        }
    });

    ResetSlots();
}

void Tarvel::ResetSlots() {
    for (int slot = 0; slot < kSlotCount; ++slot) {
        StoreMultiplier(slot, 1.0f);
        hitCounts[slot] = 0;
    }
}

void Tarvel::OnIncrementChanged(std::string /*oldValue*/, CVarWrapper cvar) {
    if (!cvar) {
        return;
    }
    multiplierIncrement = cvar.getFloatValue();
}

void Tarvel::OnDelayChanged(std::string /*oldValue*/, CVarWrapper cvar) {
    if (!cvar) {
        return;
    }
    boostDelay = cvar.getFloatValue();
}

void Tarvel::OnNetcodeMessage(const std::string& /*message*/, PriWrapper /*sender*/) {}

void Tarvel::OnEnabledChanged(std::string /*oldValue*/, CVarWrapper cvar) {
    if (!cvar) {
        return;
    }
    const std::uint64_t self = serial_;
    // Whatever the value, the rule's own hooks go first: a true value then installs one hook per
    // function however often it comes. A host that added a second handler for a function hooked
    // twice would otherwise count every hit twice (and every repeat of "1" once more).
    gameWrapperRef->UnhookEventPost(kCountdownEvent);
    gameWrapperRef->UnhookEvent(kBumperHitEvent);
    if (cvar.getBoolValue()) {
        gameWrapperRef->HookEventPost(kCountdownEvent, [self](std::string /*eventName*/) {
            if (Tarvel* tarvel = FindLive(self)) {
                tarvel->ResetSlots();
            }
        });
        gameWrapperRef->HookEventWithCaller<CarWrapper>(
            kBumperHitEvent, [self](CarWrapper caller, void* params, std::string eventName) {
                if (Tarvel* tarvel = FindLive(self)) {
                    tarvel->OnBumperHit(caller, params, std::move(eventName));
                }
            });
    }
}

void Tarvel::OnBumperHit(CarWrapper caller, void* params, std::string /*eventName*/) {
    CarWrapper callerCar = caller;
    if (!callerCar) {
        return;
    }
    // The block's first field is the hit car's address. A host that passes no block at all
    // gives no hit car.
    if (params == nullptr) {
        return;
    }
    std::uintptr_t hitAddress = 0;
    std::memcpy(&hitAddress, params, sizeof hitAddress);
    CarWrapper hitCar(hitAddress);
    if (!hitCar) {
        return;
    }
    PriWrapper callerPlayer = callerCar.GetPRI();
    PriWrapper hitPlayer = hitCar.GetPRI();
    if (!callerPlayer) {
        return;
    }
    if (!hitPlayer) {
        return;
    }
    const int slot = SlotOfShortcut(hitPlayer.GetSpectatorShortcut());
    if (slot < 0) {
        return;
    }
    StoreMultiplier(slot, multiplierIncrement + LoadMultiplier(slot));
    // Counted in unsigned arithmetic: a count that passes the top wraps instead of overflowing.
    hitCounts[slot] = static_cast<std::int32_t>(static_cast<std::uint32_t>(hitCounts[slot]) + 1u);
    gameWrapperRef->SetTimeout(BoostTicket{serial_, hitCounts[slot], slot}, boostDelay);
}

void Tarvel::ApplyBoost(int slot, int expectedHitCount) {
    if (slot < 0 || slot >= kSlotCount) {
        return;
    }
    if (hitCounts[slot] != expectedHitCount) {
        cvarManagerRef->log(kHitTooSoonLine);
        return;
    }
    ServerWrapper server = GetActiveServer();
    if (!server) {
        return;
    }
    ArrayWrapper<PriWrapper> players = server.GetPRIs();
    if (!players) {
        return;
    }
    // The count is asked again after every entry: the list is read as it is at each step.
    for (int index = 0; index < players.Count(); ++index) {
        PriWrapper player = players.Get(index);
        // A valid player who is no spectator, is on a team and holds the slot's shortcut. The
        // three reads have no effects, so the most selective, the shortcut, goes first: most
        // players of a game fail it, and each read is a call into the host.
        if (!player || SlotOfShortcut(player.GetSpectatorShortcut()) != slot ||
            player.IsSpectator() || player.GetTeamNum() == kNoTeam) {
            continue;
        }
        CarWrapper car = player.GetCar();
        if (!car) {
            continue;
        }
        Vector velocity = car.GetVelocity();
        const float multiplier = LoadMultiplier(slot);
        velocity.X *= multiplier;
        velocity.Y *= multiplier;
        velocity.Z *= multiplier;
        // A multiplier grown past the float range (a huge increment), or a product that leaves
        // it, would hand the game an infinite or undefined velocity; one grown huge, a speed no
        // game can hold: that car keeps the one it has.
        if (!std::isfinite(velocity.X) || !std::isfinite(velocity.Y) ||
            !std::isfinite(velocity.Z)) {
            continue;
        }
        const double x = velocity.X, y = velocity.Y, z = velocity.Z;
        if (x * x + y * y + z * z > kMostSpeed * kMostSpeed) {
            continue;
        }
        car.SetVelocity(velocity);
    }
}

ServerWrapper Tarvel::GetActiveServer() {
    if (gameWrapperRef->IsInReplay()) {
        return ServerWrapper(0);
    }
    if (gameWrapperRef->IsInOnlineGame()) {
        ServerWrapper online = gameWrapperRef->GetOnlineGame();
        if (!online) {
            return online;
        }
        GameSettingPlaylistWrapper playlist = online.GetPlaylist();
        if (playlist && playlist.GetPlaylistId() == kBoostPlaylistId) {
            return online;
        }
        return ServerWrapper(0);
    }
    return gameWrapperRef->GetGameEventAsServer();
}
