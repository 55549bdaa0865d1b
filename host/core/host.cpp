// Host: the front of the emulated host, composed of its parts (log, console, variables, hooks,
// clock, plug-ins), and the built-in commands `help`, `quit`, `plugin ...` and `sim wait`.
//
// Index of this file:
// [SECTION] Impl: the current call, misuse and exceptions, posted tasks, steps
// [SECTION] Impl: the built-in commands
// [SECTION] Host: the front, forwarding to its parts
#include "core/host.h"

#include <utility>

#include "core/crash.h"
#include "core/internal.h"

namespace tarvel::host {

std::string fill(std::string_view pattern,
                 std::initializer_list<std::pair<std::string_view, std::string_view>> values) {
    std::string out;
    out.reserve(pattern.size() + 32);
    fillPieces(pattern, values, [&out](std::string_view piece) { out += piece; });
    return out;
}

//-----------------------------------------------------------------------------
// [SECTION] Impl: the current call, misuse and exceptions, posted tasks, steps
//-----------------------------------------------------------------------------

Host::Impl::Impl(Host& s, Options o)
    : self(s), options(std::move(o)), gameThreadMark(threadMark()) {
    // A plug-in that runs the game thread's stack out is told as such, not as a bare fault.
    crash::watchGameThread();
}

void Host::Impl::misuse(std::string_view call, std::string_view rule) {
    misuses.fetch_add(1, std::memory_order_relaxed);
    std::string line(text::kMisusePrefix);
    line += call;
    line += ": ";
    line += rule;
    log.write(line);
    if (inspect::Observer* watching = observer())
        watching->misuse(call, rule, line);
}

void Host::Impl::reportException(PluginRecord* plugin, std::string_view what,
                                 std::string_view detail, std::string_view message) {
    exceptions.fetch_add(1, std::memory_order_relaxed);
    std::string call(what);
    if (!detail.empty()) {
        call += ' ';
        call += detail;
    }
    const std::string line = fill(
        text::kPluginThrew, {{"plugin", ownerName(plugin)}, {"call", call}, {"what", message}});
    log.write(line);
    if (inspect::Observer* watching = observer())
        watching->exception(plugin ? std::string_view(plugin->name) : std::string_view(), line);
}

void Host::Impl::loadRefused(const std::string& name, const std::string& line) {
    if (inspect::Observer* watching = observer())
        watching->loadRefused(name, line);
}

void Host::Impl::post(PluginRecord* owner, std::function<void()> task) {
    std::lock_guard lock(postedMutex);
    posted.push_back(Posted{owner, std::move(task)});
    hasPosted.store(true, std::memory_order_release);
    std::lock_guard wakersLock(postWakers->mutex);
    for (const auto& [id, wake] : postWakers->wakers)
        wake();
}

void Host::Impl::runPostedNow() {
    if (!requireGameThread("Host::runPosted"))
        return;
    if (runningPosted)
        return;  // called from a posted task: the outer run carries on
    std::vector<Posted> batch;
    {
        std::lock_guard lock(postedMutex);
        batch.swap(posted);
        hasPosted.store(false, std::memory_order_release);
    }
    // One pass: what these tasks post runs at the next step, so a task that posts itself
    // cannot keep the game thread here forever.
    runningPosted = &batch;
    for (Posted& p : batch) {
        if (!p.task || (p.owner && p.owner->scope.closed))
            continue;  // its plug-in went while the task waited
        callPlugin(nullptr, "posted task", {}, p.task);
    }
    runningPosted = nullptr;
    if (!batch.empty())
        stepped();
}

void Host::Impl::tellStepped() {
    const std::vector<Listeners::Step>& steps = listeners->steps;
    if (inStepped || steps.empty() || !onGameThread())
        return;
    inStepped = true;
    // By index, without a copy: steps are frequent. (A listener that adds or removes listeners
    // from its own call may make one of them miss that step.)
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (steps[i].wanted())
            steps[i].listener->stepped();
    }
    inStepped = false;
}

// The `sim` family is in three places, as the layers have it: `sim wait` here (the host clock,
// which every host has, game or not), the game's commands in sim/commands.cpp, and `sim message`
// in netcode/netcode_commands.cpp (the netcode peer's).
//-----------------------------------------------------------------------------
// [SECTION] Impl: the built-in commands
//-----------------------------------------------------------------------------

