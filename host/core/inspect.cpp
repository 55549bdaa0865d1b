// The read-only view of the host (core/inspect.h): reads Host::Impl, changes nothing.
#include "core/inspect.h"

#include "core/internal.h"

#if defined(_WIN32)
#include "core/windows_api.h"
#else
#include <dlfcn.h>
#endif

namespace tarvel::host::inspect {

namespace {

// Copies the name and stage out of the record, but `entry` stays a pointer to the host's live
// record, so that part of the result goes stale when the record does.
PluginState stateOf(Host::Impl& core, const PluginRecord& record) {
    PluginState s;
    s.name = record.name;
    // A State added later needs its own case here; without one, `stage` would keep its default,
    // Loading.
    switch (record.state) {
        case PluginRecord::State::Loading:
            s.stage = PluginState::Stage::Loading;
            break;
        case PluginRecord::State::Loaded:
            s.stage = PluginState::Stage::Loaded;
            break;
        case PluginRecord::State::Unloading:
            s.stage = PluginState::Stage::Unloading;
            break;
        case PluginRecord::State::Gone:
            s.stage = PluginState::Stage::Gone;
            break;
    }
    s.entry = &record;
    // Joined from the host folder and the record's file name; the loader is not asked and the disk
    // is not checked.
    s.file = core.options.hostFolder / "plugins" / record._filename;
    return s;
}

VariableState stateOf(const CVar& cvar) {
    VariableState v;
    v.name = cvar.name();
    v.value = cvar.text();
    v.defaultValue = cvar.defaultValue();
    v.owner = cvar.owner() ? cvar.owner()->name : std::string();
    v.hasMin = cvar.limits().hasMin;
    v.hasMax = cvar.limits().hasMax;
    v.min = cvar.limits().min;
    v.max = cvar.limits().max;
    return v;
}

}  // namespace

bool isPluginName(const std::string& name) {
    return validPluginName(name);
}

std::vector<PluginState> loadedPlugins(Host& host) {
    Host::Impl& core = host.impl();
    std::vector<PluginState> out;
    // `loaded` is typed as LoadedPlugin but holds PluginRecords, which is what makes the unchecked
    // downcast valid.
    for (const auto& p : core.loaded)
        out.push_back(stateOf(core, *static_cast<const PluginRecord*>(p.get())));
    return out;
}

std::optional<PluginState> plugin(Host& host, const std::string& name) {
    Host::Impl& core = host.impl();
    if (const PluginRecord* record = core.find(name))
        return stateOf(core, *record);
    return std::nullopt;
}

std::vector<VariableState> variables(Host& host) {
    std::vector<VariableState> out;
    for (const std::string& name : host.cvars().names()) {
        // Names and variables are fetched in separate steps, so a name whose variable is no longer
        // found is skipped.
        if (const CVar* cvar = host.cvars().find(name))
            out.push_back(stateOf(*cvar));
    }
    return out;
}

std::optional<VariableState> variable(Host& host, const std::string& name) {
    if (const CVar* cvar = host.cvars().find(name))
        return stateOf(*cvar);
    return std::nullopt;
}

std::size_t callbacksOn(Host& host, const std::string& name, const std::string& plugin) {
    const CVar* cvar = host.cvars().find(name);
    PluginRecord* owner = host.impl().find(plugin);
    return cvar && owner ? cvar->callbackCount(owner) : 0;
}

std::vector<std::string> hookedFunctions(Host& host, const std::string& plugin) {
    PluginRecord* owner = host.impl().find(plugin);
    return owner ? host.impl().hooks.namesOwnedBy(owner) : std::vector<std::string>();
}

// For an unknown plug-in the result is 0 and `*function` is left as the caller had it.
std::size_t mostHooksOnOneFunction(Host& host, const std::string& plugin, std::string* function) {
    PluginRecord* owner = host.impl().find(plugin);
    return owner ? host.impl().hooks.mostOnOneFunction(owner, function) : 0;
}

std::size_t timeoutsOf(Host& host, const std::string& plugin) {
    PluginRecord* owner = host.impl().find(plugin);
    return owner ? host.impl().timeouts.countOwnedBy(owner) : 0;
}

std::optional<std::size_t> leftoversAfterUnload(Host& host, const std::string& name) {
    Host::Impl& core = host.impl();
    // Searched from the back, so the record nearest the end wins: with retired A, B, A, the third
    // entry answers for A.
    for (auto it = core.retired.rbegin(); it != core.retired.rend(); ++it) {
        if ((*it)->name == name)
            return core.leftovers(it->get());
    }
    // Differs from 0, which means a record is still kept but has nothing registered.
    return std::nullopt;
}

bool moduleMapped(const std::filesystem::path& file) {
#if defined(_WIN32)
    // GetModuleHandleW takes no reference, so nothing has to be released here.
    return GetModuleHandleW(file.wstring().c_str()) != nullptr;
#else
    // RTLD_NOLOAD finds a module already mapped without mapping it; the reference it takes is
    // given back at once.
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    if (!handle)
        return false;
    // Without this, the check's own reference would keep the module mapped after the host closes
    // it.
    dlclose(handle);
    return true;
#endif
}

// The view points into the record's own name, so copy it if it must outlive the record.
std::string_view currentPlugin() {
    const PluginRecord* record = Host::Impl::current();
    return record ? std::string_view(record->name) : std::string_view();
}

ListenerRegistration observe(Host& host, Observer* observer) {
    if (!observer)
        return {};
    Host::Impl& core = host.impl();
    Listeners& all = *core.listeners;
    all.observerId = all.nextId++;
    all.observer.store(observer, std::memory_order_relaxed);
    return ListenerRegistration(core.listeners, all.observerId);
}

void reportFault(Host& host, const LoadedPlugin& plugin, std::string_view line) {
    Host::Impl& core = host.impl();
    core.log.write(line);
    if (Observer* watching = core.observer())
        watching->pluginFault(static_cast<const PluginRecord&>(plugin).name, line);
}

}  // namespace tarvel::host::inspect
