#pragma once
// Hooks on game functions, by the function's full name.
//
// Dispatch is the host's hot path (it runs on every bumper hit of every car), so it allocates
// nothing and copies no hook: it walks the function's list in place. Hooks added while the
// function runs take effect from its next run; hooks removed while it runs are skipped at once
// and erased when the outermost run ends. Every change of a plug-in's hooks is told to the game
// (GameState::hooksChanged), which marks a rule switched on or off.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/host.h"
#include "tarvel/sdk_backend.h"

namespace tarvel::host {

struct PluginRecord;

// [game thread]
class Hooks {
public:
    using Kind = sdk::GameBackend::HookKind;
    using Callback = sdk::GameBackend::CallerCallback;

    explicit Hooks(Host::Impl& host) : host_(host) {}

    void add(PluginRecord* owner, std::string function, Kind kind, Callback callback);
    // Removes `owner`'s hooks of that kind on that function (nobody else's).
    void remove(PluginRecord* owner, const std::string& function, Kind kind);
    void discardOwnedBy(PluginRecord* owner);
    std::size_t countOwnedBy(PluginRecord* owner) const;
    // The functions `owner` has hooks on, sorted (for the validator's discovery).
    std::vector<std::string> namesOwnedBy(PluginRecord* owner) const;
    // The most hooks of one kind that `owner` holds on one function, and that function (for the
    // validator: a plug-in that hooks a function twice runs twice per run of it).
    std::size_t mostOnOneFunction(PluginRecord* owner, std::string* function) const;

    // Runs the function's pre hooks, then its post hooks, each once, in the order they were
    // added. A run nested in kMaxNestedRuns others (hooks that run functions
    // again) is refused with one report, and so is every run nested in the outermost one until
    // it returns.
    static constexpr int kMaxNestedRuns = 32;
    void run(const std::string& function, std::uintptr_t caller, void* params);
    // Whether a function is being run right now.
    bool running() const { return running_ > 0; }

private:
    // Tells the game whether `owner` still holds a hook on `function` (GameState::hooksChanged).
    void tellGame(PluginRecord* owner, const std::string& function) const;

    struct Hook {
        PluginRecord* owner;
        Kind kind;
        bool removed = false;
        Callback callback;
    };
    struct Function {
        // unique_ptr: a hook added during a run must not move the one being called.
        std::vector<std::unique_ptr<Hook>> hooks;
        bool hasRemoved = false;
    };

    void runKind(Function& f, const std::string& name, Kind kind, std::uintptr_t caller,
                 void* params);
    void sweep();

    Host::Impl& host_;
    std::unordered_map<std::string, Function> functions_;
    int running_ = 0;  // depth of nested runs; erasing waits until it is 0
    bool runsCut_ = false;
    bool needsSweep_ = false;
};

}  // namespace tarvel::host
