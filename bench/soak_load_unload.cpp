// Load/unload churn: what one plug-in's whole life costs the host's memory once it is gone.
//
// One cycle: load Tarvel, switch its rule on, a few bumper hits in a local game (boosts landing
// between them), one last hit whose boost is still pending, unload. With the netcode peer in the
// plugins folder, Tarvel's netcode client loads NetcodePlugin at every load, and the cycle
// unloads it too. After a warm-up (the allocator's and the loader's first-use costs), a fixed
// number of cycles runs, and the counters say how much memory grew over them:
//
//   rss_growth_KiB   growth of the process's resident set over the measured cycles
//   heap_growth_KiB  growth of the heap bytes in use (malloc's own count) over them: a leak
//                    shows here to the byte, where the resident set moves by whole pages
//
// The churn benchmarks do the same for BenchChurn (bench/churn_module.cpp), a plug-in whose 1,000
// variables change their default, description and limits at every load: its variables die at
// each unload and come back with new attributes at the next load, so memory stays flat and a
// cycle costs the same however many came before (dead_variables counts what the host keeps).
// BM_ReloadWithNewAttributes times one load, unload and load again of 100,000 such variables.
//
// BM_ScriptedChurnCycle plays the same churn as a script does, each cycle one script line
// (`plugin load BenchChurn; plugin unload BenchChurn`): its echo and the two lines the host logs
// are of three lengths, through a log ring of a size that is no multiple of three, so every slot
// of the ring takes lines of every length in turn. Its measured cycles start as soon as the ring
// is full: a ring that kept growing its slots' storage as longer lines came round (8 to 31 bytes
// a cycle, over as many cycles as the ring holds lines) shows here; one that reuses a slot only
// for a line it fits closely stays flat (bytes_per_cycle).
//
// Run: build/bench/bin/bench_soak_load_unload --benchmark_counters_tabular=true
// (the goal: under 64 KiB for 10,000 cycles).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "bakkesmod/wrappers/cvarmanagerwrapper.h"
#include "core/cvars.h"
#include "core/host.h"
#include "core/script.h"
#include "measure/resident.h"
#include "sim/game.h"

namespace fs = std::filesystem;

namespace {

constexpr int kWarmUpCycles = 1000;
constexpr int kMeasuredCycles = 10000;
constexpr std::size_t kLogCapacity = 4096;  // lines; about 200 cycles' worth

long residentBytes() {
    return static_cast<long>(tarvel::measure::residentBytes());
}

long heapInUse() {
    return static_cast<long>(tarvel::measure::heapInUseBytes());
}

class Soak {
public:
    explicit Soak(bool withNetcode) : withNetcode_(withNetcode) {
        folder_ = fs::temp_directory_path() /
                  ("tarvel-soak-" + std::to_string(::getpid()) + (withNetcode ? "-netcode" : ""));
        fs::remove_all(folder_);
        fs::create_directories(folder_ / "plugins");
        fs::create_directories(folder_ / "package");
        fs::copy_file(TARVEL_MODULE_FILE, folder_ / "plugins" / "Tarvel.dll");
        if (withNetcode)
            fs::copy_file(NETCODE_MODULE_FILE, folder_ / "plugins" / "NetcodePlugin.dll");

        tarvel::host::Options options;
        options.hostFolder = folder_;
        options.packageFolder = folder_ / "package";
        // The log keeps its newest lines in a ring; a small one fills during the warm-up, so the
        // measured cycles show that a full ring costs nothing more.
        options.logCapacity = kLogCapacity;
        host_ = std::make_unique<tarvel::host::Host>(options);
        host_->setLogSink(nullptr);
        game_ = std::make_unique<tarvel::sim::Game>(*host_);
        ok_ = host_->execute("sim game local; sim player P1; sim player P2; sim player P3").ok;
    }
    ~Soak() {
        host_->unloadAllPlugins();
        game_.reset();
        host_.reset();
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }

    bool ok() const { return ok_; }