void Host::Impl::registerBuiltins() {
    static constexpr CommandRow<Host::Impl> kBuiltinCommands[] = {
        {"help", text::kHelpUsage, text::kHelpHelp, &Impl::cmdHelp, 0, 2},
        {"quit", text::kQuitUsage, text::kQuitHelp, &Impl::cmdQuit, 0, 0},
        {"plugin load", text::kPluginLoadUsage, text::kPluginLoadHelp, &Impl::cmdPluginLoad, 1, 1},
        {"plugin unload", text::kPluginUnloadUsage, text::kPluginUnloadHelp, &Impl::cmdPluginUnload,
         1, 1},
        {"plugin list", text::kPluginListUsage, text::kPluginListHelp, &Impl::cmdPluginList, 0, 0},
        {"sim wait", text::kSimWaitUsage, text::kSimWaitHelp, &Impl::cmdSimWait, 1, 1},
    };
    // The host's own: they live as long as the console, so no handles.
    for (const CommandRow<Host::Impl>& row : kBuiltinCommands)
        console.add(commandInfo(*this, row));
}

CommandResult Host::Impl::cmdHelp(std::span<const std::string> args) {
    if (args.empty()) {
        for (const std::string& line : console.helpLines())
            log.write(line);
        return CommandResult::Ok();
    }
    // A two-word command may be named as two words: `help sim wait`.
    const std::string name = args.size() == 1 ? args[0] : args[0] + " " + args[1];
    const std::vector<std::string> lines = console.helpLines(name);
    // No lines means that the name is neither a command nor the start of a family.
    if (lines.empty())
        return CommandResult::Error(fill(text::kHelpUnknown, {{"name", name}}));
    for (const std::string& line : lines)
        log.write(line);
    return CommandResult::Ok();
}

// Only records the request; words after `quit` are ignored.
CommandResult Host::Impl::cmdQuit(std::span<const std::string>) {
    console.requestQuit();
    return CommandResult::Ok();
}

// load() returns the reason for a failure, or nullopt on success. The reason is returned, not
// written here, because the console logs a failed command's error and the line would otherwise
// appear twice.
CommandResult Host::Impl::cmdPluginLoad(std::span<const std::string> args) {
    if (std::optional<std::string> error = load(args[0])) {
        loadRefused(args[0], *error);
        return CommandResult::Error(*error);
    }
    return CommandResult::Ok();
}

CommandResult Host::Impl::cmdPluginUnload(std::span<const std::string> args) {
    if (std::optional<std::string> error = unload(args[0]))
        return CommandResult::Error(*error);
    return CommandResult::Ok();
}

// With nothing loaded, one line says so and the loop has nothing to do.
CommandResult Host::Impl::cmdPluginList(std::span<const std::string>) {
    if (loaded.empty())
        log.write(text::kPluginListNone);
    for (const auto& p : loaded) {
        // The cast holds only as long as each entry in `loaded` was created as a PluginRecord.
        auto* record = static_cast<PluginRecord*>(p.get());
        const auto* info = record->_details;
        // The details are C strings that may be null, and a string_view must not be built from a
        // null pointer, so null becomes an empty text.
        auto str = [](const char* s) { return s ? s : ""; };
        log.write(fill(text::kPluginListEntry, {{"name", record->name},
                                                {"pluginName", str(info->pluginName)},
                                                {"version", str(info->pluginVersion)},
                                                {"className", str(info->className)},
                                                {"file", record->_filename}}));
    }
    return CommandResult::Ok();
}

// Zero is accepted; negative numbers and text that is not a number are refused before the clock is
// touched. Unlike Host::advance(), this does not call stepped() itself, since the end of the
// command is already a step.
CommandResult Host::Impl::cmdSimWait(std::span<const std::string> args) {
    std::optional<double> seconds = parseNumber(args[0]);
    if (!seconds || *seconds < 0.0)
        return CommandResult::Error(fill(text::kSimWaitNotSeconds, {{"text", args[0]}}));
    if (std::optional<std::string> refused = timeouts.advance(*seconds))
        return CommandResult::Error(*refused);
    return CommandResult::Ok();
}

//-----------------------------------------------------------------------------
// [SECTION] Host: the front, forwarding to its parts
//-----------------------------------------------------------------------------

Host::Host(Options options) : impl_(std::make_unique<Impl>(*this, std::move(options))) {
    // Done once impl_ is complete, as the built-in handlers keep a reference to it. Impl sits on
    // the heap for the Host's whole life, so that reference stays valid.
    impl_->registerBuiltins();
}

Host::~Host() {
    // Must come first: unloading still uses the log, the hooks and the other parts that go with
    // impl_.
    impl_->unloadAll();
}

const Options& Host::options() const {
    return impl_->options;
}

Host::Impl& Host::impl() {
    return *impl_;
}

