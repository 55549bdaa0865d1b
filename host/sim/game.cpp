// The simulated game: its records, the game state it answers, and its snapshots. The `sim`
// commands are in commands.cpp.
//
// Index of this file:
// [SECTION] Records: games, players, cars
// [SECTION] Game state and the C++ side
// [SECTION] Events: velocity writes, hooks, plug-in lines
// [SECTION] Snapshots: publishing, subscriptions
//
// The game owns its records with plain new/delete, because a handle's address must stay valid
// exactly as long as the object lives and must really go away when the game destroys it: the
// sanitizer builds then catch a plug-in that keeps a handle too long, as the real game's memory
// would punish it.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <thread>

#include "core/messages.h"
#include "sim/game.h"
#include "sim/messages.h"

namespace tarvel::sim {

namespace {

// The shared pointers' control blocks, kept for the next snapshots as the snapshots themselves
// are (SnapshotHub::take), so that a publish allocates nothing once warm.
// [any thread] a control block goes back when the last reader lets go of its snapshot
class BlockPool {
public:
    ~BlockPool() {
        for (void* block : free_)
            ::operator delete(block);
    }
    void* get(std::size_t bytes) {
        {
            std::lock_guard lock(mutex_);
            if (bytes == size_ && !free_.empty()) {
                void* block = free_.back();
                free_.pop_back();
                return block;
            }
            if (size_ == 0)
                size_ = bytes;
        }
        return ::operator new(bytes);
    }
    void put(void* block, std::size_t bytes) {
        {
            std::lock_guard lock(mutex_);
            if (bytes == size_ && free_.size() < kKept) {
                free_.push_back(block);
                return;
            }
        }
        ::operator delete(block);
    }

private:
    static constexpr std::size_t kKept = 16;
    std::mutex mutex_;
    std::size_t size_ = 0;  // the one block size kept (a control block's)
    std::vector<void*> free_;
};

template <typename T>
struct BlockAllocator {
    using value_type = T;
    std::shared_ptr<BlockPool> pool;
    explicit BlockAllocator(std::shared_ptr<BlockPool> p) : pool(std::move(p)) {}
    template <typename U>
    BlockAllocator(const BlockAllocator<U>& other) : pool(other.pool) {}
    T* allocate(std::size_t n) { return static_cast<T*>(pool->get(n * sizeof(T))); }
    void deallocate(T* block, std::size_t n) { pool->put(block, n * sizeof(T)); }
    template <typename U>
    bool operator==(const BlockAllocator<U>& other) const {
        return pool == other.pool;
    }
};

}  // namespace

// Where snapshots are published and who is told: shared with the subscriptions, which may
// outlive the game.
// [any thread]
class SnapshotHub : public std::enable_shared_from_this<SnapshotHub> {
public:
    explicit SnapshotHub(SnapshotPtr first) : latest_(std::move(first)) {}

    // The shared pointer readers get: back to the hub's spares when the last reader lets go of
    // it, or freed if the game (and its hub) went first; its control block from the pool.
    SnapshotPtr share(std::unique_ptr<Snapshot> snapshot) {
        return SnapshotPtr(
            snapshot.release(),
            [hub = weak_from_this()](const Snapshot* done) {
                if (auto alive = hub.lock()) {
                    alive->giveBack(const_cast<Snapshot*>(done));
                } else {
                    delete done;
                }
            },
            BlockAllocator<Snapshot>(blocks_));
    }

    // Snapshots nobody holds any more come back here, so that the next ones reuse their
    // storage instead of allocating it again.
    // [game thread]
    std::unique_ptr<Snapshot> take() {
        std::lock_guard lock(spareMutex_);
        if (spare_.empty())
            return std::make_unique<Snapshot>();
        std::unique_ptr<Snapshot> snapshot = std::move(spare_.back());
        spare_.pop_back();
        return snapshot;
    }
    // [any thread] whichever dropped the last reference
    void giveBack(Snapshot* snapshot) {
        std::unique_ptr<Snapshot> owned(snapshot);
        std::lock_guard lock(spareMutex_);
        if (spare_.size() < kSpares)
            spare_.push_back(std::move(owned));
    }

