/*
 * Feeds script lines to the host one at a time and keeps a tally of what ran and what failed.
 * run() passes each line to runLine() until the input ends or a command asks to quit, then
 * summarise() reports. The tally and the quit flag belong to the runner, so a second run() carries
 * on from the first.
 */
#include "core/script.h"

#include <string>
#include <utility>

#include "core/internal.h"
#include "core/messages.h"

namespace tarvel::host {

namespace {

std::string_view trimEnd(std::string_view line) {
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r'))
        line.remove_suffix(1);
    return line;
}

}  // namespace

bool ScriptRunner::hasCommand(std::string_view line) {
    std::size_t first = line.find_first_not_of(" \t\r");
    return first != std::string_view::npos && line.substr(first, 2) != "//";
}

int ScriptRunner::runLine(std::string_view line) {
    constexpr std::string_view kByteOrderMark = "\xef\xbb\xbf";
    // The exchange clears first_ even when this line proves blank, so a mark is looked for once
    // per runner.
    if (std::exchange(first_, false) && line.starts_with(kByteOrderMark))
        line.remove_prefix(kByteOrderMark.size());
    if (quit_ || !hasCommand(line))
        return 0;
    ++total_;
    host_.log(std::string(text::kEchoPrefix) + std::string(trimEnd(line)));
    const ExecuteResult result = host_.execute(line);
    if (result.quit)
        quit_ = true;
    if (result.ok)
        return 0;
    ++failed_;
    return 1;
}

int ScriptRunner::run(std::istream& in, std::string_view name) {
    // failed_ spans earlier runs; the difference is this run's share.
    const int failedBefore = failed_;
    std::string line;
    while (!quit_ && std::getline(in, line))
        runLine(line);
    summarise(name);
    return failed_ - failedBefore;
}

void ScriptRunner::summarise(std::string_view name) {
    if (failed_ == 0)
        return;
    host_.log(fill(
        text::kScriptSummary,
        {{"name", name}, {"failed", std::to_string(failed_)}, {"total", std::to_string(total_)}}));
}

}  // namespace tarvel::host
