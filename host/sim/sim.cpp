// The simulated game and its `sim` console commands.
//
// The game owns its records with plain new/delete, because a handle's address must stay valid
// exactly as long as the object lives and must really go away when the game destroys it: the
// sanitizer builds then catch a plug-in that keeps a handle too long, as the real game's memory
// would punish it.
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <limits>
#include <span>
#include <unordered_map>

#include "core/numbers.h"
#include "sim/game.h"

namespace tarvel::sim {
namespace {

namespace t = text;

// Usage lines, as `help` shows them and as the wrong-arguments error quotes them.
constexpr const char* kUsageGame =
    "sim game local | sim game online PLAYLIST_ID | sim game replay | sim game none";
constexpr const char* kUsagePlayer = "sim player NAME [team=T] [shortcut=N] [spectator] [nocar]";
constexpr const char* kUsageVelocity = "sim velocity NAME [X Y Z]";
constexpr const char* kUsageRespawn = "sim respawn NAME";
constexpr const char* kUsageBump = "sim bump CALLER HIT";
constexpr const char* kUsageCountdown = "sim countdown";
constexpr const char* kUsageShow = "sim show";

constexpr const char* kHelpGame = "ends the current game and starts a new, empty one of that kind";
constexpr const char* kHelpPlayer = "adds a player to the current game (with a car unless nocar)";
constexpr const char* kHelpVelocity = "sets or prints the velocity of the player's car";
constexpr const char* kHelpRespawn = "gives the player a new car; the old one is destroyed";
constexpr const char* kHelpBump =
    "runs the bumper-hit function: CALLER's car hits HIT's car (a name, null or bogus)";
constexpr const char* kHelpCountdown = "runs the countdown's BeginState function";
constexpr const char* kHelpShow = "prints the game, its players and their cars";

__attribute__((format(printf, 1, 2))) std::string format(const char* fmt, ...) {
    char buffer[512];
    va_list args;
    va_start(args, fmt);
    const int n = std::vsnprintf(buffer, sizeof buffer, fmt, args);
    va_end(args);
    if (n < 0)
        return {};
    if (static_cast<std::size_t>(n) < sizeof buffer)
        return std::string(buffer, static_cast<std::size_t>(n));
    std::string big(static_cast<std::size_t>(n) + 1, '\0');
    va_start(args, fmt);
    std::vsnprintf(big.data(), big.size(), fmt, args);
    va_end(args);
    big.resize(static_cast<std::size_t>(n));
    return big;
}

// Writes Kind::Dead over a record and frees it. The write is volatile so that the compiler
// keeps it although the object dies right after.
template <typename Record>
void destroy(Record* record) {
    if (!record)
        return;
    *static_cast<volatile game::Kind*>(&record->kind) = game::Kind::Dead;
    delete record;
}

const char* kindLine(GameKind kind) {
    switch (kind) {
        case GameKind::None:
            return t::kGameNone;
        case GameKind::Local:
            return t::kGameLocal;
        case GameKind::Online:
            return t::kGameOnline;
        case GameKind::Replay:
            return t::kGameReplay;
    }
    return t::kGameNone;
}

}  // namespace

struct Game::Impl {
    explicit Impl(host::Host& h) : host(h) { bogus = new game::Car(); }
    ~Impl() {
        commands.clear();
        endGame();
        destroy(bogus);
    }

    host::Host& host;
    GameKind kind = GameKind::None;
    game::Server* server = nullptr;
    std::vector<game::Pri*> players;  // join order; also the game array's storage
    std::unordered_map<const game::Car*, int> carNumbers;
    int nextCarNumber = 1;
    game::Car* bogus = nullptr;

    void endGame() {
        for (game::Pri* pri : players) {
            destroyCar(pri->car);
            destroy(pri->name);
            destroy(pri);
        }
        players.clear();
        if (server) {
            destroy(server->playlist);
            destroy(server);
            server = nullptr;
        }
        kind = GameKind::None;
    }

    void start(GameKind k, int playlistId) {
        endGame();
        if (k == GameKind::None)
            return;
        kind = k;
        server = new game::Server();
        if (k == GameKind::Online) {
            server->playlist = new game::Playlist();
            server->playlist->id = playlistId;
        }
        syncArray();
    }

    void syncArray() {
        if (!server)
            return;
        server->pris.data = players.data();
        server->pris.count = static_cast<int>(players.size());
        server->pris.capacity = static_cast<int>(players.capacity());
    }

    game::Car* newCar(game::Pri* driver) {
        auto* car = new game::Car();
        car->pri = driver;
        carNumbers[car] = nextCarNumber++;
        return car;
    }

