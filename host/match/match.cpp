// A live match (match.h). The `sim match` and `sim drive` commands are in commands.cpp.
//
// Index of this file:
// [SECTION] The field's places
// [SECTION] Start and end
// [SECTION] A step
// [SECTION] Events
// [SECTION] What the game hears and shows
// [SECTION] The recording
#include "match/match.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/console.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/timeouts.h"
#include "match/field.h"
#include "match/messages.h"
#include "match/play.h"

namespace tarvel::match {

using host::fill;

namespace {

//-----------------------------------------------------------------------------
// [SECTION] The field's places
//-----------------------------------------------------------------------------

// Where a team's cars stand at a kickoff, blue's (orange's are the same turned about the
// centre): the game's five spots, then a row behind them for larger teams.
Vec2 kickoffSpot(int team, int n) {
    static constexpr Vec2 kSpots[] = {{-2048.0f, -2560.0f},
                                      {2048.0f, -2560.0f},
                                      {-256.0f, -3840.0f},
                                      {256.0f, -3840.0f},
                                      {0.0f, -4608.0f}};
    Vec2 spot = n < 5 ? kSpots[n] : Vec2{static_cast<float>(n - 4) * 300.0f, -4900.0f};
    if (team == 1)
        spot = Vec2{-spot.x, -spot.y};
    return spot;
}

// Where a demolished car comes back: the game's four spots beside its own goal, facing the field.
Vec2 respawnSpot(int team, int n) {
    static constexpr float kX[] = {-2304.0f, 2304.0f, -2688.0f, 2688.0f};
    const Vec2 spot{kX[n % 4], -4608.0f};
    return team == 1 ? Vec2{-spot.x, -spot.y} : spot;
}

std::vector<BoostPad> boostPads() {
    static constexpr Vec2 kBig[] = {{-3072.0f, 0.0f},    {3072.0f, 0.0f},     {-3584.0f, -4096.0f},
                                    {3584.0f, -4096.0f}, {-3584.0f, 4096.0f}, {3584.0f, 4096.0f}};
    static constexpr Vec2 kSmall[] = {
        {0.0f, -4240.0f},     {-1792.0f, -4184.0f}, {1792.0f, -4184.0f},  {-940.0f, -3308.0f},
        {940.0f, -3308.0f},   {0.0f, -2816.0f},     {-3584.0f, -2484.0f}, {3584.0f, -2484.0f},
        {-1788.0f, -2300.0f}, {1788.0f, -2300.0f},  {-2048.0f, -1036.0f}, {0.0f, -1024.0f},
        {2048.0f, -1036.0f},  {-1024.0f, 0.0f},     {1024.0f, 0.0f},      {-2048.0f, 1036.0f},
        {0.0f, 1024.0f},      {2048.0f, 1036.0f},   {-1788.0f, 2300.0f},  {1788.0f, 2300.0f},
        {-3584.0f, 2484.0f},  {3584.0f, 2484.0f},   {0.0f, 2816.0f},      {-940.0f, 3308.0f},
        {940.0f, 3308.0f},    {-1792.0f, 4184.0f},  {1792.0f, 4184.0f},   {0.0f, 4240.0f}};
    std::vector<BoostPad> pads;
    for (const Vec2& p : kBig)
        pads.push_back(BoostPad{p, true, 0.0});
    for (const Vec2& p : kSmall)
        pads.push_back(BoostPad{p, false, 0.0});
    return pads;
}

float speedOf(const Vector& v) {
    return static_cast<float>(std::sqrt(static_cast<double>(v.X) * v.X +
                                        static_cast<double>(v.Y) * v.Y +
                                        static_cast<double>(v.Z) * v.Z));
}

std::string whole(double value) {
    if (!std::isfinite(value))
        return host::formatNumber(value);
    return std::to_string(std::llround(value));
}

const char* teamName(int team) {
    return team == 0 ? text::kBlue : text::kOrange;
}

bool sameBits(const Vector& a, const Vector& b) {
    return std::memcmp(&a, &b, sizeof(Vector)) == 0;
}

// A name as a recorded line gives it back.
std::string word(const std::string& name) {
    return host::consoleWord(name);
}

std::int64_t micros(double seconds) {
    return std::llround(seconds * 1e6);
}

// A seed for each bot, apart from the others'.
std::uint64_t botSeed(std::uint64_t seed, int car) {
    Random mix(seed ^ (0x5851f42d4c957f2dull * static_cast<std::uint64_t>(car + 1)));
    return mix.next();
}

}  // namespace

//-----------------------------------------------------------------------------
// [SECTION] Start and end
//-----------------------------------------------------------------------------

Match::Match(host::Host& host, sim::Game& game) : host_(host), game_(game) {
    registerCommands();
}

Match::~Match() {
    commands_.clear();
    if (play_ && !play_->over) {
        host_.setTicker(nullptr, 0);
        game_.setObserver(nullptr);
        game_.setMatchView({});
    }
}

bool Match::start(const MatchOptions& options, std::string* error) {
    if (inTick_) {
        *error = text::kErrInStep;
        return false;
    }
    if (running()) {
        *error = text::kErrPlaying;
        return false;
    }
    if (!game_.server()) {
        *error = text::kErrNoGame;
        return false;
    }
    // The players NvM adds, their names checked before any joins.
    std::vector<std::pair<std::string, int>> added;
    for (int i = 0; i < std::max(options.blue, options.orange); ++i) {
        if (i < options.blue)
            added.emplace_back("blue" + std::to_string(i + 1), 0);
        if (i < options.orange)
            added.emplace_back("orange" + std::to_string(i + 1), 1);
    }
    for (const auto& [name, team] : added) {
        if (game_.findPlayer(name)) {
            *error = fill(text::kErrNameTaken, {{"name", name}});
            return false;
        }
    }
    int cars = static_cast<int>(added.size());
    for (const game::Pri* pri : game_.players()) {
        if (pri->car && !pri->spectator && pri->team <= 1)
            ++cars;
    }
    if (cars == 0) {
        *error = text::kErrNoCars;
        return false;
    }
    if (options.bots > cars) {
        *error = fill(text::kErrTooManyBots,
                      {{"bots", std::to_string(options.bots)}, {"cars", std::to_string(cars)}});
        return false;
    }

    last_.clear();
    steps_ = 0;
    play_ = std::make_unique<Play>(cars);
    Play& p = *play_;
    p.options = options;
    p.start = host_.now();
    recorded_ = micros(p.start);
    recordingOpen_ = recorder_ != nullptr;
    record(fill(text::kRecordedStart, {{"seed", std::to_string(options.seed)}}));
    p.length = options.minutes * 60.0;
    p.game = game_.gameSerial();
    p.pads = boostPads();
    for (const auto& [name, team] : added) {
        // The same path as the command, and its line.
        const std::string line =
            fill("sim player {name} team={team}", {{"name", name}, {"team", std::to_string(team)}});
        host_.execute(line);
        record(line);
    }
    const std::vector<game::Pri*>& players = game_.players();
    p.byPlace.assign(players.size(), -1);
    const int bots = options.bots < 0 ? cars : options.bots;
    int blue = 0, orange = 0;
    for (std::size_t place = 0; place < players.size(); ++place) {
        game::Pri* pri = players[place];
        if (!pri->car || pri->spectator || pri->team > 1)
            continue;
        Entry e;
        e.place = place;
        e.pri = pri;
        e.name = pri->name ? pri->name->text : std::string();
        e.team = pri->team;
        e.index = static_cast<int>(p.entries.size());
        e.known = pri->car->velocity;
        if (e.index >= cars - bots)
            e.bot.emplace(e.index, botSeed(options.seed, e.index), options.difficulty);
        e.stats.name = e.name;
        e.stats.team = e.team;
        (e.team == 0 ? blue : orange) += 1;
        p.byPlace[place] = e.index;
        p.entries.push_back(std::move(e));
    }
    p.scene.cars.resize(p.entries.size());
    p.scene.pads = &p.pads;

    static constexpr const char* kDifficulties[] = {"easy", "normal", "hard"};
    host_.log(fill(text::kStarted,
                   {{"blue", std::to_string(blue)},
                    {"orange", std::to_string(orange)},
                    {"minutes", host::formatNumber(options.minutes)},
                    {"seed", std::to_string(options.seed)},
                    {"bots", std::to_string(bots)},
                    {"difficulty", kDifficulties[static_cast<int>(options.difficulty)]}}));
    game_.setObserver(this);
    game_.setMatchView([this](sim::MatchView& view) { fillView(view); });
    host_.setTicker(this, field::kStepsPerSecond);
    kickoff();
    return true;
}

void Match::stop() {
    if (running())
        finish(text::kStopped);
}

void Match::finish(const char* line) {
    Play& p = *play_;
    if (!p.gameGone)
        recordUpTo(false);
    record(text::kRecordedEnd);
    const std::string blue = std::to_string(p.score[0]), orange = std::to_string(p.score[1]);
    host_.log(fill(line, {{"clock", clock()}, {"blue", blue}, {"orange", orange}}));
    note(fill(text::kEndNote, {{"blue", blue}, {"orange", orange}}));
    last_.clear();
    for (const Entry& e : p.entries) {
        const PlayerSummary& s = e.stats;
        const std::string given = std::to_string(s.bumpsGiven),
                          taken = std::to_string(s.bumpsTaken),
                          boosts = std::to_string(s.boostsReceived), top = whole(s.topSpeed),
                          demolitions = std::to_string(s.demolitions),
                          demolished = std::to_string(s.demolished),
                          goals = std::to_string(s.goals);
        for (const char* pattern : {text::kSummary, text::kSummaryNote}) {
            const std::string line = fill(pattern, {{"name", s.name},
                                                    {"team", teamName(s.team)},
                                                    {"given", given},
                                                    {"taken", taken},
                                                    {"boosts", boosts},
                                                    {"top", top},
                                                    {"demolitions", demolitions},
                                                    {"demolished", demolished},
                                                    {"goals", goals}});
            if (pattern == text::kSummary)
                host_.log(line);
            else
                note(line, &e);
        }
        last_.push_back(s);
    }
    host_.setTicker(nullptr, 0);
    game_.setObserver(nullptr);
    game_.setMatchView({});
    p.over = true;
    if (!inTick_)
        play_.reset();
}

bool Match::reached(double time) const {
    // The clock counts whole microseconds: within half of one of it is it.
    return host_.now() >= time - 5e-7;
}

bool Match::running() const {
    return play_ && !play_->over;
}

const World* Match::world() const {
    return running() ? &play_->world : nullptr;
}

double Match::elapsed() const {
    return play_ ? play_->elapsed : 0.0;
}

int Match::score(int team) const {
    return play_ && (team == 0 || team == 1) ? play_->score[team] : 0;
}

std::vector<PlayerSummary> Match::summary() const {
    if (!running())
        return last_;
    std::vector<PlayerSummary> out;
    for (const Entry& e : play_->entries)
        out.push_back(e.stats);
    return out;
}

std::vector<const game::Pri*> Match::players() const {
    std::vector<const game::Pri*> out;
    if (running()) {
        for (const Entry& e : play_->entries)
            out.push_back(e.pri);
    }
    return out;
}

bool Match::drive(std::string_view name, const CarControls& controls) {
    if (!running())
        return false;
    for (Entry& e : play_->entries) {
        if (e.name == name) {
            e.bot.reset();
            e.controls = controls;
            e.driven = true;
            return true;
        }
    }
    return false;
}

std::string Match::clock() const {
    const std::int64_t ms = play_ ? std::llround((host_.now() - play_->start) * 1000.0) : 0;
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%lld:%02lld.%03lld", static_cast<long long>(ms / 60000),
                  static_cast<long long>(ms / 1000 % 60), static_cast<long long>(ms % 1000));
    return buffer;
}

