// The `sim` console commands: the user's side of the simulated game (texts in sim/messages.h).
// Two of the family live elsewhere, where their layers are: `sim wait` in core/host.cpp (the host
// clock) and `sim message` in netcode/netcode_commands.cpp (the netcode peer).
#include <limits>

#include "core/messages.h"
#include "core/numbers.h"
#include "sim/game.h"
#include "sim/messages.h"

namespace tarvel::sim {
namespace {

using host::fill;
using Result = host::CommandResult;

// Taking long long lets a player's team, a std::uint8_t in the options, widen to a number and
// print as digits rather than as a character.
std::string number(long long value) {
    return std::to_string(value);
}

Result badNumber(const char* command, const std::string& word, const char* what) {
    return Result::Error(
        fill(text::kErrBadNumber, {{"command", command}, {"text", word}, {"what", what}}));
}

}  // namespace

// The online case reads the playlist through server_, so kind_ may be Online only while server_
// and its playlist are set. The other cases touch neither, which lets cmdShow call this before it
// has checked for a game.
std::string Game::gameLine() const {
    switch (kind_) {
        case GameKind::None:
            return text::kGameNone;
        case GameKind::Local:
            return text::kGameLocal;
        case GameKind::Online:
            return fill(text::kGameOnline, {{"playlist", number(server_->playlist->id)}});
        case GameKind::Replay:
            return text::kGameReplay;
    }
    return text::kGameNone;
}

// Whether a game is running is judged by server_, not by kind_. Commands that act on players or
// cars ask this first and pass its error straight on.
Result Game::needGame(const char* command) const {
    if (!server_)
        return Result::Error(fill(text::kErrNoGame, {{"command", command}}));
    return Result::Ok();
}

// Looks the player up by name and leaves the result in out, which is null when the error is
// returned. The command name goes only into the message.
Result Game::player(const char* command, const std::string& name, game::Pri*& out) const {
    out = findPlayer(name);
    if (!out) {
        return Result::Error(fill(text::kErrUnknownPlayer, {{"command", command}, {"name", name}}));
    }
    return Result::Ok();
}

Result Game::cmdGame(Args args) {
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
        return Result::Error(fill(text::kErrUnknownGame, {{"kind", k}}));
    }
    // The kind settles how many words are right, so the count is checked after it: "online 24" and
    // "local" pass, "online" alone and "local 24" do not.
    const std::size_t wanted = kindWanted == GameKind::Online ? 2 : 1;
    if (args.size() != wanted)
        return Result::WrongArguments();
    if (kindWanted == GameKind::Online) {
        // The upper bound is the largest int, so the cast in the call to startGame cannot change
        // the number.
        const std::optional<long long> id =
            host::parseInteger(args[1], 0, std::numeric_limits<int>::max());
        if (!id)
            return badNumber("sim game", args[1], text::kWhatPlaylist);
        playlist = *id;
    }
    startGame(kindWanted, static_cast<int>(playlist));
    // gameLine reads the game's current state, so it has to be called after startGame to report
    // the new game.
    host_.log(gameLine());
    return Result::Ok();
}

