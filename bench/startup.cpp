// Start-up: a whole tarvel-host process that plays a one-line script (`sim game local`), from
// its spawn to its exit, without SDL2 (tarvel-host, which links none) and with it
// (tarvel-host-window plays the same script headless, but loads SDL2 and everything SDL2 pulls
// in when it starts). Real time, since most of it is the dynamic loader's and the kernel's.
//
// Counters, from ld.so's own trace of one more run of each (LD_DEBUG=files,statistics):
//   shared_objects  the shared objects the loader maps (the program itself not counted)
//   relocations     the relocations it makes ("final number of relocations")
//
// Run: build/bench/bin/bench_startup --benchmark_counters_tabular=true
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "child_process.h"

namespace fs = std::filesystem;

namespace {

// A scratch folder for this process: the script, and the loader's trace.
const fs::path& Scratch() {
    static const fs::path folder = [] {
        fs::path f =
            fs::temp_directory_path() / ("tarvel-bench-startup-" + std::to_string(::getpid()));
        fs::create_directories(f);
        std::ofstream(f / "one-line.tvs") << "sim game local\n";
        return f;
    }();
    return folder;
}

// Runs `exe --script SCRIPT` with `extraEnvironment` added to this process's environment.
// Whether it exited with status 0; its process id in `id`.
bool Run(const char* exe, const std::vector<std::string>& extraEnvironment, int* id = nullptr) {
    tarvel::test::ChildProcess child(
        {.program = exe,
         .arguments = {"--script", (Scratch() / "one-line.tvs").string()},
         .environment = extraEnvironment});
    if (id != nullptr)
        *id = child.pid();
    return child.finish().exit == tarvel::test::exitCode(0);
}

struct LoaderFigures {
    double sharedObjects = 0;
    double relocations = 0;
};

// One run under ld.so's trace, which it writes to OUTPUT.PID (LD_DEBUG_OUTPUT).
bool Trace(const char* exe, LoaderFigures* figures) {
    const fs::path output = Scratch() / "ld-trace";
    int pid = 0;
    if (!Run(exe, {"LD_DEBUG=files,statistics", "LD_DEBUG_OUTPUT=" + output.string()}, &pid))
        return false;
    const fs::path file = output.string() + "." + std::to_string(pid);
    std::ifstream in(file);
    const std::string relocations = "final number of relocations:";
    for (std::string line; std::getline(in, line);) {
        if (line.find("generating link map") != std::string::npos)
            figures->sharedObjects += 1;
        const std::size_t at = line.find(relocations);
        if (at != std::string::npos)
            figures->relocations = std::strtod(line.c_str() + at + relocations.size(), nullptr);
    }
    std::error_code ignored;
    fs::remove(file, ignored);
    return figures->sharedObjects > 0 && figures->relocations > 0;
}

void BM_StartUp(benchmark::State& state, const char* exe) {
    LoaderFigures figures;
    if (!Trace(exe, &figures)) {
        state.SkipWithError("the traced run failed, or ld.so wrote no trace");
        return;
    }
    for (auto _ : state) {
        if (!Run(exe, {})) {
            state.SkipWithError("the script's run did not exit with status 0");
            break;
        }
    }
    state.counters["shared_objects"] = figures.sharedObjects;
    state.counters["relocations"] = figures.relocations;
}

BENCHMARK_CAPTURE(BM_StartUp, without_sdl2, TARVEL_HOST_EXE)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
#if defined(TARVEL_HOST_WINDOW_EXE)
BENCHMARK_CAPTURE(BM_StartUp, with_sdl2, TARVEL_HOST_WINDOW_EXE)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
#endif

}  // namespace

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
