// The validator's child-side commands (see probes.h). Sections:
//   helpers        marker lines, number texts, the plug-in's variables
//   record         entries, record, closed
//   unloading      leftovers, rss
//   variables      read, render-set
//   panel          idle-frames, alloc-frames
//   game           remember, message, run, the game check after every line
//   discovery      discover
//   script runner
#include "validate/probes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <istream>
#include <map>
#include <optional>
#include <set>
#include <thread>

#include "core/internal.h"
#include "core/module.h"
#include "core/script.h"
#include "sim/game.h"
#include "ui/settings_screen.h"
#include "validate/texts.h"

#if !defined(_WIN32)
#include <dlfcn.h>
#endif

namespace tarvel::validate {

namespace {

using host::CommandResult;
using host::fill;
using Args = std::span<const std::string>;

// A car component beyond this is no velocity a game could have given it.
constexpr double kAbsurdSpeed = 1e30;

std::string number(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

// Printable text of what a plug-in handed over, for a marker line.
std::string printable(const char* text, std::size_t limit = 80) {
    std::string out;
    for (std::size_t i = 0; text[i] != '\0' && i < limit; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c >= 0x7f) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

long long residentKiB() {
#if defined(_WIN32)
    return 0;
#else
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atoll(line.c_str() + 6);
    }
    return 0;
#endif
}

bool moduleMapped(const std::filesystem::path& file) {
#if defined(_WIN32)
    (void)file;
    return false;
#else
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    if (!handle)
        return false;
    dlclose(handle);
    return true;
#endif
}

}  // namespace

struct Probes::Impl {
    Impl(host::Host& h, sim::Game& g, ui::SettingsScreen* s) : host(h), game(g), screen(s) {}

    host::Host& host;
    sim::Game& game;
    ui::SettingsScreen* screen;
    long long rssMark = 0;
    int cyclesSinceMark = 0;
    std::uintptr_t remembered = 0;
    // Variables watched for sets (validate idle-frames), with their set counts.
    std::map<host::CVar*, std::shared_ptr<int>> watched;
    // The `validate ...` commands, removed with the probes.
    std::vector<host::CommandHandle> commands;
    // What the game check has reported already: each bad car, each doubled hook once, not
    // again after every later line.
    std::set<const void*> reportedCars;
    std::set<std::string> reportedHooks;

    int faults = 0;  // fault lines written so far

    void fault(std::string_view what) {
        ++faults;
        host.log(std::string(text::kFaultPrefix) + std::string(what));
    }
    void warning(std::string_view what) {
        host.log(std::string(text::kWarningPrefix) + std::string(what));
    }
    void note(std::string_view what) {
        host.log(std::string(text::kNotePrefix) + std::string(what));
    }
    void discovered(std::string_view what) {
        host.log(std::string(text::kDiscovered) + std::string(what));
    }

    host::Host::Impl& core() { return host.impl(); }
    std::filesystem::path moduleFile(const std::string& name) const {
        return host.options().hostFolder / "plugins" / (name + ".dll");
    }
    host::PluginRecord* loaded(const std::string& name) {
        host::PluginRecord* record = core().find(name);
        return record && record->state == host::PluginRecord::State::Loaded ? record : nullptr;
    }
    // The variables `owner` registered, by name.
    std::vector<host::CVar*> variablesOf(host::PluginRecord* owner) {
        std::vector<host::CVar*> out;
        for (const std::string& name : host.cvars().names()) {
            host::CVar* cvar = host.cvars().find(name);
            if (cvar && cvar->owner() == owner)
                out.push_back(cvar);
        }
        return out;
    }

    // --- record

