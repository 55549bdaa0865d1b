#pragma once
// The boost tests' host: the shared TestHost (a fresh host folder with the real Tarvel.dll) with
// the simulated game, and what only these tests need of Tarvel: its instance's fields and a raw
// bumper hit.
#include <cstdint>
#include <string>

#include "boost/tarvel.h"
#include "host_fixture.h"

struct LoadedPlugin;

namespace tarvel::test {

class BoostHost : public TestHost {
public:
    // The options' game is always on.
    explicit BoostHost(TestHostOptions options = {});

    // `plugin load Tarvel`; true when the host has it loaded.
    bool load();
    LoadedPlugin* plugin();
    // The host's instance; the test must have loaded it.
    Tarvel& tarvel();

    // Runs the bumper-hit function with a caller car and a raw parameter block.
    void runBumperHit(std::uintptr_t callerCar, void* params);
    std::string cvarDescription(const std::string& name);
};

}  // namespace tarvel::test
