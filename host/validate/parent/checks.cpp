// The checks' scripts.
//
// Index of this file:
// [SECTION] Values: the values every variable is set to
// [SECTION] record
// [SECTION] load-unload
// [SECTION] variables
// [SECTION] game-events
// [SECTION] settings-panel
// [SECTION] messages
// [SECTION] match
// [SECTION] Discovery, the list of checks, the reference plug-in's script
#include "validate/parent/checks.h"

#include <algorithm>
#include <cstdio>

#include "core/console.h"
#include "core/numbers.h"
#include "validate/parent/messages.h"
#include "validate/reference/reference.h"

namespace tarvel::validate {

namespace {

using Script = std::vector<std::string>;

// Host-clock seconds that let a plug-in's start-up finish (an install, a retry).
constexpr const char* kSettle = "sim wait 10";
// The game idles a moment, the plug-in loaded: what its own threads do meanwhile is theirs.
constexpr const char* kIdle = "validate idle 50";
// A script's length stays within what a check's time allows, however many variables a plug-in
// has: each cycle of activity sets this many of them at most (chosen by the seed), and the
// variables check reads every variable once, then gives its full set of values, in as many
// rounds as this many lines per strictness step hold, to every variable or a seeded few.
constexpr std::size_t kActivityVariables = 64;
constexpr std::size_t kVariableLinesPerStep = 20000;

std::string quoted(const std::string& value) {
    return host::quotedConsoleWord(value);
}

std::string integer(long long value) {
    return std::to_string(value);
}

std::string decimal(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

bool isSwitch(const Discovery::Variable& v) {
    return (v.min == "0" && v.max == "1") || v.defaultValue == "0" || v.defaultValue == "1";
}

//-----------------------------------------------------------------------------
// [SECTION] Values: the values every variable is set to
//-----------------------------------------------------------------------------

// Texts no console value should choke on. None holds a line end, which a console line cannot
// carry inside a value.
std::vector<std::string> hostileTexts() {
    return {"",
            " ",
            "abc",
            "0x10",
            "1,5",
            "+1",
            "-",
            "--1",
            "1e",
            ".",
            "1..2",
            "\x01\x02\x03",
            "\x7f",
            "\xff\xfe\xfd",
            "\xc3\xa4\xe2\x82\xac",
            "%s%s%n%x",
            "{name}{value}{}",
            "\\\\..\\..",
            "'; plugin unload all",
            ";",
            "// not a comment",
            std::string(4096, 'a'),
            std::string(400, '9')};
}

// Every kind of number for a variable with these limits.
std::vector<std::string> numbersFor(const Discovery::Variable& v) {
    std::vector<std::string> out = {"0",      "-0",    "1",        "-1",           "0.5",   "1e39",
                                    "-1e39",  "3e38",  "-3e38",    "3.4028235e38", "1e308", "1e309",
                                    "-1e309", "1e-45", "1e-38",    "-1e-45",       "nan",   "NaN",
                                    "inf",    "-inf",  "Infinity", "1e-400",       "0.069", "2"};
    for (const std::string& limit : {v.min, v.max}) {
        if (limit == "-")
            continue;
        const double x = host::parseNumber(limit).value_or(0.0);
        for (double d : {x, x - 1, x + 1, x - 1e-6, x + 1e-6, x * 2, -x})
            out.push_back(decimal(d));
    }
    return out;
}

std::string randomNumber(Rng& rng) {
    // Across the whole range of a float and beyond, by exponent.
    const int exponent = static_cast<int>(rng.below(90)) - 46;
    const double mantissa = 1.0 + rng.fraction() * 9.0;
    char text[64];
    std::snprintf(text, sizeof text, "%s%.3fe%d", rng.chance(30) ? "-" : "", mantissa, exponent);
    return text;
}

// A value a variable may well hold in play: inside its limits where it has them.
std::string playValue(const Discovery::Variable& v, Rng& rng) {
    const double lo = v.min == "-" ? 0.0 : host::parseNumber(v.min).value_or(0.0);
    const double hi =
        v.max == "-" ? std::max(lo + 2.0, 2.0) : host::parseNumber(v.max).value_or(lo + 2.0);
    if (isSwitch(v))
        return rng.chance(50) ? "1" : "0";
    return decimal(lo + (std::min(hi, lo + 2.0) - lo) * rng.fraction());
}

template <typename T>
void shuffle(std::vector<T>& items, Rng& rng) {
    for (std::size_t i = items.size(); i > 1; --i)
        std::swap(items[i - 1], items[rng.below(i)]);
}

// The variables a cycle of activity sets: all of them, or a seeded few of a plug-in with many.
std::vector<const Discovery::Variable*> someVariables(const Discovery& found, Rng& rng) {
    std::vector<const Discovery::Variable*> chosen;
    for (const auto& v : found.variables)
        chosen.push_back(&v);
    if (chosen.size() > kActivityVariables) {
        for (std::size_t i = 0; i < kActivityVariables; ++i)
            std::swap(chosen[i], chosen[i + rng.below(chosen.size() - i)]);
        chosen.resize(kActivityVariables);
    }
    return chosen;
}

void switchOn(Script& s, const std::vector<const Discovery::Variable*>& variables) {
    for (const Discovery::Variable* v : variables) {
        if (isSwitch(*v))
            s.push_back(v->name + " 1");
    }
}

//-----------------------------------------------------------------------------
// [SECTION] record
//-----------------------------------------------------------------------------

Script recordScript(const std::string& p, const Discovery&, Rng&, int strictness) {
    Script s = {"validate entries " + p};
    for (int i = 0; i < std::max(1, strictness / 3); ++i) {
        s.push_back("plugin load " + p);
        s.push_back("validate reread " + p);
        s.push_back("plugin unload " + p);
        s.push_back("validate closed " + p);
        s.push_back("validate entries " + p);
    }
    return s;
}

//-----------------------------------------------------------------------------
// [SECTION] load-unload
//-----------------------------------------------------------------------------

void activity(Script& s, const Discovery& found, Rng& rng) {
    const std::vector<const Discovery::Variable*> chosen = someVariables(found, rng);
    for (const Discovery::Variable* v : chosen)
        s.push_back(v->name + " " + playValue(*v, rng));
    switchOn(s, chosen);
    s.push_back("sim game local");
    s.push_back("sim player a");
    s.push_back("sim player b");
    s.push_back("sim velocity a 100 0 " + integer(static_cast<long long>(rng.below(500))));
    s.push_back("sim velocity b 0 100 0");
    s.push_back("sim bump a b");
    s.push_back("sim bump b a");
    s.push_back("sim countdown");
    for (const std::string& hook : found.hooks)
        s.push_back("validate run " + quoted(hook) + " a");
    s.push_back("sim bump a b");  // its timeout is still pending at the unload
    if (rng.chance(30))
        s.push_back("sim wait " + decimal(rng.fraction() * 0.1));
}

Script loadUnload(const std::string& p, const Discovery& found, Rng& rng, int strictness) {
    Script s = {"plugin load " + p, kSettle, "plugin unload " + p, "validate leftovers " + p,
                "validate closed " + p};
    // The same module file under a second name (a link the validator puts beside it) while it
    // is loaded: one module, one instance, whatever the names.
    s.push_back("plugin load " + p);
    s.push_back("validate twin " + p);
    activity(s, found, rng);
    s.push_back("sim wait 1");
    s.push_back(kIdle);
    s.push_back("plugin unload " + p);
    s.push_back("validate closed " + p);
    const int cycles = 100 * strictness;
    const int warmUp = 3;
    for (int i = 0; i < cycles + warmUp; ++i) {
        if (i == warmUp)
            s.push_back("validate rss mark");
        s.push_back("plugin load " + p);
        activity(s, found, rng);
        s.push_back("plugin unload " + p);
        s.push_back("validate leftovers " + p);
        s.push_back("validate closed " + p);
        // Nothing of it may run now: its hooks, timeouts and callbacks went with it.
        s.push_back("sim bump a b");
        s.push_back("sim countdown");
        for (const std::string& hook : found.hooks)
            s.push_back("validate run " + quoted(hook) + " a");
        for (const std::string& v : found.listened)
            s.push_back(v + " " + quoted("[" + found.className + "][0]after unload"));
        s.push_back("sim wait 5");
    }
    s.push_back("validate rss report 64");
    s.push_back("plugin load " + p);
    s.push_back("plugin unload " + p);
    return s;
}

//-----------------------------------------------------------------------------
// [SECTION] variables
//-----------------------------------------------------------------------------

Script variables(const std::string& p, const Discovery& found, Rng& rng, int strictness) {
    Script s = {"plugin load " + p, kSettle};
    // Every variable read once: its limits, default and reading.
    for (const auto& v : found.variables)
        s.push_back("validate read " + v.name);
    // Then every kind of value, on every variable where the budget holds them all, else on a
    // seeded few (about 2.4 lines a value, some 45 values a variable in a round).
    const std::size_t round = 110;
    const std::size_t budget = kVariableLinesPerStep * static_cast<std::size_t>(strictness);
    std::vector<const Discovery::Variable*> chosen;
    for (const auto& v : found.variables)
        chosen.push_back(&v);
    const std::size_t fit = std::max<std::size_t>(1, budget / round);
    if (chosen.size() > fit) {
        for (std::size_t i = 0; i < fit; ++i)
            std::swap(chosen[i], chosen[i + rng.below(chosen.size() - i)]);
        chosen.resize(fit);
    }
    const int rounds = static_cast<int>(
        std::clamp<std::size_t>(chosen.empty() ? 1 : budget / (chosen.size() * round), 1,
                                4 * static_cast<std::size_t>(strictness)));
    const std::vector<std::string> texts = hostileTexts();
    for (int r = 0; r < rounds; ++r) {
        for (const Discovery::Variable* v : chosen) {
            std::vector<std::string> values = numbersFor(*v);
            values.insert(values.end(), texts.begin(), texts.end());
            for (int i = 0; i < 8; ++i)
                values.push_back(randomNumber(rng));
            shuffle(values, rng);
            for (const std::string& value : values) {
                s.push_back(v->name + " " + quoted(value));
                s.push_back("validate read " + v->name);
                if (rng.chance(40)) {
                    static const std::vector<std::string> kinds = {"float", "int", "text"};
                    s.push_back("validate render-set " + v->name + " " + rng.pick(kinds) + " " +
                                quoted(value));
                }
            }
            s.push_back(v->name);
        }
    }
    s.push_back("plugin unload " + p);
    return s;
}

//-----------------------------------------------------------------------------
// [SECTION] game-events
//-----------------------------------------------------------------------------

struct Player {
    std::string name;
    bool car = true;
};

Script gameEvents(const std::string& p, const Discovery& found, Rng& rng, int strictness) {
    Script s = {"plugin load " + p, kSettle};
    switchOn(s, someVariables(found, rng));
    static const std::vector<std::string> kinds = {"local",    "online 24", "online 24", "online 1",
                                                   "online 0", "replay",    "local",     "none"};
    static const std::vector<std::string> shapes = {"",
                                                    "",
                                                    "",
                                                    " spectator",
                                                    " team=255",
                                                    " shortcut=0",
                                                    " shortcut=9",
                                                    " shortcut=1",
                                                    " shortcut=8",
                                                    " nocar",
                                                    " team=1 shortcut=2"};
    static const std::vector<std::string> waits = {"0",   "0.01", "0.05", "0.069", "0.07",
                                                   "0.1", "0.3",  "1",    "2.5"};
    const int rounds = 30 * strictness;
    const int events = 200;
    for (int round = 0; round < rounds; ++round) {
        const std::string kind = rng.pick(kinds);
        s.push_back("sim game " + kind);
        std::vector<Player> players;
        if (kind != "none") {
            const int count = 1 + static_cast<int>(rng.below(7));
            for (int i = 0; i < count; ++i) {
                Player player{"p" + std::to_string(i)};
                const std::string shape = rng.pick(shapes);
                player.car = shape != " nocar";
                s.push_back("sim player " + player.name + shape);
                if (player.car)
                    s.push_back("sim velocity " + player.name + " " +
                                integer(static_cast<long long>(rng.below(4000)) - 2000) + " " +
                                integer(static_cast<long long>(rng.below(4000)) - 2000) + " " +
                                integer(static_cast<long long>(rng.below(1000))));
                players.push_back(player);
            }
        }
        auto operand = [&]() -> std::string {
            if (players.empty() || rng.chance(15))
                return rng.chance(50) ? "null" : "bogus";
            return rng.pick(players).name;
        };
        for (int e = 0; e < events; ++e) {
            const std::uint64_t roll = rng.below(100);
            if (roll < 40 && !players.empty()) {
                s.push_back("sim bump " + operand() + " " + operand());
            } else if (roll < 55) {
                s.push_back("sim wait " + rng.pick(waits));
            } else if (roll < 60) {
                s.push_back("sim countdown");
            } else if (roll < 65 && !players.empty()) {
                // The old car is freed while a boost for it may be pending.
                s.push_back("sim respawn " + rng.pick(players).name);
            } else if (roll < 70 && !players.empty()) {
                s.push_back("sim velocity " + rng.pick(players).name + " " +
                            integer(static_cast<long long>(rng.below(2000))) + " 0 0");
            } else if (roll < 78 && !found.variables.empty()) {
                const auto& v = rng.pick(found.variables);
                // Now and then a value whose boost no float can hold.
                s.push_back(v.name + " " +
                            (rng.chance(10) ? std::string("3e38") : playValue(v, rng)));
            } else if (roll < 86 && !found.hooks.empty()) {
                // A caller that is null, bogus or live, and no parameter block at all or one
                // that is freed right after the call.
                s.push_back("validate run " + quoted(rng.pick(found.hooks)) + " " + operand() +
                            " " + (rng.chance(50) ? std::string("none") : operand()));
            } else if (roll < 88) {
                switchOn(s, someVariables(found, rng));
            } else if (roll < 90 && kind != "none") {
                // Everybody leaves with the game, boosts still pending; the same names join the
                // next one (their old records are freed).
                s.push_back("sim game " + kind);
                for (const Player& player : players)
                    s.push_back("sim player " + player.name + (player.car ? "" : " nocar"));
            } else if (!players.empty()) {
                s.push_back("sim bump " + rng.pick(players).name + " " + rng.pick(players).name);
            }
        }
        s.push_back("sim wait 3");
    }
    s.push_back(kIdle);
    s.push_back("plugin unload " + p);
    return s;
}

//-----------------------------------------------------------------------------
// [SECTION] settings-panel
//-----------------------------------------------------------------------------

Script settingsPanel(const std::string& p, const Discovery& found, Rng& rng, int strictness) {
    Script s = {"plugin load " + p, kSettle, "validate idle-frames 3"};
    std::vector<std::string> labels = found.checkboxes;
    labels.insert(labels.end(), found.sliders.begin(), found.sliders.end());
    static const std::vector<std::string> typed = {"0.5", "1e39", "nan",    "-1",   "abc",
                                                   "",    "2",    "0.0001", "99999"};
    // Frames with the button up and nothing moving have no input: every one of them is watched
    // for sets.
    bool pressed = false;
    const int actions = 300 * strictness;
    for (int i = 0; i < actions; ++i) {
        const std::uint64_t roll = rng.below(100);
        if (roll < 15 && !labels.empty()) {
            s.push_back("ui hover " + quoted(rng.pick(labels)));
            pressed = false;  // a hover lets a held button go first
        } else if (roll < 30 && !found.checkboxes.empty()) {
            s.push_back("ui click " + quoted(rng.pick(found.checkboxes)));
            pressed = false;
        } else if (roll < 45 && !found.sliders.empty()) {
            s.push_back("ui drag " + quoted(rng.pick(found.sliders)) + " " +
                        decimal(rng.fraction() * 2.0 - 0.5) + " " + decimal(rng.fraction()));
            pressed = false;
        } else if (roll < 52 && !found.sliders.empty()) {
            s.push_back("ui type " + quoted(rng.pick(found.sliders)) + " " +
                        quoted(rng.pick(typed)));
            pressed = false;
        } else if (roll < 60) {
            const std::string frames = integer(1 + static_cast<long long>(rng.below(8)));
            s.push_back((pressed ? "ui frames " : "validate idle-frames ") + frames);
        } else if (roll < 64) {
            pressed = rng.chance(50);
            s.push_back(pressed ? "ui press" : "ui release");
        } else if (roll < 80 && !found.variables.empty()) {
            const auto& v = rng.pick(found.variables);
            s.push_back(v.name + " " + playValue(v, rng));
        } else if (roll < 88) {
            s.push_back("ui release");
            s.push_back("validate idle-frames " +
                        integer(2 + static_cast<long long>(rng.below(10))));
            pressed = false;
        } else if (roll < 95) {
            // The game thread changes the variables, and reloads the plug-in, while frames are
            // being drawn.
            s.push_back("validate drawing on");
            const int steps = 2 + static_cast<int>(rng.below(6));
            for (int k = 0; k < steps; ++k) {
                if (rng.chance(20) || found.variables.empty()) {
                    s.push_back("plugin unload " + p);
                    s.push_back("plugin load " + p);
                } else {
                    const auto& v = rng.pick(found.variables);
                    s.push_back(v.name + " " + playValue(v, rng));
                }
            }
            s.push_back("validate drawing off");
        } else {
            s.push_back("plugin unload " + p);
            s.push_back("ui frames 2");
            s.push_back("plugin load " + p);
        }
    }
    // A long run without input, so that a set made every so many frames shows too.
    s.push_back("ui release");
    s.push_back("validate idle-frames 120");
    s.push_back("validate alloc-frames 10");
    s.push_back("plugin unload " + p);
    return s;
}

//-----------------------------------------------------------------------------
// [SECTION] messages
//-----------------------------------------------------------------------------

Script messages(const std::string& p, const Discovery& found, Rng& rng, int strictness) {
    Script s = {"plugin load " + p, kSettle};
    for (const std::string& other : found.others) {
        if (other.ends_with("_Log_Level"))
            s.push_back(other + " 3");
    }
    s.push_back("sim game local");
    s.push_back("sim player a");
    s.push_back("sim player b");
    s.push_back("validate remember b");
    const std::string& own = found.className;
    std::vector<std::string> classes = {own,     own,       own,       "",
                                        "Other", own + " ", " " + own, std::string(300, 'T')};
    if (!own.empty()) {
        std::string lower = own;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        classes.push_back(lower);
    }
    const std::vector<std::string> texts = hostileTexts();
    static const std::vector<std::string> forged = {
        "1", "4096", "18446744073709551615", "99999999999999999999", "-1", " 42", "0x10", "0"};
    static const std::vector<std::string> raw = {
        "",        "[",         "]",           "[]",         "[][]",        "]]][[[",
        "[Tarvel", "[Tarvel][", "[Tarvel][12", "[Tarvel]]x", "[Tarvel][1]", "[[Tarvel]][1]x"};
    const int count = 3000 * strictness;
    for (const std::string& var : found.listened) {
        for (int i = 0; i < count; ++i) {
            const std::uint64_t roll = rng.below(100);
            if (roll < 15) {
                s.push_back(var + " " + quoted(rng.pick(raw)));
                continue;
            }
            if (roll < 19) {
                // Every player of this game leaves with it: the remembered one is gone.
                s.push_back("validate remember " + std::string(rng.chance(50) ? "a" : "b"));
                s.push_back("sim game local");
                s.push_back("sim player a");
                s.push_back("sim player b");
                continue;
            }
            std::string sender;
            const std::uint64_t who = rng.below(5);
            if (who == 0)
                sender = std::string("live ") + (rng.chance(50) ? "a" : "b");
            else if (who == 1)
                sender = "gone";
            else if (who == 2)
                sender = "forged " + quoted(rng.pick(forged));
            else if (who == 3)
                sender = "bogus";
            else
                sender = "absent";
            s.push_back("validate message " + var + " " + sender + " " + quoted(rng.pick(classes)) +
                        " " + quoted(rng.pick(texts)));
        }
    }
    s.push_back("plugin unload " + p);
    return s;
}

const char* listensToNone(const Discovery& found) {
    return found.listened.empty() ? text::kListensToNone : nullptr;
}

const char* hasNoVariables(const Discovery& found) {
    return found.variables.empty() ? text::kHasNoVariables : nullptr;
}

}  // namespace

//-----------------------------------------------------------------------------
// [SECTION] match
//-----------------------------------------------------------------------------

// Seeded matches with bots (match/match.h), the plug-in switched on and its variables set as a
// player might: the bumps, boosts, demolitions and kickoffs of a live match at the host's full
// speed. More matches and longer ones as the strictness grows; each is played 5 s of host clock a
// line, so that a fault's line places it in its match.
Script matchScript(const std::string& p, const Discovery& found, Rng& rng, int strictness) {
    Script s = {"plugin load " + p, kSettle};
    const std::vector<const Discovery::Variable*> chosen = someVariables(found, rng);
    switchOn(s, chosen);
    static const std::vector<std::string> kinds = {"local", "online 24", "replay", "online 1"};
    static const std::vector<std::string> sides = {"4v4", "3v3", "2v2", "4v3", "1v1"};
    static const std::vector<std::string> levels = {"easy", "normal", "hard"};
    const int matches = 1 + strictness / 4;
    const double minutes = 0.5 * strictness;
    // Its minutes of play, the kickoffs' countdowns and a margin.
    const int lines = static_cast<int>((minutes * 60.0 + 60.0) / 5.0);
    for (int m = 0; m < matches; ++m) {
        for (const Discovery::Variable* v : chosen) {
            if (!isSwitch(*v) && rng.chance(50))
                s.push_back(v->name + " " + playValue(*v, rng));
        }
        s.push_back("sim game " + kinds[static_cast<std::size_t>(m) % kinds.size()]);
        s.push_back("sim match start " + rng.pick(sides) +
                    " seed=" + integer(static_cast<long long>(rng.next() >> 1)) +
                    " minutes=" + decimal(minutes) + " difficulty=" + rng.pick(levels));
        for (int i = 0; i < lines; ++i)
            s.push_back("sim wait 5");
    }
    s.push_back("plugin unload " + p);
    return s;
}

//-----------------------------------------------------------------------------
// [SECTION] Discovery, the list of checks, the reference plug-in's script
//-----------------------------------------------------------------------------

std::vector<std::string> discoveryScript(const std::string& plugin) {
    return {"plugin load " + plugin, kSettle, "validate discover " + plugin};
}

Discovery Discovery::fromEvents(const std::string& plugin, const std::vector<Event>& events) {
    Discovery d;
    for (const Event& e : events) {
        if (const auto* refused = std::get_if<event::Refused>(&e)) {
            if (refused->plugin == plugin && d.refused.empty())
                d.refused = refused->reason;
            continue;
        }
        if (const auto* loaded = std::get_if<event::Loaded>(&e)) {
            d.loaded = d.loaded || loaded->plugin == plugin;
            continue;
        }
        const auto* found = std::get_if<event::Discovered>(&e);
        if (!found)
            continue;
        const std::vector<std::string>& v = found->values;
        const std::string one = v.empty() ? std::string() : v[0];
        if (found->what == "class") {
            d.className = one;
        } else if (found->what == "var" && v.size() == 4) {
            d.variables.push_back(Variable{v[0], v[1], v[2], v[3]});
        } else if (found->what == "listens") {
            d.listened.push_back(one);
        } else if (found->what == "other") {
            d.others.push_back(one);
        } else if (found->what == "hook") {
            d.hooks.push_back(one);
        } else if (found->what == "checkbox") {
            d.checkboxes.push_back(one);
        } else if (found->what == "slider") {
            d.sliders.push_back(one);
        }
    }
    return d;
}

const std::vector<CheckInfo>& checks() {
    static const std::vector<CheckInfo> list = {
        {"record", Needs::Module,
         "the registration record as the host reads it; getPlugin twice gives one instance; "
         "deleteMe twice, or before getPlugin, is harmless",
         &recordScript, nullptr, 1, false, nullptr, 0},
        {"load-unload", Needs::Plugin,
         "cold and warm loads, cycles of load, activity, unload: nothing survives an unload or "
         "runs after it, the module is closed, memory does not grow, it loads again",
         &loadUnload, nullptr, 1, false, text::kNotOnWindowsLoadUnload, 6},
        {"variables", Needs::Plugin,
         "every variable set to every kind of value from the console and another thread: reads "
         "stay finite and within limits",
         &variables, &hasNoVariables, 1, false, nullptr, 4},
        {"game-events", Needs::Plugin,
         "seeded game events in games and players of every kind, callers live, null and bogus: "
         "no car gets a non-finite velocity",
         &gameEvents, nullptr, 1, false, nullptr, 5},
        {"settings-panel", Needs::Plugin,
         "the panel drawn with seeded input while variables change and the plug-in reloads: "
         "nothing left open, no set without input, allocations per frame",
         &settingsPanel, nullptr, 1, false, text::kNotOnWindowsPanel, 7},
        {"messages", Needs::Plugin,
         "hostile texts through every string variable the plug-in listens to, with senders "
         "live, gone, forged and absent",
         &messages, &listensToNone, 1, false, nullptr, 3},
        {"match", Needs::Plugin,
         "seeded matches with bots, the rule on: bumps, boosts, demolitions and kickoffs of a live "
         "match at full speed (from strictness 3; a failure replays without physics)",
         &matchScript, nullptr, 3, true, nullptr, 4},
    };
    return list;
}

std::vector<std::string> generate(const std::string& name, const std::string& plugin,
                                  const Discovery& found, std::uint64_t seed, int strictness) {
    for (const CheckInfo& check : checks()) {
        if (name == check.name) {
            Rng rng(seed);
            return check.script(plugin, found, rng, strictness);
        }
    }
    return {};
}

std::vector<std::string> referenceScript(const std::string& p, int strictness) {
    namespace r = reference;
    Script s = {"plugin load " + p,
                kSettle,
                std::string(r::kVariable) + " 2",
                "sim game local",
                "sim player a",
                "sim player b",
                "sim velocity a 100 0 0",
                "sim velocity b 0 100 0"};
    const int rounds = 20 * std::max(1, strictness / 2);
    for (int i = 0; i < rounds; ++i) {
        for (int hit = 0; hit < 10; ++hit)
            s.push_back(hit % 2 ? "sim bump a b" : "sim bump b a");
        s.push_back("sim wait 0.1");
        s.push_back("sim countdown");
        s.push_back(std::string(r::kVariable) + " " + std::to_string(i % 10));
        s.push_back("ui frames 5");
        if (i % 4 == 3) {
            s.push_back("plugin unload " + p);
            s.push_back("plugin load " + p);
        }
    }
    s.push_back("plugin unload " + p);
    return s;
}

int countEvents(const std::vector<std::string>& script) {
    return static_cast<int>(std::count_if(script.begin(), script.end(), [](const std::string& l) {
        return l.rfind("validate ", 0) != 0 || l.rfind("validate message ", 0) == 0 ||
               l.rfind("validate run ", 0) == 0 || l.rfind("validate render-set ", 0) == 0;
    }));
}

}  // namespace tarvel::validate
