#pragma once
// The simulated game's objects, as the SDK's game-object handles find them at their addresses.
//
// The real SDK reads the game's memory; ours reads these records. They are plain data that the
// simulated game owns; a handle holds the address of one. Each record starts with its kind, so
// that the SDK can report a handle of the wrong kind loudly instead of reading nonsense.
//
// Lifetime: the game frees a record when it destroys the object (a car replaced at a respawn, a
// game that ends). A handle kept past that is a use-after-free, exactly as with the real game's
// memory; the sanitizer builds catch it. The game writes Kind::Dead over a record just before it
// frees it, which lets a build without the sanitizer report the most common case (a read soon
// after the destruction) instead of reading the dead record's fields.
//
// An object destroyed while a dispatch runs (a hook that ends the game, respawns the car it was
// handed, ...) outlives every dispatch that may name it: the game writes Kind::Destroyed over
// it at once, and frees it when the outermost dispatch ends. A handle of it reads as null
// meanwhile, silently, and its writes are ignored: to the plug-ins it is gone, as in the game.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "bakkesmod/wrappers/sdk_export.h"
#include "bakkesmod/wrappers/wrapperstructs.h"

namespace tarvel::game {

enum class Kind : std::uint32_t {
    Car = 0x52414354,     // 'TCAR'
    Pri = 0x49525054,     // 'TPRI'
    Server = 0x56525354,  // 'TSRV'
    Playlist = 0x594c5054,
    Name = 0x4d414e54,
    PriArray = 0x52524154,
    Dead = 0xdeaddead,       // written over a record when the game frees it
    Destroyed = 0x474e4f47,  // destroyed during a dispatch, freed when it ends: reads as null
};

// The record's kind as a short text for reports ("car", "player", "destroyed object", ...).
SDK_API const char* kindName(Kind kind);

// Every record is the game's, written and read on the game thread.
// [game thread]
struct Object {
    explicit Object(Kind k) : kind(k) {}
    Kind kind;
};

struct Actor : Object {
    using Object::Object;
    Vector velocity;
};

struct Pri;

struct Car : Actor {
    Car() : Actor(Kind::Car) {}
    Pri* pri = nullptr;  // the driver; null for a car nobody drives
};

struct Name : Object {
    Name() : Object(Kind::Name) {}
    explicit Name(std::string t) : Object(Kind::Name), text(std::move(t)) {}
    std::string text;
};

struct Pri : Actor {
    Pri() : Actor(Kind::Pri) {}
    Car* car = nullptr;    // null while the player has no car
    Name* name = nullptr;  // null for a player without a name
    bool spectator = false;
    std::uint8_t team = 0;  // 255: no team
    int shortcut = 0;       // spectator shortcut; 0 for none
};

// A game array as the game lays it out: a pointer to the elements and a count. It carries a
// kind too, so that ArrayWrapper can tell it from any other record.
struct PriArray : Object {
    PriArray() : Object(Kind::PriArray) {}
    Pri** data = nullptr;
    int count = 0;
    int capacity = 0;
};

struct Playlist : Object {
    Playlist() : Object(Kind::Playlist) {}
    int id = 0;
};

struct Server : Actor {
    Server() : Actor(Kind::Server) {}
    Playlist* playlist = nullptr;  // null for a game without a playlist
    PriArray pris;
};

// How the SDK reports a handle used on a record of the wrong kind: the call ("PriWrapper::GetCar")
// and the rule it broke. Each call is reported once until the reporter is set again; every such
// use is counted. The default reporter writes "pluginsdk: CALL: RULE" to standard error; the
// simulated game routes reports to the host's misuse report while it exists.
// [any thread] the thread that used the handle, one report at a time
using WrongKindReporter = std::function<void(std::string_view call, std::string_view rule)>;
// An empty reporter restores the default. Also forgets which calls were reported.
// [any thread]
SDK_API void setWrongKindReporter(WrongKindReporter reporter);
// The thread the game objects belong to: a handle used from another thread is reported (through
// the same reporter, once per call) and reads as null, its writes ignored. The default id, the
// default: any thread (no game).
// [any thread]
SDK_API void setGameThread(std::thread::id thread);
// Uses of a handle on a record of the wrong kind so far (reported or not).
// [any thread]
SDK_API int wrongKindCount();

// How the simulated game hears of a velocity written through ActorWrapper::SetVelocity: called
// right after the write, with the actor and its velocity before and after. A plain function and
// its context, so that a write costs one test while nobody listens.
// [game thread] once the host has named it (setGameThread); before that, the writer's
using VelocityListener = void (*)(void* context, const Actor& actor, const Vector& before,
                                  const Vector& after);
// One listener at a time; nullptr removes it.
// [game thread] while no plug-in runs
SDK_API void setVelocityListener(VelocityListener listener, void* context);

}  // namespace tarvel::game