void Host::log(std::string_view line) {
    impl_->log.write(line);
}

std::uint64_t Host::lastLogSeq() const {
    return impl_->log.lastSeq();
}

std::vector<std::string> Host::transcript() const {
    return impl_->log.transcript();
}

void Host::clearTranscript() {
    impl_->log.clear();
}

void Host::setLogSink(std::function<void(std::string_view)> sink) {
    // The old sink is dropped before the new one is subscribed, so no line reaches both. This
    // alone is also how nullptr removes the sink.
    impl_->logSink.reset();
    if (sink)
        impl_->logSink = impl_->log.subscribe(
            [sink = std::move(sink)](const LogLine& line) { sink(line.text); });
}

std::vector<LogLine> Host::linesSince(std::uint64_t seq) const {
    return impl_->log.linesSince(seq);
}

Log::Subscription Host::subscribeLog(std::function<void(const LogLine&)> subscriber) {
    return impl_->log.subscribe(std::move(subscriber));
}

ExecuteResult Host::execute(std::string_view line) {
    // The text is the call's name as the misuse line shows it. The result returned then has both
    // sequence numbers at 0, the same as for a line that logged nothing.
    if (!impl_->requireGameThread("Host::execute"))
        return ExecuteResult{.ok = false};
    return impl_->console.execute(line);
}

CommandHandle Host::addCommand(CommandInfo command) {
    if (!impl_->requireGameThread("Host::addCommand"))
        return {};
    // The handle keeps the id, not the name, which is how an old handle can tell its own command
    // from a later one of the same name.
    const std::uint64_t id = impl_->console.add(std::move(command));
    return CommandHandle(impl_->console.table(), id);
}

std::vector<std::string> Host::commandNames() const {
    return impl_->console.commandNames();
}

std::vector<std::string> Host::helpLines() const {
    return impl_->console.helpLines();
}

std::vector<std::string> Host::helpLines(std::string_view name) const {
    return impl_->console.helpLines(name);
}

CVarRegistry& Host::cvars() {
    return impl_->cvars;
}

double Host::now() const {
    return impl_->timeouts.now();
}

std::optional<double> Host::nextTimeoutDue() const {
    return impl_->timeouts.nextDue();
}

void Host::advance(double seconds) {
    if (!impl_->requireGameThread("Host::advance"))
        return;
    // There is no return value to carry the refusal, so it is logged here; `sim wait` returns the
    // same text as its error.
    if (std::optional<std::string> refused = impl_->timeouts.advance(seconds))
        impl_->log.write(*refused);
    // The clock moved: a step of its own (inside a console command, the command's end is one too).
    impl_->stepped();
}

void Host::setTicker(Ticker* ticker, int hz) {
    if (!impl_->requireGameThread("Host::setTicker"))
        return;
    impl_->timeouts.setTicker(ticker, hz);
}

Ticker* Host::ticker() const {
    return impl_->timeouts.ticker();
}

void Host::scheduleHostTimeout(double seconds, std::function<void()> callback) {
    if (!impl_->requireGameThread("Host::scheduleHostTimeout"))
        return;
    impl_->timeouts.scheduleHost(seconds, std::move(callback));
}

void Host::runGameFunction(const std::string& name, std::uintptr_t caller, void* params) {
    if (!impl_->requireGameThread("Host::runGameFunction"))
        return;
    impl_->hooks.run(name, caller, params);
}

void Host::setGameState(GameState* state) {
    // Only the pointer is kept, and Hooks calls through it whenever a plug-in's hooks change. Pass
    // nullptr before the state is destroyed, unless the plug-ins are already unloaded and nothing
    // else will use it.
    impl_->game = state;
}

GameState* Host::gameState() const {
    return impl_->game;
}

bool Host::dispatching() const {
    return impl_->dispatching();
}

void Host::whenDispatchEnds() {
    if (impl_->dispatching())
        impl_->dispatchEndWanted = true;
}

void Host::Impl::dispatchEnded() {
    dispatchEndWanted = false;
    if (game)
        game->dispatchEnded();
}

// Does the same as `plugin load`, but writes the error line itself, since no console is there to
// do it.
bool Host::loadPlugin(const std::string& name) {
    if (!impl_->requireGameThread("Host::loadPlugin"))
        return false;
    if (std::optional<std::string> error = impl_->load(name)) {
        impl_->log.write(*error);
        impl_->loadRefused(name, *error);
        return false;
    }
    return true;
}

