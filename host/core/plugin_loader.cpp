// Loading and unloading plug-ins, in the order every module relies on:
//   load:   open <host folder>/plugins/<NAME>.dll, read `exports` (refused without it or with
//           another SDK build version), create the instance through the record's create entry,
//           hand it its own CVarManagerWrapper and GameWrapper, call onLoad;
//   unload: onUnload, discard everything the plug-in registered, the release entry (deleteMe),
//           drop the host's copy of the instance, close the module (its static clean-up runs).
#include <algorithm>

#include "core/internal.h"
#include "core/module.h"
#include "core/paths.h"

namespace tarvel::host {

bool validPluginName(const std::string& name) {
    if (name.empty() || name.size() > 128 || name.front() == '.')
        return false;
    // A plain file name: nothing that could reach outside the plugins folder.
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '-' || c == '.';
    });
}

namespace {

std::string orEmpty(const char* text) {
    return text ? text : "";
}

}  // namespace

PluginRecord::PluginRecord(Host::Impl& host, std::string n)
    : name(std::move(n)), scope(host, this) {}

PluginRecord* Host::Impl::find(const std::string& name) const {
    for (const auto& p : loaded) {
        auto* record = static_cast<PluginRecord*>(p.get());
        if (record->name == name)
            return record;
    }
    return nullptr;
}

std::optional<std::string> Host::Impl::load(const std::string& name) {
    if (!validPluginName(name))
        return fill(text::kBadPluginName, {{"name", name}});
    if (PluginRecord* existing = find(name)) {
        if (existing->state == PluginRecord::State::Unloading)
            return fill(text::kLoadBusy, {{"name", name}});
        return fill(text::kAlreadyLoaded, {{"name", name}});
    }
    const std::string fileName = name + ".dll";
    const std::filesystem::path file = options.hostFolder / "plugins" / fileName;
    const std::string fileText = pathText(file);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec))
        return fill(text::kNoModuleFile, {{"name", name}, {"file", fileText}});

    std::string reason;
    void* handle = module::open(file, &reason);
    if (!handle)
        return fill(text::kCannotOpen, {{"name", name}, {"file", fileText}, {"reason", reason}});
    // The platform's loader hands out one module per file, whatever name or link reaches it:
    // the same handle again is the module of a plug-in already loaded, whose instance and
    // statics this load would share. A distinct file (a copy) is a distinct module.
    for (const auto& p : loaded) {
        if (p->_dllInstance == handle) {
            auto* holder = static_cast<PluginRecord*>(p.get());
            module::close(handle);  // only gives back the reference this open took
            return fill(text::kSameModule,
                        {{"name", name}, {"file", fileName}, {"holder", holder->name}});
        }
    }
    auto* info = static_cast<BakkesMod::Plugin::PluginInfo*>(module::symbol(handle, "exports"));
    if (!info) {
        module::close(handle);
        return fill(text::kNoExports, {{"name", name}, {"file", fileName}});
    }
    if (info->apiBuildVersion != BAKKESMOD_PLUGIN_API_VERSION) {
        const std::string found = std::to_string(info->apiBuildVersion);
        module::close(handle);
        return fill(text::kWrongVersion,
                    {{"name", name},
                     {"file", fileName},
                     {"found", found},
                     {"wanted", std::to_string(BAKKESMOD_PLUGIN_API_VERSION)}});
    }
    if (!info->initializeFunc) {
        module::close(handle);
        return fill(text::kNoCreateEntry, {{"name", name}, {"file", fileName}});
    }

    auto record = std::make_shared<PluginRecord>(*this, name);
    record->_details = info;
    record->_dllInstance = handle;
    record->_filename = fileName;
    record->_typeid = name;

    std::shared_ptr<BakkesMod::Plugin::BakkesModPlugin>* created = nullptr;
    callPlugin(record.get(), "create entry", {}, [&] { created = info->initializeFunc(); });
    if (!created || !*created) {
        record->scope.closed = true;
        discard(record.get());
        module::close(handle);
        record->_details = nullptr;
        record->_dllInstance = nullptr;
        retire(record);
        return fill(text::kNoInstance, {{"name", name}});
    }
    record->_plugin = *created;
    record->_plugin->cvarManagerRef = record->scope.cvarManager;
    record->_plugin->gameWrapperRef = record->scope.gameWrapper;
    loaded.push_back(record);
    ++loadedGeneration;

    BakkesMod::Plugin::BakkesModPlugin* instance = record->_plugin.get();
    if (!callPlugin(record.get(), "onLoad", {}, [&] { instance->onLoad(); })) {
        // Half-loaded: take back what it registered so far, then release it as at unload.
        discard(record.get());
        release(record.get());
        return fill(text::kOnLoadFailed, {{"name", name}});
    }
    record->state = PluginRecord::State::Loaded;
    log.write(fill(text::kPluginLoaded, {{"name", name},
                                         {"pluginName", orEmpty(info->pluginName)},
                                         {"version", orEmpty(info->pluginVersion)}}));
    for (const auto& [id, listener] : std::vector(listeners->plugins))
        listener->pluginLoaded(*record);
    return std::nullopt;
}