//-----------------------------------------------------------------------------
// [SECTION] A step
//-----------------------------------------------------------------------------

void Match::tick() {
    if (!running())
        return;
    inTick_ = true;
    Play& p = *play_;
    takeRecords();
    if (p.holding && reached(p.holdUntil)) {
        p.holding = false;
        host_.log(fill(text::kGo, {{"clock", clock()}}));
    }
    if (p.holding) {
        for (Entry& e : p.entries) {
            if (p.world.hasCar(e.index))
                placeAtKickoff(e);
        }
        p.world.placeBall(Vec2{});
    } else {
        control();
    }
    p.world.step();
    ++steps_;
    giveRecords();
    if (!p.holding) {
        takePads();
        p.elapsed += field::kStepSeconds;
    }
    // Each kind of event may run plug-ins, which may end the match or its game.
    if (bumps() && goal() && respawns() && running() && p.elapsed >= p.length - 1e-9)
        finish(text::kFullTime);
    if (running())
        game_.fieldChanged();
    inTick_ = false;
    if (play_ && play_->over)
        play_.reset();
}

bool Match::carIsCurrent(const Entry& e) const {
    return e.car && e.pri->car == e.car && game_.carNumber(e.car) == e.carNumber;
}

// What was written to the records between the steps becomes the bodies'.
void Match::takeRecords() {
    Play& p = *play_;
    for (Entry& e : p.entries) {
        game::Car* car = e.pri->car;
        if (!car) {
            // Demolished (by the match, or by `sim demolish`).
            if (p.world.hasCar(e.index))
                e.wreck = p.world.position(e.index);
            p.world.removeCar(e.index);
            if (e.car && e.respawnAt < 0.0)
                e.respawnAt = host_.now() + field::kRespawnSeconds;
            e.car = nullptr;
            e.carNumber = 0;
            continue;
        }
        if (car != e.car || game_.carNumber(car) != e.carNumber || !p.world.hasCar(e.index)) {
            // A car the match has not placed yet (`sim respawn`): it comes in where a respawn
            // would put it.
            e.car = car;
            e.carNumber = game_.carNumber(car);
            e.respawnAt = -1.0;
            if (p.holding)
                placeAtKickoff(e);
            else
                placeAtRespawn(e);
            continue;
        }
        if (!sameBits(car->velocity, e.written))
            p.world.setVelocity(e.index, Vec2{car->velocity.X, car->velocity.Y});
    }
}