    SnapshotPtr latest() const {
        std::lock_guard lock(latestMutex_);
        return latest_;
    }
    bool subscribed() const { return subscriberCount_.load(std::memory_order_acquire) != 0; }
    const std::atomic<std::size_t>* subscribers() const { return &subscriberCount_; }

    // [game thread]
    void publish(SnapshotPtr snapshot) {
        SnapshotPtr previous = snapshot;
        {
            std::lock_guard lock(latestMutex_);
            latest_.swap(previous);
        }
        previous.reset();  // outside the lock: it may go back to the spares
        if (subscriberCount_.load(std::memory_order_acquire) == 0)
            return;
        std::lock_guard delivery(deliveryMutex_);
        delivering_.store(std::this_thread::get_id(), std::memory_order_relaxed);
        std::shared_ptr<const Subscribers> now;
        {
            std::lock_guard lock(subscribersMutex_);
            now = subscribers_;
        }
        for (const std::shared_ptr<Subscriber>& subscriber : *now) {
            // One that an earlier callback of this delivery removed is not called.
            if (subscriber->active.load(std::memory_order_acquire))
                subscriber->callback(snapshot);
        }
        delivering_.store(std::thread::id(), std::memory_order_relaxed);
    }

    std::uint64_t add(std::function<void(const SnapshotPtr&)> callback) {
        auto subscriber = std::make_shared<Subscriber>();
        subscriber->callback = std::move(callback);
        std::lock_guard lock(subscribersMutex_);
        subscriber->id = ++lastId_;
        auto next = std::make_shared<Subscribers>(*subscribers_);
        next->push_back(subscriber);
        subscriberCount_.store(next->size(), std::memory_order_release);
        subscribers_ = std::move(next);
        return subscriber->id;
    }

    void remove(std::uint64_t id) {
        {
            std::lock_guard lock(subscribersMutex_);
            auto next = std::make_shared<Subscribers>(*subscribers_);
            auto it = std::find_if(next->begin(), next->end(),
                                   [&](const auto& s) { return s->id == id; });
            if (it == next->end())
                return;
            (*it)->active.store(false, std::memory_order_release);
            next->erase(it);
            subscriberCount_.store(next->size(), std::memory_order_release);
            subscribers_ = std::move(next);
        }
        // From a callback itself the delivery is this thread's own: nothing to wait for.
        if (delivering_.load(std::memory_order_relaxed) != std::this_thread::get_id())
            std::lock_guard wait(deliveryMutex_);
    }

private:
    struct Subscriber {
        std::uint64_t id = 0;
        std::atomic<bool> active{true};
        std::function<void(const SnapshotPtr&)> callback;
    };

