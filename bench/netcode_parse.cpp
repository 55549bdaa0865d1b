// The message parse, ours against the step-by-step reference (std::istringstream for the sender),
// on a short message (about 30 bytes, the common chat-sized case) and a 1 KiB one.
//
// Both build a complete NetcodeMessage, as the receive path does. The counters report bytes per
// second; compare the Ours and Reference rows of one size.
#include <benchmark/benchmark.h>

#include <string>

#include "netcode/netcode_manager.h"
#include "reference_parse.h"

namespace {

std::string ShortMessage() {
    return "[Tarvel][140737488355328]gg wp";
}

std::string LongMessage() {
    std::string text = "[Tarvel][140737488355328]";
    while (text.size() < 1024) {
        text.append("the quick brown fox jumps over the lazy dog [x] ");
    }
    text.resize(1024);
    return text;
}

template <typename Parse>
void Run(benchmark::State& state, const std::string& text, Parse parse) {
    for (auto _ : state) {
        auto message = parse(text);
        benchmark::DoNotOptimize(message);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(text.size()));
    state.counters["bytes"] = static_cast<double>(text.size());
}

NetcodeMessage Ours(const std::string& text) {
    return NetcodeManager::ParseMessage(text);
}
NetcodeMessage Reference(const std::string& text) {
    return tarvel::netcode_reference::ParseMessage(text).message;
}

void BM_Parse_Short_Ours(benchmark::State& state) {
    Run(state, ShortMessage(), Ours);
}
void BM_Parse_Short_Reference(benchmark::State& state) {
    Run(state, ShortMessage(), Reference);
}
void BM_Parse_1KiB_Ours(benchmark::State& state) {
    Run(state, LongMessage(), Ours);
}
void BM_Parse_1KiB_Reference(benchmark::State& state) {
    Run(state, LongMessage(), Reference);
}

BENCHMARK(BM_Parse_Short_Ours);
BENCHMARK(BM_Parse_Short_Reference);
BENCHMARK(BM_Parse_1KiB_Ours);
BENCHMARK(BM_Parse_1KiB_Reference);

}  // namespace

BENCHMARK_MAIN();