    void destroyCar(game::Car*& car) {
        if (!car)
            return;
        carNumbers.erase(car);
        destroy(car);
        car = nullptr;
    }

    int carNumber(const game::Car* car) const {
        auto it = carNumbers.find(car);
        return it == carNumbers.end() ? 0 : it->second;
    }

    game::Pri* find(const std::string& name) const {
        for (game::Pri* pri : players) {
            if (pri->name && pri->name->text == name)
                return pri;
        }
        return nullptr;
    }

    static bool reserved(const std::string& name) {
        return name == t::kNullCar || name == t::kBogusCar;
    }

    game::Pri* add(const PlayerOptions& o) {
        if (!server || o.name.empty() || reserved(o.name) || find(o.name))
            return nullptr;
        const int n = static_cast<int>(players.size()) + 1;
        auto* pri = new game::Pri();
        pri->name = new game::Name(o.name);
        pri->team = o.team.value_or(static_cast<std::uint8_t>((n - 1) % 2));
        pri->shortcut = o.shortcut.value_or(n);
        pri->spectator = o.spectator;
        if (o.car)
            pri->car = newCar(pri);
        players.push_back(pri);
        syncArray();
        return pri;
    }

    game::Car* respawn(game::Pri& pri) {
        destroyCar(pri.car);
        pri.car = newCar(&pri);
        return pri.car;
    }

    void bump(std::uintptr_t caller, std::uintptr_t hit) {
        BumperHitParams params;
        params.hitCar = hit;
        host.runGameFunction(kBumperHitFunction, caller, &params);
    }

    void countdown() {
        unsigned char params[8] = {};
        host.runGameFunction(kCountdownFunction, reinterpret_cast<std::uintptr_t>(server), params);
    }

    std::string gameLine() const {
        if (kind == GameKind::Online)
            return format(t::kGameOnline, server->playlist->id);
        return kindLine(kind);
    }

    // --- commands
    using Args = std::span<const std::string>;
    using Result = host::CommandResult;

    static Result usage(const char* command, const char* usageLine) {
        return Result::Error(format(t::kErrUsage, command, usageLine));
    }

    Result needGame(const char* command) const {
        if (!server)
            return Result::Error(format(t::kErrNoGame, command));
        return Result::Ok();
    }

    Result player(const char* command, const std::string& name, game::Pri*& out) const {
        out = find(name);
        if (!out)
            return Result::Error(format(t::kErrUnknownPlayer, command, name.c_str()));
        return Result::Ok();
    }

    Result cmdGame(Args args) {
        if (args.empty())
            return usage("sim game", kUsageGame);
        const std::string& k = args[0];
        GameKind kindWanted;
        long long playlist = 0;
        if (k == "local") {
            kindWanted = GameKind::Local;
        } else if (k == "online") {
            kindWanted = GameKind::Online;
        } else if (k == "replay") {
            kindWanted = GameKind::Replay;
        } else if (k == "none") {
            kindWanted = GameKind::None;
        } else {
            return Result::Error(format(t::kErrUnknownGame, k.c_str()));
        }
        const std::size_t wanted = kindWanted == GameKind::Online ? 2 : 1;
        if (args.size() != wanted)
            return usage("sim game", kUsageGame);
        if (kindWanted == GameKind::Online) {
            std::optional<long long> id =
                host::parseInteger(args[1], 0, std::numeric_limits<int>::max());
            if (!id) {
                return Result::Error(
                    format(t::kErrBadNumber, "sim game", args[1].c_str(), "playlist id"));
            }
            playlist = *id;
        }
        start(kindWanted, static_cast<int>(playlist));
        host.log(gameLine());
        return Result::Ok();
    }

