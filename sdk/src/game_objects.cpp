// The SDK's game-object handles, reading the simulated game's records at their addresses.
//
// Every read checks the record's kind first: a handle of the wrong kind (a player's address
// wrapped as a car, say) is reported once per call and reads as zero, instead of reading the
// fields of another record. A null handle reads as zero silently and ignores writes; that is the
// ordinary "no such object" case that plug-ins test for. Once the host has named its game thread,
// a handle used from any other thread is reported the same way and reads as null (game objects
// belong to the game thread, as in the game). A record destroyed while a dispatch runs reads as
// null too, silently, until the game frees it (tarvel/game_objects.h).
//
// Index of this file:
// [SECTION] ActorWrapper
// [SECTION] VehicleWrapper, CarWrapper
// [SECTION] PlayerReplicationInfoWrapper, PriWrapper
// [SECTION] UnrealStringWrapper
// [SECTION] GameSettingPlaylistWrapper
// [SECTION] GameEventWrapper, ServerWrapper
// [SECTION] ArrayWrapper<PriWrapper>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "bakkesmod/wrappers/Engine/ArrayWrapper.h"
#include "bakkesmod/wrappers/Engine/UnrealStringWrapper.h"
#include "bakkesmod/wrappers/GameEvent/GameEventWrapper.h"
#include "bakkesmod/wrappers/GameEvent/GameSettingPlaylistWrapper.h"
#include "bakkesmod/wrappers/GameEvent/ServerWrapper.h"
#include "bakkesmod/wrappers/GameObject/ActorWrapper.h"
#include "bakkesmod/wrappers/GameObject/CarWrapper.h"
#include "bakkesmod/wrappers/GameObject/PlayerReplicationInfoWrapper.h"
#include "bakkesmod/wrappers/GameObject/PriWrapper.h"
#include "bakkesmod/wrappers/GameObject/VehicleWrapper.h"
#include "messages.h"
#include "tarvel/game_objects.h"

// What runs only when something is wrong stays out of the handles' own code, so that their
// common path needs no registers saved.
#if defined(__GNUC__)
#define SDK_RARE __attribute__((noinline, cold))
#else
#define SDK_RARE
#endif

