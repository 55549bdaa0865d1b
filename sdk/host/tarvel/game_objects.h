#pragma once
// The simulated game's objects, as the SDK's game-object handles find them at their addresses.
//
// The real SDK reads the game's memory; ours reads these records. They are plain data that the
// simulated game owns; a handle holds the address of one. Each record starts with its kind, so
// that the SDK can report a handle of the wrong kind loudly instead of reading nonsense.
#include <cstdint>
#include <string>

#include "bakkesmod/wrappers/wrapperstructs.h"

namespace tarvel::game {

enum class Kind : std::uint32_t {
    Car = 0x52414354,     // 'TCAR'
    Pri = 0x49525054,     // 'TPRI'
    Server = 0x56525354,  // 'TSRV'
    Playlist = 0x594c5054,
    Name = 0x4d414e54,
    Dead = 0xdeaddead,    // written over a record when the game destroys it
};

struct Object {
    Kind kind;
};

struct Actor : Object {
    Vector velocity;
};

struct Pri;

struct Car : Actor {
    Pri* pri = nullptr;  // the driver; null for a car nobody drives
};

struct Name : Object {
    std::string text;
};

struct Pri : Actor {
    Car* car = nullptr;    // null while the player has no car
    Name* name = nullptr;  // null for a player without a name
    bool spectator = false;
    std::uint8_t team = 0;  // 255: no team
    int shortcut = 0;       // spectator shortcut; 0 for none
};

// A game array as the game lays it out: a pointer to the elements and a count.
struct PriArray {
    Pri** data = nullptr;
    int count = 0;
    int capacity = 0;
};

struct Playlist : Object {
    int id = 0;
};

struct Server : Actor {
    Playlist* playlist = nullptr;  // null for a game without a playlist
    PriArray pris;
};

}  // namespace tarvel::game
