#pragma once
// The checks: their names, what each does, and the seeded script each plays.
//
// Every event a check sends is a console line, so a check is a generator of console lines: the
// same seed, strictness and plug-in give the same script. Strictness scales the counts (events,
// cycles, frames), never the kinds of event.
#include <cstdint>
#include <string>
#include <vector>

#include "validate/platform/channel.h"

namespace tarvel::validate {

// A small, fixed generator (splitmix64): the same numbers on every platform and library.
class Rng {
public:
    explicit Rng(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }
    // 0 .. n-1 (n > 0).
    std::uint64_t below(std::uint64_t n) { return next() % n; }
    bool chance(int percent) { return below(100) < static_cast<std::uint64_t>(percent); }
    // A fraction in [0, 1), in steps of 1/1000 so that it prints exactly.
    double fraction() { return static_cast<double>(below(1000)) / 1000.0; }
    template <typename T>
    const T& pick(const std::vector<T>& items) {
        return items[below(items.size())];
    }

private:
    std::uint64_t state_;
};

// What the plug-in registers, as the discovery run found it.
struct Discovery {
    struct Variable {
        std::string name;
        std::string min, max;  // "-" for none
        std::string defaultValue;
    };
    std::string className;
    std::vector<Variable> variables;      // its own
    std::vector<std::string> listened;    // others' variables it has change callbacks on
    std::vector<std::string> others;      // every other live variable
    std::vector<std::string> hooks;       // game functions it hooks once switched on
    std::vector<std::string> checkboxes;  // its panel's items, by label
    std::vector<std::string> sliders;
    bool loaded = false;  // the plug-in finished loading
    std::string refused;  // the host's error line when it refused to load the plug-in

    // Reads what a discovery run reported.
    static Discovery fromEvents(const std::string& plugin, const std::vector<Event>& events);
};

// The discovery run's script.
std::vector<std::string> discoveryScript(const std::string& plugin);

// What a check needs of the plug-in, which decides its outcome when the plug-in does not load.
enum class Needs {
    Module,  // its module file only: the verdict on the plug-in's first load is this check's
    Plugin,  // the plug-in loaded: when it does not load, the check is FAILED "not loaded"
};

// A row of the checks' table.
struct CheckInfo {
    const char* name;
    Needs needs;
    const char* description;
    // Its script for the plug-in of that name.
    std::vector<std::string> (*script)(const std::string& plugin, const Discovery& found, Rng& rng,
                                       int strictness);
    // Why the check does not apply to what discovery found, or nullptr when it does.
    const char* (*skip)(const Discovery& found) = nullptr;
    // The least strictness it plays at (SKIPPED below it).
    int fromStrictness = 1;
    // It plays matches: a failure is reproduced from their recordings (recording.h), without
    // physics, and placed in its match by seed and clock.
    bool playsMatches = false;
    // What of it Windows does not let the host measure (its pass then says "not measured here:
    // REASON"), or nullptr.
    const char* notOnWindows = nullptr;
    // Its share of a whole validation's time, in tenths of a second for Tarvel at strictness 10:
    // checks that run side by side start with the quick ones (0: under a tenth), whose outcome
    // begins the report at once, then the longest, so that none is left to run alone at the end.
    // (Their report keeps this table's order.)
    int typicalTenths = 0;
};
const std::vector<CheckInfo>& checks();

// The script of check `name` for `plugin`.
std::vector<std::string> generate(const std::string& name, const std::string& plugin,
                                  const Discovery& found, std::uint64_t seed, int strictness);

// Console lines that count as events (every command line but the validator's own probes).
int countEvents(const std::vector<std::string>& script);

// The reference plug-in's script: every kind of call a check makes, a few hundred times, for the
// time each takes a plug-in that does next to nothing.
std::vector<std::string> referenceScript(const std::string& plugin, int strictness);

}  // namespace tarvel::validate
