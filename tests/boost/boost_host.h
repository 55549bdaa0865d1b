#pragma once
// A fresh emulated host with the real Tarvel.dll in its plugins folder and a simulated game, for
// the boost tests: console lines in, log lines out, and a look at the instance's fields.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "boost/tarvel.h"
#include "core/host.h"
#include "sim/game.h"

struct LoadedPlugin;

namespace tarvel::test {

class BoostHost {
public:
    explicit BoostHost(host::Options options = {});
    ~BoostHost();
    BoostHost(const BoostHost&) = delete;
    BoostHost& operator=(const BoostHost&) = delete;

    // `plugin load Tarvel`; true when the host has it loaded.
    bool Load();
    // Runs console lines, one command line per text line; false if any of them failed.
    bool Run(std::string_view lines);
    void ClearTranscript();
    std::vector<std::string> Transcript() const;
    std::string TranscriptText() const;

    host::Host& Host() { return *host_; }
    sim::Game& Game() { return *game_; }
    LoadedPlugin* Plugin();
    // The host's instance; the test must have loaded it.
    Tarvel& Instance();

    // Runs the bumper-hit function with a caller car and a raw parameter block.
    void RunBumperHit(std::uintptr_t callerCar, void* params);
    std::string CvarDescription(const std::string& name);
    int PluginExceptions() const;
    int Misuses() const;

    const std::string& Folder() const { return folder_; }

private:
    std::string folder_;
    std::unique_ptr<host::Host> host_;
    std::unique_ptr<sim::Game> game_;
};

}  // namespace tarvel::test
