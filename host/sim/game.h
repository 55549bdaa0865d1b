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
// Destruction during a dispatch. A plug-in's hook may end the game or respawn a car while the
// host still has the game function to run for other plug-ins, with the caller car and the
// parameter block it was given (and a plug-in's code holds handles until its call returns). So
// a record destroyed while a dispatch runs (Host::dispatching) is gone from the game at once,
// its handles reading as null (Kind::Destroyed, tarvel/game_objects.h), and freed when the
// outermost dispatch ends.
//
// Snapshots. While someone subscribes (onSnapshot), the game publishes an immutable Snapshot
// (sim/snapshot.h) after each step of the game thread (Host's StepListener: a console command, a
// timeout that fired, posted work) when anything in it changed: the players, their cars and
// velocities, the host clock, and the events of the story: the hits the game ran, the velocities
// plug-ins wrote, the countdowns, the plug-ins' hooks on the game's functions coming and going,
// and the plug-ins' log lines. While nobody subscribes, a step builds, copies and records none
// of it: a run without a reader pays nothing for snapshots.
//
// Velocity writes. Plug-ins write the car records through their SDK handles; the SDK tells the
// game of each write as it happens (game::setVelocityListener), with the plug-in that wrote it.
// `sim velocity` and a respawn are the game's own and are no boosts.
//
// The match. A match (host/match) moves the cars of this game through its world: it writes
// their velocities, demolishes and respawns them, and runs the game's functions through bump()
// and countdown(), as the `sim` commands do. It hears of velocity writes and of the game's end
// through a GameObserver, and adds its field to the snapshots through setMatchView.
//
// Texts of the `sim` commands: sim/messages.h.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/host.h"
#include "core/registration.h"
#include "sim/snapshot.h"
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

// How a player joins (the C++ side of `sim player`).
struct PlayerOptions {
    std::string name;
    std::optional<std::uint8_t> team;  // unset: (n - 1) % 2 for the n-th player
    std::optional<int> shortcut;       // unset: n for the n-th player
    bool spectator = false;
    bool car = true;
};

class SnapshotHub;

// What the match needs to hear of the game as it happens.
// [game thread]
class GameObserver {
public:
    virtual ~GameObserver() = default;
    // A velocity a plug-in (or the host's own code, `writer` empty) wrote through the SDK to
    // the car of the player at that place.
    virtual void carWritten(std::size_t place, const Vector& before, const Vector& after,
                            std::string_view writer) = 0;
    // The current game is about to end: its players and cars are freed right after.
    virtual void gameEnding() = 0;
};

// The last Snapshot::kRecentEvents events of one kind, in a ring that allocates only while it
// first fills up.
// [game thread]
template <typename Event>
class RecentEvents {
public:
    void add(Event event);
    void clear() {
        ring_.clear();
        head_ = 0;
    }
    // Brings `out`, which held these events as they were when `outCount` had happened, up to
    // `count` events: dropping the oldest, appending the new, copying only what changed.
    void update(std::vector<Event>& out, std::uint64_t outCount, std::uint64_t count) const;

private:
    const Event& nth(std::size_t i) const { return ring_[(head_ + i) % ring_.size()]; }
    std::vector<Event> ring_;
    std::size_t head_ = 0;  // the oldest, once the ring is full
};

// What a SnapshotSubscription needs of the game's snapshot hub (core/registration.h).
void unregister(SnapshotHub& hub, std::uint64_t id);

// A reader's registration for every snapshot (onSnapshot). Its destructor (or reset()) unregisters;
// on another thread than the game's, it first waits for a delivery in progress to end. It may
// outlive the game; it then does nothing.
// [any thread]
using SnapshotSubscription = host::Registration<SnapshotHub>;

// The game's records change on the game thread only; readers elsewhere take snapshots.
// [game thread]
class Game final : public host::GameState, private host::StepListener {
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

    // --- the C++ side of the commands, for tests (no output lines)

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
    // Destroys the player's car (a demolition; freeing it): it has none until respawn().
    void demolish(game::Pri& player);
    // The number of the current game: +1 with every game started; 0 before the first.
    std::uint64_t gameSerial() const { return kind_ == GameKind::None ? 0 : gameSerial_; }

    // --- for the match (host/match)
    // One observer at a time; nullptr removes it. Not owned.
    void setObserver(GameObserver* observer) { observer_ = observer; }
    // The player at that place changed (its car moved): the next snapshot copies it.
    void playerChanged(std::size_t place);
    // The match's field changed: the next snapshot shows it.
    void fieldChanged() { ++changes_; }
    // Fills every snapshot's MatchView from now on; empty: no match (the view is cleared).
    void setMatchView(std::function<void(MatchView&)> fill);
    // A note of the match's for the story: a goal, its end, a player's summary (`player` and
    // `team` for those). Recorded while someone subscribes, as every event is.
    void matchNote(std::string_view text, std::string_view player = {}, int team = -1);

