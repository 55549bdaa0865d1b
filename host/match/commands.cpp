// `sim match` and `sim drive`: the user's side of the match (texts in match/messages.h).
#include <cmath>
#include <limits>

#include "core/messages.h"
#include "core/numbers.h"
#include "match/field.h"
#include "match/match.h"
#include "match/messages.h"
#include "match/play.h"

namespace tarvel::match {
namespace {

using host::fill;
using Result = host::CommandResult;

Result badValue(const std::string& word, const char* what) {
    return Result::Error(fill(text::kErrBadValue, {{"text", word}, {"what", what}}));
}

// "3v3": N blue and M orange players, each 0 to 4, at least one.
bool teamSizes(const std::string& word, int* blue, int* orange) {
    const std::size_t v = word.find('v');
    if (v == std::string::npos || v == 0 || v + 1 == word.size())
        return false;
    for (char c : word) {
        if (c != 'v' && (c < '0' || c > '9'))
            return false;
    }
    const std::optional<long long> n = host::parseInteger(word.substr(0, v), 0, 4);
    const std::optional<long long> m = host::parseInteger(word.substr(v + 1), 0, 4);
    if (!n || !m || *n + *m == 0)
        return false;
    *blue = static_cast<int>(*n);
    *orange = static_cast<int>(*m);
    return true;
}

}  // namespace

void Match::registerCommands() {
    static constexpr host::CommandRow<Match> kMatchCommands[] = {
        {"sim match", text::kMatchUsage, text::kMatchHelp, &Match::cmdMatch, 1, 6},
        {"sim drive", text::kDriveUsage, text::kDriveHelp, &Match::cmdDrive, 3, 4},
    };
    commands_ = host::addCommands(host_, *this, kMatchCommands);
}

Result Match::cmdMatch(Args args) {
    if (args[0] == "start")
        return matchStart(args.subspan(1));
    if (args.size() != 1)
        return Result::WrongArguments();
    if (args[0] == "stop") {
        if (!running())
            return Result::Error(fill(text::kErrNoMatch, {{"command", "sim match stop"}}));
        stop();
        return Result::Ok();
    }
    if (args[0] == "show")
        return matchShow();
    return Result::WrongArguments();
}

Result Match::matchStart(Args args) {
    MatchOptions o;
    bool sawSizes = false, sawSeed = false, sawMinutes = false, sawBots = false, sawLevel = false;
    auto repeated = [](const char* option) {
        return Result::Error(fill(text::kErrRepeated, {{"option", option}}));
    };
    for (const std::string& a : args) {
        const std::size_t eq = a.find('=');
        const std::string key = a.substr(0, eq);
        const std::string value = eq == std::string::npos ? std::string() : a.substr(eq + 1);
        if (eq == std::string::npos && !a.empty() && a[0] >= '0' && a[0] <= '9') {
            if (sawSizes)
                return repeated("NvM");
            sawSizes = true;
            if (!teamSizes(a, &o.blue, &o.orange))
                return Result::Error(fill(text::kErrTeamSize, {{"text", a}}));
        } else if (eq != std::string::npos && key == "seed") {
            if (sawSeed)
                return repeated("seed");
            sawSeed = true;
            const std::optional<long long> seed =
                host::parseInteger(value, 0, std::numeric_limits<long long>::max());
            if (!seed)
                return badValue(value, text::kWhatSeed);
            o.seed = static_cast<std::uint64_t>(*seed);
        } else if (eq != std::string::npos && key == "minutes") {
            if (sawMinutes)
                return repeated("minutes");
            sawMinutes = true;
            const std::optional<double> minutes = host::parseNumber(value);
            if (!minutes || !(*minutes > 0.0) || *minutes > 60.0)
                return badValue(value, text::kWhatMinutes);
            o.minutes = *minutes;
        } else if (eq != std::string::npos && key == "bots") {
            if (sawBots)
                return repeated("bots");
            sawBots = true;
            const std::optional<long long> bots = host::parseInteger(value, 0, 1000);
            if (!bots)
                return badValue(value, text::kWhatBots);
            o.bots = static_cast<int>(*bots);
        } else if (eq != std::string::npos && key == "difficulty") {
            if (sawLevel)
                return repeated("difficulty");
            sawLevel = true;
            if (value == "easy")
                o.difficulty = Difficulty::Easy;
            else if (value == "normal")
                o.difficulty = Difficulty::Normal;
            else if (value == "hard")
                o.difficulty = Difficulty::Hard;
            else
                return badValue(value, text::kWhatDifficulty);
        } else {
            return Result::Error(fill(text::kErrBadOption, {{"option", a}}));
        }
    }
    std::string error;
    if (!start(o, &error))
        return Result::Error(error);
    return Result::Ok();
}

Result Match::matchShow() {
    if (!running()) {
        host_.log(text::kNoMatch);
        return Result::Ok();
    }
    const Play& p = *play_;
    auto minutes = [](double seconds) {
        const long long tenths = std::llround(seconds * 10.0);
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%lld:%02lld.%lld", tenths / 600, tenths / 10 % 60,
                      tenths % 10);
        return std::string(buffer);
    };
    host_.log(fill(text::kShow, {{"clock", clock()},
                                 {"blue", std::to_string(p.score[0])},
                                 {"orange", std::to_string(p.score[1])},
                                 {"played", minutes(p.elapsed)},
                                 {"length", minutes(p.length)},
                                 {"holding", p.holding ? text::kShowHolding : ""}}));
    const Vec2 ball = p.world.ballPosition(), rolling = p.world.ballVelocity();
    host_.log(fill(text::kShowBall,
                   {{"speed", std::to_string(std::lround(std::hypot(rolling.x, rolling.y)))},
                    {"x", std::to_string(std::lround(ball.x))},
                    {"y", std::to_string(std::lround(ball.y))}}));
    for (const Entry& e : p.entries) {
        const std::string driver =
            e.bot      ? fill(text::kDriverBot, {{"plan", Bot::planName(e.bot->plan())}})
            : e.driven ? std::string(text::kDriverDriven)
                       : std::string(text::kDriverNone);
        const char* team = e.team == 0 ? text::kBlue : text::kOrange;
        if (e.respawnAt >= 0.0) {
            host_.log(fill(
                text::kShowDemolished,
                {{"name", e.name},
                 {"team", team},
                 {"driver", driver},
                 {"seconds",
                  host::formatNumber(std::round((e.respawnAt - host_.now()) * 10.0) / 10.0)}}));
            continue;
        }
        // The car as the game has it now: one destroyed since the last step (`sim demolish`) is
        // gone already, though the world takes it out only at the next.
        if (!carIsCurrent(e) || !p.world.hasCar(e.index)) {
            host_.log(
                fill(text::kShowNoCar, {{"name", e.name}, {"team", team}, {"driver", driver}}));
            continue;
        }
        const Vector& v = e.car->velocity;
        const Vec2 at = p.world.position(e.index);
        const double speed =
            std::sqrt(static_cast<double>(v.X) * v.X + static_cast<double>(v.Y) * v.Y +
                      static_cast<double>(v.Z) * v.Z);
        host_.log(fill(text::kShowCar, {{"name", e.name},
                                        {"team", team},
                                        {"driver", driver},
                                        {"speed", std::to_string(std::llround(speed))},
                                        {"boost", std::to_string(std::lround(e.boost))},
                                        {"x", std::to_string(std::lround(at.x))},
                                        {"y", std::to_string(std::lround(at.y))}}));
    }
    return Result::Ok();
}