void Match::control() {
    Play& p = *play_;
    p.scene.now = host_.now();
    p.scene.ball = p.world.ballPosition();
    p.scene.ballVelocity = p.world.ballVelocity();
    for (const Entry& e : p.entries) {
        CarState& s = p.scene.cars[static_cast<std::size_t>(e.index)];
        s.onField = p.world.hasCar(e.index);
        s.team = e.team;
        s.boost = e.boost;
        if (s.onField) {
            s.position = p.world.position(e.index);
            s.velocity = p.world.velocity(e.index);
            s.yaw = p.world.yaw(e.index);
        }
    }
    for (Entry& e : p.entries) {
        if (!p.world.hasCar(e.index))
            continue;
        const CarControls controls = e.bot ? e.bot->control(p.scene) : e.controls;
        e.boosting = controls.boost && e.boost > 0.0f;
        p.world.drive(e.index, controls, e.boost > 0.0f);
        if (e.boosting)
            e.boost = std::max(
                0.0f, e.boost - field::kBoostPerSecond * static_cast<float>(field::kStepSeconds));
    }
}

// The bodies' velocities become the records': what GetVelocity reads until the next step.
void Match::giveRecords() {
    Play& p = *play_;
    for (Entry& e : p.entries) {
        if (!e.car || !p.world.hasCar(e.index))
            continue;
        const Vec2 v = p.world.velocity(e.index);
        const Vector now(v.x, v.y, 0.0f);
        if (!sameBits(now, e.car->velocity)) {
            e.car->velocity = now;
            game_.playerChanged(e.place);
        }
        e.written = now;
        e.stats.topSpeed = std::max(e.stats.topSpeed, speedOf(now));
    }
}