    // Checks the record's fields one by one; returns false (after a fault line) at the first bad
    // one that makes the rest unsafe to read.
    bool checkRecord(const BakkesMod::Plugin::PluginInfo* info) {
        auto field = [&](const char* name, const char* problem) {
            fault(fill(text::kRecordField, {{"field", name}, {"problem", problem}}));
        };
        if (info->apiBuildVersion != BAKKESMOD_PLUGIN_API_VERSION)
            field("SDK version", "is not the host's");
        const std::pair<const char*, const char*> texts[] = {{"source path", info->fileName},
                                                             {"class name", info->className},
                                                             {"plug-in name", info->pluginName},
                                                             {"version", info->pluginVersion}};
        for (const auto& [name, value] : texts) {
            if (!value)
                field(name, "is null");
            else if (value[0] == '\0')
                field(name, "is empty");
            else if (std::strlen(value) > 4096)
                field(name, "is longer than 4096 bytes");
        }
        if (info->pluginType < 0 || info->pluginType > 0xff)
            field("plug-in type", "is not a combination of the plug-in type flags");
        if (!info->initializeFunc) {
            field("create entry", "is null");
            return false;
        }
        if (!info->deleteFunc) {
            field("release entry", "is null");
            return false;
        }
        return true;
    }

    void describeRecord(const BakkesMod::Plugin::PluginInfo* info) {
        auto text = [](const char* t) { return t ? printable(t) : std::string("(null)"); };
        note("record: SDK " + std::to_string(info->apiBuildVersion) + ", class " +
             text(info->className) + ", name " + text(info->pluginName) + ", version " +
             text(info->pluginVersion) + ", type " + std::to_string(info->pluginType));
    }

    CommandResult entries(Args args) {
        const std::string& name = args[0];
        if (core().find(name))
            return CommandResult::Error("validate entries: " + name + " is loaded");
        const std::filesystem::path file = moduleFile(name);
        std::string reason;
        void* handle = host::module::open(file, &reason);
        if (!handle)
            return CommandResult::Error("validate entries: cannot open " + file.string() + ": " +
                                        reason);
        auto* info =
            static_cast<BakkesMod::Plugin::PluginInfo*>(host::module::symbol(handle, "exports"));
        if (!info) {
            fault(fill(text::kRecordField, {{"field", "`exports`"}, {"problem", "is missing"}}));
        } else if (checkRecord(info)) {
            describeRecord(info);
            // Out of order, as a host that gives up early would call them: release before any
            // create, then create twice (one instance), then release twice.
            host.callPlugin(nullptr, "release entry before the create entry",
                            [&] { info->deleteFunc(); });
            std::shared_ptr<BakkesMod::Plugin::BakkesModPlugin>* first = nullptr;
            std::shared_ptr<BakkesMod::Plugin::BakkesModPlugin>* second = nullptr;
            host.callPlugin(nullptr, "create entry", [&] { first = info->initializeFunc(); });
            host.callPlugin(nullptr, "create entry, again",
                            [&] { second = info->initializeFunc(); });
            compareInstances(first, second);
            host.callPlugin(nullptr, "release entry", [&] { info->deleteFunc(); });
            host.callPlugin(nullptr, "release entry, again", [&] { info->deleteFunc(); });
        }
        host::module::close(handle);
        if (moduleMapped(file))
            fault(fill(text::kStillMapped, {{"file", file.filename().string()}}));
        return CommandResult::Ok();
    }

    void compareInstances(std::shared_ptr<BakkesMod::Plugin::BakkesModPlugin>* first,
                          std::shared_ptr<BakkesMod::Plugin::BakkesModPlugin>* second) {
        if (!first || !*first || !second || !*second) {
            fault(text::kNoInstanceGiven);
            return;
        }
        if (first->get() != second->get())
            fault(text::kTwoInstances);
    }

    CommandResult record(Args args) {
        host::PluginRecord* plugin = loaded(args[0]);
        if (!plugin)
            return CommandResult::Error(fill(text::kNotLoaded, {{"name", args[0]}}));
        const BakkesMod::Plugin::PluginInfo* info = plugin->_details;
        if (!checkRecord(info))
            return CommandResult::Ok();
        describeRecord(info);
        std::shared_ptr<BakkesMod::Plugin::BakkesModPlugin>* again = nullptr;
        host.callPlugin(plugin, "create entry, while loaded",
                        [&] { again = info->initializeFunc(); });
        compareInstances(&plugin->_plugin, again);
        return CommandResult::Ok();
    }

