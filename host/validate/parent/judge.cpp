// The verdict on a run (judge.h), in the order that decides it: a sanitizer's report, the child's
// first fault, a refused load of the plug-in, a hang, a run out of its time, a signal, an end
// never reported, a script that stopped early, a channel that carried no events, a warning.
#include "validate/parent/judge.h"

#include "core/normalise.h"
#include "validate/parent/messages.h"

namespace tarvel::validate {

namespace {

using host::fill;

// The words of a text that stay the same however much of the script around it goes.
std::string firstWords(std::string_view text, int count) {
    std::string out;
    int words = 0;
    for (char c : text) {
        if (c == ' ' && ++words == count)
            break;
        out += c;
    }
    return out;
}

// The line of a sanitizer's report that says what it found.
std::string sanitizerFinding(const std::vector<std::string>& report, std::string* signature) {
    for (const std::string& line : report) {
        for (const char* marker : {"ERROR: ", "WARNING: ThreadSanitizer", "runtime error: "}) {
            const std::size_t at = line.find(marker);
            if (at == std::string::npos)
                continue;
            const std::string finding = line.substr(at);
            *signature = "sanitizer:" + firstWords(finding, 3);
            return normalised(finding);
        }
    }
    *signature = "sanitizer";
    return report.empty() ? std::string() : normalised(report.front());
}

}  // namespace

std::string normalised(std::string_view line) {
    return host::normaliseLine(line);
}

Judgement judge(const RunResult& run, const Verdict& v) {
    Judgement j;
    const std::vector<std::string>& script = *v.script;
    const event::Fault* fault = nullptr;
    const event::Fault* warning = nullptr;
    const event::Refused* refused = nullptr;
    const event::End* end = nullptr;
    std::size_t started = 0;  // lines started
    for (const Event& e : run.events) {
        if (const auto* line = std::get_if<event::Line>(&e)) {
            started = line->index + 1;
        } else if (const auto* f = std::get_if<event::Fault>(&e)) {
            if (f->warning && !warning)
                warning = f;
            if (!f->warning && !fault)
                fault = f;
        } else if (const auto* r = std::get_if<event::Refused>(&e)) {
            if (!refused && r->plugin == v.plugin)
                refused = r;
        } else if (const auto* n = std::get_if<event::Note>(&e)) {
            j.notes.push_back(n->key + " " + n->value);
        } else if (const auto* d = std::get_if<event::End>(&e)) {
            end = d;
        }
    }
    auto lineText = [&](std::size_t index) {
        return index < script.size() ? normalised(script[index]) : std::string(text::kTheEnd);
    };
    auto number = [&](std::size_t index) {
        return std::to_string(index >= v.prefix ? index - v.prefix + 1 : index + 1);
    };
    auto at = [&](const std::string& message, std::size_t index) {
        return fill(text::kAtLine,
                    {{"message", message}, {"number", number(index)}, {"line", lineText(index)}});
    };
    const std::size_t last = started > 0 ? started - 1 : 0;
    j.linesRun = started;

    std::string found;  // a fault to add to a crash's message
    if (fault) {
        found = at(normalised(fault->message), fault->line);
        j.linesRun = std::min(started, fault->line + 1);
    }
    if (!run.sanitizer.empty()) {
        j.status = Status::Failed;
        j.message = at(sanitizerFinding(run.sanitizer, &j.signature), last);
        return j;
    }
    if (run.exit.how == process::Exit::How::Signalled && run.exit.limit.empty()) {
        j.status = Status::Crashed;
        j.message = fill(text::kCrashed, {{"signal", process::signalName(run.exit.code)},
                                          {"number", number(last)},
                                          {"line", lineText(last)}});
        if (!found.empty())
            j.message += fill(text::kBeforeThat, {{"fault", found}});
        j.signature = "signal:" + std::to_string(run.exit.code);
        return j;
    }
    if (fault) {
        j.status = Status::Failed;
        j.message = found;
        j.signature = fault->rule + ":" + fault->kind;
        return j;
    }
    if (refused) {
        j.status = Status::Failed;
        j.message = at(fill(text::kRefusedInCheck, {{"reason", refused->reason}}), last);
        j.signature = "refused";
        return j;
    }
    if (run.stop == RunResult::Stop::Hang) {
        j.status = Status::Failed;
        j.message = fill(text::kTimedOut, {{"ms", std::to_string(v.watchdog.lineMs)},
                                           {"number", number(last)},
                                           {"line", lineText(last)}});
        j.signature = "timeout";
        j.hang = true;
        return j;
    }
    if (run.stop == RunResult::Stop::OutOfTime) {
        j.status = Status::Failed;
        j.message =
            fill(text::kOutOfTime,
                 {{"seconds", std::to_string(v.watchdog.checkSeconds)},
                  {"number", number(last)},
                  {"lines", std::to_string(script.size() - std::min(v.prefix, script.size()))},
                  {"line", lineText(last)}});
        if (warning)
            j.message += fill(text::kBeforeThat, {{"fault", normalised(warning->message)}});
        j.signature = "out-of-time";
        j.hang = true;
        return j;
    }
    if (run.exit.how == process::Exit::How::Signalled) {
        j.status = Status::Failed;
        j.message =
            fill(text::kLimitReached,
                 {{"limit", run.exit.limit}, {"number", number(last)}, {"line", lineText(last)}});
        j.signature = "limit:" + run.exit.limit;
        return j;
    }
    if (run.exit.how == process::Exit::How::NotStarted) {
        j.status = Status::Failed;
        j.message = fill(text::kNotStarted, {{"why", run.exit.error}});
        j.signature = "not-started";
        return j;
    }
    if (!end) {
        j.status = Status::Failed;
        j.message = fill(text::kExitedEarly, {{"status", std::to_string(run.exit.code)},
                                              {"number", number(last)},
                                              {"line", lineText(last)}});
        j.signature = "exit:" + std::to_string(run.exit.code);
        return j;
    }
    if (end->linesRun < script.size()) {
        j.status = Status::Failed;
        j.message =
            fill(text::kStoppedEarly,
                 {{"number", number(last)},
                  {"lines", std::to_string(script.size() - std::min(v.prefix, script.size()))},
                  {"line", lineText(last)}});
        j.signature = "stopped";
        return j;
    }
    if (run.malformed > 0) {
        j.status = Status::Failed;
        j.message = fill(text::kMalformedChannel, {{"count", std::to_string(run.malformed)}});
        j.signature = "channel";
        return j;
    }
    if (warning) {
        j.status = Status::Warning;
        j.message = at(normalised(warning->message), warning->line);
        j.signature = "warning:" + warning->rule + ":" + warning->kind;
    }
    return j;
}

}  // namespace tarvel::validate
