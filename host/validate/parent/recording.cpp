// The check's script again from its matches' recordings (recording.h).
#include "validate/parent/recording.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string_view>

#include "core/numbers.h"
#include "validate/child/replay.h"

namespace tarvel::validate {
namespace {

constexpr std::string_view kMatchStart = "sim match start ";
constexpr std::string_view kWait = "sim wait ";

// The seed a `sim match start` line asks for ("1" when it names none, the command's default).
std::string seedOf(const std::string& line) {
    std::size_t at = line.find(" seed=");
    if (at == std::string::npos)
        return "1";
    at += 6;
    const std::size_t end = line.find_first_of(" \t", at);
    return line.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

std::string clockText(long long micros) {
    const long long ms = (micros + 500) / 1000;
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld.%03lld", ms / 60000, ms / 1000 % 60, ms % 1000);
    return text;
}

}  // namespace

MatchRecording matchRecording(const std::vector<std::string>& full, std::size_t prefix,
                              const std::vector<Event>& events, std::size_t linesRun) {
    MatchRecording out;
    std::vector<std::vector<std::string>> recorded(full.size());
    std::size_t line = 0;
    bool any = false;
    // Where the first fault came: the match then, and the waits recorded since its start.
    long long clock = 0;
    bool inMatch = false, faulted = false;
    for (const Event& e : events) {
        if (const auto* started = std::get_if<event::Line>(&e)) {
            line = started->index;
            if (!faulted && line < full.size() && full[line].starts_with(kMatchStart)) {
                inMatch = true;
                clock = 0;
                out.seed = seedOf(full[line]);
            }
        } else if (const auto* r = std::get_if<event::Recorded>(&e)) {
            if (line < recorded.size()) {
                recorded[line].push_back(r->line);
                any = true;
            }
            if (!faulted && r->line == kRecordedMatchEnd)
                inMatch = false;
            if (!faulted && r->line.starts_with(kWait)) {
                const std::optional<double> seconds =
                    host::parseNumber(r->line.substr(kWait.size()));
                if (seconds)
                    clock += std::llround(*seconds * 1e6);
            }
        } else if (const auto* fault = std::get_if<event::Fault>(&e)) {
            if (!faulted && !fault->warning) {
                faulted = true;
                if (inMatch)
                    out.clock = clockText(clock);
            }
        }
    }
    if (!faulted || !inMatch || out.clock.empty()) {
        out.seed.clear();
        out.clock.clear();
    }
    if (!any)
        return out;
    const std::size_t stop = std::min(linesRun, full.size());
    for (std::size_t i = prefix; i < stop; ++i) {
        if (recorded[i].empty())
            out.lines.push_back(full[i]);
        else
            out.lines.insert(out.lines.end(), recorded[i].begin(), recorded[i].end());
    }
    return out;
}

}  // namespace tarvel::validate
