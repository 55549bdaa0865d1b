#pragma once
// What the parts of the host share: Host::Impl, the record the host keeps per plug-in, and the
// per-plug-in scope behind that plug-in's CVarManagerWrapper and GameWrapper.
//
// Not for the rest of the emulator (which uses host.h, cvars.h and messages.h) except tests.
#include <atomic>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "bakkesmod/plugin/bakkesmodplugin.h"
#include "bakkesmod/wrappers/PluginManagerWrapper.h"
#include "core/console.h"
#include "core/cvars.h"
#include "core/hooks.h"
#include "core/host.h"
#include "core/inspect.h"
#include "core/log.h"
#include "core/messages.h"
#include "core/timeouts.h"
#include "tarvel/sdk_backend.h"

namespace tarvel::host {

struct PluginRecord;

// The host's listeners and its observer (Host::addPluginListener, addStepListener,
// inspect::observe), each under the id of its registration. Shared with the registrations
// (weakly), so that a handle that outlives the host does nothing.
// [game thread] but for the observer
struct Listeners {
    std::vector<std::pair<std::uint64_t, PluginListener*>> plugins;
    struct Step {
        std::uint64_t id;  // the registration's
        StepListener* listener;
        const std::atomic<std::size_t>* whileNonZero;  // nullptr: always
        bool wanted() const {
            return !whileNonZero || whileNonZero->load(std::memory_order_relaxed) != 0;
        }
    };
    std::vector<Step> steps;
    // Told of every call into a plug-in and every report; usually none.
    // [any thread] read anywhere, set on the game thread
    std::atomic<inspect::Observer*> observer{nullptr};
    std::uint64_t observerId = 0;
    std::uint64_t nextId = 1;
};

// The wakers told after each post (Host::addPostWaker), under their registrations' ids.
// [any thread] under mutex, which post() holds while it calls them
struct PostWakers {
    std::mutex mutex;
    std::vector<std::pair<std::uint64_t, std::function<void()>>> wakers;
    std::uint64_t nextId = 1;
};

// The plug-in manager one plug-in (or the host's own scope) sees. GetLoadedPlugins hands each
// caller its own list of its own entries: copies of the host's records, made by the host, so
// that what a plug-in does to the list (clearing it, appending to it) or to an entry (resetting
// its instance, nulling its registration record or module handle) changes nothing the host
// sees. An entry's instance is a pointer that does not own the instance, so a plug-in that keeps
// one cannot keep another plug-in's instance alive past its module. Each call puts the entries
// right again (the list stays valid as long as the SDK promises: until the next load or unload);
// it costs one list and one entry per loaded plug-in per caller.
// [game thread]
class PluginManager final : public sdk::PluginManagerBackend {
public:
    explicit PluginManager(Host::Impl& host) : host_(host) {}
    // [game thread] elsewhere: reported, ignored (nullptr)
    std::vector<std::shared_ptr<LoadedPlugin>>* loadedPlugins() override;
    // Drops the list and its entries.
    void forget();
    // A plug-in is being unloaded: what this caller's entries still say of it is cleared in
    // place (a list kept against the rules then reads null there, not the closed module).
    void scrub(const PluginRecord* record);

private:
    Host::Impl& host_;
    std::uint64_t generation_ = 0;  // of the host's list the entries were made from
    std::vector<const PluginRecord*> sources_;
    std::vector<std::shared_ptr<LoadedPlugin>> entries_;  // the host's copies, as sources_
    std::vector<std::shared_ptr<LoadedPlugin>> list_;     // what the caller was handed
};

// The host's side of one plug-in's CVarManagerWrapper and GameWrapper. Everything registered
// through it is charged to its plug-in (nullptr: the host's own scope, for the host's parts and
// tests that act without a module). Its overrides keep the tags of sdk_backend.h.
class PluginScope final : public sdk::ConsoleBackend, public sdk::GameBackend {
public:
    PluginScope(Host::Impl& host, PluginRecord* plugin);

    // --- sdk::ConsoleBackend
    sdk::CVarBackend* registerCvar(const std::string& name, const std::string& defaultValue,
                                   const std::string& description, bool searchable, bool hasMin,
                                   float min, bool hasMax, float max, bool saveToCfg) override;
    sdk::CVarBackend* findCvar(const std::string& name) override;
    void executeCommand(const std::string& command, bool log) override;
    void log(const std::string& text) override;

