// The host's side of the netcode peer.
//
// `bpm_install ID` stands for the real host's package installer: after a delay on the host clock
// it puts the package's module file into the plugins folder, taken from the build's package
// folder. It never loads what it installs. The file is written under a temporary name and then
// renamed over the old one, so a module that is loaded from that path keeps its mapped file.
//
// `sim message SENDER CLASS CONTENT...` plays one netcode message as NetcodePlugin would deliver
// it: it sets NETCODE_Message_In to "[CLASS][address of SENDER's player]CONTENT".
#include "netcode/netcode_commands.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "core/cvars.h"
#include "core/numbers.h"

namespace tarvel::netcode_host {

namespace {

struct Package {
    int id;
    const char* fileName;
};

// The packages this host can install: the project's own NetcodePlugin peer.
constexpr std::array<Package, 1> kPackages = {{{166, "NetcodePlugin.dll"}}};
constexpr std::string_view kKnownPackageIds = "166";

constexpr std::string_view kInstallName = "bpm_install";
constexpr std::string_view kInstallUsage = "bpm_install PACKAGE_ID";
constexpr std::string_view kInstallHelp =
    "installs a package's module into the plugins folder after a delay (does not load it)";
constexpr std::string_view kInstallUsageError = "bpm_install: expected one package id, as in ";
constexpr std::string_view kUnknownPackage = "bpm_install: unknown package id '";
constexpr std::string_view kUnknownPackageEnd = "' (known: ";
constexpr std::string_view kNoPackageFile = "bpm_install: package ";
constexpr std::string_view kNoPackageFileMiddle = " has no file ";
constexpr std::string_view kInstalling = "bpm_install: installing package ";
constexpr std::string_view kInstallingIn = ", ready in ";
constexpr std::string_view kAlreadyInstalling = "bpm_install: package ";
constexpr std::string_view kAlreadyInstallingEnd = " is already being installed";
constexpr std::string_view kInstalled = "bpm_install: installed package ";
constexpr std::string_view kInstalledAs = " as ";
constexpr std::string_view kInstallFailed = "bpm_install: could not install package ";

constexpr std::string_view kMessageName = "sim message";
constexpr std::string_view kMessageUsage = "sim message SENDER CLASS [CONTENT...]";
constexpr std::string_view kMessageHelp =
    "delivers a netcode message from player SENDER (0: no sender) to plug-in class CLASS";
constexpr std::string_view kMessageUsageError = "sim message: expected ";
constexpr std::string_view kNoSuchPlayer = "sim message: no player named '";
constexpr std::string_view kNoSuchPlayerEnd = "' in the current game";
constexpr std::string_view kNoChannel = "sim message: ";
constexpr std::string_view kNoChannelEnd = " does not exist (NetcodePlugin is not loaded)";
constexpr std::string_view kNoSender = "0";
constexpr std::string_view kMessageInCvar = "NETCODE_Message_In";

std::string Cat(std::initializer_list<std::string_view> pieces) {
    std::string text;
    for (std::string_view piece : pieces) {
        text.append(piece);
    }
    return text;
}

std::string SecondsText(double seconds) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g s", seconds);
    return buffer;
}

// Sets NETCODE_Message_In as a console assignment would, running its change callbacks. False when
// the variable does not exist.
bool SetMessageIn(host::Host& host, const std::string& text) {
    host::CVar* cvar = host.cvars().find(std::string(kMessageInCvar));
    if (cvar == nullptr) {
        return false;
    }
    // The variable has no limits, so no text is refused.
    return !cvar->set(text).has_value();
}

const Package* FindPackage(std::string_view idText) {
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

struct NetcodeCommands::Impl {
    host::Host& host;
    sim::Game& game;
    // Packages whose install is pending on the host clock.
    std::set<int> pending;
    // Set while the commands exist; the install timeouts check it, since the host may outlive us.
    std::shared_ptr<Impl*> self;
    // The commands go with us.
    std::vector<host::CommandHandle> commands;

    host::CommandResult Install(std::span<const std::string> args);
    void FinishInstall(const Package& package);
    host::CommandResult Message(std::span<const std::string> args);
};

host::CommandResult NetcodeCommands::Impl::Install(std::span<const std::string> args) {
    if (args.size() != 1) {
        return host::CommandResult::Error(Cat({kInstallUsageError, kInstallUsage}));
    }
    const Package* package = FindPackage(args[0]);
    if (package == nullptr) {
        return host::CommandResult::Error(
            Cat({kUnknownPackage, args[0], kUnknownPackageEnd, kKnownPackageIds, ")"}));
    }
    const std::string idText = std::to_string(package->id);
    const std::filesystem::path source = host.options().packageFolder / package->fileName;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(source, ec)) {
        return host::CommandResult::Error(
            Cat({kNoPackageFile, idText, kNoPackageFileMiddle, source.string()}));
    }
    if (!pending.insert(package->id).second) {
        host.log(Cat({kAlreadyInstalling, idText, kAlreadyInstallingEnd}));
        return host::CommandResult::Ok();
    }
    const double delay = host.options().installDelaySeconds;
    host.log(Cat(
        {kInstalling, idText, " (", package->fileName, ")", kInstallingIn, SecondsText(delay)}));
    std::weak_ptr<Impl*> weak = self;
    host.scheduleHostTimeout(delay, [weak, package] {
        if (auto impl = weak.lock()) {
            (*impl)->FinishInstall(*package);
        }
    });
    return host::CommandResult::Ok();
}

void NetcodeCommands::Impl::FinishInstall(const Package& package) {
    pending.erase(package.id);
    const std::string idText = std::to_string(package.id);
    const std::filesystem::path source = host.options().packageFolder / package.fileName;
    const std::filesystem::path plugins = host.options().hostFolder / "plugins";
    const std::filesystem::path target = plugins / package.fileName;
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
        host.log(Cat({kInstallFailed, idText, ": ", ec.message()}));
        return;
    }
    host.log(Cat({kInstalled, idText, kInstalledAs, target.string()}));
}

