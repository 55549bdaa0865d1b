#include "boost_host.h"

#include <sstream>

#include "bakkesmod/wrappers/PluginManagerWrapper.h"
#include "bakkesmod/wrappers/cvarmanagerwrapper.h"

namespace tarvel::test {

BoostHost::BoostHost(TestHostOptions options)
    : test_(std::move(options)), game_(std::make_unique<sim::Game>(test_.host())) {}

BoostHost::~BoostHost() {
    game_.reset();
}

bool BoostHost::Load() {
    return Host().loadPlugin("Tarvel") && Plugin() != nullptr;
}

bool BoostHost::Run(std::string_view lines) {
    bool ok = true;
    std::size_t start = 0;
    while (start <= lines.size()) {
        std::size_t end = lines.find('\n', start);
        if (end == std::string_view::npos) {
            end = lines.size();
        }
        const std::string_view line = lines.substr(start, end - start);
        if (line.find_first_not_of(" \t\r") != std::string_view::npos) {
            ok = test_.run(line) && ok;
        }
        start = end + 1;
    }
    return ok;
}

void BoostHost::ClearTranscript() {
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
    Host().runGameFunction(sim::kBumperHitFunction, callerCar, params);
}

std::string BoostHost::CvarDescription(const std::string& name) {
    return Instance().cvarManagerRef->getCvar(name).getDescription();
}

}  // namespace tarvel::test