void Match::takePads() {
    Play& p = *play_;
    const double now = host_.now();
    for (BoostPad& pad : p.pads) {
        if (pad.upAt > now)
            continue;
        const float reach = pad.big ? field::kBigPadRadius : field::kSmallPadRadius;
        for (Entry& e : p.entries) {
            if (e.boost >= 100.0f || !p.world.hasCar(e.index))
                continue;
            const Vec2 at = p.world.position(e.index);
            const float dx = at.x - pad.position.x, dy = at.y - pad.position.y;
            if (dx * dx + dy * dy > reach * reach)
                continue;
            e.boost = std::min(100.0f,
                               e.boost + (pad.big ? field::kBigPadAmount : field::kSmallPadAmount));
            pad.upAt = now + (pad.big ? field::kBigPadRespawn : field::kSmallPadRespawn);
            break;
        }
    }
}

//-----------------------------------------------------------------------------
// [SECTION] Events
//-----------------------------------------------------------------------------

bool Match::bumps() {
    Play& p = *play_;
    for (int car : p.world.ballTouches())
        p.lastTouch = car;
    for (const BumpContact& bump : p.world.bumps()) {
        Entry& caller = p.entries[static_cast<std::size_t>(bump.caller)];
        Entry& hit = p.entries[static_cast<std::size_t>(bump.hit)];
        // Either may have gone in an earlier event of this step.
        if (!carIsCurrent(caller) || !carIsCurrent(hit) || !p.world.hasCar(hit.index))
            continue;
        recordUpTo(false);
        record(fill("sim bump {caller} {hit}",
                    {{"caller", word(caller.name)}, {"hit", word(hit.name)}}));
        host_.log(fill(text::kBump, {{"clock", clock()},
                                     {"caller", caller.name},
                                     {"hit", hit.name},
                                     {"speed", whole(bump.closingSpeed)}}));
        ++caller.stats.bumpsGiven;
        ++hit.stats.bumpsTaken;
        game_.bump(reinterpret_cast<std::uintptr_t>(caller.car),
                   reinterpret_cast<std::uintptr_t>(hit.car));
        if (!running())
            return false;
        const bool demolishes =
            bump.callerSpeed >= field::kSupersonicSpeed && caller.team != hit.team;
        if (!demolishes || !carIsCurrent(hit))
            continue;
        recordUpTo(false);
        record("sim demolish " + word(hit.name));
        host_.log(fill(text::kDemolition,
                       {{"clock", clock()}, {"caller", caller.name}, {"hit", hit.name}}));
        ++caller.stats.demolitions;
        ++hit.stats.demolished;
        game_.demolish(*hit.pri);
        hit.wreck = p.world.position(hit.index);
        p.world.removeCar(hit.index);
        hit.car = nullptr;
        hit.carNumber = 0;
        hit.respawnAt = host_.now() + field::kRespawnSeconds;
    }
    return running();
}