bool Host::unloadPlugin(const std::string& name) {
    if (!impl_->requireGameThread("Host::unloadPlugin"))
        return false;
    if (std::optional<std::string> error = impl_->unload(name)) {
        impl_->log.write(*error);
        return false;
    }
    return true;
}

void Host::unloadAllPlugins() {
    if (!impl_->requireGameThread("Host::unloadAllPlugins"))
        return;
    impl_->unloadAll();
}

std::vector<std::shared_ptr<LoadedPlugin>>& Host::loadedPlugins() {
    return impl_->loaded;
}

namespace {

// Adds `listener` to one of the host's lists under a new id, its registration's.
template <class Listener>
ListenerRegistration listen(const std::shared_ptr<Listeners>& all,
                            std::vector<std::pair<std::uint64_t, Listener*>> Listeners::*list,
                            Listener* listener) {
    if (!listener)
        return {};
    const std::uint64_t id = all->nextId++;
    ((*all).*list).emplace_back(id, listener);
    return ListenerRegistration(all, id);
}

}  // namespace

ListenerRegistration Host::addPluginListener(PluginListener* listener) {
    return listen(impl_->listeners, &Listeners::plugins, listener);
}

ListenerRegistration Host::addStepListener(StepListener* listener,
                                           const std::atomic<std::size_t>* whileNonZero) {
    if (!listener)
        return {};
    Listeners& all = *impl_->listeners;
    all.steps.push_back({all.nextId, listener, whileNonZero});
    return ListenerRegistration(impl_->listeners, all.nextId++);
}

void unregister(Listeners& listeners, std::uint64_t id) {
    std::erase_if(listeners.plugins, [id](const auto& entry) { return entry.first == id; });
    std::erase_if(listeners.steps, [id](const Listeners::Step& entry) { return entry.id == id; });
    if (listeners.observerId == id) {
        listeners.observer.store(nullptr, std::memory_order_relaxed);
        listeners.observerId = 0;
    }
}

LoadedPlugin* Host::findPlugin(const std::string& name) {
    return impl_->find(name);
}

bool Host::callPlugin(LoadedPlugin* plugin, std::string_view what,
                      const std::function<void()>& call) {
    // The detail is left empty, so `what` has to name the whole call. A null plug-in stays null
    // through the cast.
    return impl_->callPlugin(static_cast<PluginRecord*>(plugin), what, {}, call);
}

int Host::pluginExceptions() const {
    return impl_->exceptions.load(std::memory_order_relaxed);
}

std::string_view Host::callingPlugin() const {
    const PluginRecord* plugin = Impl::current();
    // The view points into the plug-in's record, so copy the name if it must outlast the plug-in.
    return plugin ? std::string_view(plugin->name) : std::string_view();
}

std::shared_ptr<CVarManagerWrapper> Host::hostCvarManager() {
    return impl_->hostScope.cvarManager;
}

std::shared_ptr<GameWrapper> Host::hostGameWrapper() {
    return impl_->hostScope.gameWrapper;
}

bool Host::onGameThread() const {
    return impl_->onGameThread();
}

bool Host::onHostThread() const {
    return impl_->onHostThread();
}

namespace {
thread_local int tHostThreadMarks = 0;
}  // namespace

HostThread::HostThread() {
    ++tHostThreadMarks;
}

HostThread::~HostThread() {
    --tHostThreadMarks;
}

bool HostThread::marked() {
    return tHostThreadMarks > 0;
}

void Host::reportMisuse(std::string_view call, std::string_view rule) {
    impl_->misuse(call, rule);
}

int Host::misuseCount() const {
    return impl_->misuses.load(std::memory_order_relaxed);
}

void Host::post(std::function<void()> task) {
    // With no owner, the check for a closed plug-in in runPosted() never drops such a task.
    impl_->post(nullptr, std::move(task));
}

void Host::runPosted() {
    impl_->runPosted();
}

bool Host::hasPosted() const {
    // Pairs with the release store in post(). Other threads may post or the queue may be emptied
    // right after, so take the answer as a hint.
    return impl_->hasPosted.load(std::memory_order_acquire);
}

PostWakerRegistration Host::addPostWaker(std::function<void()> wake) {
    if (!wake)
        return {};
    PostWakers& all = *impl_->postWakers;
    std::lock_guard lock(all.mutex);
    all.wakers.emplace_back(all.nextId, std::move(wake));
    return PostWakerRegistration(impl_->postWakers, all.nextId++);
}

void unregister(PostWakers& wakers, std::uint64_t id) {
    std::lock_guard lock(wakers.mutex);
    std::erase_if(wakers.wakers, [id](const auto& entry) { return entry.first == id; });
}

}  // namespace tarvel::host
