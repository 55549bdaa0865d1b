#pragma once
// The emulated host: what every part of tarvel-host (the simulated game, the settings screen,
// the netcode peer's install command, the command-line front end) builds on.
//
// Threads. The thread that constructs the Host is its game thread: it runs the console, every
// plug-in callback (onLoad, hooks, timeouts, change callbacks) and every game operation. The
// settings screen draws on a render thread of its own (host/ui), and so does the window
// (host/window); each marks itself as the host's own (HostThread). A host operation that the
// real host allows only on the game thread reports a call from any other thread loudly, naming
// the call and the rule, and then does nothing. A thread the host did not start (one a plug-in
// started) may call no SDK function at all but GameWrapper::Execute, its way to the game
// thread: every other call from there is reported the same way and ignored.
//
// Thread contracts. Every declaration whose thread matters says so in one tag, in the SDK's
// headers and in all of tarvel-host alike (the form of the CLAP plug-in headers): the last line
// of the comment above the declaration is the tag alone, or the tag and a short note.
//   [game thread]    only on the host's game thread
//   [render thread]  only on the thread that draws the frames in question (its Dear ImGui
//                    context is current there)
//   [any thread]     on any thread, also at once with other threads
// `[game thread] [render thread]` allows either of the two. On a function the host calls (a
// plug-in's onLoad, a panel's DrawSettings, a listener), the tag is the thread it is called on.
// The note says what a call on another thread does, or what the rule buys; the host's own check
// is noted "elsewhere: reported, ignored" (the misuse line `tarvel-host: CALL: RULE`, counted,
// and nothing done). Without that note a call on another thread is not checked: it is the
// caller's fault. A tag above a class holds for each of its members that has none of its own,
// and so does one at the end of a section heading (`// --- drawing [render thread]` in a class,
// `// [SECTION] Name [game thread]` in a file) for the declarations of that section; an override
// keeps the tag of what it overrides. A declaration with no tag, nor one on its class or section,
// touches nothing that threads share.
//
// Calls into plug-ins. Every call the host makes into a plug-in goes through callPlugin(), which
// marks which plug-in is being called (so that what it registers is charged to it) and catches
// any exception it lets out: the exception is logged with the plug-in's name and counted, and it
// never reaches the console loop.
//
// Console variables. What a set from the render thread does is stated once, at
// CVarWrapper::setValue (sdk/include/bakkesmod/wrappers/cvarwrapper.h); core/cvars.h implements
// it.
//
// Texts. Every text the core shows (log lines, error lines, rules, help) is a named `{key}`
// template in core/messages.h, filled by fill() (declared there too); the front end's are in
// cli/messages.h; the simulated game's, the settings screen's and the netcode commands' live
// beside their code in sim/, ui/ and netcode/.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/log.h"
#include "core/registration.h"

struct LoadedPlugin;
class CVarManagerWrapper;
class GameWrapper;

namespace tarvel::host {

class Console;
class CVarRegistry;
class Hooks;
class Timeouts;
struct CommandTable;

struct Options {
    // The host folder; its "plugins" folder holds the modules (<Name>.dll).
    std::filesystem::path hostFolder;
    // Where `bpm_install` takes package files from.
    std::filesystem::path packageFolder;
    // Seconds of host clock between `bpm_install` and the file appearing in plugins/.
    double installDelaySeconds = 3.0;
    // Test-only: at unload, destroy the instance but keep the module loaded and the plug-in's
    // callbacks, hooks and timeouts in place, to show what a plug-in does when they outlive it.
    bool keepCallbacksAfterUnload = false;
    // Lines the log keeps (its ring), and the bytes of their text; older ones are dropped to
    // stay within both. A logCapacity of 0 keeps none.
    std::size_t logCapacity = Log::kDefaultCapacity;
    std::size_t logByteCapacity = Log::kDefaultByteCapacity;
};

// What the simulated game answers for GameWrapper's game queries (host/sim implements it).
// [game thread]
class GameState {
public:
    virtual ~GameState() = default;
    virtual bool isInGame() const = 0;
    virtual bool isInOnlineGame() const = 0;
    virtual bool isInReplay() const = 0;
    // Addresses of tarvel::game::Server records; 0 for none.
    virtual std::uintptr_t onlineGame() const = 0;
    virtual std::uintptr_t gameEventAsServer() const = 0;