void Host::Impl::discard(PluginRecord* plugin) {
    cvars.discardOwnedBy(plugin);
    hooks.discardOwnedBy(plugin);
    timeouts.discardOwnedBy(plugin);
    {
        std::lock_guard lock(postedMutex);
        std::erase_if(posted, [&](const Posted& p) { return p.owner == plugin; });
    }
    if (runningPosted) {
        for (Posted& p : *runningPosted) {
            if (p.owner == plugin)
                p.task = nullptr;
        }
    }
    plugin->scope.closed = true;
    plugin->scope.plugins.forget();
}

void Host::Impl::release(PluginRecord* plugin) {
    // Keep the record alive past its removal from the list.
    std::shared_ptr<PluginRecord> keep;
    for (auto it = loaded.begin(); it != loaded.end(); ++it) {
        if (it->get() == plugin) {
            keep = std::static_pointer_cast<PluginRecord>(*it);
            loaded.erase(it);
            ++loadedGeneration;
            break;
        }
    }
    // The other callers' copies of it go before its module does.
    hostScope.plugins.scrub(plugin);
    for (const auto& p : loaded)
        static_cast<PluginRecord*>(p.get())->scope.plugins.scrub(plugin);
    BakkesMod::Plugin::PluginInfo* info = plugin->_details;
    if (info && info->deleteFunc)
        callPlugin(plugin, "release entry", {}, [&] { info->deleteFunc(); });
    // The host's copy is usually the last one: the instance is destroyed here, its destructor
    // charged to the plug-in.
    callPlugin(plugin, "destructor", {}, [&] { plugin->_plugin.reset(); });
    if (options.keepCallbacksAfterUnload) {
        plugin->keptAfterUnload = true;
    } else {
        void* handle = plugin->_dllInstance;
        plugin->_details = nullptr;  // the record lives in the module's memory
        plugin->_dllInstance = nullptr;
        callPlugin(plugin, "static clean-up", {}, [&] { module::close(handle); });
    }
    plugin->state = PluginRecord::State::Gone;
    if (keep)
        retire(std::move(keep));
}

void Host::Impl::retire(std::shared_ptr<PluginRecord> record) {
    // A record is kept while something may still call through it: registrations kept after
    // unload, or a CVarManagerWrapper or GameWrapper of its scope that someone outside the
    // module still holds (the module itself is closed, so nothing of its own holds one). The
    // rest go now, so that load/unload churn leaves nothing behind.
    auto reachable = [](const PluginRecord& r) {
        return r.keptAfterUnload || r.scope.cvarManager.use_count() > 1 ||
               r.scope.gameWrapper.use_count() > 1;
    };
    std::erase_if(retired, [&](const auto& r) { return !reachable(*r); });
    if (reachable(*record))
        retired.push_back(std::move(record));
}

std::optional<std::string> Host::Impl::unload(const std::string& name) {
    PluginRecord* plugin = find(name);
    if (!plugin || plugin->state == PluginRecord::State::Unloading)
        return fill(text::kNotLoaded, {{"name", name}});
    if (plugin->activeCalls > 0)
        return fill(text::kUnloadBusy, {{"name", name}});
    plugin->state = PluginRecord::State::Unloading;
    for (const auto& [id, listener] : std::vector(listeners->plugins))
        listener->pluginUnloading(*plugin);
    BakkesMod::Plugin::BakkesModPlugin* instance = plugin->_plugin.get();
    callPlugin(plugin, "onUnload", {}, [&] { instance->onUnload(); });
    if (!options.keepCallbacksAfterUnload)
        discard(plugin);
    release(plugin);
    log.write(fill(text::kPluginUnloaded, {{"name", name}}));
    return std::nullopt;
}

void Host::Impl::unloadAll() {
    while (!loaded.empty()) {
        auto* last = static_cast<PluginRecord*>(loaded.back().get());
        // Nothing of the plug-in's runs now, so the unload cannot be refused as busy.
        last->activeCalls = 0;
        const std::string name = last->name;  // the record may go with the unload
        unload(name);
    }
    for (const auto& record : retired) {
        if (!record->keptAfterUnload)
            continue;
        discard(record.get());
        void* handle = std::exchange(record->_dllInstance, nullptr);
        record->_details = nullptr;
        record->keptAfterUnload = false;
        callPlugin(record.get(), "static clean-up", {}, [&] { module::close(handle); });
    }
}

std::size_t Host::Impl::leftovers(PluginRecord* plugin) const {
    std::size_t posts = 0;
    {
        std::lock_guard lock(postedMutex);
        posts = std::count_if(posted.begin(), posted.end(),
                              [&](const Posted& p) { return p.owner == plugin; });
    }
    return cvars.countOwnedBy(plugin) + hooks.countOwnedBy(plugin) + timeouts.countOwnedBy(plugin) +
           posts;
}

}  // namespace tarvel::host
