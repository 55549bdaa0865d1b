#include "core/hooks.h"

#include <algorithm>

#include "core/internal.h"

namespace tarvel::host {

void Hooks::add(PluginRecord* owner, std::string function, Kind kind, Callback callback) {
    if (!callback)
        return;
    // try_emplace keeps an existing entry, so a second hook on the same function joins its list.
    auto& f = *functions_.try_emplace(std::move(function)).first;
    f.second.hooks.push_back(std::make_unique<Hook>(Hook{owner, kind, false, std::move(callback)}));
    // Passes the map's key because `function` may have been moved from by now.
    tellGame(owner, f.first);
}

// Works the answer out afresh from the list: with a pre and a post hook on one function, removing
// the pre hook still reports true. Hooks without an owner are not reported.
void Hooks::tellGame(PluginRecord* owner, const std::string& function) const {
    if (!owner || !host_.game)
        return;
    bool holds = false;
    if (auto it = functions_.find(function); it != functions_.end()) {
        holds =
            std::any_of(it->second.hooks.begin(), it->second.hooks.end(),
                        [&](const auto& hook) { return hook->owner == owner && !hook->removed; });
    }
    host_.game->hooksChanged(owner->name, function, holds);
}

void Hooks::remove(PluginRecord* owner, const std::string& function, Kind kind) {
    auto it = functions_.find(function);
    if (it == functions_.end())
        return;
    bool removed = false;
    for (auto& hook : it->second.hooks) {
        if (hook->owner == owner && hook->kind == kind && !hook->removed) {
            hook->removed = true;
            it->second.hasRemoved = true;
            needsSweep_ = true;
            removed = true;
        }
    }
    // Sent only if something was marked, so removing a hook that is not there tells the game
    // nothing.
    if (removed)
        tellGame(owner, function);
    if (running_ == 0)
        sweep();
}

void Hooks::discardOwnedBy(PluginRecord* owner) {
    // The names must be gathered before the marking below, since namesOwnedBy() skips marked
    // hooks. For the same reason false is passed outright: tellGame() would still find the hooks
    // here.
    for (const std::string& name : namesOwnedBy(owner)) {
        if (owner && host_.game)
            host_.game->hooksChanged(owner->name, name, false);
    }
    for (auto& [name, f] : functions_) {
        for (auto& hook : f.hooks) {
            // Hooks already marked match as well: one removed during a run still holds its
            // callback until the sweep.
            if (hook->owner == owner) {
                hook->removed = true;
                // Destroyed now, not at the sweep: the callback's code lives in the plug-in's
                // module, which is closed before a run in progress ends. None of the owner's
                // hooks is running (a running plug-in cannot be unloaded).
                hook->callback = nullptr;
                f.hasRemoved = true;
                needsSweep_ = true;
            }
        }
    }
    if (running_ == 0)
        sweep();
}

std::size_t Hooks::countOwnedBy(PluginRecord* owner) const {
    std::size_t n = 0;
    for (const auto& [name, f] : functions_) {
        n += std::count_if(f.hooks.begin(), f.hooks.end(), [&](const auto& hook) {
            return hook->owner == owner && !hook->removed;
        });
    }
    return n;
}

std::vector<std::string> Hooks::namesOwnedBy(PluginRecord* owner) const {
    std::vector<std::string> names;
    for (const auto& [name, f] : functions_) {
        if (std::any_of(f.hooks.begin(), f.hooks.end(),
                        [&](const auto& hook) { return hook->owner == owner && !hook->removed; }))
            names.push_back(name);
    }
    // The map's order is unspecified; sorting makes the result repeatable.
    std::sort(names.begin(), names.end());
    return names;
}

// Pre and post hooks are counted apart: two pre and one post on a function give 2, not 3.
// `*function` is written only when a count beats the best so far, so it stays untouched when the
// result is 0.
std::size_t Hooks::mostOnOneFunction(PluginRecord* owner, std::string* function) const {
    std::size_t most = 0;
    for (const auto& [name, f] : functions_) {
        for (Kind kind : {Kind::Pre, Kind::Post}) {
            const std::size_t n = static_cast<std::size_t>(
                std::count_if(f.hooks.begin(), f.hooks.end(), [&](const auto& hook) {
                    return hook->owner == owner && hook->kind == kind && !hook->removed;
                }));
            if (n > most) {
                most = n;
                *function = name;
            }
        }
    }
    return most;
}

// Call only while running_ is 0, because it destroys hooks and map entries that a run in progress
// still points to.
void Hooks::sweep() {
    if (!needsSweep_)
        return;
    needsSweep_ = false;
    for (auto it = functions_.begin(); it != functions_.end();) {
        Function& f = it->second;
        if (f.hasRemoved) {
            std::erase_if(f.hooks, [](const auto& hook) { return hook->removed; });
            f.hasRemoved = false;
        }
        it = f.hooks.empty() ? functions_.erase(it) : std::next(it);
    }
}

void Hooks::runKind(Function& f, const std::string& name, Kind kind, std::uintptr_t caller,
                    void* params) {
    // Hooks added by a hook go to the end of the list: the size taken now leaves them out of
    // this run. Indexing (not iterators) stays valid when the list grows.
    const std::size_t count = f.hooks.size();
    for (std::size_t i = 0; i < count; ++i) {
        Hook* hook = f.hooks[i].get();
        // The mark is read just before each call, so a hook removed by an earlier one in this run
        // is passed over.
        if (hook->kind != kind || hook->removed)
            continue;
        host_.callPlugin(hook->owner, "hook", name, [&] { hook->callback(caller, params, name); });
    }
}

void Hooks::run(const std::string& function, std::uintptr_t caller, void* params) {
    auto it = functions_.find(function);
    if (it == functions_.end())
        return;
    if (runsCut_ || running_ >= kMaxNestedRuns) {
        if (!runsCut_) {
            runsCut_ = true;
            host_.misuse(
                "Host::runGameFunction",
                fill(text::kRuleRunsNested, {{"function", function},
                                             {"depth", std::to_string(kMaxNestedRuns)},
                                             {"plugin", ownerName(Host::Impl::current())}}));
        }
        return;
    }
    // References to map elements survive rehashing, and no element is erased while running_.
    Function& f = it->second;
    ++running_;
    runKind(f, it->first, Kind::Pre, caller, params);
    runKind(f, it->first, Kind::Post, caller, params);
    --running_;
    if (running_ == 0) {
        runsCut_ = false;
        sweep();
        host_.nestingEnded();
        if (host_.dispatchEndWanted && host_.gameThreadCalls == 0)
            host_.dispatchEnded();
    }
}

}  // namespace tarvel::host
