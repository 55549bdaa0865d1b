// Delta debugging over a script's lines (shrink.h).
#include "validate/parent/shrink.h"

#include <algorithm>
#include <chrono>

namespace tarvel::validate {

Shrunk shrink(const ChildSetup& setup, const std::vector<std::string>& prefix,
              std::vector<std::string> lines, const Judgement& original, const JudgeInput& input,
              double fullSeconds, int budgetSeconds) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::seconds(budgetSeconds);
    Shrunk out;
    // A candidate gets the original's watchdog, and a few times the original's run time at most:
    // a candidate is a part of what ran.
    Watchdog watchdog = input.watchdog;
    watchdog.checkSeconds =
        std::min(watchdog.checkSeconds,
                 std::max(10, static_cast<int>(fullSeconds * 4) + watchdog.lineMs / 1000));
    auto failsSame = [&](const std::vector<std::string>& candidate) {
        if (Clock::now() >= deadline || process::interrupted()) {
            out.complete = false;
            return false;
        }
        ++out.candidates;
        std::vector<std::string> script = prefix;
        script.insert(script.end(), candidate.begin(), candidate.end());
        JudgeInput candidateInput = input;
        candidateInput.script = &script;
        candidateInput.prefix = prefix.size();
        candidateInput.watchdog = watchdog;
        return judge(runScript(setup, script, watchdog), candidateInput).signature ==
               original.signature;
    };
    // Nothing after the line that was running can have caused it.
    const std::size_t ran =
        original.linesRun > prefix.size() ? original.linesRun - prefix.size() : 0;
    if (ran > 0 && ran < lines.size()) {
        std::vector<std::string> head(lines.begin(),
                                      lines.begin() + static_cast<std::ptrdiff_t>(ran));
        if (failsSame(head))
            lines = std::move(head);
    }
    std::size_t n = 2;
    while (lines.size() >= 2 && out.complete) {
        const std::size_t chunk = (lines.size() + n - 1) / n;
        bool reduced = false;
        // Complements first: a fault usually needs a few lines from far apart (a load, then the
        // event), which a single chunk seldom holds.
        for (std::size_t start = 0; start < lines.size() && !reduced && out.complete;
             start += chunk) {
            std::vector<std::string> complement(lines.begin(),
                                                lines.begin() + static_cast<std::ptrdiff_t>(start));
            complement.insert(
                complement.end(),
                lines.begin() + static_cast<std::ptrdiff_t>(std::min(lines.size(), start + chunk)),
                lines.end());
            if (!complement.empty() && failsSame(complement)) {
                lines = std::move(complement);
                n = std::max<std::size_t>(n - 1, 2);
                reduced = true;
            }
        }
        for (std::size_t start = 0; start < lines.size() && !reduced && n > 2 && out.complete;
             start += chunk) {
            std::vector<std::string> part(
                lines.begin() + static_cast<std::ptrdiff_t>(start),
                lines.begin() + static_cast<std::ptrdiff_t>(std::min(lines.size(), start + chunk)));
            if (failsSame(part)) {
                lines = std::move(part);
                n = 2;
                reduced = true;
            }
        }
        if (!reduced) {
            if (n >= lines.size())
                break;
            n = std::min(lines.size(), n * 2);
        }
    }
    out.lines = std::move(lines);
    return out;
}

}  // namespace tarvel::validate
