#include "boost_host.h"

#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "bakkesmod/wrappers/PluginManagerWrapper.h"
#include "bakkesmod/wrappers/cvarmanagerwrapper.h"

namespace tarvel::test {

namespace fs = std::filesystem;

BoostHost::BoostHost(host::Options options) {
    static int count = 0;
    const fs::path folder =
        fs::temp_directory_path() /
        ("tarvel-boost-" + std::to_string(::getpid()) + "-" + std::to_string(count++));
    fs::remove_all(folder);
    fs::create_directories(folder / "plugins");
    fs::create_directories(folder / "package");
    fs::copy_file(TARVEL_MODULE_FILE, folder / "plugins" / "Tarvel.dll");
    folder_ = folder.string();
    options.hostFolder = folder;
    // An empty package folder: NetcodePlugin is neither here nor installable, so the netcode
    // client just keeps trying, which these tests do not look at.
    options.packageFolder = folder / "package";
    host_ = std::make_unique<host::Host>(options);
    host_->setLogSink(nullptr);
    game_ = std::make_unique<sim::Game>(*host_);
}

BoostHost::~BoostHost() {
    game_.reset();
    host_.reset();
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
}

bool BoostHost::Load() {
    return host_->loadPlugin("Tarvel") && Plugin() != nullptr;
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
            ok = host_->execute(line) && ok;
        }
        start = end + 1;
    }
    return ok;
}

void BoostHost::ClearTranscript() {
    host_->clearTranscript();
}
std::vector<std::string> BoostHost::Transcript() const {
    return host_->transcript();
}

std::string BoostHost::TranscriptText() const {
    std::ostringstream text;
    text << "transcript:\n";
    for (const std::string& line : host_->transcript()) {
        text << "  " << line << "\n";
    }
    return text.str();
}

LoadedPlugin* BoostHost::Plugin() {
    return host_->findPlugin("Tarvel");
}

Tarvel& BoostHost::Instance() {
    return *static_cast<Tarvel*>(Plugin()->_plugin.get());
}

void BoostHost::RunBumperHit(std::uintptr_t callerCar, void* params) {
    host_->runGameFunction(sim::kBumperHitFunction, callerCar, params);
}

std::string BoostHost::CvarDescription(const std::string& name) {
    return Instance().cvarManagerRef->getCvar(name).getDescription();
}

int BoostHost::PluginExceptions() const {
    return host_->pluginExceptions();
}
int BoostHost::Misuses() const {
    return host_->misuseCount();
}

}  // namespace tarvel::test
