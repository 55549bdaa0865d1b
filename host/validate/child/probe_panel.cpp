// The probes of a plug-in's variables and panel: read, render-set, idle-frames, drawing,
// alloc-frames.
//
// Index of this file:
// [SECTION] read, render-set
// [SECTION] idle-frames, drawing, alloc-frames
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <thread>

#include "core/cvars.h"
#include "core/numbers.h"
#include "ui/settings_screen.h"
#include "validate/child/messages.h"
#include "validate/child/probe_commands.h"

namespace tarvel::validate {

namespace {

using host::fill;

std::optional<int> frameCount(const std::string& text) {
    std::optional<long long> n = host::parseInteger(text, 1, 1000);
    return n ? std::optional<int>(static_cast<int>(*n)) : std::nullopt;
}

}  // namespace

//-----------------------------------------------------------------------------
// [SECTION] read, render-set
//-----------------------------------------------------------------------------

void ProbeCommands::checkVariable(const std::string& name) {
    const std::optional<host::inspect::VariableState> v = host::inspect::variable(host, name);
    host::CVar* cvar = host.cvars().find(name);
    if (!v || !cvar)
        return;
    auto fault = [&](const char* problem, const std::string& message) {
        watch.fault(text::kRuleVariable, name + " " + problem, message);
    };
    const std::string lo = v->hasMin ? number(v->min) : "-";
    const std::string hi = v->hasMax ? number(v->max) : "-";
    const bool limited = v->hasMin || v->hasMax;
    if ((v->hasMin && std::isnan(v->min)) || (v->hasMax && std::isnan(v->max)))
        fault("limits", fill(text::kNanLimit, {{"name", name}, {"min", lo}, {"max", hi}}));
    else if (v->hasMin && v->hasMax && v->min > v->max)
        fault("limits", fill(text::kInvertedLimits, {{"name", name}, {"min", lo}, {"max", hi}}));
    auto outside = [&](double x) { return (v->hasMin && x < v->min) || (v->hasMax && x > v->max); };
    if (limited) {
        // A variable with limits holds numbers: its default, and every value it takes, must be
        // a finite number (the console's number grammar) within them.
        const std::optional<double> d = host::parseNumber(v->defaultValue);
        if (!d)
            fault("default",
                  fill(text::kDefaultNotNumber, {{"name", name}, {"value", v->defaultValue}}));
        else if (outside(*d))
            fault("default",
                  fill(text::kDefaultOutside,
                       {{"name", name}, {"value", v->defaultValue}, {"min", lo}, {"max", hi}}));
        if (!host::parseNumber(v->value))
            fault("value", fill(text::kValueNotNumber, {{"name", name}, {"value", v->value}}));
    }
    const float reading = cvar->floatValue();
    if (!std::isfinite(reading))
        fault("reading", fill(text::kReadNotFinite, {{"name", name}, {"value", number(reading)}}));
    else if (outside(reading))
        fault("reading",
              fill(text::kReadOutOfLimits,
                   {{"name", name}, {"value", number(reading)}, {"min", lo}, {"max", hi}}));
    // The other getters must not fail on any stored text either.
    (void)cvar->intValue();
    (void)cvar->boolValue();
    (void)cvar->value();
}

ProbeCommands::Result ProbeCommands::read(Args args) {
    if (!host.cvars().find(args[0]))
        return failed(fill(text::kNoSuchVariable, {{"name", args[0]}}));
    // This one only: a read of each variable in turn stays linear in their number.
    watchVariable(args[0]);
    checkVariable(args[0]);
    return Result::Ok();
}

ProbeCommands::Result ProbeCommands::renderSet(Args args) {
    host::CVar* cvar = host.cvars().find(args[0]);
    if (!cvar)
        return failed(fill(text::kNoSuchVariable, {{"name", args[0]}}));
    const std::string& kind = args[1];
    const std::string& value = args[2];
    if (kind != "float" && kind != "int" && kind != "text")
        return failed(text::kRenderSetKind);
    // A panel's setValue(float) or setValue(int) hands over a number; a text that reads as none
    // is handed over as it is, as setValue(text) would.
    std::string textValue = value;
    if (kind == "float") {
        if (std::optional<float> f = host::parseFloat(value))
            textValue = host::formatNumber(*f);
    } else if (kind == "int") {
        if (std::optional<double> d = host::parseNumber(value))
            textValue =
                std::to_string(static_cast<int>(std::clamp(*d, -2147483648.0, 2147483647.0)));
    }
    // The validator's own set is not the plug-in's misuse, so it takes the set without the
    // misuse report a refused setValue makes.
    std::thread render([&] { (void)cvar->set(textValue); });
    render.join();
    host.runPosted();
    checkVariable(args[0]);
    return Result::Ok();
}

//-----------------------------------------------------------------------------
// [SECTION] idle-frames, drawing, alloc-frames
//-----------------------------------------------------------------------------

void ProbeCommands::watchVariables() {
    // Listed again only after a load or a change in their number: a plug-in of many variables
    // makes the listing big, and its memory is the validator's, not the plug-in's.
    const std::size_t live = host.cvars().liveCount();
    if (variablesListed && live == listedVariables)
        return;
    for (const host::inspect::VariableState& v : host::inspect::variables(host)) {
        if (!v.owner.empty())
            watchVariable(v.name);
    }
    variablesListed = true;
    listedVariables = live;
    watch.probesAllocated();
}

void ProbeCommands::watchVariable(const std::string& name) {
    auto it = watched.find(name);
    // A variable that died at its plug-in's unload took its callbacks with it; when it lives
    // again (the plug-in loaded again) it gets a new one.
    if (it != watched.end() && !it->second.expired())
        return;
    host::CVar* cvar = host.cvars().find(name);
    if (!cvar)
        return;
    auto count = std::make_shared<int>(0);
    watched[name] = count;
    // Runs beside the plug-in's own callbacks, so it sees the thread they run on.
    cvar->addOnValueChanged([this, count, name](std::string, CVarWrapper) {
        ++*count;
        if (!host.onGameThread())
            watch.fault(text::kRuleThread, name, fill(text::kCallbackThread, {{"name", name}}));
    });
}

ProbeCommands::Result ProbeCommands::idleFrames(Args args) {
    if (!screen)
        return failed(text::kNoScreen);
    const std::optional<int> frames = frameCount(args[0]);
    if (!frames)
        return failed(fill(text::kBadFrames, {{"value", args[0]}}));
    host.runPosted();
    watchVariables();
    // Each live variable's count before the frames, in one pass (a plug-in may have thousands).
    struct Before {
        const std::string* name;
        std::shared_ptr<int> count;
        int value;
    };
    std::vector<Before> before;
    before.reserve(watched.size());
    for (const auto& [name, weak] : watched) {
        if (std::shared_ptr<int> count = weak.lock())
            before.push_back(Before{&name, count, *count});
    }
    screen->drawFrames(*frames);
    host.runPosted();
    for (const Before& b : before) {
        if (*b.count == b.value)
            continue;
        watch.fault(text::kRuleSetWithoutInput, *b.name,
                    fill(text::kSetWithoutInput, {{"name", *b.name},
                                                  {"count", std::to_string(*b.count - b.value)},
                                                  {"frames", std::to_string(*frames)}}));
    }
    return Result::Ok();
}

ProbeCommands::Result ProbeCommands::drawing(Args args) {
    if (!screen)
        return failed(text::kNoScreen);
    if (args[0] == "on")
        screen->startDrawing();
    else if (args[0] == "off")
        screen->stopDrawing();
    else
        return Result::WrongArguments();
    return Result::Ok();
}

ProbeCommands::Result ProbeCommands::allocFrames(Args args) {
    if (!screen)
        return failed(text::kNoScreen);
    const std::optional<int> frames = frameCount(args[0]);
    if (!frames)
        return failed(fill(text::kBadFrames, {{"value", args[0]}}));
    // Only what runs inside each panel's DrawSettings, on the render thread, counts: the host's
    // own work around the frames is never the plug-in's.
    screen->drawFrames(1);
    watch.countFrameAllocations(true);
    screen->drawFrames(*frames);
    const std::map<std::string, Watch::Frames> counted = watch.frameAllocations();
    watch.countFrameAllocations(false);
    for (const auto& [plugin, f] : counted) {
        if (f.allocations == 0)
            continue;
        char per[32];
        std::snprintf(per, sizeof per, "%.1f",
                      static_cast<double>(f.allocations) / static_cast<double>(f.frames));
        watch.fault(text::kRuleAllocations, plugin,
                    fill(text::kAllocationsPerFrame, {{"name", plugin},
                                                      {"count", std::to_string(f.allocations)},
                                                      {"frames", std::to_string(f.frames)},
                                                      {"per", per}}),
                    true);
    }
    return Result::Ok();
}

}  // namespace tarvel::validate
