// The host's log at a million lines.
//
//   Write/...            one line written (a typical 60-byte line), the ring already full;
//                        with no subscriber and with one that takes each line
//   NewestLines/N        linesSince(lastSeq - N) after 1 M lines: what the window's console or a
//                        test's collector reads
//   Transcript           transcript() after 1 M lines: a copy of every kept line (the ring's)
//   UnboundedTranscript  the log as it was before the ring, kept here as the baseline: every line
//                        kept, transcript() copying all 1 M of them
//   Resident             RSS growth (MiB, counters) while 1 M lines are written into a fresh
//                        default log, and over a second million: the ring keeps it bounded
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/log.h"
#include "measure/resident.h"

namespace {

using tarvel::host::Log;
using tarvel::host::LogLine;

constexpr std::size_t kMillion = 1000000;

std::string Line(std::size_t i) {
    std::string line = "(C: 123456)   Receiving message: [Tarvel][140737488355328]gg #";
    line += std::to_string(i % 1000);
    return line;
}

// The resident set in KiB.
long ResidentKiB() {
    return static_cast<long>(tarvel::measure::residentBytes() / 1024);
}

// The log before the ring, for the baseline: every line kept for ever, copied whole.
class UnboundedLog {
public:
    void write(std::string_view line) {
        std::lock_guard lock(mutex_);
        lines_.emplace_back(line);
    }
    std::vector<std::string> transcript() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

Log& MillionLineLog() {
    static Log* log = [] {
        auto* l = new Log();
        for (std::size_t i = 0; i < kMillion; ++i)
            l->write(Line(i));
        return l;
    }();
    return *log;
}

// First, while the heap is fresh: what a later benchmark freed would hide the growth.
void Resident(benchmark::State& state) {
    for (auto _ : state) {
        const long start = ResidentKiB();
        Log log;
        for (std::size_t i = 0; i < kMillion; ++i)
            log.write(Line(i));
        const long first = ResidentKiB();
        for (std::size_t i = 0; i < kMillion; ++i)
            log.write(Line(i));
        const long second = ResidentKiB();
        state.counters["first_million_MiB"] = static_cast<double>(first - start) / 1024.0;
        state.counters["second_million_MiB"] = static_cast<double>(second - first) / 1024.0;
        state.counters["kept_lines"] = static_cast<double>(log.linesSince(0).size());
    }
}
BENCHMARK(Resident)->Unit(benchmark::kMillisecond)->Iterations(1);

void Write(benchmark::State& state) {
    Log log;
    const bool subscribed = state.range(0) != 0;
    std::size_t seen = 0;
    Log::Subscription sub;
    if (subscribed)
        sub = log.subscribe([&](const LogLine& line) { seen += line.text.size(); });
    for (std::size_t i = 0; i < log.capacity(); ++i)
        log.write(Line(i));
    const std::string line = Line(7);
    for (auto _ : state)
        log.write(line);
    benchmark::DoNotOptimize(seen);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
    state.SetLabel(subscribed ? "one subscriber" : "no subscriber");
}
BENCHMARK(Write)->Arg(0)->Arg(1);

void NewestLines(benchmark::State& state) {
    const Log& log = MillionLineLog();
    const auto count = static_cast<std::uint64_t>(state.range(0));
    for (auto _ : state) {
        std::vector<LogLine> lines = log.linesSince(log.lastSeq() - count);
        benchmark::DoNotOptimize(lines);
    }
    state.counters["lines"] = static_cast<double>(count);
}
BENCHMARK(NewestLines)->Arg(1)->Arg(100)->Arg(10000);

void Transcript(benchmark::State& state) {
    const Log& log = MillionLineLog();
    std::size_t kept = 0;
    for (auto _ : state) {
        std::vector<std::string> lines = log.transcript();
        kept = lines.size();
        benchmark::DoNotOptimize(lines);
    }
    state.counters["lines"] = static_cast<double>(kept);
}
BENCHMARK(Transcript)->Unit(benchmark::kMillisecond);

void UnboundedTranscript(benchmark::State& state) {
    UnboundedLog log;
    const long before = ResidentKiB();
    for (std::size_t i = 0; i < kMillion; ++i)
        log.write(Line(i));
    const long after = ResidentKiB();
    std::size_t kept = 0;
    for (auto _ : state) {
        std::vector<std::string> lines = log.transcript();
        kept = lines.size();
        benchmark::DoNotOptimize(lines);
    }
    state.counters["lines"] = static_cast<double>(kept);
    state.counters["rss_growth_MiB"] = static_cast<double>(after - before) / 1024.0;
}
BENCHMARK(UnboundedTranscript)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
