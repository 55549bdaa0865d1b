#pragma once
// What the simulated game looks like after a step, for readers on other threads (the window's
// arena and speed plot, the headless plot and trace).
//
// The game itself may be read only on the game thread. While someone subscribes to snapshots
// (Game::onSnapshot), it publishes a new Snapshot after each step that changed it (a console
// command, a timeout that fired, posted work): an immutable value behind a shared pointer, so a
// reader on any thread keeps the one it took for as long as it likes and never sees a half-made
// one. Snapshots hold copies (names, numbers), never addresses of the game's records, which may
// be freed at the next step.
//
// Players join a game in order and stay until the game ends, so a player's place in `players`
// is its id within that game (Snapshot::game): readers keep players by that place.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tarvel::sim {

enum class GameKind;

struct CarView {
    int number = 0;  // the game's car number (1, 2, ...)
    float velocity[3] = {0.0f, 0.0f, 0.0f};
    float speed = 0.0f;  // the length of velocity
};

struct PlayerView {
    std::string name;
    int shortcut = 0;  // the spectator shortcut (a slot of the rule's table when 1..8)
    std::uint8_t team = 0;
    bool spectator = false;
    bool hasCar = false;
    CarView car;     // meaningful when hasCar
    int hits = 0;    // bumper hits this player's car took in the current game
    int boosts = 0;  // velocity writes plug-ins made to this player's car in the current game
};

// A bumper hit the game ran: `caller` hit `hit` (player names; empty for null or bogus cars).
struct HitEvent {
    double time = 0.0;  // host clock, seconds
    std::string caller;
    std::string hit;
};

// A velocity a plug-in wrote to a player's car through the SDK (`sim velocity` and respawns are
// the game's own and are none), recorded as it happened.
struct BoostEvent {
    double time = 0.0;  // host clock, seconds
    std::string player;
    float speedBefore = 0.0f;
    float speedAfter = 0.0f;
    std::string writer{};  // the plug-in whose code wrote it; empty: the host's own code
    int car = 0;           // the game's car number
    float before[3] = {0.0f, 0.0f, 0.0f};
    float after[3] = {0.0f, 0.0f, 0.0f};
};

// What else tells a run's story, as the host itself sees it: a countdown the game ran, a
// plug-in's hooks on the game's functions coming or going (a rule switched on or off), and a
// line a plug-in wrote to the log.
// A match (host/match) tells its goals, its end and each player's summary as Match notes.
enum class NoteKind { Countdown, Hooked, Unhooked, PluginLine, Match };
inline constexpr std::size_t kNoteKinds = 5;
struct NoteEvent {
    double time = 0.0;  // host clock, seconds
    NoteKind kind = NoteKind::Countdown;
    std::string plugin;    // Hooked, Unhooked, PluginLine: the plug-in
    std::string text;      // PluginLine: what it logged, whole (every line of it); Match: the note
    std::string player{};  // Match: the player a summary is of; empty for the whole match
    int team = -1;         // Match: that player's team
};

// A match in play (host/match): the field as its world stands after its last step, seen from
// above, in uu: x across the field, y along it towards orange's goal (match/field.h).
struct CarPose {
    bool onField = false;      // the player's car takes part and is on the field
    bool demolished = false;   // demolished, waiting to respawn
    bool supersonic = false;   // fast enough to demolish what it bumps
    bool boosting = false;     // burning its boost meter
    bool driven = false;       // driven by a script or the keyboard, not by a bot
    float x = 0.0f, y = 0.0f;  // on the field; while demolished, where its car was demolished
    float yaw = 0.0f;          // radians from the +x axis, counter-clockwise
    float boost = 0.0f;        // the boost meter, 0 to 100
    double boostedAt = -1.0;   // host clock of the last velocity a plug-in wrote to it; -1: none
};
struct MatchView {
    bool running = false;
    bool holding = false;   // the kickoff's countdown holds the cars
    double elapsed = 0.0;   // seconds of play so far (the countdowns do not count)
    double length = 0.0;    // seconds of play in all
    int score[2] = {0, 0};  // blue (team 0), orange (team 1)
    float ball[2] = {0.0f, 0.0f};
    std::vector<CarPose> cars;  // by the player's place in Snapshot::players
};

struct Snapshot {
    std::uint64_t step = 0;  // increases by one with every published snapshot
    double clock = 0.0;      // host clock, seconds
    GameKind kind{};
    int playlistId = 0;               // online games only
    std::uint64_t game = 0;           // increases by one with every game started (0: none yet)
    std::vector<PlayerView> players;  // join order
    // The places in `players` of those whose view changed since the game's previous snapshot
    // (step - 1): a reader of every snapshot need look at no others.
    std::vector<std::size_t> changedPlayers;
    // The most recent events, oldest first, at most kRecentEvents each: hits and boosts of the
    // current game, notes of the whole run. A step adds a few, so a reader that takes every
    // snapshot (Game::onSnapshot) sees each event; the counts (hits and boosts of the current
    // game so far, notes of the run so far) say how many of these are new since an earlier
    // snapshot. The game records events only while someone subscribes: they are what readers
    // see, and cost nothing while nobody reads.
    std::vector<HitEvent> recentHits;
    std::vector<BoostEvent> recentBoosts;
    std::vector<NoteEvent> recentNotes;
    std::uint64_t hitCount = 0;
    std::uint64_t boostCount = 0;
    std::uint64_t noteCount = 0;
    // The match in play, if any (running false otherwise).
    MatchView match;
    // Kept short: a publish shifts them by the new ones, and the game publishes after each step
    // (a step adds one or two; a reader of every snapshot misses none unless one step adds more
    // than this, and the counts then say how many it missed).
    static constexpr std::size_t kRecentEvents = 8;
    // The game's own: how many changes this snapshot shows, so that it copies only the players
    // changed since when it reuses a snapshot's storage.
    std::uint64_t changes = 0;
};

// Immutable once published.
// [any thread]
using SnapshotPtr = std::shared_ptr<const Snapshot>;

}  // namespace tarvel::sim
