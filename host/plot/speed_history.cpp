// The speed history: taking snapshots in (players by their place, samples, events), and keeping
// its memory bounded by thinning long spans to a fixed resolution.
//
// Index of this file:
// [SECTION] Taking a snapshot in
// [SECTION] Thinning
// [SECTION] Reading
#include "plot/speed_history.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "plot/messages.h"
#include "sim/game.h"

namespace tarvel::plot {

//-----------------------------------------------------------------------------
// [SECTION] Taking a snapshot in
//-----------------------------------------------------------------------------

void SpeedHistory::add(const sim::Snapshot& snapshot) {
    const double t = snapshot.clock;
    const bool firstOne = snapshots_ == 0;
    if (firstOne)
        first_ = t;
    ++snapshots_;
    last_ = std::max(last_, t);
    const bool newGame = firstOne || snapshot.game != game_;
    if (newGame)
        startGame(snapshot);
    // The snapshot after the one before of the same game, with no player new to the history:
    // only the players it lists as changed can have a new sample.
    const bool next = !newGame && snapshot.step != 0 && snapshot.step == step_ + 1 &&
                      snapshot.players.size() == places_.size();
    step_ = snapshot.step;
    if (next) {
        for (const std::size_t i : snapshot.changedPlayers) {
            if (i < snapshot.players.size())
                sample(i, snapshot.players[i], t);
        }
        addEvents(snapshot);
        thinIfDue();
        return;
    }

    // Players leave only with their game; a list that got shorter all the same (a reader's own
    // snapshots) ends the curves of those no longer in it.
    for (std::size_t i = snapshot.players.size(); i < places_.size(); ++i) {
        if (places_[i].series != kNone && places_[i].present)
            addSample(places_[i].series, SpeedSample{t, 0.0f, false});
    }
    if (places_.size() > snapshot.players.size())
        places_.resize(snapshot.players.size());

    for (std::size_t i = 0; i < snapshot.players.size(); ++i)
        sample(i, snapshot.players[i], t);
    addEvents(snapshot);
    thinIfDue();
}

void SpeedHistory::sample(std::size_t i, const sim::PlayerView& p, double t) {
    Place& place = placeOf(i, p);
    if (place.series == kNone)
        return;
    const float speed = p.hasCar ? p.car.speed : 0.0f;
    if (place.sampled && place.present == p.hasCar && place.speed == speed)
        return;
    place.sampled = true;
    place.present = p.hasCar;
    place.speed = speed;
    addSample(place.series, SpeedSample{t, speed, p.hasCar});
}

void SpeedHistory::thinIfDue() {
    const std::size_t kept =
        samples_ + hits_.size() + boosts_.size() + notes_.size() + games_.size();
    if (kept > budget_)
        thin();
}

void SpeedHistory::startGame(const sim::Snapshot& snapshot) {
    const double t = snapshot.clock;
    // The players of the game before end their curves here.
    for (const Place& place : places_) {
        if (place.series != kNone && place.present)
            addSample(place.series, SpeedSample{t, 0.0f, false});
    }
    places_.clear();
    game_ = snapshot.game;
    hitCount_ = 0;
    boostCount_ = 0;
    const GameMark mark{t, snapshot.kind, snapshot.playlistId, order_++};
    // No game (`sim game none`) is no line on the plot, but the trace says the game ended.
    if (snapshot.kind != sim::GameKind::None)
        games_.push_back(mark);
    // The first snapshot of a run with no game yet starts nothing.
    if (snapshot.kind == sim::GameKind::None && snapshots_ == 1)
        return;
    HistoryRow row;
    row.kind = HistoryRow::Kind::GameStart;
    row.time = t;
    row.game = game_;
    row.gameMark = &mark;
    emit(row);
}

SpeedHistory::Place& SpeedHistory::placeOf(std::size_t place, const sim::PlayerView& player) {
    // A game's players keep their places: a name is looked up once per player and game.
    if (place < places_.size())
        return places_[place];
    places_.resize(place + 1);
    Place& entry = places_[place];
    if (!player.spectator) {
        entry.series = seriesNamed(player.name, player.team);
        const std::vector<SpeedSample>& samples = players_[entry.series].samples;
        if (!samples.empty()) {
            entry.sampled = true;
            entry.present = samples.back().present;
            entry.speed = samples.back().speed;
        }
    }
    return entry;
}

std::size_t SpeedHistory::seriesNamed(const std::string& name, std::uint8_t team) {
    const auto [it, added] = byName_.try_emplace(name, players_.size());
    if (!added)
        return it->second;
    if (teamSizes_.size() <= team)
        teamSizes_.resize(std::size_t{team} + 1, 0);
    PlayerSeries s;
    s.name = name;
    s.team = team;
    s.order = static_cast<int>(players_.size());
    s.rank = teamSizes_[team]++;
    players_.push_back(std::move(s));
    return it->second;
}

void SpeedHistory::addSample(std::size_t series, const SpeedSample& sample) {
    PlayerSeries& s = players_[series];
    s.samples.push_back(sample);
    ++samples_;
    top_ = std::max(top_, sample.speed);
    if (sample.present && firstCar_ < 0.0)
        firstCar_ = sample.time;
    HistoryRow row;
    row.kind = HistoryRow::Kind::Sample;
    row.time = sample.time;
    row.game = game_;
    row.player = &s;
    row.speed = sample.speed;
    row.present = sample.present;
    emit(row);
}

namespace {

// A plug-in's line as the plot labels it: its first line, at most NoteMark::kLabelBytes bytes,
// cut before a character, not inside one (UTF-8 continuation bytes are 10xxxxxx), and "..." after
// it when that left anything out (the trace has it whole).
std::string labelText(std::string_view whole) {
    std::string_view text = whole.substr(0, whole.find_first_of("\r\n"));
    if (text.size() > NoteMark::kLabelBytes) {
        std::size_t cut = NoteMark::kLabelBytes;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
            --cut;
        text = text.substr(0, cut);
    }
    std::string label(text);
    if (text.size() < whole.size())
        label += text::kLabelCut;
    return label;
}

// How many of a snapshot's recent events are new: the counts say (a reader of every snapshot
// misses none; one that skipped some takes what is still listed).
std::size_t fresh(std::uint64_t count, std::uint64_t seen, std::size_t listed) {
    return static_cast<std::size_t>(std::min<std::uint64_t>(count - std::min(seen, count), listed));
}

}  // namespace

void SpeedHistory::addEvents(const sim::Snapshot& snapshot) {
    const std::vector<sim::HitEvent>& hits = snapshot.recentHits;
    for (std::size_t i = hits.size() - fresh(snapshot.hitCount, hitCount_, hits.size());
         i < hits.size(); ++i) {
        const sim::HitEvent& e = hits[i];
        const auto it = byName_.find(e.hit);
        if (e.hit.empty() || it == byName_.end())
            continue;  // a bump of a null or bogus car, or a spectator's: nobody's curve to mark
        float speed = 0.0f;
        if (!speedAt(players_[it->second], e.time, &speed))
            speed = 0.0f;
        hits_.push_back(SpeedEvent{e.time, speed, static_cast<std::uint32_t>(it->second)});
        HistoryRow row;
        row.kind = HistoryRow::Kind::Hit;
        row.time = e.time;
        row.game = game_;
        row.player = &players_[it->second];
        row.speed = speed;
        row.hit = &e;
        emit(row);
    }
    const std::vector<sim::BoostEvent>& boosts = snapshot.recentBoosts;
    for (std::size_t i = boosts.size() - fresh(snapshot.boostCount, boostCount_, boosts.size());
         i < boosts.size(); ++i) {
        const sim::BoostEvent& e = boosts[i];
        const auto it = byName_.find(e.player);
        if (it == byName_.end())
            continue;
        boosts_.push_back(SpeedEvent{e.time, e.speedAfter, static_cast<std::uint32_t>(it->second)});
        top_ = std::max(top_, e.speedAfter);
        HistoryRow row;
        row.kind = HistoryRow::Kind::Boost;
        row.time = e.time;
        row.game = game_;
        row.player = &players_[it->second];
        row.speed = e.speedAfter;
        row.boost = &e;
        emit(row);
    }
    const std::vector<sim::NoteEvent>& notes = snapshot.recentNotes;
    for (std::size_t i = notes.size() - fresh(snapshot.noteCount, noteCount_, notes.size());
         i < notes.size(); ++i) {
        HistoryRow row;
        row.kind = HistoryRow::Kind::Note;
        row.time = notes[i].time;
        row.game = game_;
        row.note = &notes[i];
        emit(row);
        NoteMark mark;
        mark.time = notes[i].time;
        mark.kind = notes[i].kind;
        mark.plugin = notes[i].plugin;
        mark.player = notes[i].player;
        mark.team = notes[i].team;
        mark.text = labelText(notes[i].text);
        mark.order = order_++;
        notes_.push_back(std::move(mark));
    }
    hitCount_ = snapshot.hitCount;
    boostCount_ = snapshot.boostCount;
    noteCount_ = snapshot.noteCount;
}

void SpeedHistory::emit(const HistoryRow& row) const {
    if (sink_)
        sink_(row);
}

//-----------------------------------------------------------------------------
// [SECTION] Thinning
//-----------------------------------------------------------------------------

std::size_t SpeedHistory::column(double time) const {
    return static_cast<std::size_t>(std::max(0.0, std::floor((time - first_) / resolution_)));
}

namespace {

// Keeps, of each column's samples, the first, the lowest and the highest with a car, and the
// last, in time order: the step curve drawn through them covers the same pixels as through all.
template <typename ColumnOf>
void thinSamples(std::vector<SpeedSample>& samples, ColumnOf columnOf) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < samples.size();) {
        const std::size_t c = columnOf(samples[i].time);
        std::size_t end = i + 1;
        std::size_t low = i, high = i;
        while (end < samples.size() && columnOf(samples[end].time) == c) {
            const SpeedSample& s = samples[end];
            if (s.present && (!samples[low].present || s.speed < samples[low].speed))
                low = end;
            if (s.present && (!samples[high].present || s.speed > samples[high].speed))
                high = end;
            ++end;
        }
        std::size_t keep[4] = {i, std::min(low, high), std::max(low, high), end - 1};
        for (std::size_t k = 0; k < 4; ++k) {
            if (k > 0 && keep[k] == keep[k - 1])
                continue;
            samples[kept++] = samples[keep[k]];
        }
        i = end;
    }
    samples.resize(kept);
}