    // --- sdk::GameBackend
    void hook(std::string eventName, HookKind kind, CallerCallback callback) override;
    void unhook(const std::string& eventName, HookKind kind) override;
    void setTimeout(GameWrapper::TimeoutCallback callback, float seconds,
                    GameWrapper* self) override;
    void execute(GameWrapper::TimeoutCallback callback, GameWrapper* self) override;
    bool isInGame() override;
    bool isInOnlineGame() override;
    bool isInReplay() override;
    std::uintptr_t onlineGame() override;
    std::uintptr_t gameEventAsServer() override;
    sdk::PluginManagerBackend* pluginManager() override;
    std::filesystem::path hostFolder() override;

    // The wrappers handed to the plug-in (its BakkesModPlugin references).
    std::shared_ptr<CVarManagerWrapper> cvarManager;
    std::shared_ptr<GameWrapper> gameWrapper;
    // Set once the plug-in's registrations have been discarded at unload: what it registers
    // after that (from its destructor, say) is refused, since nothing would discard it again.
    bool closed = false;
    PluginManager plugins;

private:
    // Reports and returns false off the game thread or once closed. Inline (below Host::Impl):
    // every call a plug-in makes asks it; what it reports is refused()'s.
    bool allowed(const char* call) const;
    bool refused(const char* call) const;

    Host::Impl& host_;
    PluginRecord* const plugin_;
};

// What the host keeps per loaded plug-in: its LoadedPlugin fields are the host's own (the module
// handle, the registration record, the instance). Plug-ins never see a record, only the plug-in
// manager's copies of it.
// [game thread]
struct PluginRecord : LoadedPlugin {
    PluginRecord(Host::Impl& host, std::string name);

    enum class State { Loading, Loaded, Unloading, Gone };

    std::string name;  // the name it was loaded by
    State state = State::Loading;
    // Calls into it running on the game thread right now; it cannot be unloaded while > 0.
    int activeCalls = 0;
    // Unloaded with Options::keepCallbacksAfterUnload: the instance is gone but the module and
    // the registrations stay until the host goes.
    bool keptAfterUnload = false;
    PluginScope scope;
};

// [game thread]
struct Host::Impl {
    Impl(Host& self, Options options);

    Host& self;
    // [any thread] fixed at construction
    Options options;
    // The game thread's mark (threadMark()).
    // [any thread]
    const void* const gameThreadMark;
    // [any thread]
    Log log{options.logCapacity, options.logByteCapacity};
    // Host::setLogSink's subscriber.
    Log::Subscription logSink;
    // [any thread] the registry's members carry their own tags
    CVarRegistry cvars{*this};
    Hooks hooks{*this};
    Timeouts timeouts{*this};
    Console console{*this};
    GameState* game = nullptr;
    // The host's own scope: what the host's parts register without being a plug-in.
    PluginScope hostScope{*this, nullptr};

    std::vector<std::shared_ptr<LoadedPlugin>> loaded;  // PluginRecords, in load order
    // +1 at every change of `loaded` (the plug-in managers' copies follow it).
    std::uint64_t loadedGeneration = 1;
    // Unloaded records still reachable: kept so that a late call through a handle of its scope
    // that someone still holds finds the scope (closed), and so that kept-after-unload
    // registrations keep their owner. Pruned at every unload (see retire()).
    std::vector<std::shared_ptr<PluginRecord>> retired;
    const std::shared_ptr<Listeners> listeners = std::make_shared<Listeners>();
    bool inStepped = false;

    // [any thread]
    std::atomic<int> exceptions{0};
    // [any thread]
    std::atomic<int> misuses{0};
    // The observer (core/inspect.h), or nullptr.
    // [any thread]
    inspect::Observer* observer() const {
        return listeners->observer.load(std::memory_order_relaxed);
    }