host::CommandResult NetcodeCommands::Impl::Message(std::span<const std::string> args) {
    if (args.size() < 2) {
        return host::CommandResult::Error(Cat({kMessageUsageError, kMessageUsage}));
    }
    const std::string& senderName = args[0];
    std::uintptr_t address = 0;
    if (senderName != kNoSender) {
        const game::Pri* pri = game.findPlayer(senderName);
        if (pri == nullptr) {
            return host::CommandResult::Error(Cat({kNoSuchPlayer, senderName, kNoSuchPlayerEnd}));
        }
        address = reinterpret_cast<std::uintptr_t>(pri);
    }
    std::string text = Cat({"[", args[1], "][", std::to_string(address), "]"});
    for (std::size_t i = 2; i < args.size(); ++i) {
        if (i > 2) {
            text.push_back(' ');
        }
        text.append(args[i]);
    }
    if (!SetMessageIn(host, text)) {
        return host::CommandResult::Error(Cat({kNoChannel, kMessageInCvar, kNoChannelEnd}));
    }
    return host::CommandResult::Ok();
}

NetcodeCommands::NetcodeCommands(host::Host& host, sim::Game& game)
    : impl_(std::make_unique<Impl>(Impl{host, game, {}, nullptr, {}})) {
    impl_->self = std::make_shared<Impl*>(impl_.get());
    Impl* impl = impl_.get();
    impl->commands.push_back(host.addCommand(
        {std::string(kInstallName), std::string(kInstallUsage), std::string(kInstallHelp),
         [impl](std::span<const std::string> args) { return impl->Install(args); }}));
    impl->commands.push_back(host.addCommand(
        {std::string(kMessageName), std::string(kMessageUsage), std::string(kMessageHelp),
         [impl](std::span<const std::string> args) { return impl->Message(args); }}));
}

NetcodeCommands::~NetcodeCommands() = default;

}  // namespace tarvel::netcode_host