    Result cmdPlayer(Args args) {
        if (args.empty() || args[0].empty())
            return usage("sim player", kUsagePlayer);
        if (Result r = needGame("sim player"); !r.ok)
            return r;
        PlayerOptions o;
        o.name = args[0];
        if (reserved(o.name))
            return Result::Error(format(t::kErrReservedName, o.name.c_str()));
        if (find(o.name))
            return Result::Error(format(t::kErrDuplicatePlayer, o.name.c_str()));
        bool sawSpectator = false, sawNoCar = false;
        for (std::size_t i = 1; i < args.size(); ++i) {
            const std::string& a = args[i];
            const auto eq = a.find('=');
            const std::string key = a.substr(0, eq);
            const std::string value = eq == std::string::npos ? std::string() : a.substr(eq + 1);
            std::optional<long long> number;
            if (eq != std::string::npos && key == "team") {
                if (o.team)
                    return Result::Error(format(t::kErrRepeatedOption, "team"));
                if (!(number = host::parseInteger(value, 0, 255))) {
                    return Result::Error(format(t::kErrBadNumber, "sim player", value.c_str(),
                                                "team number (0..255)"));
                }
                o.team = static_cast<std::uint8_t>(*number);
            } else if (eq != std::string::npos && key == "shortcut") {
                if (o.shortcut)
                    return Result::Error(format(t::kErrRepeatedOption, "shortcut"));
                if (!(number = host::parseInteger(value, 0, std::numeric_limits<int>::max()))) {
                    return Result::Error(format(t::kErrBadNumber, "sim player", value.c_str(),
                                                "spectator shortcut (0 or more)"));
                }
                o.shortcut = static_cast<int>(*number);
            } else if (a == "spectator") {
                if (sawSpectator)
                    return Result::Error(format(t::kErrRepeatedOption, "spectator"));
                sawSpectator = true;
                o.spectator = true;
            } else if (a == "nocar") {
                if (sawNoCar)
                    return Result::Error(format(t::kErrRepeatedOption, "nocar"));
                sawNoCar = true;
                o.car = false;
            } else {
                return Result::Error(format(t::kErrUnknownOption, a.c_str()));
            }
        }
        game::Pri* pri = add(o);
        std::string line = format(t::kPlayerJoined, o.name.c_str(),
                                  static_cast<unsigned>(pri->team), pri->shortcut);
        if (pri->spectator)
            line += t::kSpectatorSuffix;
        line +=
            pri->car ? format(t::kCarSuffix, carNumber(pri->car)) : std::string(t::kNoCarSuffix);
        host.log(line);
        return Result::Ok();
    }

    Result cmdVelocity(Args args) {
        if (args.size() != 1 && args.size() != 4)
            return usage("sim velocity", kUsageVelocity);
        if (Result r = needGame("sim velocity"); !r.ok)
            return r;
        game::Pri* pri = nullptr;
        if (Result r = player("sim velocity", args[0], pri); !r.ok)
            return r;
        if (!pri->car)
            return Result::Error(format(t::kErrNoCar, "sim velocity", args[0].c_str()));
        if (args.size() == 1) {
            const Vector& v = pri->car->velocity;
            host.log(format(t::kVelocity, args[0].c_str(), double(v.X), double(v.Y), double(v.Z)));
            return Result::Ok();
        }
        float xyz[3];
        for (int i = 0; i < 3; ++i) {
            std::optional<float> component = host::parseFloat(args[1 + i]);
            if (!component) {
                return Result::Error(
                    format(t::kErrBadNumber, "sim velocity", args[1 + i].c_str(), "number"));
            }
            xyz[i] = *component;
        }
        pri->car->velocity = Vector(xyz[0], xyz[1], xyz[2]);
        host.log(format(t::kVelocitySet, args[0].c_str(), double(xyz[0]), double(xyz[1]),
                        double(xyz[2])));
        return Result::Ok();
    }

    Result cmdRespawn(Args args) {
        if (args.size() != 1)
            return usage("sim respawn", kUsageRespawn);
        if (Result r = needGame("sim respawn"); !r.ok)
            return r;
        game::Pri* pri = nullptr;
        if (Result r = player("sim respawn", args[0], pri); !r.ok)
            return r;
        game::Car* car = respawn(*pri);
        host.log(format(t::kRespawned, args[0].c_str(), carNumber(car)));
        return Result::Ok();
    }

    // A `sim bump` operand: a player's car (0 for a player without one), null or bogus.
    Result carOperand(const std::string& word, std::uintptr_t& out) const {
        if (word == t::kNullCar) {
            out = 0;
        } else if (word == t::kBogusCar) {
            out = reinterpret_cast<std::uintptr_t>(bogus);
        } else {
            game::Pri* pri = nullptr;
            if (Result r = player("sim bump", word, pri); !r.ok)
                return r;
            out = reinterpret_cast<std::uintptr_t>(pri->car);
        }
        return Result::Ok();
    }

    Result cmdBump(Args args) {
        if (args.size() != 2)
            return usage("sim bump", kUsageBump);
        if (Result r = needGame("sim bump"); !r.ok)
            return r;
        std::uintptr_t caller = 0, hit = 0;
        if (Result r = carOperand(args[0], caller); !r.ok)
            return r;
        if (Result r = carOperand(args[1], hit); !r.ok)
            return r;
        // The line goes first, so that what the hooks log reads as following from the bump.
        host.log(format(t::kBump, args[0].c_str(), args[1].c_str()));
        bump(caller, hit);
        return Result::Ok();
    }