    CommandResult closed(Args args) {
        if (core().find(args[0]))
            return CommandResult::Error("validate closed: " + args[0] + " is loaded");
        const std::filesystem::path file = moduleFile(args[0]);
        if (moduleMapped(file))
            fault(fill(text::kStillMapped, {{"file", file.filename().string()}}));
        return CommandResult::Ok();
    }

    // --- unloading

    CommandResult leftovers(Args args) {
        if (core().find(args[0]))
            return CommandResult::Error("validate leftovers: " + args[0] + " is loaded");
        ++cyclesSinceMark;
        for (auto it = core().retired.rbegin(); it != core().retired.rend(); ++it) {
            if ((*it)->name != args[0])
                continue;
            const std::size_t left = core().leftovers(it->get());
            if (left > 0)
                fault(fill(text::kLeftovers, {{"count", std::to_string(left)}, {"name", args[0]}}));
            break;
        }
        return CommandResult::Ok();
    }

    CommandResult rss(Args args) {
        if (args[0] == "mark") {
            rssMark = residentKiB();
            cyclesSinceMark = 0;
            return CommandResult::Ok();
        }
        if (args[0] != "report" || args.size() != 2)
            return CommandResult::Error("validate rss: expected mark or report LIMIT_KIB");
        const long long grown = std::max(0LL, residentKiB() - rssMark);
        const std::string kib = std::to_string(grown);
        const std::string cycles = std::to_string(cyclesSinceMark);
        note(fill(text::kRssNote, {{"kib", kib}, {"cycles", cycles}}));
#if !defined(__SANITIZE_ADDRESS__)
        // Under AddressSanitizer freed memory sits in quarantine: no figure means anything there.
        if (grown > std::atoll(args[1].c_str()))
            warning(fill(text::kRssGrowth, {{"kib", kib}, {"cycles", cycles}, {"limit", args[1]}}));
#endif
        return CommandResult::Ok();
    }

    // --- variables

    void checkRead(host::CVar* cvar) {
        const float value = cvar->floatValue();
        const auto& limits = cvar->limits();
        if (!std::isfinite(value)) {
            fault(fill(text::kReadNotFinite, {{"name", cvar->name()}, {"value", number(value)}}));
        } else if ((limits.hasMin && value < limits.min) || (limits.hasMax && value > limits.max)) {
            fault(
                fill(text::kReadOutOfLimits, {{"name", cvar->name()},
                                              {"value", number(value)},
                                              {"min", limits.hasMin ? number(limits.min) : "-"},
                                              {"max", limits.hasMax ? number(limits.max) : "-"}}));
        }
        // The other getters must not fail on any stored text either.
        (void)cvar->intValue();
        (void)cvar->boolValue();
        (void)cvar->value();
    }

    CommandResult read(Args args) {
        host::CVar* cvar = host.cvars().find(args[0]);
        if (!cvar)
            return CommandResult::Error(fill(text::kNoSuchVariable, {{"name", args[0]}}));
        watch();
        checkRead(cvar);
        return CommandResult::Ok();
    }

    CommandResult renderSet(Args args) {
        if (args.size() != 3)
            return CommandResult::Error("validate render-set: expected NAME KIND VALUE");
        host::CVar* cvar = host.cvars().find(args[0]);
        if (!cvar)
            return CommandResult::Error(fill(text::kNoSuchVariable, {{"name", args[0]}}));
        const std::string& kind = args[1];
        const std::string& value = args[2];
        if (kind != "float" && kind != "int" && kind != "text")
            return CommandResult::Error("validate render-set: KIND is float, int or text");
        // A panel's setValue is the console's set plus a misuse report when refused; the
        // validator's own sets are not the plug-in's misuse, so they take the set without it.
        const double d = std::strtod(value.c_str(), nullptr);
        std::string textValue = value;
        if (kind == "float")
            textValue = host::formatNumber(static_cast<float>(d));
        else if (kind == "int")
            textValue = std::to_string(
                static_cast<int>(std::clamp(std::isnan(d) ? 0.0 : d, -2147483648.0, 2147483647.0)));
        std::thread render([&] { (void)cvar->set(textValue); });
        render.join();
        host.runPosted();
        checkRead(cvar);
        return CommandResult::Ok();
    }