// Keeps the first event of each key in each column (events are in time order).
template <typename Event, typename KeyOf, typename ColumnOf>
void thinEvents(std::vector<Event>& events, std::size_t keys, KeyOf keyOf, ColumnOf columnOf) {
    constexpr std::size_t kNoColumn = static_cast<std::size_t>(-1);
    std::vector<std::size_t> lastColumn(keys, kNoColumn);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < events.size(); ++i) {
        const std::size_t c = columnOf(events[i].time);
        std::size_t& last = lastColumn[keyOf(events[i])];
        if (last == c)
            continue;
        last = c;
        if (kept != i)
            events[kept] = std::move(events[i]);
        ++kept;
    }
    events.resize(kept);
}

// Keeps, of each player's marks in each column, the lowest and the highest: the marks drawn
// then reach as high and as low in every column as all of them do.
struct MarkGroup {
    std::size_t column;
    std::size_t low, high;
};

template <typename ColumnOf>
void thinMarks(std::vector<SpeedEvent>& events, std::size_t players, ColumnOf columnOf) {
    constexpr std::size_t kNoColumn = static_cast<std::size_t>(-1);
    using Group = MarkGroup;
    std::vector<Group> groups(players, Group{kNoColumn, 0, 0});
    std::vector<bool> keep(events.size(), false);
    auto close = [&](const Group& g) {
        if (g.column != kNoColumn)
            keep[g.low] = keep[g.high] = true;
    };
    for (std::size_t i = 0; i < events.size(); ++i) {
        Group& g = groups[events[i].series];
        const std::size_t c = columnOf(events[i].time);
        if (g.column != c) {
            close(g);
            g = Group{c, i, i};
        } else if (events[i].speed < events[g.low].speed) {
            g.low = i;
        } else if (events[i].speed > events[g.high].speed) {
            g.high = i;
        }
    }
    for (const Group& g : groups)
        close(g);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < events.size(); ++i) {
        if (keep[i])
            events[kept++] = events[i];
    }
    events.resize(kept);
}

}  // namespace

