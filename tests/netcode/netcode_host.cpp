#include "netcode_host.h"

#include <fstream>

#include "core/cvars.h"
#include "core/normalise.h"
#include "netcode/netcode_manager.h"

namespace tarvel::test {

namespace {

std::filesystem::path ModuleFile(const std::string& name) {
    if (name == "Tarvel") {
        return TARVEL_MODULE_FILE;
    }
    if (name == "NetcodePlugin") {
        return NETCODE_MODULE_FILE;
    }
    return std::filesystem::path(NETCODE_TEST_MODULE_DIR) / (name + ".dll");
}

TestHostOptions Options(const HostSetup& setup) {
    TestHostOptions options;
    options.modules.clear();
    options.installDelaySeconds = setup.installDelaySeconds;
    options.keepCallbacksAfterUnload = setup.keepCallbacksAfterUnload;
    options.game = true;
    options.ownPackageFolder = true;
    return options;
}
}  // namespace

NetcodeHost::NetcodeHost(HostSetup setup) : TestHost(Options(setup)) {
    for (const std::string& name : setup.plugins) {
        addModule(ModuleFile(name), name);
    }
    if (setup.package) {
        std::filesystem::copy_file(NETCODE_MODULE_FILE, packageDir() / "NetcodePlugin.dll");
    }
    if (!setup.omit.empty()) {
        std::ofstream omit(hostFolder() / "NetcodePlugin.omit");
        for (const std::string& name : setup.omit) {
            omit << name << '\n';
        }
    }
    // Lines are written on the game thread here (no render thread draws), so the clock is read
    // as each one is written.
    timing_ = host().subscribeLog([this](const host::LogLine& line) {
        if (times_.size() < line.seq)
            times_.resize(line.seq);
        times_[line.seq - 1] = host().now();
    });
}

bool NetcodeHost::set(const std::string& name, const std::string& value) {
    host::CVar* cvar = host().cvars().find(name);
    return cvar != nullptr && !cvar->set(value).has_value();
}

void NetcodeHost::advance(double seconds, double step) {
    for (double done = 0; done < seconds;) {
        const double next = std::min(step, seconds - done);
        host().advance(next);
        done += next;
    }
}

std::vector<TimedLine> NetcodeHost::timedLines() {
    std::vector<TimedLine> lines;
    for (host::LogLine& line : host().linesSince(0)) {
        const double time = line.seq <= times_.size() ? times_[line.seq - 1] : 0.0;
        lines.push_back({time, std::move(line.text)});
    }
    return lines;
}

std::uintptr_t NetcodeHost::playerAddress(const std::string& name) {
    return reinterpret_cast<std::uintptr_t>(game().findPlayer(name));
}

std::string NotLoadedLine(std::string_view function) {
    return std::string(NetcodeManager::kNotLoadedBefore) + std::string(function) +
           std::string(NetcodeManager::kNotLoadedAfter);
}

std::string MissingCvarText(std::string_view cvar) {
    return std::string(NetcodeManager::kMissingCvar) + std::string(cvar);
}

std::string Block(std::string_view className, std::string_view sender, std::string_view content) {
    return std::string(NetcodeManager::kBlockHeading) + std::string(NetcodeManager::kBlockClass) +
           std::string(className) + "\n" + std::string(NetcodeManager::kBlockSender) +
           std::string(sender) + "\n" + std::string(NetcodeManager::kBlockContent) +
           std::string(content);
}

std::string WithoutClock(std::string_view line) {
    return host::maskTimedPrefix(line);
}

std::string Timed(std::string_view tag, std::string_view text) {
    return std::string(tag) + host::normalised::kClock + std::string(NetcodeManager::kPrefixEnd) +
           std::string(text);
}

}  // namespace tarvel::test
