#pragma once
// The cars' speeds over a run, gathered from the game's snapshots: what the speed plot draws,
// in the window and headless (the whole run, either way), and what --trace writes.
//
// A car's velocity changes only at a step of the game (a command, a timeout, posted work, a
// step of a match's world), so a player's speed is a step function of the host clock, known
// exactly from the snapshots. A sample is taken from each snapshot that changed a speed;
// the curve holds its value until the next sample.
//
// Players. A game's players keep their place in its list (sim/snapshot.h), so the history keeps
// a flat table from that place to the player's series: a snapshot costs O(players) at most, and
// a name is looked up only when a player first shows up in a game; of a snapshot that follows
// the one before (a reader of every snapshot), only the players it lists as changed are looked
// at. Starting a game (`sim game`) empties
// it of players; the history keeps every game's samples under the player's name, and notes where
// each game began and of what kind, so that the plot can mark it. A player whose name comes back
// in a later game continues the same series, and keeps its colour: its team and its place among
// that team's players as the run first saw it (PlayerSeries::team, rank).
//
// Events. Snapshots carry the most recent hits, boosts and notes and how many the game has had;
// the history adds the ones it has not seen yet, so a reader of every snapshot keeps every
// event of the run once.
//
// Memory is bounded over any run length. Up to kFullDetail samples in all, every change point
// is kept. Past that the history keeps a fixed resolution: time is cut into columns (from
// kColumns to twice that over the run, doubling in width as the run grows), and within each column
// a series keeps its first, lowest, highest and last sample and its lowest and highest hit and
// boost mark, and the column at most one note of each kind and one game mark. Drawn at any size up
// to kColumns pixels wide, that is the same picture as every change point. The sink (setSink) sees
// everything at full detail.
//
// Not synchronised: its owner serialises add() and the readers.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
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
    int rank = 0;   // its place among the players of its team, in that order (its colour)
    std::vector<SpeedSample> samples;
};

struct SpeedEvent {
    double time = 0.0;
    float speed = 0.0f;        // the speed the mark sits at: after a boost, at the hit for a hit
    std::uint32_t series = 0;  // the hit or boosted player: an index into players()
};

// Marks keep the order the history took them in (games and notes counted together), so that
// marks at one moment read in the order they happened.
struct GameMark {
    double time = 0.0;
    sim::GameKind kind{};
    int playlistId = 0;
    std::uint64_t order = 0;
};

// A note as the plot keeps it: a plug-in's line is cut to its label (its first line, at most
// kLabelBytes bytes, cut before a character); the sink saw it whole.
struct NoteMark : sim::NoteEvent {
    std::uint64_t order = 0;
    static constexpr std::size_t kLabelBytes = 120;
};

// One thing the history took in, at full detail, for a sink (the trace).
struct HistoryRow {
    enum class Kind { Sample, Hit, Boost, GameStart, Note };
    Kind kind = Kind::Sample;
    double time = 0.0;
    std::uint64_t game = 0;                  // the snapshot's game number
    const PlayerSeries* player = nullptr;    // Sample, Hit, Boost
    float speed = 0.0f;                      // Sample, Hit, Boost
    bool present = true;                     // Sample: false when the player has no car
    const GameMark* gameMark = nullptr;      // GameStart (kind None: `sim game none`)
    const sim::NoteEvent* note = nullptr;    // Note: as the game gave it, a plug-in's line whole
    const sim::HitEvent* hit = nullptr;      // Hit: who hit whom
    const sim::BoostEvent* boost = nullptr;  // Boost: which plug-in wrote the velocity
};

class SpeedHistory {
public:
    static constexpr std::size_t kFullDetail = std::size_t{1} << 16;
    static constexpr std::size_t kColumns = 2048;

    // `fullDetail`: how many samples and events are kept at full detail before thinning starts.
    explicit SpeedHistory(std::size_t fullDetail = kFullDetail)
        : fullDetail_(fullDetail), budget_(fullDetail) {}

    // Adds what a snapshot shows. Snapshots come in the order the game published them; the
    // same one again adds nothing.
    void add(const sim::Snapshot& snapshot);
    // Called with every row as add() takes it in, before any thinning. Empty: none.
    void setSink(std::function<void(const HistoryRow&)> sink) { sink_ = std::move(sink); }

    const std::vector<PlayerSeries>& players() const { return players_; }
    const std::vector<SpeedEvent>& hits() const { return hits_; }
    const std::vector<SpeedEvent>& boosts() const { return boosts_; }
    const std::vector<GameMark>& games() const { return games_; }
    const std::vector<NoteMark>& notes() const { return notes_; }
    // The series of the player of that name; nullptr when the run has seen none.
    const PlayerSeries* find(const std::string& name) const;
    // Host clock of the first and the last snapshot added (0, 0 before any).
    double firstTime() const { return first_; }
    double lastTime() const { return last_; }
    // When the first car showed up; false while none has.
    bool firstCarTime(double* time) const;
    // The highest speed any sample or mark reached.
    float topSpeed() const { return top_; }
    bool empty() const { return snapshots_ == 0; }
    // The column width kept for long spans; 0 while every change point is kept.
    double resolution() const { return resolution_; }
    // Samples kept, over every series.
    std::size_t sampleCount() const { return samples_; }

private:
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    // A player of the current game: its series (kNone for a spectator) and that series' last
    // sample, side by side so that a snapshot's walk stays in one array.
    struct Place {
        std::size_t series = kNone;
        bool sampled = false;  // the series has a sample: the two below are its last
        bool present = false;
        float speed = 0.0f;
    };

    void startGame(const sim::Snapshot& snapshot);
    // The entry of the player at `place` in the snapshot's list.
    Place& placeOf(std::size_t place, const sim::PlayerView& player);
    // A sample of that player when its speed or car changed.
    void sample(std::size_t place, const sim::PlayerView& player, double time);
    void thinIfDue();
    std::size_t seriesNamed(const std::string& name, std::uint8_t team);
    void addSample(std::size_t series, const SpeedSample& sample);
    void addEvents(const sim::Snapshot& snapshot);
    void emit(const HistoryRow& row) const;
    // Thins every series and event list to the resolution the run's span needs now.
    void thin();
    std::size_t column(double time) const;

    std::vector<PlayerSeries> players_;
    std::unordered_map<std::string, std::size_t> byName_;
    std::vector<int> teamSizes_;  // series per team so far, for the ranks
    // The current game's players, by their place in its list.
    std::vector<Place> places_;
    std::vector<SpeedEvent> hits_;
    std::vector<SpeedEvent> boosts_;
    std::vector<GameMark> games_;
    std::vector<NoteMark> notes_;
    std::uint64_t order_ = 0;  // the next mark's order
    std::uint64_t game_ = 0;   // the snapshot's game number
    std::uint64_t step_ = 0;   // the last snapshot's step
    std::uint64_t hitCount_ = 0;
    std::uint64_t boostCount_ = 0;
    std::uint64_t noteCount_ = 0;
    std::size_t snapshots_ = 0;
    double first_ = 0.0;
    double last_ = 0.0;
    double firstCar_ = -1.0;
    float top_ = 0.0f;
    std::size_t samples_ = 0;
    std::size_t fullDetail_;
    std::size_t budget_;
    double resolution_ = 0.0;
    std::function<void(const HistoryRow&)> sink_;
};

// A player's speed at `time` from its series (the last sample at or before it); false when the
// player had no car then or no sample is that old.
bool speedAt(const PlayerSeries& series, double time, float* speed);

}  // namespace tarvel::plot
