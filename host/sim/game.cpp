// The simulated game: its records, the game state it answers, and its snapshots. The `sim`
// commands are in commands.cpp.
//
//   1. Records: games, players, cars
//   2. Game state and the C++ side
//   3. Snapshots: finding boosts, publishing, subscriptions
//
// The game owns its records with plain new/delete, because a handle's address must stay valid
// exactly as long as the object lives and must really go away when the game destroys it: the
// sanitizer builds then catch a plug-in that keeps a handle too long, as the real game's memory
// would punish it.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <thread>

#include "sim/game.h"
#include "sim/messages.h"

namespace tarvel::sim {

// Where snapshots are published and who is told: shared with the subscriptions, which may
// outlive the game.
class SnapshotHub {
public:
    explicit SnapshotHub(SnapshotPtr first) : latest_(std::move(first)) {}

    // Snapshots nobody holds any more come back here, so that the next ones reuse their
    // storage instead of allocating it again. Any thread (whichever dropped the last reference).
    std::unique_ptr<Snapshot> take() {
        std::lock_guard lock(spareMutex_);
        if (spare_.empty())
            return std::make_unique<Snapshot>();
        std::unique_ptr<Snapshot> snapshot = std::move(spare_.back());
        spare_.pop_back();
        return snapshot;
    }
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

    // Game thread.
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

// Bit for bit, so that a velocity a plug-in made NaN is one change, not one at every step.
bool sameVelocity(const Vector& a, const Vector& b) {
    return std::memcmp(&a, &b, sizeof(Vector)) == 0;
}

float speedOf(const Vector& v) {
    const double x = v.X;
    const double y = v.Y;
    const double z = v.Z;
    return static_cast<float>(std::sqrt(x * x + y * y + z * z));
}

template <typename Event>
void keepRecent(std::deque<Event>& events, Event event) {
    events.push_back(std::move(event));
    if (events.size() > Snapshot::kRecentEvents)
        events.pop_front();
}

}  // namespace

// --- 1. Records

void Game::Tally::see(const Vector& velocity) {
    seen = velocity;
    speed = speedOf(velocity);
}

Game::Game(host::Host& host)
    : host_(host),
      bogus_(new game::Car()),
      hub_(std::make_shared<SnapshotHub>(std::make_shared<const Snapshot>())) {
    registerCommands();
    host_.setGameState(this);
    host_.addStepListener(this);
    game::setWrongKindReporter(
        [&host](std::string_view call, std::string_view rule) { host.reportMisuse(call, rule); });
    game::setGameThread(std::this_thread::get_id());
}

Game::~Game() {
    game::setGameThread({});
    game::setWrongKindReporter({});
    host_.removeStepListener(this);
    if (host_.gameState() == this)
        host_.setGameState(nullptr);
    commands_.clear();
    endGame();
    destroy(bogus_);
}

void Game::endGame() {
    for (game::Pri* pri : players_) {
        destroyCar(pri->car);
        destroy(pri->name);
        destroy(pri);
    }
    players_.clear();
    tallies_.clear();
    hits_.clear();
    boosts_.clear();
    hitCount_ = 0;
    boostCount_ = 0;
    if (server_) {
        destroy(server_->playlist);
        destroy(server_);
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
    carNumbers_[car] = nextCarNumber_++;
    return car;
}

void Game::destroyCar(game::Car*& car) {
    if (!car)
        return;
    carNumbers_.erase(car);
    destroy(car);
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
    if (o.car)
        pri->car = newCar(pri);
    players_.push_back(pri);
    tallies_.push_back(Tally{pri->car, carNumber(pri->car), Vector(), 0.0f, 0, 0});
    syncArray();
    ++changes_;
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
        tallies_[i].car = player.car;
        tallies_[i].carNumber = carNumber(player.car);
        tallies_[i].see(player.car->velocity);
    }
    ++changes_;
    return player.car;
}

std::size_t Game::indexOf(const game::Pri* player) const {
    const auto it = std::find(players_.begin(), players_.end(), player);
    return static_cast<std::size_t>(it - players_.begin());
}

int Game::carNumber(const game::Car* car) const {
    auto it = carNumbers_.find(car);
    return it == carNumbers_.end() ? 0 : it->second;
}

// --- 2. Game state and the C++ side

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
        // One pass over the players: each car has one driver, and the hit car's tally counts.
        HitEvent event{host_.now(), {}, {}};
        for (std::size_t i = 0; i < players_.size(); ++i) {
            const game::Pri* pri = players_[i];
            const auto car = reinterpret_cast<std::uintptr_t>(pri->car);
            if (car == 0)
                continue;
            if (car == callerCar && pri->name)
                event.caller = pri->name->text;
            if (car == hitCar) {
                ++tallies_[i].hits;
                if (pri->name)
                    event.hit = pri->name->text;
            }
        }
        keepRecent(hits_, std::move(event));
        ++hitCount_;
        ++changes_;
    }
    BumperHitParams params;
    params.hitCar = hitCar;
    host_.runGameFunction(kBumperHitFunction, callerCar, &params);
}