    // --- panel

    void watch() {
        for (const std::string& name : host.cvars().names()) {
            host::CVar* cvar = host.cvars().find(name);
            if (!cvar || cvar->owner() == nullptr || watched.count(cvar))
                continue;
            auto count = std::make_shared<int>(0);
            watched.emplace(cvar, count);
            // Runs beside the plug-in's own callbacks, so it sees the thread they run on.
            cvar->addOnValueChanged([this, count](std::string, CVarWrapper changed) {
                ++*count;
                if (!host.onGameThread())
                    fault(fill(text::kCallbackThread, {{"name", changed.getCVarName()}}));
            });
        }
    }

    CommandResult idleFrames(Args args) {
        if (!screen)
            return CommandResult::Error(text::kNoScreen);
        const int frames = std::clamp(std::atoi(args[0].c_str()), 1, 1000);
        host.runPosted();
        watch();
        std::map<host::CVar*, int> before;
        for (const auto& [cvar, count] : watched)
            before[cvar] = *count;
        screen->drawFrames(frames);
        host.runPosted();
        for (const auto& [cvar, count] : watched) {
            if (cvar->dead() || *count == before[cvar])
                continue;
            fault(fill(text::kSetWithoutInput, {{"name", cvar->name()},
                                                {"count", std::to_string(*count - before[cvar])},
                                                {"frames", std::to_string(frames)}}));
        }
        return CommandResult::Ok();
    }

    CommandResult drawing(Args args) {
        if (!screen)
            return CommandResult::Error(text::kNoScreen);
        if (args[0] == "on")
            screen->startDrawing();
        else if (args[0] == "off")
            screen->stopDrawing();
        else
            return CommandResult::Error("validate drawing: expected on or off");
        return CommandResult::Ok();
    }

    CommandResult allocFrames(Args args) {
        if (!screen)
            return CommandResult::Error(text::kNoScreen);
        const int frames = std::clamp(std::atoi(args[0].c_str()), 1, 1000);
        // What the host itself allocates around a batch of frames is the same for N and 2N
        // frames; the difference is what N frames' panels allocate.
        screen->drawFrames(2);
        auto measure = [&](int n) {
            setAllocationCounting(true);
            const long long start = countedAllocations();
            screen->drawFrames(n);
            const long long used = countedAllocations() - start;
            setAllocationCounting(false);
            return used;
        };
        const long long one = measure(frames);
        const long long two = measure(2 * frames);
        const long long perBatch = std::max(0LL, two - one);
        if (perBatch > 0) {
            std::string names;
            for (const auto& p : core().loaded)
                names +=
                    (names.empty() ? "" : ", ") + static_cast<host::PluginRecord*>(p.get())->name;
            char per[32];
            std::snprintf(per, sizeof per, "%.1f", static_cast<double>(perBatch) / frames);
            warning(fill(text::kAllocationsPerFrame, {{"name", names},
                                                      {"count", std::to_string(perBatch)},
                                                      {"frames", std::to_string(frames)},
                                                      {"per", per}}));
        }
        return CommandResult::Ok();
    }

    // --- game

    CommandResult remember(Args args) {
        game::Pri* pri = game.findPlayer(args[0]);
        if (!pri)
            return CommandResult::Error("validate remember: no player named " + args[0]);
        remembered = reinterpret_cast<std::uintptr_t>(pri);
        return CommandResult::Ok();
    }

