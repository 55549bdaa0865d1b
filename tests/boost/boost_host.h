#pragma once
// The boost tests' host: the shared TestHost (a fresh host folder with the real Tarvel.dll) with
// the simulated game, with console lines in, log lines out, and a look at the instance's fields.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "boost/tarvel.h"
#include "core/host.h"
#include "host_fixture.h"
#include "sim/game.h"

struct LoadedPlugin;

namespace tarvel::test {

class BoostHost {
public:
    explicit BoostHost(TestHostOptions options = {});
    ~BoostHost();
    BoostHost(const BoostHost&) = delete;
    BoostHost& operator=(const BoostHost&) = delete;

    // `plugin load Tarvel`; true when the host has it loaded.
    bool Load();
    // Runs console lines, one command line per text line; false if any of them failed.
    bool Run(std::string_view lines);
    void ClearTranscript();
    std::vector<std::string> Transcript() const;
    // The transcript for a failure message.
    std::string TranscriptText() const;

    host::Host& Host() { return test_.host(); }
    sim::Game& Game() { return test_.game(); }
    LoadedPlugin* Plugin();
    // The host's instance; the test must have loaded it.
    Tarvel& Instance();

    // Runs the bumper-hit function with a caller car and a raw parameter block.
    void RunBumperHit(std::uintptr_t callerCar, void* params);
    std::string CvarDescription(const std::string& name);

private:
    TestHost test_;
};

}  // namespace tarvel::test