namespace tarvel::game {
namespace {

struct Reporting {
    std::mutex mutex;
    WrongKindReporter reporter;
    std::set<std::string> reported;  // calls reported since the reporter was set
    std::atomic<int> count{0};
};

Reporting& reporting() {
    static Reporting r;
    return r;
}

// The thread game objects belong to; none (the default id): any thread. Every handle use asks
// whether it runs there, so the answer is kept per thread: the naming (a count of
// setGameThread calls) the thread last passed the check under. A use then costs one comparison
// of that with the current naming, not a call into the C library for the thread's id; a thread
// that fails the check keeps nothing and is checked (and reported) in full on every use.
std::atomic<std::thread::id> gameThread{};
std::atomic<std::uint64_t> gameThreadNaming{1};
#if defined(__ELF__)
// The SDK is loaded with the host at its start, so the static TLS block can hold this: read
// without a call to __tls_get_addr.
__attribute__((tls_model("initial-exec")))
#endif
thread_local std::uint64_t passedNaming = 0;

// Atomics: a plug-in may (wrongly) write a velocity from another thread than the game's.
std::atomic<VelocityListener> velocityListener{nullptr};
std::atomic<void*> velocityContext{nullptr};

const char* article(const char* noun) {
    return std::strchr("aeiou", noun[0]) ? "an" : "a";
}

// Reports `rule` about `call` once (until the reporter is set again): through the host's
// reporter, or on standard error without one.
void report(const char* call, const char* rule) {
    Reporting& r = reporting();
    std::lock_guard lock(r.mutex);
    if (!r.reported.insert(call).second)
        return;
    if (r.reporter) {
        r.reporter(call, rule);
    } else {
        std::fprintf(stderr, tarvel::sdk::text::kReport, call, rule);
    }
}

SDK_RARE void reportWrongKind(const char* call, std::uintptr_t address, Kind found,
                              const char* wanted) {
    reporting().count.fetch_add(1, std::memory_order_relaxed);
    const char* foundName = kindName(found);
    char rule[192];
    std::snprintf(rule, sizeof rule, tarvel::sdk::text::kRuleWrongKind,
                  static_cast<unsigned long long>(address), article(foundName), foundName,
                  article(wanted), wanted);
    report(call, rule);
}

// The check in full: the thread's id against the game thread's.
SDK_RARE bool checkGameThread(const char* call) {
    // Acquire: a thread that sees a new naming sees the thread it named.
    const std::uint64_t naming = gameThreadNaming.load(std::memory_order_acquire);
    const std::thread::id game = gameThread.load(std::memory_order_relaxed);
    if (game == std::thread::id() || game == std::this_thread::get_id()) {
        passedNaming = naming;
        return true;
    }
    report(call, tarvel::sdk::text::kRuleGameThread);
    return false;
}

// False (reported) off the game thread, once the host has named it.
inline bool onGameThread(const char* call) {
    return passedNaming == gameThreadNaming.load(std::memory_order_relaxed) ||
           checkGameThread(call);
}

bool isActorKind(Kind k) {
    return k == Kind::Car || k == Kind::Pri || k == Kind::Server;
}

// The record behind a handle when it is of the wanted kind; nullptr (reported) otherwise, and
// nullptr (silently) for one destroyed while a dispatch runs.
template <typename Record>
Record* record(std::uintptr_t address, Kind wanted, const char* wantedName, const char* call) {
    if (address == 0 || !onGameThread(call))
        return nullptr;
    auto* object = reinterpret_cast<Object*>(address);
    if (object->kind == Kind::Destroyed)
        return nullptr;
    if (object->kind != wanted) {
        reportWrongKind(call, address, object->kind, wantedName);
        return nullptr;
    }
    return static_cast<Record*>(object);
}

Actor* actor(std::uintptr_t address, const char* call) {
    if (address == 0 || !onGameThread(call))
        return nullptr;
    auto* object = reinterpret_cast<Object*>(address);
    if (object->kind == Kind::Destroyed)
        return nullptr;
    if (!isActorKind(object->kind)) {
        reportWrongKind(call, address, object->kind, "actor");
        return nullptr;
    }
    return static_cast<Actor*>(object);
}

}  // namespace

const char* kindName(Kind kind) {
    switch (kind) {
        case Kind::Car:
            return "car";
        case Kind::Pri:
            return "player";
        case Kind::Server:
            return "game";
        case Kind::Playlist:
            return "playlist";
        case Kind::Name:
            return "text";
        case Kind::PriArray:
            return "player array";
        case Kind::Dead:
        case Kind::Destroyed:
            return "destroyed object";
    }
    return "unknown object";
}

void setWrongKindReporter(WrongKindReporter reporter) {
    Reporting& r = reporting();
    std::lock_guard lock(r.mutex);
    r.reporter = std::move(reporter);
    r.reported.clear();
}

void setGameThread(std::thread::id thread) {
    gameThread.store(thread, std::memory_order_relaxed);
    // Every thread's kept answer is now out of date.
    gameThreadNaming.fetch_add(1, std::memory_order_release);
}

int wrongKindCount() {
    return reporting().count.load(std::memory_order_relaxed);
}

void setVelocityListener(VelocityListener listener, void* context) {
    // The context first, so that a call that sees the new listener sees its context too.
    velocityListener.store(nullptr, std::memory_order_release);
    velocityContext.store(context, std::memory_order_release);
    velocityListener.store(listener, std::memory_order_release);
}

}  // namespace tarvel::game

namespace g = tarvel::game;

//-----------------------------------------------------------------------------
// [SECTION] ActorWrapper
//-----------------------------------------------------------------------------
Vector ActorWrapper::GetVelocity() const {
    const g::Actor* a = g::actor(memory_address, "ActorWrapper::GetVelocity");
    return a ? a->velocity : Vector{};
}

void ActorWrapper::SetVelocity(Vector newVelocity) {
    g::Actor* a = g::actor(memory_address, "ActorWrapper::SetVelocity");
    if (!a)
        return;
    const Vector before = a->velocity;
    a->velocity = newVelocity;
    if (g::VelocityListener listener = g::velocityListener.load(std::memory_order_acquire))
        listener(g::velocityContext.load(std::memory_order_acquire), *a, before, newVelocity);
}

//-----------------------------------------------------------------------------
// [SECTION] VehicleWrapper, CarWrapper
//-----------------------------------------------------------------------------
PriWrapper VehicleWrapper::GetPRI() const {
    const auto* car =
        g::record<g::Car>(memory_address, g::Kind::Car, "car", "VehicleWrapper::GetPRI");
    return PriWrapper(car ? reinterpret_cast<std::uintptr_t>(car->pri) : 0);
}

