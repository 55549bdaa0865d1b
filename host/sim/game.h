#pragma once
// The simulated game: games of each kind, players, cars, and the `sim` console commands that
// drive them. It answers GameWrapper's game queries for the host (GameState).
//
// Games. There is at most one current game. Starting a game ends the current one: its game
// record, its players, their names and their cars are destroyed and freed (a plug-in handle kept
// across that is a use-after-free, as in the real game), and the new game starts empty. Kinds:
//
//   kind     isInGame  isInOnlineGame  isInReplay  onlineGame()  gameEventAsServer()  playlist
//   none     false     false           false       0             0                    -
//   local    true      false           false       0             the game             none
//   online   false     true            false       the game      0                    the id given
//   replay   false     false           true        0             the game             none
//
// An online game is not hosted here, so it is never the local server. A replay plays back as a
// local game event, so GetGameEventAsServer does answer with it: a plug-in that must not act in
// replays has to ask IsInReplay first, and one that forgets to shows it.
//
// Players join in order and are listed in that order (spectators included). Unless set, the
// n-th player to join gets spectator shortcut n and team (n - 1) % 2. Every player gets a car
// unless it joins with `nocar`, spectators included (so that a rule that forgets to skip
// spectators shows it). Any shortcut from 0 up is allowed, and several players may share one.
//
// Cars are numbered in the order the game makes them (car 1, 2, ...), so that transcripts stay
// the same from run to run; a respawn destroys the player's car (freeing it) and gives it a new
// one with a new number and zero velocity.
//
// Threads: everything here is for the host's game thread.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/host.h"
#include "tarvel/game_objects.h"

namespace tarvel::sim {

enum class GameKind { None, Local, Online, Replay };

// The game functions the simulated game runs.
inline constexpr const char* kBumperHitFunction = "Function TAGame.Car_TA.IsBumperHit";
inline constexpr const char* kCountdownFunction =
    "Function GameEvent_Soccar_TA.Countdown.BeginState";

// The bumper-hit function's parameter block: the hit car's address in its first 8 bytes. The
// rest stands for the function's other parameters, which nobody reads; it is zero.
struct BumperHitParams {
    std::uintptr_t hitCar = 0;
    unsigned char rest[24] = {};
};
static_assert(sizeof(std::uintptr_t) == 8 && offsetof(BumperHitParams, hitCar) == 0);

// The `sim` commands' texts, as the user sees them (printf formats).
namespace text {
// Output lines.
inline constexpr const char* kGameNone = "sim: no game";
inline constexpr const char* kGameLocal = "sim: local game";
inline constexpr const char* kGameOnline = "sim: online game, playlist %d";
inline constexpr const char* kGameReplay = "sim: replay";
// NAME, team, shortcut, then kSpectatorSuffix and kCarSuffix / kNoCarSuffix.
inline constexpr const char* kPlayerJoined = "sim: %s joined: team %u, shortcut %d";
inline constexpr const char* kSpectatorSuffix = ", spectator";
inline constexpr const char* kCarSuffix = ", car %d";
inline constexpr const char* kNoCarSuffix = ", no car";
inline constexpr const char* kVelocity = "%s velocity %g %g %g";
inline constexpr const char* kVelocitySet = "sim: %s velocity set to %g %g %g";
inline constexpr const char* kRespawned = "sim: %s respawned in car %d";
inline constexpr const char* kBump = "sim: %s bumps %s";
inline constexpr const char* kCountdown = "sim: countdown begins";
// `sim show`: the game line (one of kGame*), then one line per player in join order.
inline constexpr const char* kShowPlayer = "sim:   %d. %s: team %u, shortcut %d";
inline constexpr const char* kShowCar = ", car %d, velocity %g %g %g";
inline constexpr const char* kShowNoPlayers = "sim:   no players";
// The two special car names of `sim bump`.
inline constexpr const char* kNullCar = "null";    // a null car (address 0)
inline constexpr const char* kBogusCar = "bogus";  // a live car record that nobody drives

// Error lines (the console logs them).
inline constexpr const char* kErrUsage = "%s: wrong arguments; usage: %s";
inline constexpr const char* kErrNoGame = "%s: there is no game; start one with `sim game`";
inline constexpr const char* kErrUnknownPlayer = "%s: no player named '%s' in the game";
inline constexpr const char* kErrNoCar = "%s: player '%s' has no car";
inline constexpr const char* kErrBadNumber = "%s: '%s' is not a valid %s";
inline constexpr const char* kErrUnknownGame =
    "sim game: unknown game kind '%s' (local, online, replay, none)";
inline constexpr const char* kErrUnknownOption =
    "sim player: unknown option '%s' (team=T, shortcut=N, spectator, nocar)";
inline constexpr const char* kErrRepeatedOption = "sim player: option '%s' given twice";
inline constexpr const char* kErrDuplicatePlayer =
    "sim player: there is already a player named '%s'";
inline constexpr const char* kErrReservedName = "sim player: '%s' is reserved for `sim bump`";
}  // namespace text

// How a player joins (the C++ side of `sim player`).
struct PlayerOptions {
    std::string name;
    std::optional<std::uint8_t> team;  // unset: (n - 1) % 2 for the n-th player
    std::optional<int> shortcut;       // unset: n for the n-th player
    bool spectator = false;
    bool car = true;
};

class Game final : public host::GameState {
public:
    // Registers the `sim` commands (all but `sim wait`, which is the host clock's) and becomes
    // the host's game state. Routes the SDK's wrong-kind handle reports to host.reportMisuse.
    // Starts with no game.
    explicit Game(host::Host& host);
    // Ends the current game (freeing its records) and stops being the host's game state.
    ~Game() override;
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    bool isInGame() const override;
    bool isInOnlineGame() const override;
    bool isInReplay() const override;
    std::uintptr_t onlineGame() const override;
    std::uintptr_t gameEventAsServer() const override;

    // The player of that name in the current game, or nullptr.
    game::Pri* findPlayer(const std::string& name) const;

    // --- the C++ side of the commands, for tests (no output lines; game thread)

    // Ends the current game and starts one of that kind (the playlist id counts for Online
    // only). GameKind::None just ends the current game.
    void startGame(GameKind kind, int playlistId = 0);
    GameKind kind() const;
    // The current game's record; nullptr for none.
    game::Server* server() const;
    // Adds a player to the current game; nullptr when there is no game, or the name is empty,
    // taken, or one of the reserved car names.
    game::Pri* addPlayer(const PlayerOptions& options);
    // The same with the defaults: the next shortcut and team, not a spectator, with a car.
    game::Pri* addPlayer(const std::string& name);
    // The players in join order.
    const std::vector<game::Pri*>& players() const;
    // Destroys the player's car (if any) and gives it a new one; returns the new car.
    game::Car* respawn(game::Pri& player);
    // The number the game gave a live car (1, 2, ...); 0 for any other address.
    int carNumber(const game::Car* car) const;
    // A live car record that nobody drives, for testing a plug-in's validity tests with an
    // address that is a real car but has no player. It lives as long as the Game.
    game::Car* bogusCar() const;
    // Runs the bumper-hit function with these raw addresses: `callerCar` as the caller and a
    // parameter block holding `hitCar` in its first 8 bytes. Works with no game too (the
    // function runs; what the handlers make of it is theirs).
    void bump(std::uintptr_t callerCar, std::uintptr_t hitCar);
    // Runs the countdown function, with the current game (or 0) as the caller.
    void countdown();

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace tarvel::sim
