// The probes of the game: remember, message, run, and the game check after every step.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/cvars.h"
#include "sim/game.h"
#include "validate/child/messages.h"
#include "validate/child/probe_commands.h"

namespace tarvel::validate {

namespace {

using host::fill;

// A car component beyond this is no velocity a game could have given it.
constexpr double kAbsurdSpeed = 1e30;
// A speed beyond this is none the game could hold: a car crossing the field (about 10,000 uu)
// a thousand times a second. Worth a warning, not a failure: it is a number the game takes.
constexpr double kImplausibleSpeed = 1e7;

}  // namespace

ProbeCommands::Result ProbeCommands::remember(Args args) {
    game::Pri* pri = game.findPlayer(args[0]);
    if (!pri)
        return failed(fill(text::kNoPlayer, {{"command", "validate remember"}, {"name", args[0]}}));
    remembered = reinterpret_cast<std::uintptr_t>(pri);
    return Result::Ok();
}

ProbeCommands::Result ProbeCommands::message(Args args) {
    // VAR SENDER [NAME|NUMBER] CLASS [TEXT...]
    host::CVar* cvar = host.cvars().find(args[0]);
    if (!cvar)
        return failed(fill(text::kNoSuchVariable, {{"name", args[0]}}));
    std::size_t next = 2;
    std::string address;
    const std::string& kind = args[1];
    if (kind == "live" || kind == "forged") {
        if (args.size() < 4)
            return failed(fill(text::kSenderNeedsValue, {{"kind", kind}}));
        if (kind == "live") {
            game::Pri* pri = game.findPlayer(args[2]);
            if (!pri)
                return failed(
                    fill(text::kNoPlayer, {{"command", "validate message"}, {"name", args[2]}}));
            address = std::to_string(reinterpret_cast<std::uintptr_t>(pri));
        } else {
            address = args[2];
        }
        next = 3;
    } else if (kind == "gone") {
        if (!remembered)
            return failed(text::kNothingRemembered);
        address = std::to_string(remembered);
    } else if (kind == "bogus") {
        address = std::to_string(reinterpret_cast<std::uintptr_t>(game.bogusCar()));
    } else if (kind != "absent") {
        return failed(fill(text::kUnknownSenderKind, {{"kind", kind}}));
    }
    if (next >= args.size())
        return failed(text::kNoMessageClass);
    const std::string& className = args[next];
    std::string content;
    for (std::size_t i = next + 1; i < args.size(); ++i)
        content += (i > next + 1 ? " " : "") + args[i];
    // Set as the variable's owner would set it: the whole message in one set.
    if (std::optional<std::string> why =
            cvar->set("[" + className + "][" + address + "]" + content))
        return Result::Error(fill(text::kMessageRefused, {{"why", *why}}));
    return Result::Ok();
}

// A car operand: null, bogus, or the car of player NAME (0 for one without a car).
std::optional<std::uintptr_t> ProbeCommands::car(const std::string& word) {
    if (word == "null")
        return 0;
    if (word == "bogus")
        return reinterpret_cast<std::uintptr_t>(game.bogusCar());
    game::Pri* pri = game.findPlayer(word);
    if (!pri)
        return std::nullopt;
    return reinterpret_cast<std::uintptr_t>(pri->car);
}

ProbeCommands::Result ProbeCommands::run(Args args) {
    const std::optional<std::uintptr_t> caller = car(args[1]);
    if (!caller)
        return failed(fill(text::kNoGameFunction, {{"kind", args[1]}}));
    if (args.size() < 3 || args[2] == "none") {
        host.runGameFunction(args[0], *caller, nullptr);
        return Result::Ok();
    }
    const std::optional<std::uintptr_t> hit = car(args[2]);
    if (!hit)
        return failed(fill(text::kNoGameFunction, {{"kind", args[2]}}));
    // The block lives on the heap for the call only: a plug-in that keeps its address and
    // reads it later reads freed memory, which the sanitizer builds report.
    auto block = std::make_unique<sim::BumperHitParams>();
    block->hitCar = *hit;
    host.runGameFunction(args[0], *caller, block.get());
    return Result::Ok();
}

// Every step: nothing is copied or made unless it is reported.
void ProbeCommands::checkGame() {
    for (const std::shared_ptr<LoadedPlugin>& plugin : host.loadedPlugins()) {
        const std::string& name = plugin->_typeid;
        std::string function;
        const std::size_t most = host::inspect::mostHooksOnOneFunction(host, name, &function);
        if (most <= 1 || !reportedHooks.insert(name + "\n" + function).second)
            continue;
        watch.fault(
            text::kRuleHookedTwice, name + " " + function,
            fill(text::kHookedTwice,
                 {{"plugin", name}, {"count", std::to_string(most)}, {"function", function}}));
    }
    for (game::Pri* pri : game.players()) {
        if (!pri->car)
            continue;
        const Vector& v = pri->car->velocity;
        const std::string_view name = pri->name ? std::string_view(pri->name->text) : "?";
        const float c[] = {v.X, v.Y, v.Z};
        const bool finite =
            std::all_of(std::begin(c), std::end(c), [](float x) { return std::isfinite(x); });
        const bool absurd = std::any_of(std::begin(c), std::end(c),
                                        [](float x) { return std::fabs(x) > kAbsurdSpeed; });
        const double speed =
            std::sqrt(static_cast<double>(v.X) * v.X + static_cast<double>(v.Y) * v.Y +
                      static_cast<double>(v.Z) * v.Z);
        const bool implausible = finite && !absurd && speed > kImplausibleSpeed;
        if (implausible) {
            // Warned once per car; a fault of the same car later is still a fault.
            if (!warnedCars.insert(pri->car).second)
                continue;
            watch.fault(text::kRuleCar, "implausible",
                        fill(text::kCarImplausible, {{"player", name},
                                                     {"speed", number(speed)},
                                                     {"x", number(v.X)},
                                                     {"y", number(v.Y)},
                                                     {"z", number(v.Z)},
                                                     {"limit", number(kImplausibleSpeed)}}),
                        true);
            continue;
        }
        if ((finite && !absurd) || !reportedCars.insert(pri->car).second)
            continue;
        watch.fault(text::kRuleCar, finite ? "absurd" : "non-finite",
                    fill(finite ? text::kCarAbsurd : text::kCarNotFinite,
                         {{"player", name},
                          {"x", number(v.X)},
                          {"y", number(v.Y)},
                          {"z", number(v.Z)},
                          {"limit", number(kAbsurdSpeed)}}));
    }
}

}  // namespace tarvel::validate