    // What the host sees plug-ins do, for the game's story. `holds`: whether the plug-in holds
    // any hook on that function after a hook was added or removed (an unload removes them all).
    virtual void hooksChanged(std::string_view /*plugin*/, const std::string& /*function*/,
                              bool /*holds*/) {}
    // A line a plug-in wrote to the log (CVarManagerWrapper::log).
    // [any thread] the thread that wrote it
    virtual void pluginLogged(std::string_view /*plugin*/, std::string_view /*text*/) {}
    // The outermost call into a plug-in that was running when the game asked
    // (Host::whenDispatchEnds) has returned.
    virtual void dispatchEnded() {}
};

// A console command's outcome: ok, or the one line that says what was wrong. The console logs
// that line exactly as given, so name the command in it: "sim wait: not a number: abc". Words
// the command cannot take are WrongArguments(): the console then logs the one line every command
// has for them (usageError), with the command's own name and usage, so that no handler quotes a
// usage of its own.
struct CommandResult {
    bool ok = true;
    std::string error;
    bool wrongArguments = false;
    static CommandResult Ok() { return {}; }
    static CommandResult Error(std::string message) { return {false, std::move(message)}; }
    static CommandResult WrongArguments() { return {false, {}, true}; }
};

// Every command's wrong-arguments line: "sim bump: wrong arguments; usage: sim bump CALLER HIT".
// A usage of several lines is quoted on one, its lines joined by " | "; an empty one is the name.
std::string usageError(std::string_view name, std::string_view usage);

// What a console line did: whether every command on it succeeded, the sequence numbers of the
// first and last log lines written while it ran (both 0 when it wrote none; lines another thread
// wrote meanwhile fall in the range too), and whether it ran `quit` (which ends the line: the
// commands after it do not run).
struct ExecuteResult {
    bool ok = true;
    std::uint64_t firstSeq = 0, lastSeq = 0;
    bool quit = false;
    explicit operator bool() const { return ok; }
};

// A command handler gets the words after the command name (quotes removed).
using CommandHandler = std::function<CommandResult(std::span<const std::string> args)>;

struct CommandInfo {
    std::string name;   // "sim", "plugin", "bpm_install"
    std::string usage;  // "sim velocity NAME [X Y Z]" lines, shown by `help` and --help
    std::string help;   // one line
    CommandHandler handler;
    // Shown by `help` and offered by completion; a command that is not still runs when named
    // (the validator's probes, which reproduction scripts use).
    bool listed = true;
};

// A family of commands (`sim ...`, `ui ...`, `plugin ...`) is defined as one table of rows: each a
// command's name, usage, one-line help and the member function of its owner that runs it, with
// how many words it takes (every row says both: kAnyCount only where the words are free text, a
// label or a message). A count outside them is the wrong-arguments error before the function
// runs; a function that finds more wrong with its words returns CommandResult::WrongArguments().
inline constexpr std::size_t kAnyCount = static_cast<std::size_t>(-1);
template <class Owner>
struct CommandRow {
    const char* name;
    const char* usage;
    const char* help;
    CommandResult (Owner::*run)(std::span<const std::string> args);
    std::size_t minArgs;
    std::size_t maxArgs;
};

// A row's command, run on `owner`, which must outlive it.
template <class Owner>
CommandInfo commandInfo(Owner& owner, const CommandRow<Owner>& row) {
    return CommandInfo{row.name, row.usage, row.help,
                       [&owner, run = row.run, min = row.minArgs,
                        max = row.maxArgs](std::span<const std::string> args) {
                           if (args.size() < min || args.size() > max)
                               return CommandResult::WrongArguments();
                           return (owner.*run)(args);
                       }};
}

// What a CommandHandle needs of the console's command table (core/registration.h).
void unregister(CommandTable& table, std::uint64_t id);
bool isRegistered(const CommandTable& table, std::uint64_t id);

// A command's registration: while the handle lives the command is in the console; when it goes
// (or on reset()) the command is removed, unless a later command of the same name has replaced
// it already (active() then says false). A handle may outlive the host; it then does nothing.
// [game thread]
using CommandHandle = Registration<CommandTable>;

// The host's lists of plug-in listeners, step listeners and its observer (core/inspect.h), and
// its post wakers: private to core, shared weakly with their registrations; what a registration
// needs of them (core/registration.h).
struct Listeners;
struct PostWakers;
void unregister(Listeners& listeners, std::uint64_t id);
void unregister(PostWakers& wakers, std::uint64_t id);

// A listener's (or the observer's) registration: told while the handle lives, no longer once it
// goes or is reset. A handle may outlive the host; it then does nothing.
// [game thread]
using ListenerRegistration = Registration<Listeners>;
// A post waker's registration: once it has gone (or been reset), no post calls the waker again.
// [any thread]
using PostWakerRegistration = Registration<PostWakers>;

// Something that wants to know when plug-ins come and go (the settings screen does).
// [game thread]
class PluginListener {
public:
    virtual ~PluginListener() = default;
    virtual void pluginLoaded(LoadedPlugin& plugin) = 0;
    // Called before onUnload; after it returns the listener must not touch the instance again.
    virtual void pluginUnloading(LoadedPlugin& plugin) = 0;
};

// Something that wants to know when the game thread has ended a step: a top-level console
// command, a timeout that fired, a batch of posted work, or an advance() of the clock (the
// simulated game publishes its snapshot then). A step ended inside stepped() is not reported
// again.
// [game thread]
class StepListener {
public:
    virtual ~StepListener() = default;
    virtual void stepped() = 0;
};

// Something that moves with the host clock in fixed steps (the match's world): the host clock
// runs it at each of its step times as it advances (core/timeouts.h says how steps and timeouts
// interleave).
// [game thread]
class Ticker {
public:
    virtual ~Ticker() = default;
    // The clock reads the step's time. Runs inside the advance: a `sim wait` from here is refused.
    virtual void tick() = 0;
    // A plug-in's timeout is about to fire, between steps (the clock reads its time).
    virtual void timeoutDue() {}
};

// The emulated host. Its members are for the game thread, but for those tagged otherwise.
// [game thread]
class Host {
public:
    // The calling thread becomes the host's game thread.
    explicit Host(Options options);
    // Unloads every plug-in, last loaded first.
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // [any thread] fixed at construction
    const Options& options() const;

