// Whole runs of tarvel-host playing a script of bumper hits, as a user's long script plays:
// Tarvel loaded and switched on, a local game of P players whose cars move, then H hits, each a
// `sim bump` line and a `sim wait 0.07` line (the boost lands), through the console, the log and
// standard output; with --plot, the speed history recorded at every step and the plot drawn at
// the end. Real time from the spawn to the exit; the transcript goes down a pipe to this process.
//
//   BM_ScriptHits/H/P/0   the run without --plot (arguments: hits, players, plot)
//   BM_ScriptHits/H/P/1   the same run with --plot FILE.png
//
// The increment is 0, so that every boost multiplies by 1: the velocities stay finite however
// many hits, and every hit takes the same path to the end (the boost written).
//
// Run: build/bench/bin/bench_script --benchmark_counters_tabular=true
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "boost/names.h"
#include "child_process.h"

namespace fs = std::filesystem;

namespace {

// A host folder holding Tarvel.dll, and the scripts, for this process.
const fs::path& Scratch() {
    static const fs::path folder = [] {
        fs::path f =
            fs::temp_directory_path() / ("tarvel-bench-script-" + std::to_string(::getpid()));
        fs::create_directories(f / "host" / "plugins");
        fs::create_directories(f / "package");
        fs::copy_file(TARVEL_MODULE_FILE, f / "host" / "plugins" / "Tarvel.dll",
                      fs::copy_options::overwrite_existing);
        return f;
    }();
    return folder;
}

// The script of `hits` hits among `players` players (written once per shape).
fs::path Script(std::int64_t hits, std::int64_t players) {
    const fs::path file =
        Scratch() / ("hits-" + std::to_string(hits) + "-" + std::to_string(players) + ".tvs");
    if (fs::exists(file))
        return file;
    std::ofstream out(file);
    // The netcode client's attempts to reach NetcodePlugin run out in the first minute.
    out << "plugin load Tarvel\nsim wait 60\nsim game local\n";
    for (std::int64_t i = 1; i <= players; ++i)
        out << "sim player P" << i << "\n";
    for (std::int64_t i = 1; i <= players; ++i)
        out << "sim velocity P" << i << " 1000 0 500\n";
    out << tarvel::kEnabledCvar << " 1\n" << tarvel::kIncrementCvar << " 0\n";
    // Every player is hit in turn, by players that change from round to round.
    for (std::int64_t i = 0; i < hits; ++i) {
        const std::int64_t hit = i % players;
        std::int64_t caller = (i * 7 + 3) % players;
        if (caller == hit)
            caller = (hit + 1) % players;
        out << "sim bump P" << caller + 1 << " P" << hit + 1 << "\nsim wait 0.07\n";
    }
    return file;
}

void BM_ScriptHits(benchmark::State& state) {
    const std::int64_t hits = state.range(0);
    const std::int64_t players = state.range(1);
    const bool plot = state.range(2) != 0;
    const fs::path script = Script(hits, players);
    std::vector<std::string> arguments = {"--host-folder",    (Scratch() / "host").string(),
                                          "--package-folder", (Scratch() / "package").string(),
                                          "--script",         script.string()};
    if (plot)
        arguments.insert(arguments.end(), {"--plot", (Scratch() / "speeds.png").string()});
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const tarvel::test::Ran ran =
            tarvel::test::run({.program = TARVEL_HOST_EXE, .arguments = arguments});
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (ran.exit != tarvel::test::exitCode(0)) {
            state.SkipWithError(("the run ended in " + tarvel::test::describe(ran.exit)).c_str());
            return;
        }
        // The hits must have taken the boost's whole path: no ticket went stale.
        if (ran.output.find(tarvel::kHitTooSoonLine) != std::string::npos) {
            state.SkipWithError("a boost did not land: the run measured is not the rule's");
            return;
        }
    }
    state.counters["hits"] = static_cast<double>(hits);
}

}  // namespace

BENCHMARK(BM_ScriptHits)
    ->Args({100000, 8, 0})
    ->Args({10000, 8, 0})
    ->Args({10000, 8, 1})
    ->Args({10000, 64, 0})
    ->Args({10000, 64, 1})
    ->Args({10000, 512, 0})
    ->Args({10000, 512, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    fs::remove_all(Scratch(), ignored);
    return 0;
}
