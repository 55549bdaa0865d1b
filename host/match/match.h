#pragma once
// A live match in the simulated game: the world (world.h) moves the game's cars, bots drive
// them (bots.h), and what happens on the field reaches plug-ins through the same host paths as
// the `sim` commands.
//
// The world and the game records are one. Each car of the match is a body; after every step the
// body's velocity is written to the car's record (z is 0: the world is flat), so GetVelocity reads
// the body, and a velocity written to the record between steps (a plug-in's SetVelocity, `sim
// velocity`) is the body's at the next step. A car destroyed is a body removed (a demolition,
// `sim demolish`), a car respawned is a body placed.
//
// Events, after each step (never inside it):
//   bump        a car's front meets another car closing at 400 uu/s or more: the bumper-hit
//               function runs with that caller and the hit car (Game::bump, as `sim bump`)
//   demolition  the caller of a bump moving at supersonic speed (2,200 uu/s) on the other team
//               destroys the hit car (as `sim demolish`); it respawns 3 s later (`sim respawn`)
//   goal        the ball wholly over a goal line between the posts: the score, then a kickoff
//   kickoff     at the start and after each goal: the ball at the centre, the cars on their
//               kickoff spots and held there while the countdown function runs and its 3 s pass
// Each is one log line with the match's clock. A plug-in's velocity write is one too.
//
// The clock. The match steps on the host clock, 120 steps a second (Host::setTicker): a `sim
// wait` plays it step by step, and timeouts fire at their own times between the steps. It ends
// after its minutes of play (the countdowns do not count), with a summary per player, printed
// and given to the snapshots as notes (the --trace CSV's rows). A seed gives the same match, bit
// for bit, run after run on one build: the bots' randomness is the seed's, and nothing else in
// the world is random.
//
// Players. A match plays the current game's players that have a car, are no spectators and are
// on team 0 (blue) or 1 (orange), in join order; the others look on. Bots drive the last N of
// them (all by default); a script drives the rest with `sim drive` (the window: the keyboard),
// and a car without either stands still.
//
// The recording. A match can be recorded as a plain console script of what the plug-ins saw, to
// be played again without physics (the validator does): the players it added, each bump,
// countdown, demolition and respawn, and before each of them and before each plug-in timeout the
// velocities the world gave the cars since (`sim velocity`) and the wait up to it (`sim wait`).
// A plug-in's own writes are not in it: it makes them again as it plays.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/host.h"
#include "match/bots.h"
#include "match/world.h"
#include "sim/game.h"

namespace tarvel::match {

struct MatchOptions {
    int blue = 0, orange = 0;  // players to add first (NvM); none by default
    std::uint64_t seed = 1;
    double minutes = 5.0;
    int bots = -1;  // how many of the cars are bots, the last ones; -1: every car
    Difficulty difficulty = Difficulty::Normal;
};

// One player's match.
struct PlayerSummary {
    std::string name;
    int team = 0;
    int bumpsGiven = 0, bumpsTaken = 0;
    int boostsReceived = 0;  // velocities plug-ins wrote to its cars
    float topSpeed = 0.0f;   // uu/s
    int demolitions = 0, demolished = 0;
    int goals = 0;
};

// [game thread]
class Match final : public host::Ticker, private sim::GameObserver {
public:
    // Registers `sim match` and `sim drive`. Both must outlive the match.
    Match(host::Host& host, sim::Game& game);
    ~Match() override;
    Match(const Match&) = delete;
    Match& operator=(const Match&) = delete;

    // --- the C++ side of the commands (they log the same lines)
    // Starts a match; false with the one line that says why (nothing changed then).
    bool start(const MatchOptions& options, std::string* error);
    // Ends the match in play, with its summary; nothing when none is.
    void stop();
    // Whether a match is in play. Inside a step, after each event that ran plug-ins: whether the
    // step may go on (a plug-in's hook may have ended the match or its game, which ends it too).
    bool running() const;
    // Drives the player's car from now on (no bot); false when it has none in the match.
    bool drive(std::string_view name, const CarControls& controls);

    // --- what the match stands at
    double elapsed() const;  // seconds of play
    // Steps the world has taken in this match (or the last one).
    std::uint64_t steps() const { return steps_; }
    int score(int team) const;
    // Every player's summary so far (that of the last match once it has ended).
    std::vector<PlayerSummary> summary() const;
    // The world, for tests; nullptr when no match is being played.
    const World* world() const;
    // The match cars' game players, in the match's order.
    std::vector<const game::Pri*> players() const;

    // What the recording gets, one console line at a time, from the next start on; empty: none.
    void setRecorder(std::function<void(const std::string& line)> recorder) {
        recorder_ = std::move(recorder);
    }
    // Brings the recording up to the clock now (the velocities the world gave, the wait), for
    // the end of a console line that played a match: what follows the line in a script then
    // follows it in the recording too. Once the match has ended, the next call is its last.
    void recordUpToNow();

private:
    struct Entry;
    struct Play;
    using Args = std::span<const std::string>;

    // --- host::Ticker
    void tick() override;
    void timeoutDue() override;
    // --- sim::GameObserver
    void carWritten(std::size_t place, const Vector& before, const Vector& after,
                    std::string_view writer) override;
    void gameEnding() override;

    // The steps of a tick (match.cpp).
    void takeRecords();
    void control();
    void giveRecords();
    void takePads();
    bool bumps();
    bool goal();
    bool respawns();
    void kickoff();
    void finish(const char* line);

    bool carIsCurrent(const Entry& entry) const;
    // Whether the host clock has come to `time` (seconds).
    bool reached(double time) const;
    void placeAtKickoff(Entry& entry);
    void placeAtRespawn(Entry& entry);
    std::string clock() const;
    void record(const std::string& line);
    // Brings the recording up to now: the velocities the world gave, then the wait; `always`
    // writes the wait even when it is 0 (before a timeout: it fires within that wait).
    void recordUpTo(bool always);
    void note(const std::string& text, const Entry* entry = nullptr);
    void fillView(sim::MatchView& view) const;

    // --- the commands (commands.cpp)
    void registerCommands();
    host::CommandResult cmdMatch(Args args);
    host::CommandResult cmdDrive(Args args);
    host::CommandResult matchStart(Args args);
    host::CommandResult matchShow();

    host::Host& host_;
    sim::Game& game_;
    std::unique_ptr<Play> play_;
    std::vector<PlayerSummary> last_;  // the last match's, once it ended
    bool inTick_ = false;
    std::uint64_t steps_ = 0;
    std::function<void(const std::string&)> recorder_;
    std::int64_t recorded_ = 0;   // the recording's clock, microseconds
    bool recordingOpen_ = false;  // from a start to the first recordUpToNow() after its end
    std::vector<host::CommandHandle> commands_;
};

}  // namespace tarvel::match