    // --- log (core/log.h): a ring of the most recent lines, numbered, and the subscribers that
    // see each line as it is written. Nothing goes to standard output unless it is subscribed
    // (app::Session sets Log::writeToStdout as the sink unless told not to echo).
    // [any thread]
    void log(std::string_view line);
    // 0 before the first line.
    // [any thread]
    std::uint64_t lastLogSeq() const;
    // [any thread]
    std::vector<LogLine> linesSince(std::uint64_t seq) const;
    // [any thread]
    [[nodiscard]] Log::Subscription subscribeLog(std::function<void(const LogLine&)> subscriber);
    // The kept lines' texts, oldest first (for tests).
    // [any thread]
    std::vector<std::string> transcript() const;
    // [any thread]
    void clearTranscript();
    // One subscriber of the host's own that takes the text only (standard output, or the
    // prompt's writer that keeps a half-typed line below it); a new one replaces it, nullptr
    // removes it. None by default. The sink itself is called on the thread that writes a line.
    void setLogSink(std::function<void(std::string_view)> sink);

    // --- console
    // Runs one console line: commands separated by ';', "//" starts a comment. A failed command
    // has logged its error line and the rest still run; `quit` ends the line.
    // [game thread] elsewhere: reported, ignored (not ok)
    ExecuteResult execute(std::string_view line);
    // A command named like an existing one replaces it. Two-word names ("sim wait") are looked
    // up before one-word names ("sim"). The command stays while the returned handle lives.
    // [game thread] elsewhere: reported, ignored (a null handle)
    [[nodiscard]] CommandHandle addCommand(CommandInfo command);
    // Every listed command's name, sorted ("help", "plugin list", "sim wait", ...).
    std::vector<std::string> commandNames() const;
    // What `help` prints: a header line, then every listed command's usage and help, sorted by
    // name.
    std::vector<std::string> helpLines() const;
    // What `help NAME` prints: the usage and help of the command NAME and of the family NAME
    // starts ("sim": every `sim ...` command); none when NAME is neither.
    std::vector<std::string> helpLines(std::string_view name) const;
    // [any thread] the registry's members carry their own tags
    CVarRegistry& cvars();
    // The host's own CVarManagerWrapper and GameWrapper: what the host's parts (and tests) do
    // through them is charged to the host itself, not to a plug-in, and stays until the host goes.
    // [any thread] the wrappers' members carry their own tags
    std::shared_ptr<CVarManagerWrapper> hostCvarManager();
    // [any thread] the wrappers' members carry their own tags
    std::shared_ptr<GameWrapper> hostGameWrapper();

    // --- clock and timeouts
    double now() const;
    // When the earliest pending timeout (or the ticker's next step) falls due on the host clock;
    // nullopt when none is.
    std::optional<double> nextTimeoutDue() const;
    // Advances the host clock, firing the timeouts that fall due in due order (ties in
    // scheduling order, including those scheduled by a timeout that fires). The clock counts
    // whole microseconds; a wait past its end (core/timeouts.h) logs why and changes nothing.
    // [game thread] elsewhere: reported, ignored
    void advance(double seconds);
    // The clock's fixed step: `ticker` runs every 1/hz second from now on as the clock advances
    // (not owned; nullptr, or hz 0, removes it). One at a time: a new one replaces the last.
    // [game thread] elsewhere: reported, ignored
    void setTicker(Ticker* ticker, int hz);
    // The ticker set, or nullptr.
    Ticker* ticker() const;
    // A timeout of the host's own (not charged to a plug-in).
    // [game thread] elsewhere: reported, ignored
    void scheduleHostTimeout(double seconds, std::function<void()> callback);

