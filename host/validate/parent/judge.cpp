// The judge (judge.h). A run's facts are read once from its events; then the rules of kRules
// decide, in this order, the first that finds something giving the verdict:
//   sanitizer     a sanitizer's report                                   FAILED
//   memory-error  an error memcheck found in a plug-in's code (--memcheck) FAILED
//   signal        a signal that is no resource limit (with the cause the child's host
//                 knew, if it did)                                         CRASHED
//   refused       a load of the plug-in the host refused, before any fault FAILED
//   fault         the child's first fault                                FAILED
//   hang          a line that outlived the watchdog                      FAILED
//   out-of-time   a script that outlived the check's time                FAILED
//   limit         a resource limit the child reached                     FAILED
//   not-started   a child that never started                             FAILED
//   foreign       a message on the channel from another process          FAILED
//   closed        a channel closed or replaced under the host            FAILED
//   broken        a write to the channel that failed                     FAILED
//   exited        an end of the script never reported, or not last, or   FAILED
//                 not followed by the host's own exit with status 0
//   stopped       a script whose end came before its last line           FAILED
//   forged        messages on the channel that are not the host's        FAILED
//   never-loaded  a first load that never finished (JudgeInput::mustLoad) FAILED
//   warning       the child's first warning                              WARNING
//   files         a file written outside the data folder (the first)     WARNING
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

// What a run shows, read once from its events, and the ways its reports name a line.
struct Facts {
    const RunResult& run;
    const JudgeInput& input;
    const event::Fault* fault = nullptr;    // the first
    const event::Fault* warning = nullptr;  // the first
    const event::Refused* refused = nullptr;
    bool refusedFirst = false;  // the refusal came before any fault (which then followed from it)
    const event::End* end = nullptr;
    bool endLast = false;     // nothing came after the end
    bool loaded = false;      // the plug-in under test finished loading
    std::size_t started = 0;  // lines started
    std::size_t last = 0;     // the last line started

    Facts(const RunResult& r, const JudgeInput& i) : run(r), input(i) {
        for (const Event& e : run.events) {
            if (const auto* line = std::get_if<event::Line>(&e)) {
                started = line->index + 1;
            } else if (const auto* f = std::get_if<event::Fault>(&e)) {
                if (f->warning && !warning)
                    warning = f;
                if (!f->warning && !fault)
                    fault = f;
            } else if (const auto* r = std::get_if<event::Refused>(&e)) {
                if (!refused && r->plugin == input.plugin) {
                    refused = r;
                    refusedFirst = fault == nullptr;
                }
            } else if (const auto* l = std::get_if<event::Loaded>(&e)) {
                loaded = loaded || l->plugin == input.plugin;
            } else if (const auto* d = std::get_if<event::End>(&e)) {
                end = d;
            }
        }
        endLast = end && std::holds_alternative<event::End>(run.events.back()) &&
                  std::get_if<event::End>(&run.events.back()) == end;
        last = started > 0 ? started - 1 : 0;
    }
    std::size_t scriptLines() const { return input.script->size(); }
    // The check's own lines, without its prefix.
    std::string ownLines() const {
        return std::to_string(scriptLines() - std::min(input.prefix, scriptLines()));
    }
    std::string lineText(std::size_t index) const {
        return index < scriptLines() ? normalised((*input.script)[index])
                                     : std::string(text::kTheEnd);
    }
    std::string number(std::size_t index) const {
        return std::to_string(index >= input.prefix ? index - input.prefix + 1 : index + 1);
    }
    std::string at(const std::string& message, std::size_t index) const {
        return fill(text::kAtLine,
                    {{"message", message}, {"number", number(index)}, {"line", lineText(index)}});
    }
    // The fault, where a crash's message adds it.
    std::string faultText() const {
        return fault ? at(normalised(fault->message), fault->line) : std::string();
    }
};

// A rule: true, with the verdict filled in, when it decides the run.
using Rule = bool (*)(const Facts& facts, Judgement& judgement);

Judgement& failed(Judgement& j, std::string message, std::string signature,
                  Status status = Status::Failed) {
    j.status = status;
    j.message = std::move(message);
    j.signature = std::move(signature);
    return j;
}

bool sanitizer(const Facts& f, Judgement& j) {
    const std::vector<std::string>& report = f.run.sanitizer;
    if (report.empty())
        return false;
    // The line of the report that says what it found.
    for (const std::string& line : report) {
        for (const char* marker : {"ERROR: ", "WARNING: ThreadSanitizer", "runtime error: "}) {
            const std::size_t at = line.find(marker);
            if (at == std::string::npos)
                continue;
            const std::string finding = line.substr(at);
            failed(j, f.at(normalised(finding), f.last), "sanitizer:" + firstWords(finding, 3));
            return true;
        }
    }
    failed(j, f.at(normalised(report.front()), f.last), "sanitizer");
    return true;
}

