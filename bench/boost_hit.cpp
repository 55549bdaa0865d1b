// One bumper hit through Tarvel's whole path (hook dispatch -> OnBumperHit -> timeout ->
// ApplyBoost) in an eight-player local game, next to the host's own cost for the same dispatch
// and timeout with an empty handler (BoostBaseline): the host's floor. Each runs without a
// snapshot reader, as a headless run does, and with one (`Watched`: a subscriber of every
// snapshot, as --plot and the window have).
//
// Counters, per hit:
//   allocs/hit         every heap allocation made during the hit, by anyone (host included; the
//                      hit runs on the benchmark's own thread, where they are counted)
//   module_allocs/hit  allocations whose caller is code of the module under test
//   publishes/hit      snapshots the game built (0 without a reader)
// The plug-in's own allocations per hit are module_allocs/hit, and also the difference of
// allocs/hit between the two benchmarks (the host does the same work for both).
//
// Run: build/bench/bin/bench_boost_hit --benchmark_counters_tabular=true
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>

#include "boost/names.h"
#include "core/host.h"
#include "measure/alloc_counter.h"
#include "sim/game.h"

namespace fs = std::filesystem;

namespace {

// A fresh host folder holding one module, an eight-player local game, and the module loaded.
class HitBench {
public:
    HitBench(const char* moduleFile, const std::string& pluginName) {
        folder_ = fs::temp_directory_path() /
                  ("tarvel-bench-" + pluginName + "-" + std::to_string(::getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_ / "plugins");
        fs::create_directories(folder_ / "package");
        fs::copy_file(moduleFile, folder_ / "plugins" / (pluginName + ".dll"));

        tarvel::host::Options options;
        options.hostFolder = folder_;
        options.packageFolder = folder_ / "package";
        host_ = std::make_unique<tarvel::host::Host>(options);
        host_->setLogSink(nullptr);
        game_ = std::make_unique<tarvel::sim::Game>(*host_);
        ok_ = host_->execute("sim game local").ok;
        for (int i = 1; i <= 8; ++i) {
            ok_ = host_->execute("sim player P" + std::to_string(i)).ok && ok_;
        }
        ok_ = host_->execute("plugin load " + pluginName).ok && ok_;
        // Tarvel's netcode client tries to bring up NetcodePlugin for a while after loading;
        // let that series run out before measuring.
        host_->advance(60.0);
        const bool watching = tarvel::measure::watchModule(pluginName + ".dll");
        caller_ = game_->findPlayer("P1");
        hit_ = game_->findPlayer("P3");
        ok_ = ok_ && caller_ != nullptr && hit_ != nullptr && caller_->car != nullptr &&
              hit_->car != nullptr && watching;
        if (ok_) {
            hit_->car->velocity = Vector(1000.0f, 0.0f, 500.0f);
        }
        host_->clearTranscript();
    }
    ~HitBench() {
        reader_.reset();
        latest_.reset();
        game_.reset();
        host_.reset();
        tarvel::measure::stopWatching();
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    bool ok() const { return ok_; }
    tarvel::host::Host& host() { return *host_; }
    tarvel::sim::Game& game() { return *game_; }
    // A reader of every snapshot from now on, as --plot and the window have; it keeps the
    // latest, as they do.
    void Watch() {
        reader_ = game_->onSnapshot([this](const tarvel::sim::SnapshotPtr& s) { latest_ = s; });
    }

    // One hit and its timeout.
    void Hit() {
        struct {
            std::uintptr_t car;
        } params{reinterpret_cast<std::uintptr_t>(hit_->car)};
        host_->runGameFunction(tarvel::kBumperHitEvent,
                               reinterpret_cast<std::uintptr_t>(caller_->car), &params);
        host_->advance(0.07);
    }
    // The same through the console, as a user or a script does it: each line is a step of the
    // game thread, after which the game publishes its snapshot.
    void HitByCommand() {
        host_->execute("sim bump P1 P3");
        host_->execute("sim wait 0.07");
    }
    const Vector& HitVelocity() const { return hit_->car->velocity; }

private:
    fs::path folder_;
    std::unique_ptr<tarvel::host::Host> host_;
    std::unique_ptr<tarvel::sim::Game> game_;
    tarvel::game::Pri* caller_ = nullptr;
    tarvel::game::Pri* hit_ = nullptr;
    bool ok_ = false;
    tarvel::sim::SnapshotPtr latest_;
    tarvel::sim::SnapshotSubscription reader_;
};

void RunHits(benchmark::State& state, HitBench& bench, void (HitBench::*hit)() = &HitBench::Hit) {
    if (!bench.ok()) {
        state.SkipWithError("set-up failed (see the host's log)");
        return;
    }
    for (int i = 0; i < 100; ++i) {
        (bench.*hit)();  // warm the host's containers up
    }
    const tarvel::measure::AllocationCounts before = tarvel::measure::allocations();
    const std::uint64_t published = bench.game().snapshotsBuilt();
    for (auto _ : state) {
        (bench.*hit)();
    }
    const double hits = static_cast<double>(state.iterations());
    state.counters["allocs/hit"] =
        static_cast<double>(tarvel::measure::allocations().all - before.all) / hits;
    state.counters["module_allocs/hit"] =
        static_cast<double>(tarvel::measure::allocations().module - before.module) / hits;
    state.counters["publishes/hit"] =
        static_cast<double>(bench.game().snapshotsBuilt() - published) / hits;
}

// Sets the rule up for hits that boost by 1: `sim bump` then lands a boost each time and the
// velocity stays finite however many hits the benchmark makes.
bool SetUpEndlessBoosts(benchmark::State& state, HitBench& bench) {
    if (!bench.ok() || !bench.host().execute(tarvel::kEnabledCvar + " 1") ||
        !bench.host().execute("sim countdown") ||
        !bench.host().execute(tarvel::kIncrementCvar + " 0")) {
        state.SkipWithError("set-up failed (see the host's log)");
        return false;
    }
    return true;
}

// Tarvel's hit; `watched` with a snapshot reader.
void TarvelHit(benchmark::State& state, bool watched) {
    HitBench bench(TARVEL_MODULE_FILE, "Tarvel");
    if (!bench.ok() || !bench.host().execute(tarvel::kEnabledCvar + " 1")) {
        state.SkipWithError("set-up failed (see the host's log)");
        return;
    }
    // First make sure the path ends in a boost: one hit at the default increment.
    bench.Hit();
    if (bench.HitVelocity() != Vector(1100.0f, 0.0f, 550.0f)) {
        state.SkipWithError("a hit did not boost: the path measured would not be the rule's");
        return;
    }
    // Then a zero increment keeps the multiplier at 1, so the hit car's velocity stays finite
    // however many hits the benchmark makes, and the path does the same work.
    if (!bench.host().execute("sim countdown") ||
        !bench.host().execute(tarvel::kIncrementCvar + " 0")) {
        state.SkipWithError("could not set the increment");
        return;
    }
    if (watched)
        bench.Watch();
    RunHits(state, bench);
    // The boost really landed: the velocity was written back (times 1) on every hit, and no
    // ticket went stale.
    for (const auto& line : bench.host().transcript()) {
        if (line == tarvel::kHitTooSoonLine) {
            state.SkipWithError("a ticket went stale: the path measured is not the boost");
            return;
        }
    }
    benchmark::DoNotOptimize(bench.HitVelocity());
}

void BM_TarvelHit(benchmark::State& state) {
    TarvelHit(state, false);
}
void BM_TarvelHitWatched(benchmark::State& state) {
    TarvelHit(state, true);
}

// `sim bump` and `sim wait` through the console: the console's parsing and dispatch, the log
// lines and, with a reader, the game's snapshots (three steps: the bump, the boost's timeout,
// the wait's end) on top of the hit's own path.
void TarvelBumpCommand(benchmark::State& state, bool watched) {
    HitBench bench(TARVEL_MODULE_FILE, "Tarvel");
    if (!SetUpEndlessBoosts(state, bench))
        return;
    if (watched)
        bench.Watch();
    RunHits(state, bench, &HitBench::HitByCommand);
}

void BM_TarvelBumpCommand(benchmark::State& state) {
    TarvelBumpCommand(state, false);
}
void BM_TarvelBumpCommandWatched(benchmark::State& state) {
    TarvelBumpCommand(state, true);
}

void HostBaselineHit(benchmark::State& state, bool watched) {
    HitBench bench(BOOST_BASELINE_MODULE_FILE, "BoostBaseline");
    if (watched && bench.ok())
        bench.Watch();
    RunHits(state, bench);
}

void BM_HostBaselineHit(benchmark::State& state) {
    HostBaselineHit(state, false);
}
void BM_HostBaselineHitWatched(benchmark::State& state) {
    HostBaselineHit(state, true);
}

}  // namespace

BENCHMARK(BM_HostBaselineHit);
BENCHMARK(BM_TarvelHit);
BENCHMARK(BM_TarvelBumpCommand);
BENCHMARK(BM_HostBaselineHitWatched);
BENCHMARK(BM_TarvelHitWatched);
BENCHMARK(BM_TarvelBumpCommandWatched);
BENCHMARK_MAIN();