bool Match::goal() {
    Play& p = *play_;
    if (p.holding)
        return true;
    const Vec2 ball = p.world.ballPosition();
    const float line = field::kHalfLength + field::kBallRadius;
    if (std::fabs(ball.x) > field::kGoalHalfWidth || std::fabs(ball.y) <= line)
        return true;
    const int team = ball.y > 0.0f ? 0 : 1;  // over orange's line: blue scores
    ++p.score[team];
    std::string by;
    if (p.lastTouch >= 0) {
        Entry& scorer = p.entries[static_cast<std::size_t>(p.lastTouch)];
        if (scorer.team == team) {
            ++scorer.stats.goals;
            by = fill(text::kGoalBy, {{"name", scorer.name}});
        } else {
            by = fill(text::kGoalOwn, {{"name", scorer.name}});
        }
    }
    const std::string blue = std::to_string(p.score[0]), orange = std::to_string(p.score[1]);
    host_.log(fill(text::kGoal, {{"clock", clock()},
                                 {"team", teamName(team)},
                                 {"by", by},
                                 {"blue", blue},
                                 {"orange", orange}}));
    note(fill(text::kGoalNote,
              {{"team", teamName(team)}, {"by", by}, {"blue", blue}, {"orange", orange}}));
    kickoff();
    return running();
}