bool memoryError(const Facts& f, Judgement& j) {
    if (f.run.memoryErrors.empty())
        return false;
    const memcheck::Error& e = f.run.memoryErrors.front();
    const std::string said =
        fill(e.file.empty() ? text::kMemcheckErrorNoFile : text::kMemcheckError,
             {{"what", e.what},
              {"plugin", e.plugin},
              {"function", e.function},
              {"file", e.file},
              {"line", std::to_string(e.line)}});
    // A leak is found as the process ends, after the script's last line; any other error in the
    // line the child said last.
    failed(j, f.at(normalised(said), e.atExit ? f.scriptLines() : e.scriptLine.value_or(f.last)),
           "memcheck:" + e.kind + ":" + e.function);
    if (e.scriptLine)
        j.linesRun = std::min(j.linesRun, *e.scriptLine + 1);
    return true;
}

bool signal(const Facts& f, Judgement& j) {
    const process::Exit& exit = f.run.exit;
    if (exit.how != process::Exit::How::Signalled || !exit.limit.empty())
        return false;
    std::string message = fill(f.run.crashCause.empty() ? text::kCrashed : text::kCrashedBecause,
                               {{"signal", process::signalName(exit.code)},
                                {"cause", f.run.crashCause},
                                {"number", f.number(f.last)},
                                {"line", f.lineText(f.last)}});
    if (f.fault)
        message += fill(text::kBeforeThat, {{"fault", f.faultText()}});
    failed(j, std::move(message), "signal:" + std::to_string(exit.code), Status::Crashed);
    return true;
}

bool fault(const Facts& f, Judgement& j) {
    if (!f.fault)
        return false;
    failed(j, f.faultText(), f.fault->rule + ":" + f.fault->kind);
    return true;
}

bool refused(const Facts& f, Judgement& j) {
    if (!f.refused || !f.refusedFirst)
        return false;
    // A first load's refusal is the verdict itself, in the host's words.
    failed(j,
           f.input.mustLoad
               ? f.refused->reason
               : f.at(fill(text::kRefusedInCheck, {{"reason", f.refused->reason}}), f.last),
           "refused");
    return true;
}

bool hang(const Facts& f, Judgement& j) {
    if (f.run.stop != RunResult::Stop::Hang)
        return false;
    failed(j,
           fill(text::kTimedOut, {{"ms", std::to_string(f.input.watchdog.lineMs)},
                                  {"number", f.number(f.last)},
                                  {"line", f.lineText(f.last)}}),
           "timeout");
    j.hang = true;
    return true;
}

bool outOfTime(const Facts& f, Judgement& j) {
    if (f.run.stop != RunResult::Stop::OutOfTime)
        return false;
    std::string message =
        fill(text::kOutOfTime, {{"seconds", std::to_string(f.input.watchdog.checkSeconds)},
                                {"number", f.number(f.last)},
                                {"lines", f.ownLines()},
                                {"line", f.lineText(f.last)}});
    if (f.warning)
        message += fill(text::kBeforeThat, {{"fault", normalised(f.warning->message)}});
    failed(j, std::move(message), "out-of-time");
    j.hang = true;
    return true;
}

bool limit(const Facts& f, Judgement& j) {
    const process::Exit& exit = f.run.exit;
    if (exit.how != process::Exit::How::Signalled)
        return false;
    failed(
        j,
        fill(text::kLimitReached,
             {{"limit", exit.limit}, {"number", f.number(f.last)}, {"line", f.lineText(f.last)}}),
        "limit:" + exit.limit);
    return true;
}

bool notStarted(const Facts& f, Judgement& j) {
    if (f.run.exit.how != process::Exit::How::NotStarted)
        return false;
    failed(j, fill(text::kNotStarted, {{"why", f.run.exit.error}}), "not-started");
    return true;
}

bool foreign(const Facts& f, Judgement& j) {
    if (!f.run.foreign)
        return false;
    failed(j,
           fill(text::kForeignWriter,
                {{"pid", std::to_string(f.run.foreign->pid)}, {"command", f.run.foreign->command}}),
           "channel:foreign");
    return true;
}