    static constexpr std::size_t kSpares = 4;
    std::shared_ptr<BlockPool> blocks_ = std::make_shared<BlockPool>();
    std::mutex spareMutex_;
    std::vector<std::unique_ptr<Snapshot>> spare_;
    mutable std::mutex latestMutex_;
    SnapshotPtr latest_;
    // Replaced whole on every change, so that a delivery takes the list without copying it.
    using Subscribers = std::vector<std::shared_ptr<Subscriber>>;
    std::mutex subscribersMutex_;
    std::shared_ptr<const Subscribers> subscribers_ = std::make_shared<const Subscribers>();
    // How many there are, so that a publish with none takes no lock for them.
    std::atomic<std::size_t> subscriberCount_{0};
    std::uint64_t lastId_ = 0;
    std::mutex deliveryMutex_;
    std::atomic<std::thread::id> delivering_{};
};

namespace {

// Writes Kind::Dead over a record and frees it. The write is volatile so that the compiler
// keeps it although the object dies right after.
template <typename Record>
void destroy(Record* record) {
    if (!record)
        return;
    *static_cast<volatile game::Kind*>(&record->kind) = game::Kind::Dead;
    delete record;
}

template <typename Record>
void destroyAs(game::Object* object) {
    destroy(static_cast<Record*>(object));
}

float speedOf(const Vector& v) {
    const double x = v.X;
    const double y = v.Y;
    const double z = v.Z;
    return static_cast<float>(std::sqrt(x * x + y * y + z * z));
}

}  // namespace

template <typename Event>
void RecentEvents<Event>::add(Event event) {
    if (ring_.size() < Snapshot::kRecentEvents) {
        ring_.push_back(std::move(event));
        return;
    }
    ring_[head_] = std::move(event);
    head_ = (head_ + 1) % ring_.size();
}

template <typename Event>
void RecentEvents<Event>::update(std::vector<Event>& out, std::uint64_t outCount,
                                 std::uint64_t count) const {
    const std::size_t kept = ring_.size();
    const bool whole = out.size() == std::min<std::uint64_t>(outCount, Snapshot::kRecentEvents);
    if (whole && outCount <= count && count - outCount < kept) {
        const std::size_t fresh = static_cast<std::size_t>(count - outCount);
        const std::size_t drop = out.size() + fresh > kept ? out.size() + fresh - kept : 0;
        out.erase(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(drop));
        for (std::size_t i = kept - fresh; i < kept; ++i)
            out.push_back(nth(i));
        return;
    }
    out.clear();
    for (std::size_t i = 0; i < kept; ++i)
        out.push_back(nth(i));
}

//-----------------------------------------------------------------------------
// [SECTION] Records: games, players, cars
//-----------------------------------------------------------------------------

Game::Game(host::Host& host)
    : host_(host),
      bogus_(new game::Car()),
      hub_(std::make_shared<SnapshotHub>(std::make_shared<const Snapshot>())) {
    registerCommands();
    host_.setGameState(this);
    // Told of steps only while someone reads the snapshots it publishes then.
    stepping_ = host_.addStepListener(this, hub_->subscribers());
    game::setWrongKindReporter(
        [&host](std::string_view call, std::string_view rule) { host.reportMisuse(call, rule); });
    game::setVelocityListener(&Game::velocityWritten, this);
    game::setGameThread(std::this_thread::get_id());
}

Game::~Game() {
    game::setGameThread({});
    game::setVelocityListener(nullptr, nullptr);
    game::setWrongKindReporter({});
    stepping_.reset();  // no snapshot of a game being taken apart
    if (host_.gameState() == this)
        host_.setGameState(nullptr);
    commands_.clear();
    endGame();
    freeDiscarded();
    destroy(bogus_);
}

template <typename Record>
void Game::discard(Record* record) {
    if (!record)
        return;
    if (!host_.dispatching()) {
        destroy(record);
        return;
    }
    record->kind = game::Kind::Destroyed;
    discarded_.emplace_back(record, &destroyAs<Record>);
    host_.whenDispatchEnds();
}

void Game::dispatchEnded() {
    freeDiscarded();
}

void Game::freeDiscarded() {
    for (const auto& [record, free] : discarded_)
        free(record);
    discarded_.clear();
}

void Game::endGame() {
    if (observer_ && server_)
        observer_->gameEnding();
    for (game::Pri* pri : players_) {
        destroyCar(pri->car);
        discard(pri->name);
        discard(pri);
    }
    players_.clear();
    tallies_.clear();
    changedSince_.clear();
    hits_.clear();
    boosts_.clear();
    hitCount_ = 0;
    boostCount_ = 0;
    if (server_) {
        discard(server_->playlist);
        // Its player array is a record of its own, inside it.
        if (host_.dispatching())
            server_->pris.kind = game::Kind::Destroyed;
        discard(server_);
        server_ = nullptr;
    }
    kind_ = GameKind::None;
    ++changes_;
}

void Game::startGame(GameKind kind, int playlistId) {
    endGame();
    if (kind == GameKind::None)
        return;
    kind_ = kind;
    ++gameSerial_;
    server_ = new game::Server();
    if (kind == GameKind::Online) {
        server_->playlist = new game::Playlist();
        server_->playlist->id = playlistId;
    }
    syncArray();
}

void Game::syncArray() {
    if (!server_)
        return;
    server_->pris.data = players_.data();
    server_->pris.count = static_cast<int>(players_.size());
    server_->pris.capacity = static_cast<int>(players_.capacity());
}

game::Car* Game::newCar(game::Pri* driver) {
    auto* car = new game::Car();
    car->pri = driver;
    cars_[car] = CarEntry{nextCarNumber_++, indexOf(driver)};
    return car;
}

void Game::destroyCar(game::Car*& car) {
    if (!car)
        return;
    cars_.erase(car);
    discard(car);
    car = nullptr;
}

game::Pri* Game::findPlayer(const std::string& name) const {
    for (game::Pri* pri : players_) {
        if (pri->name && pri->name->text == name)
            return pri;
    }
    return nullptr;
}

game::Pri* Game::addPlayer(const PlayerOptions& o) {
    const bool reserved = o.name == text::kNullCar || o.name == text::kBogusCar;
    if (!server_ || o.name.empty() || reserved || findPlayer(o.name))
        return nullptr;
    const int n = static_cast<int>(players_.size()) + 1;
    auto* pri = new game::Pri();
    pri->name = new game::Name(o.name);
    pri->team = o.team.value_or(static_cast<std::uint8_t>((n - 1) % 2));
    pri->shortcut = o.shortcut.value_or(n);
    pri->spectator = o.spectator;
    players_.push_back(pri);
    if (o.car)
        pri->car = newCar(pri);
    tallies_.push_back(Tally{carNumber(pri->car), 0, 0, 0, false});
    syncArray();
    touch(tallies_.size() - 1);
    return pri;
}

game::Pri* Game::addPlayer(const std::string& name) {
    PlayerOptions options;
    options.name = name;
    return addPlayer(options);
}

game::Car* Game::respawn(game::Pri& player) {
    destroyCar(player.car);
    player.car = newCar(&player);
    const std::size_t i = indexOf(&player);
    if (i < tallies_.size()) {
        tallies_[i].carNumber = carNumber(player.car);
        touch(i);
    }
    ++changes_;
    return player.car;
}

void Game::demolish(game::Pri& player) {
    destroyCar(player.car);
    const std::size_t i = indexOf(&player);
    if (i < tallies_.size()) {
        tallies_[i].carNumber = 0;
        touch(i);
    }
    ++changes_;
}

void Game::playerChanged(std::size_t place) {
    if (place < tallies_.size())
        touch(place);
}

void Game::setMatchView(std::function<void(MatchView&)> fill) {
    matchView_ = std::move(fill);
    ++changes_;
}

void Game::matchNote(std::string_view text, std::string_view player, int team) {
    if (!hasSubscribers())
        return;
    NoteEvent event{host_.now(), NoteKind::Match, {}, std::string(text)};
    event.player = std::string(player);
    event.team = team;
    notes_.add(std::move(event));
    ++noteCount_;
    ++changes_;
}

std::size_t Game::indexOf(const game::Pri* player) const {
    const auto it = std::find(players_.begin(), players_.end(), player);
    return static_cast<std::size_t>(it - players_.begin());
}

void Game::touch(std::size_t player) {
    Tally& tally = tallies_[player];
    tally.changed = ++changes_;
    if (!tally.listed) {
        tally.listed = true;
        changedSince_.push_back(player);
    }
}

int Game::carNumber(const game::Car* car) const {
    auto it = cars_.find(car);
    return it == cars_.end() ? 0 : it->second.number;
}

//-----------------------------------------------------------------------------
// [SECTION] Game state and the C++ side
//-----------------------------------------------------------------------------

bool Game::isInGame() const {
    return kind_ == GameKind::Local;
}
bool Game::isInOnlineGame() const {
    return kind_ == GameKind::Online;
}
bool Game::isInReplay() const {
    return kind_ == GameKind::Replay;
}

std::uintptr_t Game::onlineGame() const {
    return kind_ == GameKind::Online ? reinterpret_cast<std::uintptr_t>(server_) : 0;
}

std::uintptr_t Game::gameEventAsServer() const {
    const bool local = kind_ == GameKind::Local || kind_ == GameKind::Replay;
    return local ? reinterpret_cast<std::uintptr_t>(server_) : 0;
}

GameKind Game::kind() const {
    return kind_;
}
game::Server* Game::server() const {
    return server_;
}
const std::vector<game::Pri*>& Game::players() const {
    return players_;
}
game::Car* Game::bogusCar() const {
    return bogus_;
}

void Game::bump(std::uintptr_t callerCar, std::uintptr_t hitCar) {
    if (server_) {
        const auto hit = cars_.find(reinterpret_cast<const game::Car*>(hitCar));
        if (hit != cars_.end()) {
            ++tallies_[hit->second.player].hits;
            touch(hit->second.player);
        }
        if (hasSubscribers()) {
            HitEvent event{host_.now(), {}, {}};
            const auto caller = cars_.find(reinterpret_cast<const game::Car*>(callerCar));
            if (caller != cars_.end() && players_[caller->second.player]->name)
                event.caller = players_[caller->second.player]->name->text;
            if (hit != cars_.end() && players_[hit->second.player]->name)
                event.hit = players_[hit->second.player]->name->text;
            hits_.add(std::move(event));
            ++hitCount_;
        }
        ++changes_;
    }
    BumperHitParams params;
    params.hitCar = hitCar;
    host_.runGameFunction(kBumperHitFunction, callerCar, &params);
}

void Game::countdown() {
    if (hasSubscribers())
        note(NoteKind::Countdown, {}, {});
    unsigned char params[8] = {};
    host_.runGameFunction(kCountdownFunction, reinterpret_cast<std::uintptr_t>(server_), params);
}

//-----------------------------------------------------------------------------
// [SECTION] Events: velocity writes, hooks, plug-in lines
//-----------------------------------------------------------------------------

bool Game::hasSubscribers() const {
    return hub_->subscribed();
}

void Game::note(NoteKind kind, std::string_view plugin, std::string_view text) {
    notes_.add(NoteEvent{host_.now(), kind, std::string(plugin), std::string(text)});
    ++noteCount_;
    ++changes_;
}

void Game::velocityWritten(void* game, const game::Actor& actor, const Vector& before,
                           const Vector& after) {
    if (actor.kind == game::Kind::Car)
        static_cast<Game*>(game)->carWritten(static_cast<const game::Car&>(actor), before, after);
}

void Game::carWritten(const game::Car& car, const Vector& before, const Vector& after) {
    // The SDK refuses (and reports) a write from any thread but the game's before it gets here.
    const auto it = cars_.find(&car);
    if (it == cars_.end())
        return;  // a car nobody drives (bogus)
    const std::size_t i = it->second.player;
    ++tallies_[i].boosts;
    touch(i);
    if (observer_)
        observer_->carWritten(i, before, after, host_.callingPlugin());
    if (!hasSubscribers())
        return;
    BoostEvent event;
    event.time = host_.now();
    event.player = players_[i]->name ? players_[i]->name->text : std::string();
    event.speedBefore = speedOf(before);
    event.speedAfter = speedOf(after);
    event.writer = host_.callingPlugin();
    event.car = it->second.number;
    const Vector* vectors[2] = {&before, &after};
    float* into[2] = {event.before, event.after};
    for (int k = 0; k < 2; ++k) {
        into[k][0] = vectors[k]->X;
        into[k][1] = vectors[k]->Y;
        into[k][2] = vectors[k]->Z;
    }
    boosts_.add(std::move(event));
    ++boostCount_;
}

void Game::hooksChanged(std::string_view plugin, const std::string& function, bool holds) {
    const unsigned bit = function == kBumperHitFunction   ? 1u
                         : function == kCountdownFunction ? 2u
                                                          : 0u;
    if (bit == 0)
        return;
    auto it = std::find_if(hookers_.begin(), hookers_.end(),
                           [&](const auto& h) { return h.first == plugin; });
    if (it == hookers_.end()) {
        if (!holds)
            return;
        hookers_.emplace_back(std::string(plugin), 0u);
        it = hookers_.end() - 1;
    }
    const unsigned was = it->second;
    it->second = holds ? was | bit : was & ~bit;
    const unsigned now = it->second;
    if (now == 0)
        hookers_.erase(it);
    // A rule is on while its plug-in holds any hook on the game's functions.
    if (hasSubscribers() && (was == 0) != (now == 0))
        note(now != 0 ? NoteKind::Hooked : NoteKind::Unhooked, plugin, {});
}

void Game::pluginLogged(std::string_view plugin, std::string_view text) {
    // Lines written on other threads (a settings panel's) are not the game's story.
    if (!hasSubscribers() || !host_.onGameThread())
        return;
    // Whole: the trace keeps it as written (the plot's label is its own, short).
    note(NoteKind::PluginLine, plugin, text);
}

//-----------------------------------------------------------------------------
// [SECTION] Snapshots: publishing, subscriptions
//-----------------------------------------------------------------------------

void Game::publish() {
    const double clock = host_.now();
    if (changes_ == publishedChanges_ && clock == publishedClock_ && step_ != 0)
        return;
    // Filled in place: a recycled snapshot keeps the capacity of its vectors and strings.
    std::unique_ptr<Snapshot> snapshot = hub_->take();
    // A recycled snapshot is brought up to date: of the events, only the new ones are copied
    // (hits and boosts are of one game, notes of the run).
    const std::uint64_t game = kind_ == GameKind::None ? 0 : gameSerial_;
    const bool sameGame = snapshot->step != 0 && snapshot->game == game;
    hits_.update(snapshot->recentHits, sameGame ? snapshot->hitCount : ~0ull, hitCount_);
    boosts_.update(snapshot->recentBoosts, sameGame ? snapshot->boostCount : ~0ull, boostCount_);
    notes_.update(snapshot->recentNotes, snapshot->step != 0 ? snapshot->noteCount : ~0ull,
                  noteCount_);
    snapshot->step = ++step_;
    snapshot->clock = clock;
    snapshot->kind = kind_;
    snapshot->playlistId =
        kind_ == GameKind::Online && server_->playlist ? server_->playlist->id : 0;
    snapshot->game = game;
    // Of a snapshot of this game, only the players changed since it was made are copied.
    const std::uint64_t since =
        sameGame && snapshot->players.size() <= players_.size() ? snapshot->changes : 0;
    snapshot->players.resize(players_.size());
    for (std::size_t i = 0; i < players_.size(); ++i) {
        const game::Pri* pri = players_[i];
        const Tally& tally = tallies_[i];
        if (tally.changed <= since)
            continue;
        PlayerView& view = snapshot->players[i];
        if (pri->name) {
            view.name.assign(pri->name->text);
        } else {
            view.name.clear();
        }
        view.shortcut = pri->shortcut;
        view.team = pri->team;
        view.spectator = pri->spectator;
        view.hasCar = pri->car != nullptr;
        view.car = CarView{};
        if (pri->car) {
            const Vector& v = pri->car->velocity;
            view.car.number = tally.carNumber;
            view.car.velocity[0] = v.X;
            view.car.velocity[1] = v.Y;
            view.car.velocity[2] = v.Z;
            view.car.speed = speedOf(v);
        }
        view.hits = tally.hits;
        view.boosts = tally.boosts;
    }
    snapshot->hitCount = hitCount_;
    snapshot->boostCount = boostCount_;
    snapshot->noteCount = noteCount_;
    snapshot->changes = changes_;
    if (matchView_) {
        matchView_(snapshot->match);
    } else {
        snapshot->match.running = false;
        snapshot->match.cars.clear();
    }
    snapshot->changedPlayers.assign(changedSince_.begin(), changedSince_.end());
    for (const std::size_t i : changedSince_)
        tallies_[i].listed = false;
    changedSince_.clear();
    publishedChanges_ = changes_;
    publishedClock_ = clock;
    hub_->publish(hub_->share(std::move(snapshot)));
}

void Game::stepped() {
    if (hasSubscribers())
        publish();
}

SnapshotPtr Game::snapshot() {
    if (host_.onGameThread())
        publish();
    return hub_->latest();
}

SnapshotSubscription Game::onSnapshot(std::function<void(const SnapshotPtr&)> callback) {
    if (!callback)
        return {};
    return SnapshotSubscription(hub_, hub_->add(std::move(callback)));
}

void unregister(SnapshotHub& hub, std::uint64_t id) {
    hub.remove(id);
}

}  // namespace tarvel::sim
