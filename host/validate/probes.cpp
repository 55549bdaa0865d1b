// The probes' registration, the watch's commands (watch, budget, verdict) and the script runner of
// a validation (probes.h).
#include <cstdio>
#include <cstdlib>
#include <istream>

#include "core/numbers.h"
#include "core/script.h"
#include "validate/messages.h"
#include "validate/probes_impl.h"
#include "validate/process.h"

namespace tarvel::validate {

using host::fill;

// Constructing Probes builds the Impl, which registers the commands and, when a sink is given,
// starts the watch at once; otherwise `validate watch` starts it. From then on each step runs the
// game check and each plug-in load goes to the sink as an event. Faults gather in the shared
// Watch, whose count decides both the verdict and when playScript stops. Both endings keep one
// order: name the end as the current line, unload every plug-in, then do the closing work, so that
// faults from unloading still count.
std::string number(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

// A null sink becomes the member noSink, so later code sends events without testing. Members
// initialise in declaration order, so noSink must stay declared before sink, and sink before
// watch, which is handed it here.
Probes::Impl::Impl(host::Host& h, sim::Game& g, ui::SettingsScreen* s, EventSink* given)
    : host(h),
      game(g),
      screen(s),
      sink(given ? *given : noSink),
      validating(given != nullptr),
      watch(h, sink) {}

Probes::Impl::~Impl() {
    // The listeners are added only by startWatching, so an unstarted watch leaves nothing to
    // remove.
    if (!watch.started())
        return;
    host.removeStepListener(this);
    host.removePluginListener(this);
    if (!validating && !verdictRan) {
        // A reproduction that never reached its verdict was ended early: say how, and fail.
        const std::string who = watch.quitBy();
        host.log(text::kFaultPrefix + (who.empty() ? std::string(text::kEndedBeforeVerdict)
                                                   : fill(text::kPluginQuit, {{"who", who}})));
        // _Exit does not flush stdio buffers; without this the line just logged could be lost.
        std::fflush(stdout);
        std::_Exit(1);
    }
}

void Probes::Impl::startWatching() {
    // A second call must not add the listeners again; `validate watch` inside a validation arrives
    // here with the watch already on.
    if (watch.started())
        return;
    watch.start(!validating);
    host.addStepListener(this);
    host.addPluginListener(this);
}

void Probes::Impl::pluginLoaded(LoadedPlugin& plugin) {
    sink.send(event::Loaded{plugin._typeid});
}

void Probes::Impl::stepped() {
    checkGame();
}

Probes::Impl::Result Probes::Impl::failed(std::string line) {
    // The fault's subject is the text before the first colon: "speed: not found" gives "speed".
    // Without a colon, find returns npos and the whole line is used.
    if (validating)
        watch.fault(text::kRuleProbe, line.substr(0, line.find(':')), line);
    return Result::Error(std::move(line));
}

Probes::Impl::Result Probes::Impl::watchCommand(Args) {
    // A reproduction meets the limits the validation's child had.
    if (!watch.started() && !validating)
        process::limitThisProcess(process::childLimits());
    // Comes after the limits, which are taken only while the watch is not started; a repeated
    // command therefore changes nothing.
    startWatching();
    return Result::Ok();
}

Probes::Impl::Result Probes::Impl::budget(Args args) {
    const std::optional<double> micros = host::parseNumber(args[1]);
    // Zero is accepted. A refused value is a plain error that bypasses failed(), so no fault is
    // recorded here.
    if (!micros || *micros < 0)
        return Result::Error(fill(text::kBadBudget, {{"value", args[1]}}));
    watch.setBudget(args[0], *micros);
    return Result::Ok();
}

Probes::Impl::Result Probes::Impl::verdict(Args) {
    // Set before the checks, so that a verdict that fails is not also reported by the destructor
    // as one never reached.
    verdictRan = true;
    // As at the end of a validation's script: every plug-in unloaded, then the last looks.
    watch.lineStarted(watch.line(), text::kTheEnd);
    host.unloadAllPlugins();
    // Called directly because the check after this command's own step would come too late for the
    // count below.
    checkGame();
    watch.checkNow();
    const int faults = watch.faults();
    if (faults > 0)
        return Result::Error(fill(text::kVerdictFailed, {{"count", std::to_string(faults)}}));
    return Result::Ok();
}

void Probes::Impl::registerCommands() {
    auto add = [&](const char* name, const char* usage, std::size_t minArgs,
                   Result (Impl::*method)(Args)) {
        host::CommandInfo info{
            name, usage, text::kProbeHelp, [this, name, usage, minArgs, method](Args args) {
                if (args.size() < minArgs)
                    return failed(fill(text::kProbeUsage, {{"command", name}, {"usage", usage}}));
                return (this->*method)(args);
            }};
        info.listed = false;
        commands.push_back(host.addCommand(std::move(info)));
    };
    add("validate watch", "validate watch", 0, &Impl::watchCommand);
    add("validate budget", "validate budget CALL MICROS", 2, &Impl::budget);
    add("validate verdict", "validate verdict", 0, &Impl::verdict);
    add("validate discover", "validate discover NAME", 1, &Impl::discover);
    add("validate entries", "validate entries NAME", 1, &Impl::entries);
    add("validate record", "validate record NAME", 1, &Impl::record);
    add("validate closed", "validate closed NAME", 1, &Impl::closed);
    add("validate leftovers", "validate leftovers NAME", 1, &Impl::leftovers);
    add("validate rss", "validate rss mark|report LIMIT_KIB", 1, &Impl::rss);
    add("validate read", "validate read NAME", 1, &Impl::read);
    add("validate render-set", "validate render-set NAME float|int|text VALUE", 3,
        &Impl::renderSet);
    add("validate idle-frames", "validate idle-frames N", 1, &Impl::idleFrames);
    add("validate drawing", "validate drawing on|off", 1, &Impl::drawing);
    add("validate alloc-frames", "validate alloc-frames N", 1, &Impl::allocFrames);
    add("validate remember", "validate remember NAME", 1, &Impl::remember);
    add("validate message", "validate message VAR SENDER [NAME|NUMBER] CLASS [TEXT...]", 3,
        &Impl::message);
    add("validate run", "validate run FUNCTION CALLER [none|HIT]", 2, &Impl::run);
}

// The Impl keeps references to host, game and sink, so all three must outlive this object.
Probes::Probes(host::Host& host, sim::Game& game, ui::SettingsScreen* screen, EventSink* sink)
    : impl_(std::make_unique<Impl>(host, game, screen, sink)) {
    impl_->registerCommands();
    if (sink)
        impl_->startWatching();
}

// Defined here, where Impl is complete, as unique_ptr needs to delete it.
Probes::~Probes() = default;

Watch& Probes::watch() {
    return impl_->watch;
}

EventSink& Probes::events() {
    return impl_->sink;
}

void playScript(host::Host& host, Probes& probes, const std::vector<std::string>& lines) {
    Watch& watch = probes.watch();
    host::ScriptRunner runner(host);
    std::size_t run = 0;
    bool quit = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (!host::ScriptRunner::hasCommand(line))
            continue;
        watch.lineStarted(i, line);
        // Sent before the line runs, so if the process dies in it, the last Line event names the
        // culprit.
        probes.events().send(event::Line{i});
        runner.runLine(line);
        ++run;
        // The lines are on standard output already; keeping them too would count as the
        // plug-in's memory in the load-unload check.
        host.clearTranscript();
        // Tested before the fault count, since a quit records a fault itself and would otherwise
        // end the loop without setting `quit`.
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
    // The end was announced with index lines.size(), one past the last line, so faults raised here
    // are not pinned on a script line.
    host.unloadAllPlugins();
    watch.scriptEnded();
    // `run` counts only lines holding a command: if the first of three lines has none and the
    // second faults, Line carried 1 and End carries run 1 of 3.
    probes.events().send(
        event::End{run, static_cast<std::size_t>(runner.linesFailed()), lines.size(), quit});
    host.log(text::kEndOfScript);
}

}  // namespace tarvel::validate
