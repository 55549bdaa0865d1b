// A whole match, headless, on the game thread as tarvel-host plays it: 8 cars, 5 minutes of play
// (36,000 steps and the kickoffs' countdowns), bots at every wheel. Once with no plug-in, the
// world and the bots alone, and once with Tarvel's rule on, whose boosts launch the cars it
// times. No snapshot reader, as in a headless run or a validator's child.
//
// Counters:
//   steps        steps of the world in the match
//   us/step      the match's time per step
//   bumps        bumps the world found (each ran the bumper-hit function)
//
// Run: build/bench/bin/bench_match --benchmark_counters_tabular=true
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "core/host.h"
#include "match/match.h"
#include "sim/game.h"

namespace fs = std::filesystem;

namespace {

// A host over a fresh folder (holding Tarvel.dll), its game, its match.
class MatchBench {
public:
    explicit MatchBench(bool tarvel) {
        folder_ = fs::temp_directory_path() / ("tarvel-bench-match-" + std::to_string(::getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_ / "plugins");
        fs::create_directories(folder_ / "package");
        fs::copy_file(TARVEL_MODULE_FILE, folder_ / "plugins" / "Tarvel.dll");
        tarvel::host::Options options;
        options.hostFolder = folder_;
        options.packageFolder = folder_ / "package";
        host_ = std::make_unique<tarvel::host::Host>(options);
        host_->setLogSink(nullptr);
        game_ = std::make_unique<tarvel::sim::Game>(*host_);
        match_ = std::make_unique<tarvel::match::Match>(*host_, *game_);
        if (tarvel) {
            ok_ = host_->execute("plugin load Tarvel").ok && host_->execute("tarvel_enabled 1").ok;
            // Tarvel's netcode client tries to bring up NetcodePlugin for a while; let it give up.
            host_->advance(60.0);
        }
    }
    ~MatchBench() {
        host_->unloadAllPlugins();
        match_.reset();
        game_.reset();
        host_.reset();
        fs::remove_all(folder_);
    }
    bool ok() const { return ok_; }

    // One whole match; false when it did not play to its end.
    bool play(std::uint64_t seed, int* bumps) {
        host_->clearTranscript();
        if (!host_->execute("sim game local").ok)
            return false;
        if (!host_->execute("sim match start 4v4 minutes=5 seed=" + std::to_string(seed)).ok)
            return false;
        // 5 minutes of play and a countdown of 3 s per kickoff; the match ends itself.
        while (match_->running())
            host_->advance(10.0);
        *bumps = 0;
        for (const std::string& line : host_->transcript())
            *bumps +=
                line.find(" bumps ") != std::string::npos && line.find(" at ") != std::string::npos;
        return match_->steps() >= 36000;
    }
    std::uint64_t steps() const { return match_->steps(); }

private:
    fs::path folder_;
    std::unique_ptr<tarvel::host::Host> host_;
    std::unique_ptr<tarvel::sim::Game> game_;
    std::unique_ptr<tarvel::match::Match> match_;
    bool ok_ = true;
};

void runMatches(benchmark::State& state, bool tarvel) {
    MatchBench bench(tarvel);
    if (!bench.ok()) {
        state.SkipWithError("Tarvel did not load");
        return;
    }
    std::uint64_t seed = 1, steps = 0;
    int bumps = 0, allBumps = 0;
    for (auto _ : state) {
        if (!bench.play(seed++, &bumps)) {
            state.SkipWithError("the match did not play to its end");
            return;
        }
        steps += bench.steps();
        allBumps += bumps;
    }
    const double matches = static_cast<double>(state.iterations());
    state.counters["steps"] = static_cast<double>(steps) / matches;
    state.counters["bumps"] = allBumps / matches;
    state.counters["us/step"] =
        benchmark::Counter(static_cast<double>(steps) * 1e-6,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Match8Cars5Minutes(benchmark::State& state) {
    runMatches(state, false);
}
void BM_Match8Cars5MinutesTarvel(benchmark::State& state) {
    runMatches(state, true);
}

}  // namespace

BENCHMARK(BM_Match8Cars5Minutes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Match8Cars5MinutesTarvel)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