// Everything is checked and gathered into the options first, and addPlayer is called only at the
// end, so a bad word anywhere on the line adds no player.
Result Game::cmdPlayer(Args args) {
    if (args[0].empty())
        return Result::WrongArguments();
    if (Result r = needGame("sim player"); !r.ok)
        return r;
    PlayerOptions o;
    o.name = args[0];
    // carOperand takes these two words for itself before it looks at players, so a player with
    // such a name could never be named in a bump.
    if (o.name == text::kNullCar || o.name == text::kBogusCar)
        return Result::Error(fill(text::kErrReservedName, {{"name", o.name}}));
    // A plug-in reads the name as a C string: a NUL byte would cut it short there.
    if (o.name.find('\0') != std::string::npos)
        return Result::Error(text::kErrNulInName);
    // The other commands find a player by name alone, so a second one with the same name could not
    // be told apart.
    if (findPlayer(o.name))
        return Result::Error(fill(text::kErrDuplicatePlayer, {{"name", o.name}}));
    auto repeated = [](const char* option) {
        return Result::Error(fill(text::kErrRepeatedOption, {{"option", option}}));
    };
    // A repeated flag would just set the same value again and go unseen, so these two remember
    // that it was given. For team and shortcut the option itself shows whether it is already set.
    bool sawSpectator = false, sawNoCar = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Splits at the first equals sign: "team=1" gives key "team" and value "1". Without a sign
        // the key is the whole word, but the team and shortcut branches also require the sign, so
        // a bare "team" ends as an unknown option, as does "spectator=1".
        const auto eq = a.find('=');
        const std::string key = a.substr(0, eq);
        const std::string value = eq == std::string::npos ? std::string() : a.substr(eq + 1);
        std::optional<long long> n;
        if (eq != std::string::npos && key == "team") {
            if (o.team)
                return repeated("team");
            // The condition tests whether a number was parsed, not its value, so team 0 is
            // accepted. The range 0 to 255 is what the cast to std::uint8_t below can hold.
            if (!(n = host::parseInteger(value, 0, 255)))
                return badNumber("sim player", value, text::kWhatTeam);
            o.team = static_cast<std::uint8_t>(*n);
        } else if (eq != std::string::npos && key == "shortcut") {
            if (o.shortcut)
                return repeated("shortcut");
            if (!(n = host::parseInteger(value, 0, std::numeric_limits<int>::max())))
                return badNumber("sim player", value, text::kWhatShortcut);
            o.shortcut = static_cast<int>(*n);
        } else if (a == "spectator") {
            if (sawSpectator)
                return repeated("spectator");
            sawSpectator = true;
            o.spectator = true;
        } else if (a == "nocar") {
            if (sawNoCar)
                return repeated("nocar");
            sawNoCar = true;
            o.car = false;
        } else {
            return Result::Error(fill(text::kErrUnknownOption, {{"option", a}}));
        }
    }
    // The reply takes team and shortcut from the new record, not from the options, where either
    // may have been left out.
    game::Pri* pri = addPlayer(o);
    std::string line =
        fill(text::kPlayerJoined,
             {{"name", o.name}, {"team", number(pri->team)}, {"shortcut", number(pri->shortcut)}});
    if (pri->spectator)
        line += text::kSpectatorSuffix;
    line += pri->car ? fill(text::kCarSuffix, {{"car", number(carNumber(pri->car))}})
                     : std::string(text::kNoCarSuffix);
    host_.log(line);
    return Result::Ok();
}

Result Game::cmdVelocity(Args args) {
    // One word shows the velocity and four set it. Two or three lie within the 1 to 4 of the
    // command's row in registerCommands, so they have to be refused here.
    if (args.size() != 1 && args.size() != 4)
        return Result::WrongArguments();
    if (Result r = needGame("sim velocity"); !r.ok)
        return r;
    game::Pri* pri = nullptr;
    if (Result r = player("sim velocity", args[0], pri); !r.ok)
        return r;
    if (!pri->car) {
        return Result::Error(
            fill(text::kErrNoCar, {{"command", "sim velocity"}, {"name", args[0]}}));
    }
    if (args.size() == 1) {
        const Vector& v = pri->car->velocity;
        host_.log(fill(text::kVelocity, {{"name", args[0]},
                                         {"x", host::formatNumber(v.X)},
                                         {"y", host::formatNumber(v.Y)},
                                         {"z", host::formatNumber(v.Z)}}));
        return Result::Ok();
    }
    // All three components are parsed before the car is written, so a bad third number leaves the
    // old velocity whole.
    float xyz[3];
    for (int i = 0; i < 3; ++i) {
        const std::optional<float> component = host::parseFloat(args[1 + i]);
        if (!component)
            return badNumber("sim velocity", args[1 + i], text::kWhatNumber);
        xyz[i] = *component;
    }
    // The game's own write, straight to the record: not a velocity a plug-in wrote.
    pri->car->velocity = Vector(xyz[0], xyz[1], xyz[2]);
    touch(indexOf(pri));
    host_.log(fill(text::kVelocitySet, {{"name", args[0]},
                                        {"x", host::formatNumber(xyz[0])},
                                        {"y", host::formatNumber(xyz[1])},
                                        {"z", host::formatNumber(xyz[2])}}));
    return Result::Ok();
}

Result Game::cmdRespawn(Args args) {
    if (Result r = needGame("sim respawn"); !r.ok)
        return r;
    game::Pri* pri = nullptr;
    if (Result r = player("sim respawn", args[0], pri); !r.ok)
        return r;
    // No car is asked for beforehand, unlike in cmdVelocity, so a player who has none can be
    // respawned too. The number logged belongs to the car that respawn returns.
    game::Car* car = respawn(*pri);
    host_.log(fill(text::kRespawned, {{"name", args[0]}, {"car", number(carNumber(car))}}));
    return Result::Ok();
}

