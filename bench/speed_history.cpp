// SpeedHistory::add: one snapshot of a game where, as in a run of hits, one player was hit and
// boosted since the last one (its speed changed, one hit, one boost), at 8 and 512 players. As
// a reader of every snapshot gets them (each the step after the one before, listing the player
// that changed: what --plot and the window see), and as one that skipped some (`/0`: every
// player looked at). The cost is O(changed players), or O(players) with a small constant, and the
// memory bounded however many snapshots come.
//
// Counters:
//   s/player    seconds per snapshot divided by the players in it
//   kept        samples and marks the history holds at the end (bounded: it thins long spans)
//
// Run: build/bench/bin/bench_speed_history --benchmark_counters_tabular=true
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "plot/speed_history.h"
#include "sim/game.h"

namespace {

void BM_SpeedHistoryAdd(benchmark::State& state) {
    const auto players = static_cast<std::size_t>(state.range(0));
    const bool everyOne = state.range(1) != 0;
    tarvel::sim::Snapshot s;
    s.kind = tarvel::sim::GameKind::Local;
    s.game = 1;
    for (std::size_t i = 0; i < players; ++i) {
        tarvel::sim::PlayerView p;
        p.name = "Player" + std::to_string(i + 1);
        p.team = static_cast<std::uint8_t>(i % 2);
        p.shortcut = static_cast<int>(i + 1);
        p.hasCar = true;
        p.car.speed = 1000.0f;
        s.players.push_back(p);
    }
    tarvel::plot::SpeedHistory history;
    std::uint64_t step = 0;
    for (auto _ : state) {
        ++step;
        const std::size_t hit = step % players;
        s.step = everyOne ? step : 0;
        s.changedPlayers.assign(1, hit);
        s.clock = static_cast<double>(step) * 0.07;
        s.players[hit].car.speed = 1000.0f + static_cast<float>(step % 997);
        s.recentHits.assign(1, {s.clock, s.players[(hit + 1) % players].name, s.players[hit].name});
        s.hitCount = step;
        s.recentBoosts.assign(1, {s.clock, s.players[hit].name, 1000.0f, s.players[hit].car.speed});
        s.boostCount = step;
        history.add(s);
    }
    state.counters["s/player"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(players),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["kept"] = static_cast<double>(history.sampleCount() + history.hits().size() +
                                                 history.boosts().size());
}

}  // namespace

BENCHMARK(BM_SpeedHistoryAdd)->Args({8, 1})->Args({512, 1})->Args({8, 0})->Args({512, 0});
BENCHMARK_MAIN();