    // --- game functions
    // Runs a game function: its pre hooks, then its post hooks, each once, in registration order.
    // [game thread] elsewhere: reported, ignored
    void runGameFunction(const std::string& name, std::uintptr_t caller, void* params);
    // Not owned; nullptr: no game.
    void setGameState(GameState* state);
    GameState* gameState() const;
    // Whether a dispatch runs now: a game function's run, or a call of the host into a plug-in
    // on the game thread (a hook, a timeout, a change callback, onLoad, ...). Its code may hold
    // handles of the game's objects, so the game frees none of them before it ends.
    bool dispatching() const;
    // The game state's dispatchEnded() is called once, when the outermost call running now
    // returns. Nothing happens when no call runs.
    void whenDispatchEnds();

    // --- plug-ins
    // Logs why when it returns false.
    // [game thread] elsewhere: reported, ignored (false)
    bool loadPlugin(const std::string& name);
    // Logs why when it returns false.
    // [game thread] elsewhere: reported, ignored (false)
    bool unloadPlugin(const std::string& name);
    // Unloads every plug-in, last loaded first (what the destructor does; call it earlier to
    // have the plug-ins go while the game and the settings screen still exist).
    // [game thread] elsewhere: reported, ignored
    void unloadAllPlugins();
    std::vector<std::shared_ptr<LoadedPlugin>>& loadedPlugins();
    // Not owned: told until the registration goes.
    [[nodiscard]] ListenerRegistration addPluginListener(PluginListener* listener);
    // Not owned: told after each step, in the order added, until the registration goes. With
    // `whileNonZero`, only at the steps when that count is not 0 (the game, while someone reads
    // its snapshots): at the other steps the listener costs a load, not a call.
    // `whileNonZero` [any thread] it changes on any thread, and lives as long as the listener
    [[nodiscard]] ListenerRegistration addStepListener(
        StepListener* listener, const std::atomic<std::size_t>* whileNonZero = nullptr);
    // The plug-in of that name, or nullptr.
    LoadedPlugin* findPlugin(const std::string& name);

    // Calls into a plug-in, charged to it, catching what it throws. `what` names the call for
    // the log ("onLoad", "hook Function TAGame.Car_TA.IsBumperHit", "DrawSettings").
    // Returns false if the call threw.
    // [any thread] only a call on the game thread keeps the plug-in from being unloaded
    bool callPlugin(LoadedPlugin* plugin, std::string_view what, const std::function<void()>& call);
    // Exceptions caught from plug-ins so far.
    // [any thread]
    int pluginExceptions() const;
    // The name of the plug-in whose code runs on this thread right now; empty: the host's own.
    // [any thread]
    std::string_view callingPlugin() const;

    // --- threads
    // [any thread]
    bool onGameThread() const;
    // The game thread, or a thread marked as the host's own (HostThread).
    // [any thread]
    bool onHostThread() const;
    // Reports a misuse loudly: "tarvel-host: CALL: RULE" (one log line, also counted).
    // [any thread]
    void reportMisuse(std::string_view call, std::string_view rule);
    // [any thread]
    int misuseCount() const;
    // Runs `task` on the game thread at its next step, and wakes the game loop
    // (core/game_loop.h) if one is waiting.
    // [any thread]
    void post(std::function<void()> task);
    // Runs the posted tasks (the console does this after every command).
    // [game thread] elsewhere: reported, ignored
    void runPosted();
    // Whether posted tasks are waiting.
    // [any thread]
    bool hasPosted() const;
    // `wake` is called after each post, under the posting lock, so it must be quick and must
    // not post (the game loop's wakes it); called until the registration goes.
    // [any thread]
    [[nodiscard]] PostWakerRegistration addPostWaker(std::function<void()> wake);

    // Implementation detail, shared by the parts of the host.
    struct Impl;
    Impl& impl();

private:
    std::unique_ptr<Impl> impl_;
};

// Marks the calling thread as one of the host's own for as long as it lives (marks nest): a
// render thread that draws the settings panels, where the SDK calls that the host allows on a
// render thread work. A plug-in's own threads carry no mark, so the host tells their SDK calls
// from its own threads' (see "Threads" above).
// [any thread] the thread it marks
class HostThread {
public:
    HostThread();
    ~HostThread();
    HostThread(const HostThread&) = delete;
    HostThread& operator=(const HostThread&) = delete;
    // Whether the calling thread is marked.
    static bool marked();
};

// Adds a family's commands (its table, above CommandRow); they stay while the handles live.
// [game thread] elsewhere: reported, ignored (null handles)
template <class Owner, std::size_t N>
std::vector<CommandHandle> addCommands(Host& host, Owner& owner,
                                       const CommandRow<Owner> (&rows)[N]) {
    std::vector<CommandHandle> handles;
    for (const CommandRow<Owner>& row : rows)
        handles.push_back(host.addCommand(commandInfo(owner, row)));
    return handles;
}

}  // namespace tarvel::host
