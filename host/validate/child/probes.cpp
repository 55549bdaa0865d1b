// The probes' registration, the watch's commands (watch, budget, verdict) and the script runner of
// a validation (probes.h).
#include <cstdio>
#include <cstdlib>
#include <istream>

#include "core/numbers.h"
#include "core/script.h"
#include "validate/child/messages.h"
#include "validate/child/probe_commands.h"
#include "validate/platform/process.h"

namespace tarvel::validate {

using host::fill;

std::string number(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

ProbeCommands::ProbeCommands(host::Host& h, sim::Game& g, ui::SettingsScreen* s, EventSink* given)
    : host(h),
      game(g),
      screen(s),
      sink(given ? *given : standIn),
      validating(given != nullptr),
      watch(h, sink) {}

ProbeCommands::~ProbeCommands() {
    if (!watch.started())
        return;
    stepping.reset();
    listening.reset();
    if (!validating && !verdictRan) {
        // A reproduction that never reached its verdict was ended early: say how, and fail.
        const std::string who = watch.quitBy();
        host.log(text::kFaultPrefix + (who.empty() ? std::string(text::kEndedBeforeVerdict)
                                                   : fill(text::kPluginQuit, {{"who", who}})));
        std::fflush(stdout);
        std::_Exit(1);
    }
}

void ProbeCommands::StandInSink::send(const Event& event) {
    if (!channel.writer().isOpen())
        return;
    channel.writer().write(encode(clipped(event)));
    look();
}

void ProbeCommands::StandInSink::look() {
    if (!channel.writer().isOpen() || reported || !watch)
        return;
    channel.drain();
    const ChannelCheck& check = channel.check();
    std::string message;
    if (const auto& foreign = check.foreign())
        message = fill(text::kStandInForeign,
                       {{"pid", std::to_string(foreign->pid)}, {"command", foreign->command}});
    else if (check.forged() > 0)
        message = fill(text::kStandInForged, {{"count", std::to_string(check.forged())}});
    if (message.empty())
        return;
    reported = true;
    watch->fault(text::kRuleChannel, message.substr(0, message.find(' ')), message);
}

void ProbeCommands::startWatching() {
    if (watch.started())
        return;
    if (!validating) {
        standIn.watch = &watch;
        standIn.channel.open();
    }
    watch.start(!validating);
    stepping = host.addStepListener(this);
    listening = host.addPluginListener(this);
}

void ProbeCommands::pluginLoaded(LoadedPlugin& plugin) {
    variablesListed = false;  // its variables live again, with no callback of the watch's
    sink.send(event::Loaded{plugin._typeid});
}

void ProbeCommands::stepped() {
    // A plain host keeps its transcript for a prompt's sake; kept through a reproduction it
    // would count as the plug-in's memory, as it would in a child (which clears it every line).
    if (!validating)
        host.clearTranscript();
    standIn.look();
    checkGame();
}

ProbeCommands::Result ProbeCommands::failed(std::string line) {
    if (validating)
        watch.fault(text::kRuleProbe, line.substr(0, line.find(':')), line);
    return Result::Error(std::move(line));
}

ProbeCommands::Result ProbeCommands::watchCommand(Args) {
    // A reproduction meets the limits the validation's child had.
    if (!watch.started() && !validating)
        process::limitThisProcess(process::childLimits());
    startWatching();
    return Result::Ok();
}

ProbeCommands::Result ProbeCommands::budget(Args args) {
    const std::optional<double> micros = host::parseNumber(args[1]);
    if (!micros || *micros < 0)
        return Result::Error(fill(text::kBadBudget, {{"value", args[1]}}));
    watch.setBudget(args[0], *micros);
    return Result::Ok();
}

ProbeCommands::Result ProbeCommands::verdict(Args) {
    verdictRan = true;
    // As at the end of a validation's script: every plug-in unloaded, then the last looks.
    watch.lineStarted(watch.line(), text::kTheEnd);
    host.unloadAllPlugins();
    checkGame();
    watch.checkNow();
    // The stand-in still the one given, and nothing on it but the host's own.
    if (!validating)
        standIn.send(event::End{});
    const auto counted = [](int count, const char* one) {
        return std::to_string(count) + " " + one + (count == 1 ? "" : "s");
    };
    const int faults = watch.faults();
    if (faults > 0)
        return Result::Error(fill(text::kVerdictFailed, {{"count", counted(faults, "fault")}}));
    // A reproduction of a warning shows it as one of a fault does.
    if (const int warnings = watch.warnings(); warnings > 0)
        return Result::Error(fill(text::kVerdictWarned, {{"count", counted(warnings, "warning")}}));
    return Result::Ok();
}

ProbeCommands::Result ProbeCommands::idle(Args args) {
    const std::optional<long long> ms = host::parseInteger(args[0], 1, 10000);
    if (!ms)
        return failed(fill(text::kBadIdle, {{"value", args[0]}}));
    // What was handed to the game thread runs first: then nothing is left to do.
    host.runPosted();
    watch.idle(std::chrono::milliseconds(*ms));
    return Result::Ok();
}

ProbeCommands::Result ProbeCommands::memcheck(Args) {
    watch.underMemcheck();
    return Result::Ok();
}

void ProbeCommands::registerCommands() {
    static constexpr host::CommandRow<ProbeCommands> kProbeCommands[] = {
        {"validate watch", "validate watch", text::kProbeHelp, &ProbeCommands::watchCommand, 0, 0},
        {"validate budget", "validate budget CALL MICROS", text::kProbeHelp, &ProbeCommands::budget,
         2, 2},
        {"validate verdict", "validate verdict", text::kProbeHelp, &ProbeCommands::verdict, 0, 0},
        {"validate idle", "validate idle MS", text::kProbeHelp, &ProbeCommands::idle, 1, 1},
        {"validate memcheck", "validate memcheck", text::kProbeHelp, &ProbeCommands::memcheck, 0,
         0},
        {"validate discover", "validate discover NAME", text::kProbeHelp, &ProbeCommands::discover,
         1, 1},
        {"validate entries", "validate entries NAME", text::kProbeHelp, &ProbeCommands::entries, 1,
         1},
        {"validate reread", "validate reread NAME", text::kProbeHelp, &ProbeCommands::reread, 1, 1},
        {"validate closed", "validate closed NAME", text::kProbeHelp, &ProbeCommands::closed, 1, 1},
        {"validate twin", "validate twin NAME", text::kProbeHelp, &ProbeCommands::twin, 1, 1},
        {"validate leftovers", "validate leftovers NAME", text::kProbeHelp,
         &ProbeCommands::leftovers, 1, 1},
        {"validate rss", "validate rss mark|report LIMIT_KIB", text::kProbeHelp,
         &ProbeCommands::rss, 1, 2},
        {"validate read", "validate read NAME", text::kProbeHelp, &ProbeCommands::read, 1, 1},
        {"validate render-set", "validate render-set NAME float|int|text VALUE", text::kProbeHelp,
         &ProbeCommands::renderSet, 3, 3},
        {"validate idle-frames", "validate idle-frames N", text::kProbeHelp,
         &ProbeCommands::idleFrames, 1, 1},
        {"validate drawing", "validate drawing on|off", text::kProbeHelp, &ProbeCommands::drawing,
         1, 1},
        {"validate alloc-frames", "validate alloc-frames N", text::kProbeHelp,
         &ProbeCommands::allocFrames, 1, 1},
        {"validate remember", "validate remember NAME", text::kProbeHelp, &ProbeCommands::remember,
         1, 1},
        {"validate message", "validate message VAR SENDER [NAME|NUMBER] CLASS [TEXT...]",
         text::kProbeHelp, &ProbeCommands::message, 3, host::kAnyCount},
        {"validate run", "validate run FUNCTION CALLER [none|HIT]", text::kProbeHelp,
         &ProbeCommands::run, 2, 3},
    };
    for (const host::CommandRow<ProbeCommands>& row : kProbeCommands) {
        host::CommandInfo info = host::commandInfo(*this, row);
        // A probe's wrong arguments are a probe's error like any other (failed).
        info.handler = [this, row, run = std::move(info.handler)](Args args) {
            // A probe changes what the host is doing (a verdict unloads every plug-in): never
            // from inside a plug-in's own call, as a plug-in's unload of itself is refused.
            const std::string_view running = host::inspect::currentPlugin();
            if (!running.empty())
                return Result::Error(
                    fill(text::kProbeInCallback, {{"command", row.name}, {"plugin", running}}));
            Result result = run(args);
            if (result.wrongArguments)
                return failed(host::usageError(row.name, row.usage));
            return result;
        };
        info.listed = false;
        commands.push_back(host.addCommand(std::move(info)));
    }
}

Probes::Probes(host::Host& host, sim::Game& game, ui::SettingsScreen* screen, EventSink* sink)
    : impl_(std::make_unique<ProbeCommands>(host, game, screen, sink)) {
    impl_->registerCommands();
    if (sink)
        impl_->startWatching();
}

Probes::~Probes() = default;

Watch& Probes::watch() {
    return impl_->watch;
}

EventSink& Probes::events() {
    return impl_->sink;
}

void playScript(host::Host& host, Probes& probes, const std::vector<std::string>& lines,
                const std::function<void()>& lineEnded) {
    Watch& watch = probes.watch();
    host::ScriptRunner runner(host);
    std::size_t run = 0;
    bool quit = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (!host::ScriptRunner::hasCommand(line))
            continue;
        watch.lineStarted(i, line);
        probes.events().send(event::Line{i});
        process::tellValgrindLine(i);
        runner.runLine(line);
        ++run;
        if (lineEnded)
            lineEnded();
        // The lines are on standard output already; keeping them too would count as the
        // plug-in's memory in the load-unload check.
        host.clearTranscript();
        if (runner.quitRequested()) {
            // The validator's scripts hold no `quit`: a plug-in ran it.
            quit = true;
            const std::string who = watch.quitBy();
            watch.fault(text::kRuleQuit, who,
                        fill(text::kPluginQuit,
                             {{"who", who.empty() ? std::string(text::kAPlugin) : who}}));
            break;
        }
        if (watch.faults() > 0)
            break;
    }
    // What is still loaded goes as it would at the host's end: part of the script.
    watch.lineStarted(lines.size(), text::kTheEnd);
    host.unloadAllPlugins();
    watch.scriptEnded();
    probes.events().send(
        event::End{run, static_cast<std::size_t>(runner.linesFailed()), lines.size(), quit});
    host.log(text::kEndOfScript);
}

}  // namespace tarvel::validate
