#pragma once
// The emulated host: what every part of tarvel-host (the simulated game, the settings screen,
// the netcode peer's install command, the command-line front end) builds on.
//
// Threads. The thread that constructs the Host is its game thread: it runs the console, every
// plug-in callback (onLoad, hooks, timeouts, change callbacks) and every game operation. The
// settings screen draws on a render thread of its own (host/ui). A host operation that the real
// host allows only on the game thread reports a call from any other thread loudly, naming the
// call and the rule, and then does nothing.
//
// Calls into plug-ins. Every call the host makes into a plug-in goes through callPlugin(), which
// marks which plug-in is being called (so that what it registers is charged to it) and catches
// any exception it lets out: the exception is logged with the plug-in's name and counted, and it
// never reaches the console loop.
//
// Console variables and threads. A variable's getters may be called from any thread, setValue
// from the game thread or the render thread: the rule is stated once, at CVarWrapper::setValue
// (sdk/include/bakkesmod/wrappers/cvarwrapper.h); core/cvars.h implements it.
//
// Texts. Every text the core shows (log lines, error lines, rules, help) is a named `{key}`
// template in core/messages.h, filled by fill() (declared there too); the front end's are in
// cli/messages.h; the simulated game's, the settings screen's and the netcode commands' live
// beside their code in sim/, ui/ and netcode/.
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
    // Lines the log keeps (its ring); older ones are dropped. 0 keeps none.
    std::size_t logCapacity = Log::kDefaultCapacity;
};

// What the simulated game answers for GameWrapper's game queries (host/sim implements it).
class GameState {
public:
    virtual ~GameState() = default;
    virtual bool isInGame() const = 0;
    virtual bool isInOnlineGame() const = 0;
    virtual bool isInReplay() const = 0;
    // Addresses of tarvel::game::Server records; 0 for none.
    virtual std::uintptr_t onlineGame() const = 0;
    virtual std::uintptr_t gameEventAsServer() const = 0;

    // What the host sees plug-ins do, for the game's story (game thread). `holds`: whether the
    // plug-in holds any hook on that function after a hook was added or removed (an unload
    // removes them all).
    virtual void hooksChanged(std::string_view /*plugin*/, const std::string& /*function*/,
                              bool /*holds*/) {}
    // A line a plug-in wrote to the log (CVarManagerWrapper::log), on the thread it wrote it.
    virtual void pluginLogged(std::string_view /*plugin*/, std::string_view /*text*/) {}
};

// A console command's outcome: ok, or the one line that says what was wrong. The console logs
// that line exactly as given, so name the command in it: "sim wait: not a number: abc".
struct CommandResult {
    bool ok = true;
    std::string error;
    static CommandResult Ok() { return {}; }
    static CommandResult Error(std::string message) { return {false, std::move(message)}; }
};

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

// A command's registration: while the handle lives the command is in the console; when it goes
// (or on reset()) the command is removed, unless a later command of the same name has replaced
// it already. Move-only. Game thread. A handle may outlive the host; it then does nothing.
class CommandHandle {
public:
    CommandHandle() = default;
    ~CommandHandle();
    CommandHandle(CommandHandle&& other) noexcept;
    CommandHandle& operator=(CommandHandle&& other) noexcept;
    CommandHandle(const CommandHandle&) = delete;
    CommandHandle& operator=(const CommandHandle&) = delete;

    void reset();
    // Whether the command this handle registered is still in the console.
    bool active() const;

private:
    friend class Host;
    CommandHandle(std::weak_ptr<CommandTable> table, std::uint64_t id)
        : table_(std::move(table)), id_(id) {}
    std::weak_ptr<CommandTable> table_;
    std::uint64_t id_ = 0;
};

// Something that wants to know when plug-ins come and go (the settings screen does).
class PluginListener {
public:
    virtual ~PluginListener() = default;
    virtual void pluginLoaded(LoadedPlugin& plugin) = 0;
    // Called on the game thread before onUnload; after it returns the listener must not touch
    // the instance again.
    virtual void pluginUnloading(LoadedPlugin& plugin) = 0;
};

// Something that wants to know when the game thread has ended a step: a top-level console
// command, a timeout that fired, a batch of posted work, or an advance() of the clock (the
// simulated game publishes its snapshot then). Called on the game thread; a step ended inside
// stepped() is not reported again.
class StepListener {
public:
    virtual ~StepListener() = default;
    virtual void stepped() = 0;
};

class Host {
public:
    explicit Host(Options options);
    ~Host();  // unloads every plug-in, last loaded first
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    const Options& options() const;

