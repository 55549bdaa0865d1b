#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>

#include "GameEvent/ServerWrapper.h"
#include "PluginManagerWrapper.h"
#include "sdk_export.h"

// GameWrapper: a plug-in's door to the game: hooks on game functions, one-shot timeouts, the
// current game, the plug-in manager and the host folder.
//
// Each plug-in gets its own GameWrapper: everything it hooks or schedules is known to be its own
// and is discarded when it is unloaded, before its instance is destroyed.
//
// Every hook and timeout runs on the game thread, and so must everything that touches the game;
// Execute is the one way in from another thread, and the one call a thread of the plug-in's own
// may make (every other SDK call from there is reported and ignored).
// [game thread]
class SDK_API GameWrapper {
public:
    // [game thread]
    using EventCallback = std::function<void(std::string eventName)>;
    // [game thread]
    using TimeoutCallback = std::function<void(GameWrapper* gameWrapper)>;

    explicit GameWrapper(std::uintptr_t mem);

    // [any thread]
    bool IsNull() const { return memory_address == 0; }
    // [any thread]
    explicit operator bool() const { return !IsNull(); }

    // Hooks by the game function's full name ("Function TAGame.Car_TA.IsBumperHit"). A hook runs
    // once per run of the function: HookEvent before its body, HookEventPost after it. Hooks of
    // one function run in the order they were added; hooking a function twice adds a second
    // hook. UnhookEvent removes the calling plug-in's HookEvent and HookEventWithCaller hooks of
    // that function; UnhookEventPost its post hooks.
    // [game thread] elsewhere: reported, ignored
    void HookEvent(std::string eventName, EventCallback callback);
    // [game thread] elsewhere: reported, ignored
    void HookEventPost(std::string eventName, EventCallback callback);
    // [game thread] elsewhere: reported, ignored
    void UnhookEvent(std::string eventName);
    // [game thread] elsewhere: reported, ignored
    void UnhookEventPost(std::string eventName);

    // A hook that also gets the object whose function runs (the caller, as a handle of type T)
    // and the address of the function's parameter block, which lives only during the call.
    //
    // The bumper-hit function, "Function TAGame.Car_TA.IsBumperHit", hooked with T = CarWrapper:
    //   caller       the car that hits;
    //   params + 0   8 bytes: the address of the car that is hit, for CarWrapper(address);
    //   params + 8   the function's other parameters, which this SDK does not describe: read
    //                nothing there (this host passes 24 bytes of zeros).
    // Either car may be null (address 0) or a car that nobody drives (its GetPRI() is null), and
    // params may be null: test each before use. The block is valid only while the hook runs, and
    // need not be aligned: copy the address out (std::memcpy) during the call, and keep neither
    // the pointer nor the address past it (the car may be destroyed at the next step: find it
    // again through the game's players when a timeout needs it). The countdown function,
    // "Function GameEvent_Soccar_TA.Countdown.BeginState", has no block worth reading.
    // [game thread] elsewhere: reported, ignored
    template <typename T>
    void HookEventWithCaller(
        std::string eventName,
        std::function<void(T caller, void* params, std::string eventName)> callback);
    // [game thread] elsewhere: reported, ignored
    template <typename T>
    void HookEventWithCallerPost(
        std::string eventName,
        std::function<void(T caller, void* params, std::string eventName)> callback);

    // Runs the callback once, `time` seconds of the host clock from now, on the game thread.
    // Timeouts that fall due together run in the order they were scheduled.
    // [game thread] elsewhere: reported, ignored
    void SetTimeout(TimeoutCallback theLambda, float time);
    // Runs the callback on the game thread at its next step.
    // [any thread]
    void Execute(TimeoutCallback theLambda);

    // [game thread] elsewhere: reported, ignored (false)
    bool IsInGame();
    // [game thread] elsewhere: reported, ignored (false)
    bool IsInOnlineGame();
    // [game thread] elsewhere: reported, ignored (false)
    bool IsInReplay();
    // The online game, or a null handle when the host is in none.
    // [game thread] elsewhere: reported, ignored (a null handle)
    ServerWrapper GetOnlineGame();
    // The local game (one the player hosts offline), or a null handle.
    // [game thread] elsewhere: reported, ignored (a null handle)
    ServerWrapper GetGameEventAsServer();

    // The host's plug-in manager; may be null.
    // [game thread] elsewhere: reported, ignored (a null handle)
    PluginManagerWrapper GetPluginManager();
    // The host folder, the one that holds "plugins".
    // [game thread] [render thread] elsewhere: reported, ignored (an empty path)
    std::filesystem::path GetBakkesModPath();

    std::uintptr_t memory_address;

private:
    using CallerCallback =
        std::function<void(std::uintptr_t caller, void* params, std::string eventName)>;
    void HookEventWithCallerAddress(std::string eventName, CallerCallback callback, bool post);
};

template <typename T>
void GameWrapper::HookEventWithCaller(
    std::string eventName,
    std::function<void(T caller, void* params, std::string eventName)> callback) {
    HookEventWithCallerAddress(
        std::move(eventName),
        [cb = std::move(callback)](std::uintptr_t caller, void* params, std::string name) {
            cb(T(caller), params, std::move(name));
        },
        false);
}

template <typename T>
void GameWrapper::HookEventWithCallerPost(
    std::string eventName,
    std::function<void(T caller, void* params, std::string eventName)> callback) {
    HookEventWithCallerAddress(
        std::move(eventName),
        [cb = std::move(callback)](std::uintptr_t caller, void* params, std::string name) {
            cb(T(caller), params, std::move(name));
        },
        true);
}