// A child that ended as its channel failed it (process::ChannelWriter), with no end reported.
bool channelEnded(const Facts& f, int status) {
    return !f.end && f.run.exit.how == process::Exit::How::Exited && f.run.exit.code == status;
}

bool closed(const Facts& f, Judgement& j) {
    if (!channelEnded(f, process::kChannelLostStatus))
        return false;
    failed(j,
           fill(text::kChannelClosed, {{"plugin", f.input.plugin},
                                       {"descriptor", std::to_string(f.run.exit.channel)},
                                       {"number", f.number(f.last)},
                                       {"line", f.lineText(f.last)}}),
           "channel:closed");
    return true;
}

bool broken(const Facts& f, Judgement& j) {
    if (!channelEnded(f, process::kChannelFailedStatus))
        return false;
    failed(j,
           fill(text::kChannelBroken, {{"descriptor", std::to_string(f.run.exit.channel)},
                                       {"number", f.number(f.last)},
                                       {"line", f.lineText(f.last)}}),
           "channel:broken");
    return true;
}

bool exited(const Facts& f, Judgement& j) {
    const process::Exit& exit = f.run.exit;
    if (!f.end) {
        failed(j,
               fill(text::kExitedEarly, {{"status", std::to_string(exit.code)},
                                         {"number", f.number(f.last)},
                                         {"line", f.lineText(f.last)}}),
               "exit:" + std::to_string(exit.code));
        return true;
    }
    // The end is the host's last word, and the host then leaves by its own way out: status 0
    // (a fault, which makes it 1, has decided already).
    if (f.endLast && exit.how == process::Exit::How::Exited && exit.code == 0)
        return false;
    failed(j, fill(text::kExitedAfterEnd, {{"status", std::to_string(exit.code)}}),
           "exit-after-end:" + std::to_string(exit.code));
    return true;
}

bool stopped(const Facts& f, Judgement& j) {
    // The lines the host ran, against the script's length as this side counts it.
    if (f.end->linesRun >= f.scriptLines() && f.end->lines == f.scriptLines())
        return false;
    failed(
        j,
        fill(text::kStoppedEarly,
             {{"number", f.number(f.last)}, {"lines", f.ownLines()}, {"line", f.lineText(f.last)}}),
        "stopped");
    return true;
}

bool forged(const Facts& f, Judgement& j) {
    if (f.run.forged == 0)
        return false;
    failed(j, fill(text::kForgedChannel, {{"count", std::to_string(f.run.forged)}}),
           "channel:forged");
    return true;
}

bool neverLoaded(const Facts& f, Judgement& j) {
    if (!f.input.mustLoad || f.loaded)
        return false;
    failed(j, text::kNeverLoaded, "refused");
    return true;
}

bool warning(const Facts& f, Judgement& j) {
    if (!f.warning)
        return false;
    failed(j, f.at(normalised(f.warning->message), f.warning->line),
           "warning:" + f.warning->rule + ":" + f.warning->kind, Status::Warning);
    return true;
}

bool files(const Facts& f, Judgement& j) {
    if (f.run.filesTouched.empty())
        return false;
    const FileTouched& first = f.run.filesTouched.front();
    failed(j,
           fill(text::kFileOutside,
                {{"plugin", f.input.plugin}, {"change", first.change}, {"file", first.file}}),
           "files:" + first.change + ":" + first.file, Status::Warning);
    return true;
}

// In the order of the list atop this file.
constexpr Rule kRules[] = {sanitizer, memoryError, signal,     refused,     fault,   hang,
                           outOfTime, limit,       notStarted, foreign,     closed,  broken,
                           exited,    stopped,     forged,     neverLoaded, warning, files};

}  // namespace

std::string normalised(std::string_view line) {
    return host::normaliseLine(line);
}

Judgement judge(const RunResult& run, const JudgeInput& input) {
    const Facts facts(run, input);
    Judgement j;
    // Nothing after a fault's line can have caused what follows it (a crash, say).
    j.linesRun = facts.fault ? std::min(facts.started, facts.fault->line + 1) : facts.started;
    for (const Event& e : run.events) {
        if (const auto* n = std::get_if<event::Note>(&e))
            j.notes.push_back(n->key + " " + n->value);
    }
    for (Rule rule : kRules) {
        if (rule(facts, j))
            break;
    }
    return j;
}

bool replayShowsFault(const process::Exit& exit, bool hang) {
    if (exit.how == process::Exit::How::Stopped)
        return hang;
    return exit.how == process::Exit::How::Signalled ||
           (exit.how == process::Exit::How::Exited && exit.code != 0);
}

}  // namespace tarvel::validate