    // --- log (core/log.h): a ring of the most recent lines, numbered, and the subscribers that
    // see each line as it is written. Any thread. Nothing goes to standard output unless it is
    // subscribed (app::Session sets Log::writeToStdout as the sink unless told not to echo).
    void log(std::string_view line);
    std::uint64_t lastLogSeq() const;  // 0 before the first line
    std::vector<LogLine> linesSince(std::uint64_t seq) const;
    [[nodiscard]] Log::Subscription subscribeLog(std::function<void(const LogLine&)> subscriber);
    // The kept lines' texts, oldest first (for tests).
    std::vector<std::string> transcript() const;
    void clearTranscript();
    // One subscriber of the host's own that takes the text only (standard output, or the
    // prompt's writer that keeps a half-typed line below it); a new one replaces it, nullptr
    // removes it. None by default.
    void setLogSink(std::function<void(std::string_view)> sink);

    // --- console
    // Runs one console line: commands separated by ';', "//" starts a comment. A failed command
    // has logged its error line and the rest still run; `quit` ends the line.
    ExecuteResult execute(std::string_view line);
    // A command named like an existing one replaces it. Two-word names ("sim wait") are looked
    // up before one-word names ("sim"). The command stays while the returned handle lives.
    [[nodiscard]] CommandHandle addCommand(CommandInfo command);
    // Every listed command's name, sorted ("help", "plugin list", "sim wait", ...).
    std::vector<std::string> commandNames() const;
    // What `help` prints: a header line, then every listed command's usage and help, sorted by
    // name.
    std::vector<std::string> helpLines() const;
    CVarRegistry& cvars();
    // The host's own CVarManagerWrapper and GameWrapper: what the host's parts (and tests) do
    // through them is charged to the host itself, not to a plug-in, and stays until the host goes.
    std::shared_ptr<CVarManagerWrapper> hostCvarManager();
    std::shared_ptr<GameWrapper> hostGameWrapper();

    // --- clock and timeouts (game thread)
    double now() const;
    // When the earliest pending timeout falls due on the host clock; nullopt when none is.
    std::optional<double> nextTimeoutDue() const;
    // Advances the host clock, firing the timeouts that fall due in due order (ties in
    // scheduling order, including those scheduled by a timeout that fires). The clock counts
    // whole microseconds; a wait past its end (core/timeouts.h) logs why and changes nothing.
    void advance(double seconds);
    // A timeout of the host's own (not charged to a plug-in).
    void scheduleHostTimeout(double seconds, std::function<void()> callback);

    // --- game functions (game thread)
    // Runs a game function: its pre hooks, then its post hooks, each once, in registration order.
    void runGameFunction(const std::string& name, std::uintptr_t caller, void* params);
    void setGameState(GameState* state);  // not owned; nullptr: no game
    GameState* gameState() const;

    // --- plug-ins (game thread)
    bool loadPlugin(const std::string& name);    // logs why when it returns false
    bool unloadPlugin(const std::string& name);  // logs why when it returns false
    // Unloads every plug-in, last loaded first (what the destructor does; call it earlier to
    // have the plug-ins go while the game and the settings screen still exist).
    void unloadAllPlugins();
    std::vector<std::shared_ptr<LoadedPlugin>>& loadedPlugins();
    void addPluginListener(PluginListener* listener);  // not owned
    void removePluginListener(PluginListener* listener);
    // Game thread. Not owned; told after each step, in the order added.
    void addStepListener(StepListener* listener);
    void removeStepListener(StepListener* listener);
    // The plug-in of that name, or nullptr.
    LoadedPlugin* findPlugin(const std::string& name);

    // Calls into a plug-in, charged to it, catching what it throws. `what` names the call for
    // the log ("onLoad", "hook Function TAGame.Car_TA.IsBumperHit", "DrawSettings").
    // Returns false if the call threw.
    bool callPlugin(LoadedPlugin* plugin, std::string_view what, const std::function<void()>& call);
    // Exceptions caught from plug-ins so far.
    int pluginExceptions() const;
    // The name of the plug-in whose code runs on this thread right now; empty: the host's own.
    std::string_view callingPlugin() const;

    // --- threads
    bool onGameThread() const;
    // Reports a misuse loudly: "tarvel-host: CALL: RULE" (one log line, also counted).
    void reportMisuse(std::string_view call, std::string_view rule);
    int misuseCount() const;
    // Any thread: runs `task` on the game thread at its next step, and wakes the game loop
    // (core/game_loop.h) if one is waiting.
    void post(std::function<void()> task);
    // Game thread: runs the posted tasks (the console does this after every command).
    void runPosted();
    // Any thread: whether posted tasks are waiting.
    bool hasPosted() const;
    // Any thread: `wake` is called after each post, under the posting lock, so it must be quick
    // and must not post (the game loop's wakes it). Returns the id that removes it again.
    std::uint64_t addPostWaker(std::function<void()> wake);
    void removePostWaker(std::uint64_t id);

    // Implementation detail, shared by the parts of the host.
    struct Impl;
    Impl& impl();

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace tarvel::host