    // --- snapshots
    // The latest published snapshot (step 0, no game, before the first). On the game thread it
    // publishes first if anything changed, so a reader that has not subscribed yet gets the game
    // as it stands.
    // [any thread]
    SnapshotPtr snapshot();
    // `callback` is called on the game thread with every snapshot published from now on, right
    // after it is published, until the returned handle goes.
    // [any thread]
    [[nodiscard]] SnapshotSubscription onSnapshot(std::function<void(const SnapshotPtr&)> callback);
    // Publishes now if anything changed since the last snapshot (what each step does while
    // someone subscribes; for callers that change the game outside a step, as tests do through
    // the C++ side).
    void publish();
    // Snapshots built so far (for the benchmarks: a run without a reader builds none).
    std::uint64_t snapshotsBuilt() const { return step_; }

private:
    using Args = std::span<const std::string>;
    using Result = host::CommandResult;

    // What the game keeps about a player besides its record: its car's number, the hits its
    // cars took and the velocities plug-ins wrote to them.
    struct Tally {
        int carNumber = 0;
        int hits = 0;
        int boosts = 0;
        std::uint64_t changed = 0;  // changes_ at the player's last change (touch)
        bool listed = false;        // in changedSince_
    };
    // A live car: its number and its driver's place in players_ (cars are made for a player).
    struct CarEntry {
        int number = 0;
        std::size_t player = 0;
    };

    // --- host::GameState: what the host tells of plug-ins
    void hooksChanged(std::string_view plugin, const std::string& function, bool holds) override;
    void pluginLogged(std::string_view plugin, std::string_view text) override;
    // game::setVelocityListener's listener (the SDK refuses a write from another thread first).
    // [game thread]
    static void velocityWritten(void* game, const game::Actor& actor, const Vector& before,
                                const Vector& after);
    void carWritten(const game::Car& car, const Vector& before, const Vector& after);
    // Whether someone subscribes: the events are recorded only then.
    // [any thread]
    bool hasSubscribers() const;
    void note(NoteKind kind, std::string_view plugin, std::string_view text);

    void stepped() override;
    // Frees the records destroyed during the dispatch that has ended.
    void dispatchEnded() override;
    // Destroys a record: freed now, or, during a dispatch, marked destroyed and freed when the
    // outermost one ends.
    template <typename Record>
    void discard(Record* record);
    void freeDiscarded();
    void endGame();
    void syncArray();
    game::Car* newCar(game::Pri* driver);
    void destroyCar(game::Car*& car);
    std::size_t indexOf(const game::Pri* player) const;
    // Counts a change of the player at that place, for the snapshots (they copy changed
    // players only).
    void touch(std::size_t player);
    std::string gameLine() const;

    // --- the `sim` commands (commands.cpp)
    void registerCommands();
    Result needGame(const char* command) const;
    Result player(const char* command, const std::string& name, game::Pri*& out) const;
    Result carOperand(const std::string& word, std::uintptr_t& out) const;
    Result cmdGame(Args args);
    Result cmdPlayer(Args args);
    Result cmdVelocity(Args args);
    Result cmdRespawn(Args args);
    Result cmdDemolish(Args args);
    Result cmdBump(Args args);
    Result cmdCountdown(Args args);
    Result cmdShow(Args args);

    host::Host& host_;
    GameKind kind_ = GameKind::None;
    game::Server* server_ = nullptr;
    std::vector<game::Pri*> players_;  // join order
    std::vector<Tally> tallies_;       // one per player, in the same order
    // The players touched since the last snapshot, by place (for Snapshot::changedPlayers).
    std::vector<std::size_t> changedSince_;
    std::unordered_map<const game::Car*, CarEntry> cars_;
    int nextCarNumber_ = 1;
    game::Car* bogus_ = nullptr;
    // Records destroyed during the dispatch in progress, each with the function that frees it.
    std::vector<std::pair<game::Object*, void (*)(game::Object*)>> discarded_;

    // Snapshot bookkeeping.
    RecentEvents<HitEvent> hits_;
    RecentEvents<BoostEvent> boosts_;
    RecentEvents<NoteEvent> notes_;
    std::uint64_t hitCount_ = 0;
    std::uint64_t boostCount_ = 0;
    std::uint64_t noteCount_ = 0;
    // The plug-ins that hold hooks on the game's functions, each with a bit per function.
    std::vector<std::pair<std::string, unsigned>> hookers_;
    std::uint64_t gameSerial_ = 0;
    std::uint64_t changes_ = 0;  // counts every change a snapshot shows
    std::uint64_t publishedChanges_ = 0;
    double publishedClock_ = 0.0;
    std::uint64_t step_ = 0;
    std::shared_ptr<SnapshotHub> hub_;

    GameObserver* observer_ = nullptr;
    std::function<void(MatchView&)> matchView_;

    // The `sim` commands; they go with the game.
    std::vector<host::CommandHandle> commands_;
    // Told of the host's steps (to publish a snapshot) until the game starts to go.
    host::ListenerRegistration stepping_;
};

}  // namespace tarvel::sim