void SpeedHistory::thin() {
    const double span = last_ - first_;
    // kColumns to twice that across the run: the columns double in width as it grows, so that
    // one column's edges stay edges.
    if (resolution_ == 0.0)
        resolution_ = std::max(span / static_cast<double>(kColumns), 1e-6);
    while (span / resolution_ > 2.0 * static_cast<double>(kColumns))
        resolution_ *= 2.0;
    auto columnOf = [this](double time) { return column(time); };
    samples_ = 0;
    for (PlayerSeries& s : players_) {
        thinSamples(s.samples, columnOf);
        samples_ += s.samples.size();
    }
    thinMarks(hits_, players_.size(), columnOf);
    thinMarks(boosts_, players_.size(), columnOf);
    thinEvents(
        notes_, sim::kNoteKinds, [](const NoteMark& e) { return static_cast<std::size_t>(e.kind); },
        columnOf);
    thinEvents(
        games_, 1, [](const GameMark&) { return std::size_t{0}; }, columnOf);
    // What is kept now may double before the next thinning: amortised, each thing taken in is
    // thinned a few times at most.
    const std::size_t kept =
        samples_ + hits_.size() + boosts_.size() + notes_.size() + games_.size();
    budget_ = std::max(fullDetail_, 2 * kept);
}

//-----------------------------------------------------------------------------
// [SECTION] Reading
//-----------------------------------------------------------------------------

const PlayerSeries* SpeedHistory::find(const std::string& name) const {
    const auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : &players_[it->second];
}

bool SpeedHistory::firstCarTime(double* time) const {
    if (firstCar_ < 0.0)
        return false;
    *time = firstCar_;
    return true;
}

bool speedAt(const PlayerSeries& series, double time, float* speed) {
    auto firstAfter =
        std::upper_bound(series.samples.begin(), series.samples.end(), time,
                         [](double t, const SpeedSample& sample) { return t < sample.time; });
    if (firstAfter == series.samples.begin())
        return false;
    const SpeedSample& s = *(firstAfter - 1);
    if (!s.present)
        return false;
    *speed = s.speed;
    return true;
}

}  // namespace tarvel::plot