Result Match::cmdDrive(Args args) {
    if (!running())
        return Result::Error(fill(text::kErrNoMatch, {{"command", "sim drive"}}));
    if (!game_.findPlayer(args[0]))
        return Result::Error(fill(text::kErrUnknownPlayer, {{"name", args[0]}}));
    CarControls controls;
    const char* whats[2] = {text::kWhatThrottle, text::kWhatSteer};
    float* into[2] = {&controls.throttle, &controls.steer};
    for (int i = 0; i < 2; ++i) {
        const std::optional<float> value = host::parseFloat(args[1 + i]);
        if (!value || *value < -1.0f || *value > 1.0f) {
            return Result::Error(
                fill(text::kErrBadControl, {{"text", args[1 + i]}, {"what", whats[i]}}));
        }
        *into[i] = *value;
    }
    if (args.size() == 4) {
        if (args[3] != "boost")
            return Result::Error(fill(text::kErrBadBoost, {{"text", args[3]}}));
        controls.boost = true;
    }
    if (!drive(args[0], controls))
        return Result::Error(fill(text::kErrNotPlaying, {{"name", args[0]}}));
    host_.log(fill(text::kDriving, {{"clock", clock()},
                                    {"name", args[0]},
                                    {"throttle", host::formatNumber(controls.throttle)},
                                    {"steer", host::formatNumber(controls.steer)},
                                    {"boost", controls.boost ? text::kDrivingBoost : ""}}));
    return Result::Ok();
}

}  // namespace tarvel::match
