/*
 * Drives the real plug-in through a TestHost whose simulated game is always switched on. Tests
 * load the plug-in, feed console lines in, then read the log lines or the plug-in's own fields.
 * Everything that reaches into the instance needs a successful Load first.
 */
#include "boost_host.h"

#include <sstream>

#include "bakkesmod/wrappers/PluginManagerWrapper.h"
#include "bakkesmod/wrappers/cvarmanagerwrapper.h"

namespace tarvel::test {

namespace {
TestHostOptions withGame(TestHostOptions options) {
    options.game = true;
    return options;
}
}  // namespace

BoostHost::BoostHost(TestHostOptions options) : test_(withGame(std::move(options))) {}

BoostHost::~BoostHost() = default;

bool BoostHost::Load() {
    return Host().loadPlugin("Tarvel") && Plugin() != nullptr;
}

bool BoostHost::Run(std::string_view lines) {
    return test_.runLines(lines);
}

void BoostHost::ClearTranscript() {
    // Taking the lines empties the log; the returned ones are dropped on purpose.
    test_.takeLines();
}
std::vector<std::string> BoostHost::Transcript() const {
    return test_.lines();
}

std::string BoostHost::TranscriptText() const {
    std::ostringstream text;
    text << "transcript:\n";
    for (const std::string& line : test_.lines()) {
        text << "  " << line << "\n";
    }
    return text.str();
}

LoadedPlugin* BoostHost::Plugin() {
    return Host().findPlugin("Tarvel");
}

Tarvel& BoostHost::Instance() {
    return *static_cast<Tarvel*>(Plugin()->_plugin.get());
}

void BoostHost::RunBumperHit(std::uintptr_t callerCar, void* params) {
    // Passes the block on untouched, so a test can hand over a null one, which console lines
    // cannot.
    Host().runGameFunction(sim::kBumperHitFunction, callerCar, params);
}

std::string BoostHost::CvarDescription(const std::string& name) {
    return Instance().cvarManagerRef->getCvar(name).getDescription();
}

}  // namespace tarvel::test
