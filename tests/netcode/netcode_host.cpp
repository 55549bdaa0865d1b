/*
 * Drives a test host and keeps a transcript of what it logs, each line paired with a reading of
 * the host clock. Construction stages the modules, the package file and the names to omit; running
 * commands, setting variables and advancing the clock then act on that host and gather new log
 * lines as they go. The free functions at the end build expected texts from the manager's own
 * constants, for comparison with that transcript.
 */
#include "netcode_host.h"

#include <fstream>

#include "core/cvars.h"
#include "core/normalise.h"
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

}  // namespace

namespace {
test::TestHostOptions Options(const HostSetup& setup) {
    test::TestHostOptions options;
    // Drops whatever modules the options list by default, so that the constructor's loop over
    // setup.plugins alone decides which are added.
    options.modules.clear();
    options.installDelaySeconds = setup.installDelaySeconds;
    options.keepCallbacksAfterUnload = setup.keepCallbacksAfterUnload;
    options.game = true;
    options.ownPackageFolder = true;
    return options;
}
}  // namespace

NetcodeHost::NetcodeHost(HostSetup setup) : test_(Options(setup)) {
    for (const std::string& name : setup.plugins) {
        test_.addModule(ModuleFile(name), name);
    }
    if (setup.package) {
        std::filesystem::copy_file(NETCODE_MODULE_FILE, test_.packageDir() / "NetcodePlugin.dll");
    }
    if (!setup.omit.empty()) {
        std::ofstream omit(Folder() / "NetcodePlugin.omit");
        for (const std::string& name : setup.omit) {
            omit << name << '\n';
        }
    }
}

NetcodeHost::~NetcodeHost() = default;

bool NetcodeHost::Run(std::string_view lines) {
    bool ok = true;
    while (!lines.empty()) {
        const auto end = lines.find('\n');
        const std::string_view line = lines.substr(0, end);
        if (!line.empty()) {
            // The call stands left of && so that lines after a failed one still run; the result
            // stays false once one has failed.
            ok = Host().execute(line).ok && ok;
        }
        Collect();
        lines = end == std::string_view::npos ? std::string_view() : lines.substr(end + 1);
    }
    return ok;
}

bool NetcodeHost::Set(const std::string& name, const std::string& value) {
    host::CVar* cvar = Host().cvars().find(name);
    // A value returned by set counts as refusal, and an unknown name gives false too.
    const bool ok = cvar != nullptr && !cvar->set(value).has_value();
    Collect();
    return ok;
}

// Lines are stamped after each slice, so step bounds how late a stamp can be: with step 1, a line
// written at 3.2 is recorded at 4. The last slice is cut to what remains, and step must be above
// zero or the loop never ends.
void NetcodeHost::Advance(double seconds, double step) {
    Collect();
    for (double done = 0; done < seconds;) {
        const double next = std::min(step, seconds - done);
        Host().advance(next);
        done += next;
        Collect();
    }
}

void NetcodeHost::Collect() {
    for (host::LogLine& line : Host().linesSince(seen_)) {
        lines_.push_back({Host().now(), std::move(line.text)});
        seen_ = line.seq;
    }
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
    // Gathers pending lines first, moving seen_ past them; otherwise they would turn up in the
    // next collection.
    Collect();
    lines_.clear();
}

std::uintptr_t NetcodeHost::PlayerAddress(const std::string& name) {
    return reinterpret_cast<std::uintptr_t>(test_.game().findPlayer(name));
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

}  // namespace tarvel::netcode_test