    CommandResult message(Args args) {
        // VAR SENDER [NAME|NUMBER] CLASS [TEXT...]
        host::CVar* cvar = host.cvars().find(args[0]);
        if (!cvar)
            return CommandResult::Error(fill(text::kNoSuchVariable, {{"name", args[0]}}));
        std::size_t next = 2;
        std::string address;
        const std::string& kind = args[1];
        if (kind == "live" || kind == "forged") {
            if (args.size() < 4)
                return CommandResult::Error("validate message: " + kind + " needs a value");
            if (kind == "live") {
                game::Pri* pri = game.findPlayer(args[2]);
                if (!pri)
                    return CommandResult::Error("validate message: no player named " + args[2]);
                address = std::to_string(reinterpret_cast<std::uintptr_t>(pri));
            } else {
                address = args[2];
            }
            next = 3;
        } else if (kind == "gone") {
            if (!remembered)
                return CommandResult::Error(text::kNothingRemembered);
            address = std::to_string(remembered);
        } else if (kind == "bogus") {
            address = std::to_string(reinterpret_cast<std::uintptr_t>(game.bogusCar()));
        } else if (kind != "absent") {
            return CommandResult::Error(fill(text::kUnknownSenderKind, {{"kind", kind}}));
        }
        if (next >= args.size())
            return CommandResult::Error("validate message: no CLASS");
        const std::string& className = args[next];
        std::string content;
        for (std::size_t i = next + 1; i < args.size(); ++i)
            content += (i > next + 1 ? " " : "") + args[i];
        // Set as the variable's owner would set it: the whole message in one set.
        if (std::optional<std::string> why =
                cvar->set("[" + className + "][" + address + "]" + content))
            return CommandResult::Error("validate message: " + *why);
        return CommandResult::Ok();
    }

    // A car operand: null, bogus, or the car of player NAME (0 for one without a car).
    std::optional<std::uintptr_t> car(const std::string& word) {
        if (word == "null")
            return 0;
        if (word == "bogus")
            return reinterpret_cast<std::uintptr_t>(game.bogusCar());
        game::Pri* pri = game.findPlayer(word);
        if (!pri)
            return std::nullopt;
        return reinterpret_cast<std::uintptr_t>(pri->car);
    }

    CommandResult run(Args args) {
        const std::optional<std::uintptr_t> caller = car(args[1]);
        if (!caller)
            return CommandResult::Error(fill(text::kNoGameFunction, {{"kind", args[1]}}));
        if (args.size() < 3 || args[2] == "none") {
            host.runGameFunction(args[0], *caller, nullptr);
            return CommandResult::Ok();
        }
        const std::optional<std::uintptr_t> hit = car(args[2]);
        if (!hit)
            return CommandResult::Error(fill(text::kNoGameFunction, {{"kind", args[2]}}));
        // The block lives on the heap for the call only: a plug-in that keeps its address and
        // reads it later reads freed memory, which the sanitizer builds report.
        auto block = std::make_unique<sim::BumperHitParams>();
        block->hitCar = *hit;
        host.runGameFunction(args[0], *caller, block.get());
        return CommandResult::Ok();
    }

    void checkHooks(std::string_view line) {
        for (const auto& p : core().loaded) {
            auto* plugin = static_cast<host::PluginRecord*>(p.get());
            std::string function;
            const std::size_t most = core().hooks.mostOnOneFunction(plugin, &function);
            if (most <= 1 || !reportedHooks.insert(plugin->name + "\n" + function).second)
                continue;
            const std::string what = fill(text::kHookedTwice, {{"plugin", plugin->name},
                                                               {"count", std::to_string(most)},
                                                               {"function", function}});
            fault(fill(text::kAfterLine, {{"fault", what}, {"line", line}}));
        }
    }

    void checkGame(std::string_view line) {
        checkHooks(line);
        for (game::Pri* pri : game.players()) {
            if (!pri->car)
                continue;
            const Vector& v = pri->car->velocity;
            const std::string name = pri->name ? pri->name->text : "?";
            const float c[] = {v.X, v.Y, v.Z};
            const bool finite =
                std::all_of(std::begin(c), std::end(c), [](float x) { return std::isfinite(x); });
            const bool absurd = std::any_of(std::begin(c), std::end(c),
                                            [](float x) { return std::fabs(x) > kAbsurdSpeed; });
            if ((finite && !absurd) || !reportedCars.insert(pri->car).second)
                continue;
            const std::string what = fill(finite ? text::kCarAbsurd : text::kCarNotFinite,
                                          {{"player", name},
                                           {"x", number(v.X)},
                                           {"y", number(v.Y)},
                                           {"z", number(v.Z)},
                                           {"limit", number(kAbsurdSpeed)}});
            fault(fill(text::kAfterLine, {{"fault", what}, {"line", line}}));
        }
    }