//-----------------------------------------------------------------------------
// [SECTION] PlayerReplicationInfoWrapper, PriWrapper
//-----------------------------------------------------------------------------
unsigned char PlayerReplicationInfoWrapper::GetTeamNum() const {
    const auto* pri = g::record<g::Pri>(memory_address, g::Kind::Pri, "player",
                                        "PlayerReplicationInfoWrapper::GetTeamNum");
    return pri ? pri->team : 0;
}

UnrealStringWrapper PlayerReplicationInfoWrapper::GetPlayerName() const {
    const auto* pri = g::record<g::Pri>(memory_address, g::Kind::Pri, "player",
                                        "PlayerReplicationInfoWrapper::GetPlayerName");
    return UnrealStringWrapper(pri ? reinterpret_cast<std::uintptr_t>(pri->name) : 0);
}

CarWrapper PriWrapper::GetCar() const {
    const auto* pri =
        g::record<g::Pri>(memory_address, g::Kind::Pri, "player", "PriWrapper::GetCar");
    return CarWrapper(pri ? reinterpret_cast<std::uintptr_t>(pri->car) : 0);
}

bool PriWrapper::IsSpectator() const {
    const auto* pri =
        g::record<g::Pri>(memory_address, g::Kind::Pri, "player", "PriWrapper::IsSpectator");
    return pri ? pri->spectator : false;
}

int PriWrapper::GetSpectatorShortcut() const {
    const auto* pri = g::record<g::Pri>(memory_address, g::Kind::Pri, "player",
                                        "PriWrapper::GetSpectatorShortcut");
    return pri ? pri->shortcut : 0;
}

//-----------------------------------------------------------------------------
// [SECTION] UnrealStringWrapper
//-----------------------------------------------------------------------------
std::string UnrealStringWrapper::ToString() const {
    const auto* name =
        g::record<g::Name>(memory_address, g::Kind::Name, "text", "UnrealStringWrapper::ToString");
    return name ? name->text : std::string();
}

//-----------------------------------------------------------------------------
// [SECTION] GameSettingPlaylistWrapper
//-----------------------------------------------------------------------------
int GameSettingPlaylistWrapper::GetPlaylistId() const {
    const auto* playlist = g::record<g::Playlist>(memory_address, g::Kind::Playlist, "playlist",
                                                  "GameSettingPlaylistWrapper::GetPlaylistId");
    return playlist ? playlist->id : 0;
}

//-----------------------------------------------------------------------------
// [SECTION] GameEventWrapper, ServerWrapper
//-----------------------------------------------------------------------------
GameSettingPlaylistWrapper GameEventWrapper::GetPlaylist() const {
    const auto* server = g::record<g::Server>(memory_address, g::Kind::Server, "game",
                                              "GameEventWrapper::GetPlaylist");
    return GameSettingPlaylistWrapper(server ? reinterpret_cast<std::uintptr_t>(server->playlist)
                                             : 0);
}

ArrayWrapper<PriWrapper> GameEventWrapper::GetPRIs() const {
    auto* server =
        g::record<g::Server>(memory_address, g::Kind::Server, "game", "GameEventWrapper::GetPRIs");
    return ArrayWrapper<PriWrapper>(server ? reinterpret_cast<std::uintptr_t>(&server->pris) : 0);
}

//-----------------------------------------------------------------------------
// [SECTION] ArrayWrapper<PriWrapper>
//-----------------------------------------------------------------------------
// Only arrays of players exist in the simulated game, so there is one record kind to read.
template <typename T>
int ArrayWrapper<T>::Count() const {
    const auto* array = g::record<g::PriArray>(memory_address, g::Kind::PriArray, "player array",
                                               "ArrayWrapper<PriWrapper>::Count");
    return array ? array->count : 0;
}

template <typename T>
T ArrayWrapper<T>::Get(int index) const {
    const auto* array = g::record<g::PriArray>(memory_address, g::Kind::PriArray, "player array",
                                               "ArrayWrapper<PriWrapper>::Get");
    if (!array || index < 0 || index >= array->count)
        return T(0);
    return T(reinterpret_cast<std::uintptr_t>(array->data[index]));
}

// The header's extern declaration carries the export attribute, which GCC (ELF and MinGW alike)
// applies to this definition; it refuses a second one here. MSVC wants it on the definition.
#if defined(_MSC_VER)
template class SDK_API ArrayWrapper<PriWrapper>;
#else
template class ArrayWrapper<PriWrapper>;
#endif