    Result cmdCountdown(Args args) {
        if (!args.empty())
            return usage("sim countdown", kUsageCountdown);
        if (Result r = needGame("sim countdown"); !r.ok)
            return r;
        host.log(t::kCountdown);
        countdown();
        return Result::Ok();
    }

    Result cmdShow(Args args) {
        if (!args.empty())
            return usage("sim show", kUsageShow);
        host.log(gameLine());
        if (!server)
            return Result::Ok();
        if (players.empty())
            host.log(t::kShowNoPlayers);
        int index = 1;
        for (const game::Pri* pri : players) {
            std::string line = format(t::kShowPlayer, index++, pri->name->text.c_str(),
                                      static_cast<unsigned>(pri->team), pri->shortcut);
            if (pri->spectator)
                line += t::kSpectatorSuffix;
            if (pri->car) {
                const Vector& v = pri->car->velocity;
                line +=
                    format(t::kShowCar, carNumber(pri->car), double(v.X), double(v.Y), double(v.Z));
            } else {
                line += t::kNoCarSuffix;
            }
            host.log(line);
        }
        return Result::Ok();
    }

    // The commands go with the game.
    std::vector<host::CommandHandle> commands;

    void registerCommands() {
        auto add = [this](const char* name, const char* usageLine, const char* help,
                          Result (Impl::*method)(Args)) {
            commands.push_back(host.addCommand({name, usageLine, help, [this, method](Args args) {
                                                    return (this->*method)(args);
                                                }}));
        };
        add("sim game", kUsageGame, kHelpGame, &Impl::cmdGame);
        add("sim player", kUsagePlayer, kHelpPlayer, &Impl::cmdPlayer);
        add("sim velocity", kUsageVelocity, kHelpVelocity, &Impl::cmdVelocity);
        add("sim respawn", kUsageRespawn, kHelpRespawn, &Impl::cmdRespawn);
        add("sim bump", kUsageBump, kHelpBump, &Impl::cmdBump);
        add("sim countdown", kUsageCountdown, kHelpCountdown, &Impl::cmdCountdown);
        add("sim show", kUsageShow, kHelpShow, &Impl::cmdShow);
    }
};

Game::Game(host::Host& host) : impl_(std::make_unique<Impl>(host)) {
    impl_->registerCommands();
    host.setGameState(this);
    game::setWrongKindReporter(
        [&host](std::string_view call, std::string_view rule) { host.reportMisuse(call, rule); });
}

Game::~Game() {
    game::setWrongKindReporter({});
    if (impl_->host.gameState() == this)
        impl_->host.setGameState(nullptr);
}

bool Game::isInGame() const {
    return impl_->kind == GameKind::Local;
}
bool Game::isInOnlineGame() const {
    return impl_->kind == GameKind::Online;
}
bool Game::isInReplay() const {
    return impl_->kind == GameKind::Replay;
}

std::uintptr_t Game::onlineGame() const {
    return impl_->kind == GameKind::Online ? reinterpret_cast<std::uintptr_t>(impl_->server) : 0;
}

std::uintptr_t Game::gameEventAsServer() const {
    const bool local = impl_->kind == GameKind::Local || impl_->kind == GameKind::Replay;
    return local ? reinterpret_cast<std::uintptr_t>(impl_->server) : 0;
}

game::Pri* Game::findPlayer(const std::string& name) const {
    return impl_->find(name);
}

void Game::startGame(GameKind kind, int playlistId) {
    impl_->start(kind, playlistId);
}
GameKind Game::kind() const {
    return impl_->kind;
}
game::Server* Game::server() const {
    return impl_->server;
}
game::Pri* Game::addPlayer(const PlayerOptions& options) {
    return impl_->add(options);
}
game::Pri* Game::addPlayer(const std::string& name) {
    PlayerOptions options;
    options.name = name;
    return impl_->add(options);
}
const std::vector<game::Pri*>& Game::players() const {
    return impl_->players;
}
game::Car* Game::respawn(game::Pri& player) {
    return impl_->respawn(player);
}
int Game::carNumber(const game::Car* car) const {
    return impl_->carNumber(car);
}
game::Car* Game::bogusCar() const {
    return impl_->bogus;
}
void Game::bump(std::uintptr_t callerCar, std::uintptr_t hitCar) {
    impl_->bump(callerCar, hitCar);
}
void Game::countdown() {
    impl_->countdown();
}

}  // namespace tarvel::sim