void Game::countdown() {
    unsigned char params[8] = {};
    host_.runGameFunction(kCountdownFunction, reinterpret_cast<std::uintptr_t>(server_), params);
}

// --- 3. Snapshots

void Game::findBoosts() {
    for (std::size_t i = 0; i < players_.size(); ++i) {
        const game::Car* car = players_[i]->car;
        Tally& tally = tallies_[i];
        if (car != tally.car) {
            // A car the game has not seen yet: what it has is where it starts.
            tally.car = car;
            tally.carNumber = carNumber(car);
            tally.see(car ? car->velocity : Vector());
            ++changes_;
            continue;
        }
        if (!car || sameVelocity(car->velocity, tally.seen))
            continue;
        ++tally.boosts;
        const float before = tally.speed;
        tally.see(car->velocity);
        keepRecent(boosts_, BoostEvent{host_.now(), players_[i]->name->text, before, tally.speed});
        ++boostCount_;
        ++changes_;
    }
}

void Game::publish() {
    findBoosts();
    const double clock = host_.now();
    if (changes_ == publishedChanges_ && clock == publishedClock_ && step_ != 0)
        return;
    // Filled in place: a recycled snapshot keeps the capacity of its vectors and strings.
    std::unique_ptr<Snapshot> snapshot = hub_->take();
    // A recycled snapshot of this game whose event count is the game's still holds the events.
    const std::uint64_t game = kind_ == GameKind::None ? 0 : gameSerial_;
    const bool sameGame = snapshot->step != 0 && snapshot->game == game;
    if (!sameGame || snapshot->hitCount != hitCount_)
        snapshot->recentHits.assign(hits_.begin(), hits_.end());
    if (!sameGame || snapshot->boostCount != boostCount_)
        snapshot->recentBoosts.assign(boosts_.begin(), boosts_.end());
    snapshot->step = ++step_;
    snapshot->clock = clock;
    snapshot->kind = kind_;
    snapshot->playlistId =
        kind_ == GameKind::Online && server_->playlist ? server_->playlist->id : 0;
    snapshot->game = game;
    snapshot->players.resize(players_.size());
    for (std::size_t i = 0; i < players_.size(); ++i) {
        const game::Pri* pri = players_[i];
        const Tally& tally = tallies_[i];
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
            // findBoosts has just brought what the game saw up to the car's velocity.
            const Vector& v = tally.seen;
            view.car.number = tally.carNumber;
            view.car.velocity[0] = v.X;
            view.car.velocity[1] = v.Y;
            view.car.velocity[2] = v.Z;
            view.car.speed = tally.speed;
        }
        view.hits = tally.hits;
        view.boosts = tally.boosts;
    }
    snapshot->hitCount = hitCount_;
    snapshot->boostCount = boostCount_;
    publishedChanges_ = changes_;
    publishedClock_ = clock;
    // Back to the hub's spares when the last reader lets go of it, or freed if the game (and its
    // hub) went first.
    SnapshotPtr published(snapshot.release(),
                          [hub = std::weak_ptr<SnapshotHub>(hub_)](const Snapshot* done) {
                              if (auto alive = hub.lock()) {
                                  alive->giveBack(const_cast<Snapshot*>(done));
                              } else {
                                  delete done;
                              }
                          });
    hub_->publish(std::move(published));
}

void Game::stepped() {
    publish();
}

SnapshotPtr Game::snapshot() const {
    return hub_->latest();
}

SnapshotSubscription Game::onSnapshot(std::function<void(const SnapshotPtr&)> callback) {
    if (!callback)
        return {};
    return SnapshotSubscription(hub_, hub_->add(std::move(callback)));
}

SnapshotSubscription::~SnapshotSubscription() {
    reset();
}

SnapshotSubscription::SnapshotSubscription(SnapshotSubscription&& other) noexcept
    : hub_(std::move(other.hub_)), id_(std::exchange(other.id_, 0)) {}

SnapshotSubscription& SnapshotSubscription::operator=(SnapshotSubscription&& other) noexcept {
    if (this != &other) {
        reset();
        hub_ = std::move(other.hub_);
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

void SnapshotSubscription::reset() {
    if (auto hub = hub_.lock())
        hub->remove(id_);
    hub_.reset();
    id_ = 0;
}

}  // namespace tarvel::sim
