// A whole validation of Tarvel, as a plug-in author runs one on every build:
// `tarvel-host validate Tarvel --strictness S --seed 5`, from its spawn to its exit, on two cores
// (the first two this process may use; one where it has only one), at strictness 1, 5 and 10.
// Real time, since the checks run side by side in children of their own.
//
// Counters:
//   cpu_s    the CPU time of the validation and its children, user and system
//   cores    the cores it ran on
//   events   the events its checks sent (its summary line)
//
// Run: build/bench/bin/bench_validate --benchmark_counters_tabular=true
#include <benchmark/benchmark.h>
#include <sched.h>
#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "child_process.h"

namespace fs = std::filesystem;

namespace {

// The first two cores of this process's own (BENCH_CPU narrows them), as taskset reads them.
std::string TwoCores(int* count) {
    cpu_set_t set;
    CPU_ZERO(&set);
    std::string list;
    *count = 0;
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return "0";
    for (int c = 0; c < CPU_SETSIZE && *count < 2; ++c) {
        if (!CPU_ISSET(c, &set))
            continue;
        list += (list.empty() ? "" : ",") + std::to_string(c);
        ++*count;
    }
    return list;
}

double ChildrenCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// "validate: 136657 events in ..." gives 136657.
double Events(const std::string& output) {
    const std::string marker = "\nvalidate: ";
    const std::size_t at = output.rfind(marker);
    if (at == std::string::npos)
        return 0;
    return std::strtod(output.c_str() + at + marker.size(), nullptr);
}

void BM_Validate(benchmark::State& state) {
    const std::string strictness = std::to_string(state.range(0));
    int cores = 0;
    const std::string pinned = TwoCores(&cores);
    // Its own repro folder, which a failure would fill.
    const fs::path scratch = fs::temp_directory_path() / "tarvel-bench-validate";
    const std::vector<std::string> arguments = {
        "-c",     pinned, TARVEL_HOST_EXE, "validate",      "Tarvel", "--strictness", strictness,
        "--seed", "5",    "--repro-dir",   scratch.string()};
    double cpu = 0, events = 0;
    for (auto _ : state) {
        const double before = ChildrenCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        const tarvel::test::Ran ran =
            tarvel::test::run({.program = "taskset", .arguments = arguments});
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        cpu += ChildrenCpuSeconds() - before;
        // A validation that did not pass measured something else than the checks' whole work.
        if (ran.exit != tarvel::test::exitCode(0) ||
            ran.output.find(" passed, 0 failed") == std::string::npos) {
            state.SkipWithError(
                ("the validation ended in " + tarvel::test::describe(ran.exit) + ": " +
                 ran.output.substr(ran.output.rfind('\n', ran.output.size() - 2) + 1))
                    .c_str());
            break;
        }
        events = Events(ran.output);
    }
    std::error_code ignored;
    fs::remove_all(scratch, ignored);
    state.counters["cpu_s"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
    state.counters["cores"] = cores;
    state.counters["events"] = events;
}

}  // namespace

BENCHMARK(BM_Validate)
    ->ArgName("strictness")
    ->Arg(1)
    ->Arg(5)
    ->Arg(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