bool Match::respawns() {
    Play& p = *play_;
    for (Entry& e : p.entries) {
        if (e.respawnAt < 0.0 || !reached(e.respawnAt) || e.pri->car)
            continue;
        e.respawnAt = -1.0;
        recordUpTo(false);
        record("sim respawn " + word(e.name));
        game::Car* car = game_.respawn(*e.pri);
        e.car = car;
        e.carNumber = game_.carNumber(car);
        e.known = car->velocity;
        placeAtRespawn(e);
        host_.log(
            fill(text::kRespawn,
                 {{"clock", clock()}, {"name", e.name}, {"car", std::to_string(e.carNumber)}}));
        if (!running())
            return false;
    }
    return true;
}

void Match::placeAtKickoff(Entry& e) {
    int n = 0;
    for (const Entry& other : play_->entries) {
        if (&other == &e)
            break;
        if (other.team == e.team)
            ++n;
    }
    const Vec2 spot = kickoffSpot(e.team, n);
    play_->world.placeCar(e.index, spot, std::atan2(-spot.y, -spot.x));
    e.written = Vector(0.0f, 0.0f, 0.0f);
    if (e.car)
        e.car->velocity = e.written;
}

void Match::placeAtRespawn(Entry& e) {
    const float yaw = e.team == 0 ? 1.5707964f : -1.5707964f;
    play_->world.placeCar(e.index, respawnSpot(e.team, e.index), yaw);
    e.written = Vector(0.0f, 0.0f, 0.0f);
    if (e.car)
        e.car->velocity = e.written;
    game_.playerChanged(e.place);
}

void Match::kickoff() {
    Play& p = *play_;
    p.holding = true;
    p.holdUntil = host_.now() + field::kCountdownSeconds;
    p.lastTouch = -1;
    p.world.placeBall(Vec2{});
    for (Entry& e : p.entries) {
        // A car that waits to respawn comes back for the kickoff.
        if (!e.pri->car && e.respawnAt >= 0.0) {
            e.respawnAt = -1.0;
            recordUpTo(false);
            record("sim respawn " + word(e.name));
            game::Car* car = game_.respawn(*e.pri);
            e.car = car;
            e.carNumber = game_.carNumber(car);
            e.known = car->velocity;
            host_.log(
                fill(text::kRespawn,
                     {{"clock", clock()}, {"name", e.name}, {"car", std::to_string(e.carNumber)}}));
        }
        e.boost = field::kKickoffBoost;
        if (e.pri->car) {
            e.car = e.pri->car;
            e.carNumber = game_.carNumber(e.car);
            placeAtKickoff(e);
            game_.playerChanged(e.place);
        }
    }
    for (BoostPad& pad : p.pads)
        pad.upAt = 0.0;
    recordUpTo(false);
    record("sim countdown");
    host_.log(fill(text::kKickoff, {{"clock", clock()}}));
    game_.countdown();
}

//-----------------------------------------------------------------------------
// [SECTION] What the game hears and shows
//-----------------------------------------------------------------------------

