#pragma once
// The shared TestHost for the netcode tests: a temporary host folder whose plugins folder holds
// the modules a test asks for (the real Tarvel.dll, the NetcodePlugin peer, the NetcodeProbe test
// module, look-alikes of the peer), a package folder for `bpm_install`, a simulated game and the
// host's netcode commands. Lines are read from the host's log, with the host clock time at which
// each was seen.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/host.h"
#include "host_fixture.h"
#include "sim/game.h"

namespace tarvel::netcode_test {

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

class NetcodeHost {
public:
    explicit NetcodeHost(HostSetup setup = {});
    ~NetcodeHost();
    NetcodeHost(const NetcodeHost&) = delete;
    NetcodeHost& operator=(const NetcodeHost&) = delete;

    // Runs console lines, one command line per text line; false if any failed.
    bool Run(std::string_view lines);
    // Sets a variable to exactly this text, running its change callbacks; false if it does not
    // exist or refuses the value.
    bool Set(const std::string& name, const std::string& value);
    // Advances the host clock in steps of `step` seconds, noting the time of each new line.
    void Advance(double seconds, double step = 0.5);

    // Lines since the last Clear, each with the host time at which it was seen.
    std::vector<TimedLine> Lines();
    std::vector<std::string> Texts();
    void Clear();

    // The address of a player of the current game (0 when there is none).
    std::uintptr_t PlayerAddress(const std::string& name);

    host::Host& Host() { return test_.host(); }
    sim::Game& Game() { return test_.game(); }
    const std::filesystem::path& Folder() const { return test_.hostFolder(); }
    std::filesystem::path PluginsFolder() const { return test_.pluginsDir(); }

private:
    void Collect();

    test::TestHost test_;
    std::vector<TimedLine> lines_;
    std::uint64_t seen_ = 0;  // the log's sequence number of the last line collected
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

}  // namespace tarvel::netcode_test
