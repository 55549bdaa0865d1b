#pragma once
// The cars' speeds over a run, gathered from the game's snapshots: what the speed plot draws,
// in the window (the last seconds) and headless (the whole run).
//
// The simulated game has no physics: a car's velocity changes only at a step of the game (a
// command, a timeout, posted work), so a player's speed is a step function of the host clock,
// known exactly from the snapshots. A sample is taken from each snapshot; the curve holds its
// value until the next sample.
//
// Games. Starting a game (`sim game`) empties the game of players; the history keeps every
// game's samples under the player's name, and notes where each game began and of what kind,
// so that the plot can mark it. A player whose name comes back in a later game continues the
// same series.
//
// Events. Snapshots carry the most recent hits and boosts of the current game and how many the
// game has had; the history adds the ones it has not seen yet, so a reader of every snapshot
// keeps every hit and boost of the run once.
//
// Threads: not synchronised; its owner serialises add() and the readers.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sim/snapshot.h"

namespace tarvel::plot {

struct SpeedSample {
    double time = 0.0;
    float speed = 0.0f;
    bool present = true;  // false: the player had no car (or had left) from this time on
};

struct PlayerSeries {
    std::string name;
    std::uint8_t team = 0;
    int order = 0;  // the order in which the run first saw the player (0, 1, ...)
    std::vector<SpeedSample> samples;
};

struct SpeedEvent {
    double time = 0.0;
    std::string player;  // the hit player, or the boosted one
    float speed = 0.0f;  // the speed the mark sits at: after a boost, at the hit for a hit
};

struct GameMark {
    double time = 0.0;
    sim::GameKind kind{};
    int playlistId = 0;
};

class SpeedHistory {
public:
    // Adds what a snapshot shows. Snapshots come in the order the game published them.
    void add(const sim::Snapshot& snapshot);
    // Drops what lies wholly before `time` (the window keeps the last seconds only); the last
    // sample before it stays, as the curve's value at `time`.
    void forgetBefore(double time);

    const std::vector<PlayerSeries>& players() const { return players_; }
    const std::vector<SpeedEvent>& hits() const { return hits_; }
    const std::vector<SpeedEvent>& boosts() const { return boosts_; }
    const std::vector<GameMark>& games() const { return games_; }
    // Host clock of the first and the last snapshot added (0, 0 before any).
    double firstTime() const { return first_; }
    double lastTime() const { return last_; }
    // The highest speed any sample or mark reached.
    float topSpeed() const { return top_; }
    bool empty() const { return snapshots_ == 0; }

private:
    PlayerSeries& series(const sim::PlayerView& player);

    std::vector<PlayerSeries> players_;
    std::vector<SpeedEvent> hits_;
    std::vector<SpeedEvent> boosts_;
    std::vector<GameMark> games_;
    std::uint64_t game_ = 0;  // the snapshot's game number
    std::uint64_t hitCount_ = 0;
    std::uint64_t boostCount_ = 0;
    std::size_t snapshots_ = 0;
    double first_ = 0.0;
    double last_ = 0.0;
    float top_ = 0.0f;
};

// A player's speed at `time` from its series (the last sample at or before it); false when the
// player had no car then or no sample is that old.
bool speedAt(const PlayerSeries& series, double time, float* speed);

}  // namespace tarvel::plot