void Match::carWritten(std::size_t place, const Vector& before, const Vector& after,
                       std::string_view writer) {
    if (!running() || place >= play_->byPlace.size() || play_->byPlace[place] < 0)
        return;
    Entry& e = play_->entries[static_cast<std::size_t>(play_->byPlace[place])];
    e.known = after;  // the plug-in writes it again when the recording plays
    ++e.stats.boostsReceived;
    e.stats.topSpeed = std::max(e.stats.topSpeed, speedOf(after));
    e.boostedAt = host_.now();
    host_.log(fill(text::kWrite,
                   {{"clock", clock()},
                    {"writer", writer.empty() ? std::string_view(text::kHostWriter) : writer},
                    {"name", e.name},
                    {"before", whole(speedOf(before))},
                    {"after", whole(speedOf(after))}}));
}

void Match::gameEnding() {
    if (!running())
        return;
    // Its records go right after this: nothing of the match may touch them again.
    play_->gameGone = true;
    finish(text::kGameEnded);
}

void Match::note(const std::string& text, const Entry* entry) {
    if (entry)
        game_.matchNote(text, entry->name, entry->team);
    else
        game_.matchNote(text);
}

void Match::fillView(sim::MatchView& view) const {
    if (!running()) {
        view.running = false;
        view.cars.clear();
        return;
    }
    const Play& p = *play_;
    view.running = true;
    view.holding = p.holding;
    view.elapsed = p.elapsed;
    view.length = p.length;
    view.score[0] = p.score[0];
    view.score[1] = p.score[1];
    const Vec2 ball = p.world.ballPosition();
    view.ball[0] = ball.x;
    view.ball[1] = ball.y;
    view.cars.assign(p.byPlace.size(), sim::CarPose{});
    for (const Entry& e : p.entries) {
        sim::CarPose& pose = view.cars[e.place];
        pose.driven = !e.bot.has_value();
        pose.boost = e.boost;
        pose.boostedAt = e.boostedAt;
        pose.demolished = e.respawnAt >= 0.0;
        pose.onField = p.world.hasCar(e.index);
        if (!pose.onField) {
            if (pose.demolished) {
                pose.x = e.wreck.x;
                pose.y = e.wreck.y;
            }
            continue;
        }
        const Vec2 at = p.world.position(e.index);
        const Vec2 v = p.world.velocity(e.index);
        pose.x = at.x;
        pose.y = at.y;
        pose.yaw = p.world.yaw(e.index);
        pose.boosting = e.boosting;
        pose.supersonic = std::sqrt(v.x * v.x + v.y * v.y) >= field::kSupersonicSpeed;
    }
}

//-----------------------------------------------------------------------------
// [SECTION] The recording
//-----------------------------------------------------------------------------

void Match::record(const std::string& line) {
    if (recorder_)
        recorder_(line);
}

void Match::recordUpTo(bool always) {
    if (!recorder_ || !recordingOpen_)
        return;
    if (running()) {
        for (Entry& e : play_->entries) {
            if (!carIsCurrent(e) || sameBits(e.car->velocity, e.known))
                continue;
            const Vector& v = e.car->velocity;
            e.known = v;
            record(fill("sim velocity {name} {x} {y} {z}", {{"name", word(e.name)},
                                                            {"x", host::formatNumber(v.X)},
                                                            {"y", host::formatNumber(v.Y)},
                                                            {"z", host::formatNumber(v.Z)}}));
        }
    }
    const std::int64_t now = micros(host_.now());
    if (now > recorded_ || always) {
        record("sim wait " +
               host::Timeouts::formatSeconds(std::max<std::int64_t>(0, now - recorded_)));
        recorded_ = std::max(recorded_, now);
    }
}

void Match::recordUpToNow() {
    if (inTick_)
        return;
    recordUpTo(false);
    if (!running())
        recordingOpen_ = false;
}

void Match::timeoutDue() {
    if (running())
        recordUpTo(true);
}

}  // namespace tarvel::match
