// The window at rest and playing, drawn as on a machine without a GPU (Mesa's software renderer
// under Xvfb), or on whatever display DISPLAY names:
//
//   BM_WindowAtRest     a script of two `window show` lines 3 s apart: the clock stands still
//                       between them and nothing moves; the frames drawn between the two, per
//                       second, and the share of a core the process took meanwhile
//   BM_WindowClockRuns  after its script, the host clock following the wall clock and nothing
//                       else moving: the share of a core over 3 s
//   BM_WindowPlaying    a car crossing the arena while `sim wait 3` plays: frames per second
//                       (the display's rate is the goal) and the share of a core
//   BM_WindowMatch      a match of eight cars, bots at every wheel and Tarvel's rule on, while
//                       `sim wait 3` plays past its kickoff: the same two figures
//
// Counters: frames_per_s, cpu_percent (of one core). With no display (no DISPLAY, no Xvfb) each
// says so and measures nothing.
//
// Run: build/bench/bin/bench_window --benchmark_counters_tabular=true (make bench's summary lists
// the seven figures).
#include <benchmark/benchmark.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "xvfb_session.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tarvel::test::ChildProcess;
using tarvel::test::Command;

namespace {

constexpr auto kPatience = 30s;
constexpr double kSeconds = 3.0;
// At rest, longer: the frames the first `window show` line itself gives count among them.
constexpr double kRestSeconds = 6.0;

// The display to draw on: DISPLAY, else a virtual X server for the whole run.
const std::string& displayName() {
    static std::unique_ptr<tarvel::test::Xvfb> server;
    static const std::string name = [] {
        if (const char* display = std::getenv("DISPLAY"); display != nullptr && *display != '\0')
            return std::string(display);
        if (!tarvel::test::haveXvfbTools())
            return std::string();
        server = std::make_unique<tarvel::test::Xvfb>();
        return server->display();
    }();
    return name;
}

// User and system time the process has taken, in seconds.
double cpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), {});
    // The fields after the command's name (which may hold blanks) in its parentheses.
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; fields >> field && i <= 15; ++i) {
        if (i == 14 || i == 15)
            ticks += std::stod(field);
    }
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// tarvel-host --window in a fresh host folder holding Tarvel.dll.
class WindowRun {
public:
    WindowRun(const std::vector<std::string>& script, std::vector<std::string> options) {
        std::string pattern = (fs::temp_directory_path() / "tarvel-bench-window-XXXXXX").string();
        folder_ = mkdtemp(pattern.data());
        fs::create_directories(folder_ / "plugins");
        fs::copy_file(fs::path(TARVEL_PLUGINS_DIR) / "Tarvel.dll",
                      folder_ / "plugins" / "Tarvel.dll");
        std::ofstream(folder_ / "script.tvs") << [&] {
            std::string text;
            for (const std::string& line : script)
                text += line + "\n";
            return text;
        }();
        std::vector<std::string> arguments = {"--host-folder",
                                              folder_.string(),
                                              "--package-folder",
                                              TARVEL_PACKAGE_DIR,
                                              "--window",
                                              "--script",
                                              (folder_ / "script.tvs").string()};
        arguments.insert(arguments.end(), options.begin(), options.end());
        child_ =
            std::make_unique<ChildProcess>(Command{.program = TARVEL_HOST_EXE,
                                                   .arguments = std::move(arguments),
                                                   .environment = {"DISPLAY=" + displayName()}});
    }
    ~WindowRun() {
        child_->signal(SIGTERM);
        child_->wait(10s);
        child_.reset();
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    std::string output() const { return child_->output(); }

    // Waits for the n-th `window show` (from 1); returns the frames it counts, nullopt after
    // too long.
    std::optional<long> framesAtShow(std::size_t n) const {
        const auto end = std::chrono::steady_clock::now() + kPatience;
        const std::regex line(", (\\d+) frames drawn");
        while (std::chrono::steady_clock::now() < end) {
            const std::string text = output();
            std::size_t seen = 0;
            for (auto it = std::sregex_iterator(text.begin(), text.end(), line);
                 it != std::sregex_iterator(); ++it) {
                if (++seen == n)
                    return std::stol((*it)[1]);
            }
            std::this_thread::sleep_for(2ms);
        }
        return std::nullopt;
    }
    bool waitFor(const std::string& text) const { return child_->waitForOutput(text, kPatience); }
    double cpu() const { return cpuSeconds(child_->pid()); }

private:
    fs::path folder_;
    std::unique_ptr<ChildProcess> child_;
};

// Frames and CPU between two `window show` lines of `run`.
void measureBetweenShows(benchmark::State& state, const WindowRun& run) {
    const std::optional<long> first = run.framesAtShow(1);
    const auto start = std::chrono::steady_clock::now();
    const double cpu0 = run.cpu();
    const std::optional<long> second = run.framesAtShow(2);
    const double cpu1 = run.cpu();
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!first || !second) {
        state.SkipWithError("the window printed no `window show` in time");
        return;
    }
    state.SetIterationTime(wall);
    state.counters["frames_per_s"] = static_cast<double>(*second - *first) / wall;
    state.counters["cpu_percent"] = 100.0 * (cpu1 - cpu0) / wall;
}

bool haveDisplay(benchmark::State& state) {
    if (!displayName().empty())
        return true;
    state.SkipWithError("no display (DISPLAY is not set and Xvfb is not installed)");
    return false;
}

void BM_WindowAtRest(benchmark::State& state) {
    if (!haveDisplay(state))
        return;
    for (auto _ : state) {
        WindowRun run({"window show", "window show", "quit"},
                      {"--script-pace", std::to_string(kRestSeconds)});
        measureBetweenShows(state, run);
    }
}

void BM_WindowClockRuns(benchmark::State& state) {
    if (!haveDisplay(state))
        return;
    for (auto _ : state) {
        WindowRun run({"window show"}, {"--script-pace", "0"});
        if (!run.waitFor("the window stays open")) {
            state.SkipWithError("the script did not end in time");
            return;
        }
        // A frame or two for the script's last lines first.
        std::this_thread::sleep_for(500ms);
        const double cpu0 = run.cpu();
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::duration<double>(kSeconds));
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(wall);
        state.counters["cpu_percent"] = 100.0 * (run.cpu() - cpu0) / wall;
    }
}

void BM_WindowPlaying(benchmark::State& state) {
    if (!haveDisplay(state))
        return;
    for (auto _ : state) {
        WindowRun run(
            {"sim game local", "sim player Alice", "sim velocity Alice 1300 500 0", "window show",
             "sim wait " + std::to_string(kSeconds), "window show", "quit"},
            {"--script-pace", "0"});
        measureBetweenShows(state, run);
    }
}

void BM_WindowMatch(benchmark::State& state) {
    if (!haveDisplay(state))
        return;
    for (auto _ : state) {
        // The kickoff's countdown (3 s, the cars held) played first, so that all eight move.
        WindowRun run({"plugin load Tarvel", "tarvel_enabled 1", "sim game local",
                       "sim match start 4v4 seed=1", "sim wait 3.5", "window show",
                       "sim wait " + std::to_string(kSeconds), "window show", "quit"},
                      {"--script-pace", "0"});
        measureBetweenShows(state, run);
    }
}

}  // namespace

// An iteration is a window's few seconds: one is enough (make bench repeats it, and its summary
// reads the median).
BENCHMARK(BM_WindowAtRest)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowClockRuns)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowPlaying)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowMatch)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
