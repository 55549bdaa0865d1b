#include "netcode_host.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "core/cvars.h"
#include "netcode/netcode_manager.h"

namespace tarvel::netcode_test {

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

std::filesystem::path MakeFolder() {
#if defined(_WIN32)
    // No mkdtemp on Windows: a fresh name in the temporary folder, made exclusively.
    static unsigned made = 0;
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto folder =
            std::filesystem::temp_directory_path() /
            ("tarvel-netcode-" + std::to_string(stamp) + "-" + std::to_string(made++));
        std::error_code ec;
        if (std::filesystem::create_directory(folder, ec)) {
            return folder;
        }
    }
    throw std::runtime_error("cannot make a temporary folder for a netcode host");
#else
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/tarvel-netcode-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed for " + pattern);
    }
    return pattern;
#endif
}

}  // namespace

NetcodeHost::NetcodeHost(HostSetup setup) : folder_(MakeFolder()) {
    std::filesystem::create_directories(PluginsFolder());
    std::filesystem::create_directories(folder_ / "package");
    for (const std::string& name : setup.plugins) {
        std::filesystem::copy_file(ModuleFile(name), PluginsFolder() / (name + ".dll"));
    }
    if (setup.package) {
        std::filesystem::copy_file(NETCODE_MODULE_FILE, folder_ / "package" / "NetcodePlugin.dll");
    }
    if (!setup.omit.empty()) {
        std::ofstream omit(folder_ / "NetcodePlugin.omit");
        for (const std::string& name : setup.omit) {
            omit << name << '\n';
        }
    }
    host::Options options;
    options.hostFolder = folder_;
    options.packageFolder = folder_ / "package";
    options.installDelaySeconds = setup.installDelaySeconds;
    options.keepCallbacksAfterUnload = setup.keepCallbacksAfterUnload;
    host_ = std::make_unique<host::Host>(options);
    host_->setLogSink(nullptr);
    game_ = std::make_unique<sim::Game>(*host_);
    commands_ = std::make_unique<netcode_host::NetcodeCommands>(*host_, *game_);
}

NetcodeHost::~NetcodeHost() {
    commands_.reset();
    game_.reset();
    host_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

bool NetcodeHost::Run(std::string_view lines) {
    bool ok = true;
    while (!lines.empty()) {
        const auto end = lines.find('\n');
        const std::string_view line = lines.substr(0, end);
        if (!line.empty()) {
            ok = host_->execute(line) && ok;
        }
        Collect();
        lines = end == std::string_view::npos ? std::string_view() : lines.substr(end + 1);
    }
    return ok;
}

bool NetcodeHost::Set(const std::string& name, const std::string& value) {
    host::CVar* cvar = host_->cvars().find(name);
    const bool ok = cvar != nullptr && !cvar->set(value).has_value();
    Collect();
    return ok;
}

void NetcodeHost::Advance(double seconds, double step) {
    Collect();
    for (double done = 0; done < seconds;) {
        const double next = std::min(step, seconds - done);
        host_->advance(next);
        done += next;
        Collect();
    }
}

void NetcodeHost::Collect() {
    const std::vector<std::string> transcript = host_->transcript();
    for (std::size_t i = seen_; i < transcript.size(); ++i) {
        lines_.push_back({host_->now(), transcript[i]});
    }
    seen_ = transcript.size();
}

std::vector<TimedLine> NetcodeHost::Lines() {
    Collect();
    return lines_;
}

std::vector<std::string> NetcodeHost::Texts() {
    std::vector<std::string> texts;
    for (const TimedLine& line : Lines()) {
        texts.push_back(line.text);
    }
    return texts;
}

void NetcodeHost::Clear() {
    Collect();
    lines_.clear();
}

std::uintptr_t NetcodeHost::PlayerAddress(const std::string& name) const {
    return reinterpret_cast<std::uintptr_t>(game_->findPlayer(name));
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
    for (std::string_view tag : {NetcodeManager::kTagA, NetcodeManager::kTagC}) {
        if (line.substr(0, tag.size()) != tag) {
            continue;
        }
        std::size_t at = tag.size();
        if (at < line.size() && line[at] == '-') {
            ++at;
        }
        const std::size_t digits = at;
        while (at < line.size() && line[at] >= '0' && line[at] <= '9') {
            ++at;
        }
        // No leading zeros, at least one digit, then the closing piece.
        const bool number = at > digits && (line[digits] != '0' || at == digits + 1);
        if (number &&
            line.substr(at, NetcodeManager::kPrefixEnd.size()) == NetcodeManager::kPrefixEnd) {
            return "[" + std::string(1, tag[1]) + "] " +
                   std::string(line.substr(at + NetcodeManager::kPrefixEnd.size()));
        }
    }
    return std::string(line);
}

}  // namespace tarvel::netcode_test
