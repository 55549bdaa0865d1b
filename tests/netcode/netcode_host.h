#pragma once
// The netcode tests' host: the shared TestHost with the simulated game and the host's netcode
// commands, a plugins folder holding the modules a test asks for (the real Tarvel.dll, the
// NetcodePlugin peer, the NetcodeProbe test module, look-alikes of the peer) and a package folder
// of its own for `bpm_install`; and what only these tests need: the host clock time at which each
// line was logged, and the clock advanced in steps.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/log.h"
#include "host_fixture.h"
#include "sim/game.h"

namespace tarvel::test {

struct HostSetup {
    // Modules in plugins/ from the start, by name ("Tarvel", "NetcodePlugin", "NetcodeProbe",
    // "NetcodeLookalikeCase", ...).
    std::vector<std::string> plugins = {"Tarvel"};
    // Whether the package folder holds NetcodePlugin.dll for `bpm_install 166`.
    bool package = true;
    double installDelaySeconds = 3.0;
    bool keepCallbacksAfterUnload = false;
    // Variables NetcodePlugin leaves out (its omit file).
    std::vector<std::string> omit;
};

struct TimedLine {
    double time;
    std::string text;
};

class NetcodeHost : public TestHost {
public:
    explicit NetcodeHost(HostSetup setup = {});

    // Sets a variable to exactly this text, running its change callbacks; false if it does not
    // exist or refuses the value.
    bool set(const std::string& name, const std::string& value);
    // Advances the host clock in steps of `step` seconds.
    void advance(double seconds, double step = 0.5);
    // lines(), each with the host clock time at which it was logged.
    std::vector<TimedLine> timedLines();

    // The address of a player of the current game (0 when there is none).
    std::uintptr_t playerAddress(const std::string& name);

private:
    // The host clock time of each line, by its sequence number (from 1).
    std::vector<double> times_;
    host::Log::Subscription timing_;
};

// The texts the tests expect, built from the manager's own constants
std::string NotLoadedLine(std::string_view function);
std::string MissingCvarText(std::string_view cvar);
std::string Block(std::string_view className, std::string_view sender, std::string_view content);
// A line with its clock reading masked by the host's normaliser (core/normalise.h): a line whose
// timed prefix is well formed ("(A: " or "(C: ", a signed decimal, ")   ") reads "(A: #)   text";
// any other line is returned as it is. Addresses stay: the tests check the ones they know.
std::string WithoutClock(std::string_view line);
// What WithoutClock makes of a line the client wrote with that tag (M::kTagA, M::kTagC).
std::string Timed(std::string_view tag, std::string_view text);

}  // namespace tarvel::test