    void cycle() {
        bool ok = host_->execute("plugin load Tarvel; tarvel_enabled 1").ok;
        ok = host_->execute("sim bump P1 P2; sim wait 0.1; sim bump P2 P3; sim wait 0.1").ok && ok;
        ok = host_->execute("sim bump P3 P1; sim bump P1 P3").ok && ok;  // the last boost pends
        ok = host_->execute("plugin unload Tarvel").ok && ok;
        if (withNetcode_)
            ok = host_->execute("plugin unload NetcodePlugin").ok && ok;
        ok_ = ok_ && ok;
    }

private:
    const bool withNetcode_;
    fs::path folder_;
    std::unique_ptr<tarvel::host::Host> host_;
    std::unique_ptr<tarvel::sim::Game> game_;
    bool ok_ = true;
};

// Runs `cycle` once per iteration and sets the growth counters over the measured cycles, which
// follow `warmUp` cycles. Both readings are taken inside the timed loop, so that what the
// benchmark library itself allocates as its loop starts and ends is not counted.
template <typename Cycle>
void measureGrowth(benchmark::State& state, int warmUp, int measured, Cycle&& cycle) {
    int cycles = 0;
    long rss[2] = {residentBytes(), 0};  // (a first reading: its own first-use cost goes first)
    long heap[2] = {heapInUse(), 0};
    for (auto _ : state) {
        cycle();
        ++cycles;
        if (cycles == warmUp || cycles == warmUp + measured) {
            const int at = cycles == warmUp ? 0 : 1;
            rss[at] = residentBytes();
            heap[at] = heapInUse();
        }
    }
    state.counters["rss_growth_KiB"] = static_cast<double>(rss[1] - rss[0]) / 1024.0;
    state.counters["heap_growth_KiB"] = static_cast<double>(heap[1] - heap[0]) / 1024.0;
}

void BM_LoadUnloadCycle(benchmark::State& state) {
    Soak soak(state.range(0) != 0);
    measureGrowth(state, kWarmUpCycles, kMeasuredCycles, [&] { soak.cycle(); });
    if (!soak.ok())
        state.SkipWithError("a console line of the cycle failed");
}
BENCHMARK(BM_LoadUnloadCycle)
    ->ArgName("netcode")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(kWarmUpCycles + kMeasuredCycles)
    ->Unit(benchmark::kMicrosecond);

// A plug-in whose variables change their attributes at every load

constexpr int kChurnWarmUpCycles = 100;
constexpr int kChurnMeasuredCycles = 1000;
constexpr std::size_t kChurnLogCapacity = 64;  // lines; a cycle logs two

class ChurnSoak {
public:
    explicit ChurnSoak(int variables, std::size_t logCapacity = kChurnLogCapacity) {
        folder_ = fs::temp_directory_path() / ("tarvel-soak-" + std::to_string(::getpid()) +
                                               "-churn-" + std::to_string(variables));
        fs::remove_all(folder_);
        fs::create_directories(folder_ / "plugins");
        fs::copy_file(CHURN_MODULE_FILE, folder_ / "plugins" / "BenchChurn.dll");
        tarvel::host::Options options;
        options.hostFolder = folder_;
        options.logCapacity = logCapacity;
        host_ = std::make_unique<tarvel::host::Host>(options);
        host_->setLogSink(nullptr);
        auto manager = host_->hostCvarManager();
        manager->registerCvar("churn_variables", std::to_string(variables));
        generation_ = manager->registerCvar("churn_generation", "0");
    }
    ~ChurnSoak() {
        host_.reset();
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }

    bool ok() const { return ok_; }
    void fail() { ok_ = false; }
    tarvel::host::Host& host() { return *host_; }
    std::size_t deadVariables() { return host_->cvars().deadCount(); }

    // The next generation: every variable's attributes differ from the last load's.
    void nextGeneration() { generation_.setValue(++generationNumber_); }
    void load() { ok_ = host_->execute("plugin load BenchChurn").ok && ok_; }
    void unload() { ok_ = host_->execute("plugin unload BenchChurn").ok && ok_; }
    void cycle() {
        nextGeneration();
        load();
        unload();
    }

private:
    fs::path folder_;
    std::unique_ptr<tarvel::host::Host> host_;
    CVarWrapper generation_{0};
    int generationNumber_ = 0;
    bool ok_ = true;
};

void BM_ChurnedAttributesCycle(benchmark::State& state) {
    ChurnSoak soak(static_cast<int>(state.range(0)));
    measureGrowth(state, kChurnWarmUpCycles, kChurnMeasuredCycles, [&] { soak.cycle(); });
    state.counters["dead_variables"] = static_cast<double>(soak.deadVariables());
    if (!soak.ok())
        state.SkipWithError("a load or unload of BenchChurn failed");
}
BENCHMARK(BM_ChurnedAttributesCycle)
    ->ArgName("variables")
    ->Arg(1000)
    ->Iterations(kChurnWarmUpCycles + kChurnMeasuredCycles)
    ->Unit(benchmark::kMillisecond);

constexpr std::size_t kScriptLogCapacity = 4099;  // lines; no multiple of the three a cycle logs
constexpr int kScriptWarmUpCycles = 1400;         // the ring is full after 1,367
constexpr int kScriptMeasuredCycles = 10000;

void BM_ScriptedChurnCycle(benchmark::State& state) {
    ChurnSoak soak(static_cast<int>(state.range(0)), kScriptLogCapacity);
    tarvel::host::ScriptRunner runner(soak.host());
    const std::string line = "plugin load BenchChurn; plugin unload BenchChurn";
    measureGrowth(state, kScriptWarmUpCycles, kScriptMeasuredCycles, [&] {
        soak.nextGeneration();
        if (runner.runLine(line) != 0)
            soak.fail();
    });
    state.counters["bytes_per_cycle"] =
        state.counters["heap_growth_KiB"] * 1024.0 / kScriptMeasuredCycles;
    if (!soak.ok())
        state.SkipWithError("a line of the script failed");
}
BENCHMARK(BM_ScriptedChurnCycle)
    ->ArgName("variables")
    ->Arg(8)
    ->Iterations(kScriptWarmUpCycles + kScriptMeasuredCycles)
    ->Unit(benchmark::kMicrosecond);

// One load, unload and load again with new attributes, timed; the last unload is not.
void BM_ReloadWithNewAttributes(benchmark::State& state) {
    ChurnSoak soak(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        soak.nextGeneration();
        soak.load();
        soak.unload();
        soak.nextGeneration();
        soak.load();
        state.PauseTiming();
        soak.unload();
        state.ResumeTiming();
    }
    state.counters["dead_variables"] = static_cast<double>(soak.deadVariables());
    if (!soak.ok())
        state.SkipWithError("a load or unload of BenchChurn failed");
}
BENCHMARK(BM_ReloadWithNewAttributes)
    ->ArgName("variables")
    ->Arg(100000)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
