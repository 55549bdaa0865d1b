// The probes of a plug-in's record and lifetime: discover, entries, reread, closed, leftovers, rss.
//
// Index of this file:
// [SECTION] discover
// [SECTION] entries, reread
// [SECTION] closed, leftovers
// [SECTION] rss
#include <cstdio>
#include <cstring>

#include "core/cvars.h"
#include "core/module.h"
#include "core/numbers.h"
#include "core/paths.h"
#include "measure/resident.h"
#include "ui/settings_screen.h"
#include "validate/child/elf_symbols.h"
#include "validate/child/messages.h"
#include "validate/child/probe_commands.h"

namespace tarvel::validate {

namespace {

using host::fill;
using host::inspect::PluginState;

// Printable text of what a plug-in handed over, for a report.
std::string printable(const char* text, std::size_t limit = 80) {
    if (!text)
        return "(null)";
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

std::optional<PluginState> loaded(host::Host& host, const std::string& name) {
    std::optional<PluginState> p = host::inspect::plugin(host, name);
    if (!p || p->stage != PluginState::Stage::Loaded)
        return std::nullopt;
    return p;
}

}  // namespace

std::filesystem::path ProbeCommands::moduleFile(const std::string& name) const {
    return host.options().hostFolder / "plugins" / (name + ".dll");
}

//-----------------------------------------------------------------------------
// [SECTION] discover
//-----------------------------------------------------------------------------

ProbeCommands::Result ProbeCommands::discover(Args args) {
    const std::string& name = args[0];
    const std::optional<PluginState> plugin = loaded(host, name);
    if (!plugin)
        return failed(fill(text::kNotLoaded, {{"command", "validate discover"}, {"name", name}}));
    host.runPosted();
    auto found = [&](const char* what, std::vector<std::string> values) {
        sink.send(event::Discovered{what, std::move(values)});
    };
    const BakkesMod::Plugin::PluginInfo* info = plugin->entry->_details;
    found("class", {info && info->className ? printable(info->className) : std::string()});
    std::vector<std::string> own;
    for (const host::inspect::VariableState& v : host::inspect::variables(host)) {
        if (v.owner == name) {
            own.push_back(v.name);
            found("var", {v.name, v.hasMin ? number(v.min) : "-", v.hasMax ? number(v.max) : "-",
                          v.defaultValue});
        } else {
            found(host::inspect::callbacksOn(host, v.name, name) > 0 ? "listens" : "other",
                  {v.name});
        }
    }
    // Whatever switches the plug-in on: every variable of its own set to 1 in turn.
    std::set<std::string> hooks;
    auto collect = [&] {
        for (const std::string& h : host::inspect::hookedFunctions(host, name))
            hooks.insert(h);
    };
    collect();
    for (const std::string& v : own) {
        host::CVar* cvar = host.cvars().find(v);
        if (!cvar)
            continue;
        const std::string old = cvar->value();
        (void)cvar->set("1");
        collect();
        (void)cvar->set(old);
    }
    for (const std::string& h : hooks)
        found("hook", {h});
    if (screen) {
        for (const std::string& row : screen->show()) {
            std::string_view r = row;
            while (!r.empty() && r.front() == ' ')
                r.remove_prefix(1);
            if (r.starts_with("[ ] ") || r.starts_with("[x] ")) {
                found("checkbox", {std::string(r.substr(4))});
            } else if (r.starts_with("{ ")) {
                if (std::size_t close = r.find(" } "); close != std::string_view::npos)
                    found("slider", {std::string(r.substr(close + 3))});
            }
        }
    }
    return Result::Ok();
}

//-----------------------------------------------------------------------------
// [SECTION] entries, reread
//-----------------------------------------------------------------------------

bool ProbeCommands::checkRecord(const BakkesMod::Plugin::PluginInfo* info) {
    auto field = [&](const char* name, const char* problem) {
        watch.fault(text::kRuleRegistration, name,
                    fill(text::kRecordField, {{"field", name}, {"problem", problem}}));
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

void ProbeCommands::describeRecord(const BakkesMod::Plugin::PluginInfo* info) {
    sink.send(event::Note{"record",
                          fill(text::kRecordNote, {{"sdk", std::to_string(info->apiBuildVersion)},
                                                   {"className", printable(info->className)},
                                                   {"pluginName", printable(info->pluginName)},
                                                   {"version", printable(info->pluginVersion)},
                                                   {"type", std::to_string(info->pluginType)}})});
}

void ProbeCommands::compareInstances(std::shared_ptr<BakkesMod::Plugin::BakkesModPlugin>* first,
                                     std::shared_ptr<BakkesMod::Plugin::BakkesModPlugin>* second) {
    if (!first || !*first || !second || !*second) {
        watch.fault(text::kRuleRegistration, "instance", text::kNoInstanceGiven);
        return;
    }
    if (first->get() != second->get())
        watch.fault(text::kRuleRegistration, "instances", text::kTwoInstances);
}

ProbeCommands::Result ProbeCommands::entries(Args args) {
    const std::string& name = args[0];
    if (!host::inspect::isPluginName(name))
        return failed(fill(text::kNotAPluginName, {{"name", name}}));
    if (host::inspect::plugin(host, name))
        return failed(fill(text::kIsLoaded, {{"command", "validate entries"}, {"name", name}}));
    const std::filesystem::path file = moduleFile(name);
    std::string reason;
    void* handle = host::module::open(file, &reason);
    if (!handle)
        return failed(
            fill(text::kCannotOpenModule, {{"file", host::pathText(file)}, {"reason", reason}}));
    auto* info =
        static_cast<BakkesMod::Plugin::PluginInfo*>(host::module::symbol(handle, "exports"));
    if (!info) {
        watch.fault(text::kRuleRegistration, "exports",
                    fill(text::kRecordField, {{"field", "`exports`"}, {"problem", "is missing"}}));
    } else if (checkRecord(info)) {
        describeRecord(info);
        // Out of order, as a host that gives up early would call them: release before any
        // create, then create twice (one instance), then release twice.
        host.callPlugin(nullptr, "release entry before the create entry",
                        [&] { info->deleteFunc(); });
        std::shared_ptr<BakkesMod::Plugin::BakkesModPlugin>* first = nullptr;
        std::shared_ptr<BakkesMod::Plugin::BakkesModPlugin>* second = nullptr;
        host.callPlugin(nullptr, "create entry", [&] { first = info->initializeFunc(); });
        host.callPlugin(nullptr, "create entry, again", [&] { second = info->initializeFunc(); });
        compareInstances(first, second);
        host.callPlugin(nullptr, "release entry", [&] { info->deleteFunc(); });
        host.callPlugin(nullptr, "release entry, again", [&] { info->deleteFunc(); });
    }
    host::module::close(handle);
    checkClosed(file);
    return Result::Ok();
}

ProbeCommands::Result ProbeCommands::reread(Args args) {
    const std::optional<PluginState> plugin = loaded(host, args[0]);
    if (!plugin)
        return failed(fill(text::kNotLoaded, {{"command", "validate reread"}, {"name", args[0]}}));
    const BakkesMod::Plugin::PluginInfo* info = plugin->entry->_details;
    if (!checkRecord(info))
        return Result::Ok();
    describeRecord(info);
    std::shared_ptr<BakkesMod::Plugin::BakkesModPlugin>* again = nullptr;
    host.callPlugin(host.findPlugin(args[0]), "create entry, while loaded",
                    [&] { again = info->initializeFunc(); });
    auto* held =
        const_cast<std::shared_ptr<BakkesMod::Plugin::BakkesModPlugin>*>(&plugin->entry->_plugin);
    compareInstances(held, again);
    return Result::Ok();
}

//-----------------------------------------------------------------------------
// [SECTION] closed, leftovers
//-----------------------------------------------------------------------------

void ProbeCommands::checkClosed(const std::filesystem::path& file) {
    if (!host::inspect::moduleMapped(file))
        return;
    const std::string name = file.filename().string();
    const std::vector<std::string> unique = uniqueSymbols(file);
    if (unique.empty()) {
        watch.fault(text::kRuleMapped, name, fill(text::kStillMapped, {{"file", name}}));
        return;
    }
    std::string symbols;
    for (std::size_t i = 0; i < unique.size() && i < 4; ++i)
        symbols += (i ? ", " : "") + std::string("`") + unique[i] + "`";
    if (unique.size() > 4)
        symbols += fill(text::kAndMore, {{"count", std::to_string(unique.size() - 4)}});
    watch.fault(
        text::kRuleMapped, name,
        fill(text::kStillMappedUnique,
             {{"file", name}, {"count", std::to_string(unique.size())}, {"symbols", symbols}}));
}

ProbeCommands::Result ProbeCommands::closed(Args args) {
    if (host::inspect::plugin(host, args[0]))
        return failed(fill(text::kIsLoaded, {{"command", "validate closed"}, {"name", args[0]}}));
    checkClosed(moduleFile(args[0]));
    return Result::Ok();
}

ProbeCommands::Result ProbeCommands::twin(Args args) {
    // The host may refuse the second name of a module it has loaded, or load it; either is its
    // answer, not a failure of the line. Whatever loaded goes again.
    const std::string name = args[0] + kTwinSuffix;
    if (host.loadPlugin(name))
        host.unloadPlugin(name);
    return Result::Ok();
}

ProbeCommands::Result ProbeCommands::leftovers(Args args) {
    if (host::inspect::plugin(host, args[0]))
        return failed(
            fill(text::kIsLoaded, {{"command", "validate leftovers"}, {"name", args[0]}}));
    ++cyclesSinceMark;
    const std::optional<std::size_t> left = host::inspect::leftoversAfterUnload(host, args[0]);
    if (left && *left > 0)
        watch.fault(text::kRuleLeftovers, args[0],
                    fill(text::kLeftovers, {{"count", std::to_string(*left)}, {"name", args[0]}}));
    return Result::Ok();
}

//-----------------------------------------------------------------------------
// [SECTION] rss
//-----------------------------------------------------------------------------

ProbeCommands::Result ProbeCommands::rss(Args args) {
    host.clearTranscript();
    const std::int64_t kib = measure::residentBytes() / 1024;
    const std::int64_t heapKib = measure::heapInUseBytes() / 1024;
    if (args[0] == "mark") {
        rssMark = kib;
        heapMark = heapKib;
        cyclesSinceMark = 0;
        return Result::Ok();
    }
    if (args[0] != "report" || args.size() != 2)
        return Result::WrongArguments();
    const long long limit = host::parseInteger(args[1], 0, 1LL << 40).value_or(-1);
    if (limit < 0)
        return Result::WrongArguments();
    const std::int64_t grown = std::max<std::int64_t>(0, kib - rssMark);
    const std::int64_t heapGrown = std::max<std::int64_t>(0, heapKib - heapMark);
    const std::string cycles = std::to_string(cyclesSinceMark);
    sink.send(event::Note{"rss-kib", std::to_string(grown)});
    sink.send(event::Note{"heap-kib", std::to_string(heapGrown)});
    sink.send(event::Note{"cycles", cycles});
#if !defined(__SANITIZE_ADDRESS__)
    // Under AddressSanitizer freed memory sits in quarantine: no figure means anything there.
    // The heap's own count moves by the byte, the resident set by whole pages (and by the heap's
    // top settling once): the heap decides where the C library counts it.
    const bool byHeap = measure::heapInUseBytes() > 0;
    const std::int64_t figure = byHeap ? heapGrown : grown;
    // Under memcheck the resident set is mostly memcheck's own (and the heap is its to count,
    // which the C library then cannot say): its lost blocks are its own report.
    if (figure > limit && (byHeap || !watch.isUnderMemcheck()))
        watch.fault(
            text::kRuleRss, "growth",
            fill(byHeap ? text::kHeapGrowth : text::kRssGrowth, {{"kib", std::to_string(figure)},
                                                                 {"cycles", cycles},
                                                                 {"limit", std::to_string(limit)}}),
            true);
#endif
    return Result::Ok();
}

}  // namespace tarvel::validate
