// The host's side of the netcode peer.
//
// `bpm_install ID` stands for the real host's package installer: after a delay on the host clock
// it puts the package's module file into the plugins folder, taken from the build's package
// folder. It never loads what it installs. The file is written under a temporary name and then
// renamed over the old one, so a module that is loaded from that path keeps its mapped file.
//
// `sim message SENDER CLASS CONTENT...` plays one netcode message as NetcodePlugin would deliver
// it: it sets NETCODE_Message_In to "[CLASS][address of SENDER's player]CONTENT". It is the
// netcode peer's, so it lives here; the rest of the `sim` family is in sim/commands.cpp and (`sim
// wait`) core/host.cpp.
//
// Their texts are in netcode/messages.h.
#include "netcode/netcode_commands.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "core/cvars.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/paths.h"
#include "netcode/messages.h"

namespace tarvel::netcode_host {

namespace {

struct Package {
    int id;
    const char* fileName;
};

// The packages this host can install: the project's own NetcodePlugin peer.
constexpr std::array<Package, 1> kPackages = {{{166, "NetcodePlugin.dll"}}};
constexpr std::string_view kKnownPackageIds = "166";

// Sets NETCODE_Message_In as a console assignment would, running its change callbacks. False when
// the variable does not exist.
bool setMessageIn(host::Host& host, const std::string& text) {
    host::CVar* cvar = host.cvars().find(text::kMessageInCvar);
    if (cvar == nullptr) {
        return false;
    }
    // The variable has no limits, so no text is refused.
    return !cvar->set(text).has_value();
}

const Package* findPackage(std::string_view idText) {
    const std::optional<long long> id = host::parseInteger(idText, 0, 1LL << 31);
    if (!id) {
        return nullptr;
    }
    for (const Package& package : kPackages) {
        if (package.id == *id) {
            return &package;
        }
    }
    return nullptr;
}

}  // namespace

host::CommandResult NetcodeCommands::install(std::span<const std::string> args) {
    const Package* package = findPackage(args[0]);
    if (package == nullptr) {
        return host::CommandResult::Error(
            host::fill(text::kUnknownPackage, {{"id", args[0]}, {"known", kKnownPackageIds}}));
    }
    const std::string idText = std::to_string(package->id);
    const std::filesystem::path source = host_.options().packageFolder / package->fileName;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(source, ec)) {
        return host::CommandResult::Error(
            host::fill(text::kNoPackageFile, {{"id", idText}, {"file", host::pathText(source)}}));
    }
    if (!pending_.insert(package->id).second) {
        host_.log(host::fill(text::kAlreadyInstalling, {{"id", idText}}));
        return host::CommandResult::Ok();
    }
    const double delay = host_.options().installDelaySeconds;
    host_.log(host::fill(
        text::kInstalling,
        {{"id", idText}, {"file", package->fileName}, {"seconds", host::formatNumber(delay)}}));
    std::weak_ptr<NetcodeCommands*> weak = self_;
    host_.scheduleHostTimeout(delay, [weak, package] {
        if (auto commands = weak.lock()) {
            (*commands)->finishInstall(package->id, package->fileName);
        }
    });
    return host::CommandResult::Ok();
}

void NetcodeCommands::finishInstall(int id, const char* fileName) {
    pending_.erase(id);
    const std::string idText = std::to_string(id);
    const std::filesystem::path source = host_.options().packageFolder / fileName;
    const std::filesystem::path plugins = host_.options().hostFolder / "plugins";
    const std::filesystem::path target = plugins / fileName;
    std::filesystem::path temporary = target;
    temporary += ".installing";
    std::error_code ec;
    std::filesystem::create_directories(plugins, ec);
    if (!ec) {
        std::filesystem::copy_file(source, temporary,
                                   std::filesystem::copy_options::overwrite_existing, ec);
    }
    if (!ec) {
        std::filesystem::rename(temporary, target, ec);
    }
    if (ec) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        host_.log(host::fill(text::kInstallFailed, {{"id", idText}, {"reason", ec.message()}}));
        return;
    }
    host_.log(host::fill(text::kInstalled, {{"id", idText}, {"file", host::pathText(target)}}));
}

host::CommandResult NetcodeCommands::message(std::span<const std::string> args) {
    const std::string& senderName = args[0];
    std::uintptr_t address = 0;
    if (senderName != text::kNoSender) {
        const game::Pri* pri = game_.findPlayer(senderName);
        if (pri == nullptr) {
            return host::CommandResult::Error(
                host::fill(text::kNoSuchPlayer, {{"name", senderName}}));
        }
        address = reinterpret_cast<std::uintptr_t>(pri);
    }
    // The content: the remaining words, one blank between each two.
    std::string content;
    for (std::size_t i = 2; i < args.size(); ++i) {
        if (i > 2) {
            content.push_back(' ');
        }
        content.append(args[i]);
    }
    const std::string value =
        host::fill(text::kMessageText,
                   {{"class", args[1]}, {"sender", std::to_string(address)}, {"content", content}});
    if (!setMessageIn(host_, value)) {
        return host::CommandResult::Error(
            host::fill(text::kNoChannel, {{"cvar", text::kMessageInCvar}}));
    }
    return host::CommandResult::Ok();
}

NetcodeCommands::NetcodeCommands(host::Host& host, sim::Game& game)
    : host_(host), game_(game), self_(std::make_shared<NetcodeCommands*>(this)) {
    static constexpr host::CommandRow<NetcodeCommands> kNetcodeCommands[] = {
        {text::kInstallName, text::kInstallUsage, text::kInstallHelp, &NetcodeCommands::install, 1,
         1},
        {text::kMessageName, text::kMessageUsage, text::kMessageHelp, &NetcodeCommands::message, 2,
         host::kAnyCount},
    };
    commands_ = host::addCommands(host_, *this, kNetcodeCommands);
}

}  // namespace tarvel::netcode_host