Result Game::cmdDemolish(Args args) {
    if (Result r = needGame("sim demolish"); !r.ok)
        return r;
    game::Pri* pri = nullptr;
    if (Result r = player("sim demolish", args[0], pri); !r.ok)
        return r;
    if (!pri->car)
        return Result::Error(
            fill(text::kErrNoCar, {{"command", "sim demolish"}, {"name", args[0]}}));
    const int car = carNumber(pri->car);
    demolish(*pri);
    host_.log(fill(text::kDemolished, {{"name", args[0]}, {"car", number(car)}}));
    return Result::Ok();
}

// A `sim bump` operand: a player's car (0 for a player without one), null or bogus.
Result Game::carOperand(const std::string& word, std::uintptr_t& out) const {
    if (word == text::kNullCar) {
        out = 0;
    } else if (word == text::kBogusCar) {
        out = reinterpret_cast<std::uintptr_t>(bogus_);
    } else {
        game::Pri* pri = nullptr;
        if (Result r = player("sim bump", word, pri); !r.ok)
            return r;
        out = reinterpret_cast<std::uintptr_t>(pri->car);
    }
    return Result::Ok();
}

Result Game::cmdBump(Args args) {
    if (Result r = needGame("sim bump"); !r.ok)
        return r;
    std::uintptr_t caller = 0, hit = 0;
    // Both operands are resolved before anything is logged or bumped, so an unknown second name
    // leaves no trace of a bump. Nothing here refuses the same player for both.
    if (Result r = carOperand(args[0], caller); !r.ok)
        return r;
    if (Result r = carOperand(args[1], hit); !r.ok)
        return r;
    // The line goes first, so that what the hooks log reads as following from the bump.
    host_.log(fill(text::kBump, {{"caller", args[0]}, {"hit", args[1]}}));
    bump(caller, hit);
    return Result::Ok();
}

Result Game::cmdCountdown(Args) {
    if (Result r = needGame("sim countdown"); !r.ok)
        return r;
    // Logged before the call for the same reason as in cmdBump.
    host_.log(text::kCountdown);
    countdown();
    return Result::Ok();
}

// Works without a game as well: it then logs the game line alone and still succeeds.
Result Game::cmdShow(Args) {
    host_.log(gameLine());
    if (!server_)
        return Result::Ok();
    if (players_.empty())
        host_.log(text::kShowNoPlayers);
    // The index counts from 1 in the order of players_ and is made afresh for each listing; it is
    // not the car number, which comes from carNumber.
    int index = 1;
    for (const game::Pri* pri : players_) {
        std::string line = fill(text::kShowPlayer, {{"index", number(index++)},
                                                    {"name", pri->name->text},
                                                    {"team", number(pri->team)},
                                                    {"shortcut", number(pri->shortcut)}});
        if (pri->spectator)
            line += text::kSpectatorSuffix;
        if (pri->car) {
            const Vector& v = pri->car->velocity;
            line += fill(text::kShowCar, {{"car", number(carNumber(pri->car))},
                                          {"x", host::formatNumber(v.X)},
                                          {"y", host::formatNumber(v.Y)},
                                          {"z", host::formatNumber(v.Z)}});
        } else {
            line += text::kNoCarSuffix;
        }
        host_.log(line);
    }
    return Result::Ok();
}

void Game::registerCommands() {
    static constexpr host::CommandRow<Game> kSimCommands[] = {
        {"sim game", text::kGameUsage, text::kGameHelp, &Game::cmdGame, 1, 2},
        {"sim player", text::kPlayerUsage, text::kPlayerHelp, &Game::cmdPlayer, 1, 5},
        {"sim velocity", text::kVelocityUsage, text::kVelocityHelp, &Game::cmdVelocity, 1, 4},
        {"sim respawn", text::kRespawnUsage, text::kRespawnHelp, &Game::cmdRespawn, 1, 1},
        {"sim demolish", text::kDemolishUsage, text::kDemolishHelp, &Game::cmdDemolish, 1, 1},
        {"sim bump", text::kBumpUsage, text::kBumpHelp, &Game::cmdBump, 2, 2},
        {"sim countdown", text::kCountdownUsage, text::kCountdownHelp, &Game::cmdCountdown, 0, 0},
        {"sim show", text::kShowUsage, text::kShowHelp, &Game::cmdShow, 0, 0},
    };
    commands_ = host::addCommands(host_, *this, kSimCommands);
}

}  // namespace tarvel::sim