    // --- discovery

    CommandResult discover(Args args) {
        host::PluginRecord* plugin = loaded(args[0]);
        if (!plugin)
            return CommandResult::Error(fill(text::kNotLoaded, {{"name", args[0]}}));
        host.runPosted();
        discovered("class " + (plugin->_details && plugin->_details->className
                                   ? printable(plugin->_details->className)
                                   : std::string()));
        const std::vector<host::CVar*> own = variablesOf(plugin);
        for (host::CVar* cvar : own) {
            const auto& l = cvar->limits();
            discovered("var " + cvar->name() + " " + (l.hasMin ? number(l.min) : "-") + " " +
                       (l.hasMax ? number(l.max) : "-") + " " + cvar->defaultValue());
        }
        for (const std::string& name : host.cvars().names()) {
            host::CVar* cvar = host.cvars().find(name);
            if (!cvar || cvar->owner() == plugin)
                continue;
            discovered(std::string(cvar->callbackCount(plugin) > 0 ? "listens " : "other ") + name);
        }
        // Whatever switches the plug-in on: every variable of its own set to 1 in turn.
        std::set<std::string> hooks;
        auto collect = [&] {
            for (const std::string& h : core().hooks.namesOwnedBy(plugin))
                hooks.insert(h);
        };
        collect();
        for (host::CVar* cvar : own) {
            const std::string old = cvar->value();
            cvar->set("1");
            collect();
            cvar->set(old);
        }
        for (const std::string& h : hooks)
            discovered("hook " + h);
        if (screen) {
            for (const std::string& row : screen->show()) {
                std::string_view r = row;
                while (!r.empty() && r.front() == ' ')
                    r.remove_prefix(1);
                if (r.starts_with("[ ] ") || r.starts_with("[x] ")) {
                    discovered("checkbox " + std::string(r.substr(4)));
                } else if (r.starts_with("{ ")) {
                    if (std::size_t close = r.find(" } "); close != std::string_view::npos)
                        discovered("slider " + std::string(r.substr(close + 3)));
                }
            }
        }
        return CommandResult::Ok();
    }

    void registerCommands() {
        auto add = [&](const char* name, const char* usage, std::size_t minArgs,
                       CommandResult (Impl::*method)(Args)) {
            commands.push_back(host.addCommand(
                {name, usage, "the validator's own probe (see tarvel-host validate)",
                 [this, name, usage, minArgs, method](Args args) {
                     if (args.size() < minArgs)
                         return CommandResult::Error(std::string(name) + ": usage: " + usage);
                     return (this->*method)(args);
                 }}));
        };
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
        add(text::kCheckGameCommand, text::kCheckGameCommand, 0, &Impl::checkGameNow);
    }

    // What the child checks after every line, on demand: the last line of a reproduction
    // script, so that a plain `tarvel-host --script` run shows a fault found by that check.
    // It fails when it finds a fault, so that `--strict` makes such a run exit 1.
    CommandResult checkGameNow(Args) {
        const int before = faults;
        checkGame(text::kCheckGameLine);
        if (faults > before)
            return CommandResult::Error(text::kCheckGameFailed);
        return CommandResult::Ok();
    }
};

Probes::Probes(host::Host& host, sim::Game& game, ui::SettingsScreen* screen)
    : impl_(std::make_unique<Impl>(host, game, screen)) {
    impl_->registerCommands();
}

Probes::~Probes() = default;

void Probes::checkGame(std::string_view line) {
    impl_->checkGame(line);
}

// --- script runner

int runScript(host::Host& host, Probes& probes, std::istream& in) {
    host::ScriptRunner runner(host);
    std::string line;
    while (!runner.quitRequested() && std::getline(in, line)) {
        if (!host::ScriptRunner::hasCommand(line))
            continue;
        runner.runLine(line);
        probes.checkGame(line);
        // The lines are on standard output already; keeping them too would count as the
        // plug-in's memory in the load-unload check.
        host.clearTranscript();
    }
    host.unloadAllPlugins();
    host.log(text::kEndOfScript);
    return runner.linesFailed();
}

}  // namespace tarvel::validate