    struct Posted {
        PluginRecord* owner;  // nullptr: the host's own task
        std::function<void()> task;
    };
    // The batch runPosted is running, so that an unload from one of its tasks
    // can destroy the unloaded plug-in's tasks in it while its module is still open.
    std::vector<Posted>* runningPosted = nullptr;
    // Guards posted.
    // [any thread]
    mutable std::mutex postedMutex;
    // [any thread]
    std::atomic<bool> hasPosted{false};
    // [any thread] under postedMutex
    std::vector<Posted> posted;
    // Called after each post, under postedMutex (Host::addPostWaker).
    // [any thread]
    const std::shared_ptr<PostWakers> postWakers = std::make_shared<PostWakers>();

    // --- threads
    // What the host keeps per thread: the plug-in whose code runs on it and what it was called
    // for (current(), currentCall()). Its address is the thread's mark: no two threads alive at
    // once share it, and comparing it costs no call (std::this_thread::get_id() is one into the
    // C library, and the host asks on every call into a plug-in).
    struct CallSite {
        std::string_view what, detail;
    };
    struct ThreadCalls {
        PluginRecord* plugin = nullptr;
        // The innermost callPlugin's, on its stack frame; nullptr outside any.
        const CallSite* site = nullptr;
    };
    // [any thread] each thread has its own
    static ThreadCalls& threadCalls() {
        static thread_local ThreadCalls calls;
        return calls;
    }
    // [any thread]
    static const void* threadMark() { return &threadCalls(); }
    // [any thread]
    bool onGameThread() const { return threadMark() == gameThreadMark; }
    // [any thread]
    void misuse(std::string_view call, std::string_view rule);
    // Reports `call` and returns false when not on the game thread.
    // [any thread]
    bool requireGameThread(std::string_view call) {
        if (onGameThread())
            return true;
        misuse(call, text::kRuleGameThread);
        return false;
    }
    // The game thread, or one the host marked as its own (HostThread).
    // [any thread]
    bool onHostThread() const { return onGameThread() || HostThread::marked(); }
    // Reports `call` and returns false on a thread the host did not start (a plug-in's own):
    // what the host allows on its render threads is still no plug-in thread's to call.
    // [any thread]
    bool requireHostThread(std::string_view call) {
        if (onHostThread())
            return true;
        misuse(call, text::kRulePluginThread);
        return false;
    }
    // [any thread]
    void post(PluginRecord* owner, std::function<void()> task);
    // Both run after every timeout that fires: inline, their calls only when there is work.
    // [game thread] elsewhere: reported, ignored
    void runPosted() {
        if (hasPosted.load(std::memory_order_acquire))
            runPostedNow();
    }
    // The end of a step: tells the step listeners.
    // [game thread] elsewhere: ignored
    void stepped() {
        if (inStepped)
            return;
        for (const Listeners::Step& entry : listeners->steps) {
            if (entry.wanted()) {
                tellStepped();
                return;
            }
        }
    }
    void runPostedNow();
    void tellStepped();

    // --- calls into plug-ins
    // The plug-in whose code runs on this thread right now; nullptr: the host's own code.
    // [any thread] each thread has its own
    static PluginRecord*& current() { return threadCalls().plugin; }
    // What the host called that plug-in for: callPlugin's `what` and `detail` ("hook",
    // "Function TAGame.Car_TA.IsBumperHit"), to name it in a report.
    // [any thread] each thread has its own
    static CallSite currentCall() {
        const CallSite* site = threadCalls().site;
        return site ? *site : CallSite{};
    }

    // A plug-in's console lines (executeCommand) running inside one another: a hook whose line
    // runs its own function again would nest without end. Past kMaxCommandNesting the line is
    // refused with one report, and so is every plug-in's line from then on until neither a
    // plug-in's line nor a game function runs any more, so that callbacks running several such
    // lines cannot multiply the work either.
    static constexpr int kMaxCommandNesting = 16;
    int commandNesting = 0;
    bool commandsCut = false;
    // Called as a plug-in's line or a game function's run ends: lifts the cut when nothing of
    // either is running.
    void nestingEnded() {
        if (commandNesting == 0 && !hooks.running())
            commandsCut = false;
    }

