#include "plot/speed_history.h"

#include <algorithm>

#include "sim/game.h"

namespace tarvel::plot {
PlayerSeries& SpeedHistory::series(const sim::PlayerView& player) {
    auto it = std::find_if(players_.begin(), players_.end(),
                           [&](const PlayerSeries& s) { return s.name == player.name; });
    if (it != players_.end()) {
        it->team = player.team;
        return *it;
    }
    PlayerSeries s;
    s.name = player.name;
    s.team = player.team;
    s.order = static_cast<int>(players_.size());
    players_.push_back(std::move(s));
    return players_.back();
}

void SpeedHistory::add(const sim::Snapshot& snapshot) {
    const double t = snapshot.clock;
    const bool firstOne = snapshots_ == 0;
    if (firstOne)
        first_ = t;
    ++snapshots_;
    last_ = std::max(last_, t);

    const bool newGame = firstOne || snapshot.game != game_;
    if (newGame) {
        if (snapshot.kind != sim::GameKind::None)
            games_.push_back(GameMark{t, snapshot.kind, snapshot.playlistId});
        game_ = snapshot.game;
        hitCount_ = 0;
        boostCount_ = 0;
    }

    // Players that are gone (a new game) end their curves here.
    for (PlayerSeries& s : players_) {
        const bool here = std::any_of(snapshot.players.begin(), snapshot.players.end(),
                                      [&](const sim::PlayerView& p) { return p.name == s.name; });
        if (!here && !s.samples.empty() && s.samples.back().present)
            s.samples.push_back(SpeedSample{t, 0.0f, false});
    }
    for (const sim::PlayerView& p : snapshot.players) {
        if (p.spectator)
            continue;
        PlayerSeries& s = series(p);
        const SpeedSample sample{t, p.hasCar ? p.car.speed : 0.0f, p.hasCar};
        if (!s.samples.empty()) {
            const SpeedSample& last = s.samples.back();
            if (last.present == sample.present && last.speed == sample.speed)
                continue;
        }
        s.samples.push_back(sample);
        top_ = std::max(top_, sample.speed);
    }

    // The counts say how many of the recent events are new (a reader of every snapshot misses
    // none; one that skipped some takes what is still listed).
    const std::size_t freshHits = static_cast<std::size_t>(std::min<std::uint64_t>(
        snapshot.hitCount - std::min(hitCount_, snapshot.hitCount), snapshot.recentHits.size()));
    for (std::size_t i = snapshot.recentHits.size() - freshHits; i < snapshot.recentHits.size();
         ++i) {
        const sim::HitEvent& e = snapshot.recentHits[i];
        if (e.hit.empty())
            continue;  // a bump of a null or bogus car: nobody's curve to mark
        float speed = 0.0f;
        auto it = std::find_if(players_.begin(), players_.end(),
                               [&](const PlayerSeries& s) { return s.name == e.hit; });
        if (it != players_.end() && !speedAt(*it, e.time, &speed))
            speed = 0.0f;
        hits_.push_back(SpeedEvent{e.time, e.hit, speed});
    }
    const std::size_t freshBoosts = static_cast<std::size_t>(
        std::min<std::uint64_t>(snapshot.boostCount - std::min(boostCount_, snapshot.boostCount),
                                snapshot.recentBoosts.size()));
    for (std::size_t i = snapshot.recentBoosts.size() - freshBoosts;
         i < snapshot.recentBoosts.size(); ++i) {
        const sim::BoostEvent& e = snapshot.recentBoosts[i];
        boosts_.push_back(SpeedEvent{e.time, e.player, e.speedAfter});
        top_ = std::max(top_, e.speedAfter);
    }
    hitCount_ = snapshot.hitCount;
    boostCount_ = snapshot.boostCount;
}

void SpeedHistory::forgetBefore(double time) {
    for (PlayerSeries& s : players_) {
        // Keep the last sample at or before `time`: it is the curve's value there.
        auto firstAfter =
            std::upper_bound(s.samples.begin(), s.samples.end(), time,
                             [](double t, const SpeedSample& sample) { return t < sample.time; });
        if (firstAfter - s.samples.begin() > 1)
            s.samples.erase(s.samples.begin(), firstAfter - 1);
    }
    auto old = [&](const SpeedEvent& e) { return e.time < time; };
    hits_.erase(std::remove_if(hits_.begin(), hits_.end(), old), hits_.end());
    boosts_.erase(std::remove_if(boosts_.begin(), boosts_.end(), old), boosts_.end());
    // The game being played stays marked.
    while (games_.size() > 1 && games_[1].time <= time)
        games_.erase(games_.begin());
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