    // Calls `call` charged to `plugin`, catching what it throws. `what` and `detail` name the
    // call for the log ("hook", "Function TAGame.Car_TA.IsBumperHit"); they are only joined when
    // something was thrown, so the hot path builds no text.
    // [any thread] only a call on the game thread counts in activeCalls
    template <typename F>
    bool callPlugin(PluginRecord* plugin, std::string_view what, std::string_view detail,
                    F&& call) {
        ThreadCalls& calls = threadCalls();
        PluginRecord* const outer = calls.plugin;
        const CallSite* const outerSite = calls.site;
        const CallSite site{what, detail};
        calls.plugin = plugin;
        calls.site = &site;
        const bool counted = plugin != nullptr && &calls == gameThreadMark;
        if (counted) {
            ++plugin->activeCalls;
            ++gameThreadCalls;
        }
        inspect::Observer* const watching = observer();
        auto name = [plugin] {
            return plugin ? std::string_view(plugin->name) : std::string_view();
        };
        if (watching)
            watching->callStarted(name(), what, detail);
        bool ok = true;
        try {
            call();
        } catch (const std::exception& e) {
            ok = false;
            reportException(plugin, what, detail, e.what());
        } catch (...) {
            ok = false;
            reportException(plugin, what, detail, text::kUnknownException);
        }
        if (watching)
            watching->callEnded(name(), what, detail, !ok);
        if (counted) {
            --plugin->activeCalls;
            if (--gameThreadCalls == 0 && dispatchEndWanted && !hooks.running())
                dispatchEnded();
        }
        calls.plugin = outer;
        calls.site = outerSite;
        return ok;
    }
    // A dispatch (Host::dispatching): calls into plug-ins on the game thread, one inside
    // another, or a game function's run, whose hooks are all handed the same caller and
    // parameters (between two hooks no plug-in runs, but the run goes on).
    int gameThreadCalls = 0;
    bool dispatching() const { return gameThreadCalls > 0 || hooks.running(); }
    // The game asked to hear when the outermost dispatch ends (Host::whenDispatchEnds).
    bool dispatchEndWanted = false;
    // Tells the game that it has ended.
    void dispatchEnded();
    // [any thread]
    void reportException(PluginRecord* plugin, std::string_view what, std::string_view detail,
                         std::string_view message);
    // Tells the observer of a refused load, whose error line the caller logs.
    void loadRefused(const std::string& name, const std::string& line);

    // --- plug-ins
    // Each returns the error line (not yet logged) when it refuses.
    std::optional<std::string> load(const std::string& name);
    std::optional<std::string> unload(const std::string& name);
    PluginRecord* find(const std::string& name) const;
    // Discards everything `plugin` registered (variables, callbacks, bindings, hooks, timeouts,
    // posted tasks) and closes its scope.
    void discard(PluginRecord* plugin);
    // Drops the instance and closes the module: the end of an unload.
    void release(PluginRecord* plugin);
    // Keeps an unloaded record among the retired ones if it is still reachable (and drops the
    // retired ones that no longer are).
    void retire(std::shared_ptr<PluginRecord> record);
    void unloadAll();
    // What `plugin` still has registered: variables, callbacks, bindings, hooks, timeouts and
    // posted tasks (for the tests of unloading).
    std::size_t leftovers(PluginRecord* plugin) const;
    // The built-in commands (host.cpp): `help`, `quit`, `plugin ...` and `sim wait`.
    void registerBuiltins();
    CommandResult cmdHelp(std::span<const std::string> args);
    CommandResult cmdQuit(std::span<const std::string> args);
    CommandResult cmdPluginLoad(std::span<const std::string> args);
    CommandResult cmdPluginUnload(std::span<const std::string> args);
    CommandResult cmdPluginList(std::span<const std::string> args);
    CommandResult cmdSimWait(std::span<const std::string> args);
};

inline bool PluginScope::allowed(const char* call) const {
    if (host_.onGameThread() && !closed)
        return true;
    return !refused(call);
}

// A plug-in name: a plain file name (letters, digits, '_', '-', '.', not starting with '.'), so
// that plugins/NAME.dll cannot reach outside the plugins folder.
bool validPluginName(const std::string& name);

inline const char* ownerName(const PluginRecord* plugin) {
    return plugin ? plugin->name.c_str() : text::kHostOwner;
}

}  // namespace tarvel::host
