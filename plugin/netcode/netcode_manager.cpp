// NetcodeManager: bootstrap of NetcodePlugin, the message format and the receive path.
#include "netcode/netcode_manager.h"

#include <charconv>
#include <cstring>
#include <ctime>
#include <exception>
#include <filesystem>
#include <limits>
#include <system_error>
#include <utility>

#include "bakkesmod/wrappers/Engine/ArrayWrapper.h"
#include "bakkesmod/wrappers/GameEvent/ServerWrapper.h"
#include "bakkesmod/wrappers/GameWrapper.h"
#include "bakkesmod/wrappers/PluginManagerWrapper.h"
#include "bakkesmod/wrappers/cvarmanagerwrapper.h"
#include "bakkesmod/wrappers/cvarwrapper.h"

std::int32_t loadAttempts = 0;

const std::string NetcodeManager::kLogLevelCvar = "NETCODE_Log_Level";
const std::string NetcodeManager::kMessageInCvar = "NETCODE_Message_In";
const std::string NetcodeManager::kMessageOutCvar = "NETCODE_Message_Out";

namespace {

// The four failures of a status query that mean "there is no such file": not found, path not
// found, bad network path, invalid name. Windows reports them as its own codes; POSIX systems
// (and the C runtime on Windows) as errno values.
bool MeansAbsent(const std::error_code& ec) {
#if defined(_WIN32)
    if (ec.category() == std::system_category()) {
        switch (ec.value()) {
            case 2:    // ERROR_FILE_NOT_FOUND
            case 3:    // ERROR_PATH_NOT_FOUND
            case 53:   // ERROR_BAD_NETPATH
            case 123:  // ERROR_INVALID_NAME
                return true;
            default:
                break;
        }
    }
#endif
    return ec == std::errc::no_such_file_or_directory  // not found
           || ec == std::errc::not_a_directory         // a folder on the way is a file
           || ec == std::errc::filename_too_long       // no such name can exist
           || ec == std::errc::invalid_argument;       // an invalid name
}

// What the classic locale's isspace accepts: the white space a default stream skips.
constexpr bool IsStreamSpace(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

constexpr bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The sender number in [p, last), reading as a default std::istringstream reads a uint64_t, and
// where the reading stopped.
std::uint64_t ReadSenderNumber(const char* p, const char* last, const char*& stop) {
    while (p != last && IsStreamSpace(static_cast<unsigned char>(*p))) {
        ++p;
    }
    bool negative = false;
    if (p != last && (*p == '-' || *p == '+')) {
        negative = *p == '-';
        ++p;
    }
    // On overflow the stream reads every digit and then stores the largest value, whatever the
    // sign.
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    bool overflow = false;
    std::uint64_t value = 0;
    for (; p != last && IsDigit(*p); ++p) {
        const auto digit = static_cast<std::uint64_t>(*p - '0');
        if (overflow || value > kMax / 10 || value * 10 > kMax - digit) {
            overflow = true;
            continue;
        }
        value = value * 10 + digit;
    }
    stop = p;
    if (overflow) {
        return kMax;
    }
    return negative ? (std::uint64_t{0} - value) : value;
}

}  // namespace

NetcodeManager::NetcodeManager(std::shared_ptr<CVarManagerWrapper> cvarManager_,
                               std::shared_ptr<GameWrapper> gameWrapper_,
                               BakkesMod::Plugin::PluginInfo registration_,
                               MessageCallback messageCallback_)
    : cvarManager(std::move(cvarManager_)),
      gameWrapper(std::move(gameWrapper_)),
      registration(registration_),
      messageCallback(std::move(messageCallback_)),
      liveness_(this, [](NetcodeManager*) {}) {
    NetcodeLoadLoop(true);
}

void NetcodeManager::Log(std::string_view tag, std::string_view text) {
    std::string line;
    if (!tag.empty()) {
        line = TimedPrefix(tag);
    }
    line.append(text);
    cvarManager->log(std::move(line));
}

std::string NetcodeManager::TimedPrefix(std::string_view tag) {
    char digits[24];
    const long long reading = static_cast<long long>(std::clock());
    const auto result = std::to_chars(digits, digits + sizeof digits, reading);
    std::string prefix;
    prefix.reserve(tag.size() + static_cast<std::size_t>(result.ptr - digits) + kPrefixEnd.size());
    prefix.append(tag);
    prefix.append(digits, result.ptr);
    prefix.append(kPrefixEnd);
    return prefix;
}

bool NetcodeManager::CheckLoaded(std::string_view function) {
    if (netcodeLoaded) {
        return true;
    }
    std::string line;
    line.reserve(kNotLoadedBefore.size() + function.size() + kNotLoadedAfter.size());
    line.append(kNotLoadedBefore).append(function).append(kNotLoadedAfter);
    cvarManager->log(std::move(line));
    return false;
}

void NetcodeManager::NetcodeLoadLoop(bool firstAttempt) {
    if (CheckLoaded(kLoadLoopFunction)) {
        return;
    }
    // Saturating: a count that has passed the limit stays past it.
    if (firstAttempt) {
        loadAttempts = 1;
    } else if (loadAttempts < std::numeric_limits<std::int32_t>::max()) {
        ++loadAttempts;
    }
    if (loadAttempts >= kAttemptLimit) {
        return;
    }

    PluginManagerWrapper pluginManager = gameWrapper->GetPluginManager();
    if (pluginManager) {
        auto* plugins = pluginManager.GetLoadedPlugins();
        if (plugins != nullptr) {
            for (const auto& plugin : *plugins) {
                if (!plugin || plugin->_details == nullptr ||
                    plugin->_details->className == nullptr) {
                    continue;
                }
                // Exactly the 13 bytes of the name and its terminator: no prefix, no suffix, no
                // other case.
                if (std::strncmp(plugin->_details->className, kNetcodeClassName,
                                 kNetcodeClassNameLength + 1) == 0) {
                    OnNetcodeLoaded();
                    return;
                }
            }
        }
    }

    switch (QueryNetcodeFile(true)) {
        case FilePresence::Present:
            cvarManager->executeCommand(kLoadCommand, false);
            break;
        case FilePresence::Absent:
            cvarManager->executeCommand(kInstallCommand, false);
            break;
        case FilePresence::QueryFailed:
            // The line is written; nothing is asked of the host this time, but the series goes on:
            // the failure may pass (a folder being replaced, say).
            break;
    }

    std::weak_ptr<NetcodeManager> self = liveness_;
    gameWrapper->SetTimeout(
        [self](GameWrapper*) {
            if (auto manager = self.lock()) {
                manager->NetcodeLoadLoop(false);
            }
        },
        kRetryDelaySeconds);
}

bool NetcodeManager::NetcodeDllExists() {
    return QueryNetcodeFile(false) == FilePresence::Present;
}

NetcodeManager::FilePresence NetcodeManager::QueryNetcodeFile(bool reportFailure) {
    std::filesystem::path path;
    std::string reason;
    try {
        path = gameWrapper->GetBakkesModPath() / kPluginsFolderName / kNetcodeFileName;
        std::error_code ec;
        // Follows links: a link to the file counts as the file, a dangling one as absent.
        (void)std::filesystem::status(path, ec);
        if (!ec) {
            return FilePresence::Present;
        }
        if (MeansAbsent(ec)) {
            return FilePresence::Absent;
        }
        reason = ec.message();
    } catch (const std::exception& e) {
        reason = e.what();
    }
    if (reportFailure) {
        std::string line;
        line.append(kQueryFailedBefore)
            .append(path.string())
            .append(kQueryFailedMiddle)
            .append(reason);
        cvarManager->log(std::move(line));
    }
    return FilePresence::QueryFailed;
}

void NetcodeManager::OnNetcodeLoaded() {
    CVarWrapper levelCvar = cvarManager->getCvar(kLogLevelCvar);
    if (levelCvar.IsNull()) {
        std::string line(kMissingCvar);
        line.append(kLogLevelCvar);
        cvarManager->log(std::move(line));
        return;
    }
    logLevel = std::make_shared<int>(kInitialLogLevel);
    levelCvar.bindTo(logLevel);

    CVarWrapper inCvar = cvarManager->getCvar(kMessageInCvar);
    CVarWrapper outCvar = cvarManager->getCvar(kMessageOutCvar);
    if (inCvar.IsNull() || outCvar.IsNull()) {
        if (LogLevel() > 0) {
            std::string text(kMissingCvar);
            text.append(inCvar.IsNull() ? kMessageInCvar : kMessageOutCvar);
            Log(kTagA, text);
        }
        return;
    }

    std::weak_ptr<NetcodeManager> self = liveness_;
    inCvar.addOnValueChanged([self](std::string, CVarWrapper) {
        if (auto manager = self.lock()) {
            manager->ReceiveMessage();
        }
    });
    netcodeLoaded = true;
    if (LogLevel() > 0) {
        Log(kTagA, kReady);
    }
}

std::string_view NetcodeManager::ExtractBracketed(std::string_view text, std::size_t start,
                                                  std::size_t& end) {
    if (text.empty() || start >= text.size() || text[start] != '[') {
        return {};
    }
    const std::size_t close = text.find(']', start);
    if (close == std::string_view::npos) {
        // An unclosed field is no field: `end` stays where it was.
        return {};
    }
    end = close;
    return text.substr(start + 1, close - start - 1);
}

std::uint64_t NetcodeManager::ParseSenderAddress(std::string_view field) {
    const char* const end = field.data() + field.size();
    const char* stop = nullptr;
    return ReadSenderNumber(field.data(), end, stop);
}

NetcodeManager::MessageFields NetcodeManager::SplitMessage(std::string_view text) {
    MessageFields fields;
    std::size_t end = 0;
    fields.pluginClassName = ExtractBracketed(text, 0, end);

    // The sender field, as ExtractBracketed(text, end + 1, end) finds it, read in one pass: its
    // closing "]" can neither be skipped as white space nor read as a sign or a digit, so the
    // number read from the rest of the text is the number read from the field, and where the
    // reading stops is the field's end, or lies before it. An empty field, and "0", read as 0.
    const std::size_t open = end + 1;
    if (open < text.size() && text[open] == '[') {
        const char* const begin = text.data() + open + 1;
        const char* const textEnd = text.data() + text.size();
        const char* stop = begin;
        const std::uint64_t address = ReadSenderNumber(begin, textEnd, stop);
        std::size_t close = static_cast<std::size_t>(stop - text.data());
        if (close >= text.size() || text[close] != ']') {
            close = text.find(']', close);
        }
        // A field that is never closed is no field: no sender, and `end` stays.
        if (close != std::string_view::npos) {
            end = close;
            fields.senderAddress = address;
        }
    }

    // An empty text has no content: the content would start past its end.
    const std::size_t contentStart = end + 1 < text.size() ? end + 1 : text.size();
    fields.messageContent = text.substr(contentStart, kMaxContentLength);
    return fields;
}

NetcodeMessage NetcodeManager::ParseMessage(const std::string& text) {
    const MessageFields fields = SplitMessage(text);
    // Built in place: each handle construction is a call into the SDK library.
    return NetcodeMessage{std::string(fields.pluginClassName),
                          PriWrapper(static_cast<std::uintptr_t>(fields.senderAddress)),
                          std::string(fields.messageContent)};
}

bool NetcodeManager::BelongsToThisPlugin(std::string_view className) const {
    if (registration.className == nullptr) {
        return false;
    }
    const std::size_t length = std::strlen(registration.className);
    return className.size() == length &&
           std::memcmp(className.data(), registration.className, length) == 0;
}

bool NetcodeManager::IsPlayerOfCurrentGame(std::uint64_t address) {
    if (address == 0) {
        return false;
    }
    ServerWrapper game = gameWrapper->IsInOnlineGame() ? gameWrapper->GetOnlineGame()
                                                       : gameWrapper->GetGameEventAsServer();
    if (game.IsNull()) {
        return false;
    }
    ArrayWrapper<PriWrapper> players = game.GetPRIs();
    const int count = players.Count();
    for (int i = 0; i < count; ++i) {
        if (players.Get(i).memory_address == address) {
            return true;
        }
    }
    return false;
}

void NetcodeManager::ReceiveMessage() {
    if (!CheckLoaded(kReceiveFunction)) {
        return;
    }
    std::string text;
    {
        CVarWrapper inCvar = cvarManager->getCvar(kMessageInCvar);
        if (inCvar.IsNull()) {
            return;
        }
        text = inCvar.getStringValue();
    }
    if (LogLevel() > 2) {
        std::string line = TimedPrefix(kTagC);
        line.append(kReceiving).append(text);
        cvarManager->log(std::move(line));
    }
    if (text.empty()) {
        return;
    }

    const MessageFields fields = SplitMessage(text);
    if (!BelongsToThisPlugin(fields.pluginClassName)) {
        return;
    }
    // The sender field is the claim of whoever wrote the message: a handle is built only from an
    // address that is one of the current game's players, found by comparing numbers.
    const std::uint64_t sender =
        IsPlayerOfCurrentGame(fields.senderAddress) ? fields.senderAddress : 0;

    NetcodeMessage message{std::string(fields.pluginClassName),
                           PriWrapper(static_cast<std::uintptr_t>(sender)),
                           std::string(fields.messageContent)};

    PrintMessage(message);
    if (messageCallback) {
        messageCallback(message.messageContent, message.sender);
    }
}

void NetcodeManager::PrintMessage(NetcodeMessage message) {
    if (LogLevel() <= 2) {
        return;
    }
    std::string senderName(kNoSenderName);
    if (!message.sender.IsNull() && !message.sender.GetPlayerName().IsNull()) {
        senderName = message.sender.GetPlayerName().ToString();
    }
    std::string line = TimedPrefix(kTagC);
    line.append(kBlockHeading)
        .append(kBlockClass)
        .append(message.pluginClassName)
        .append("\n")
        .append(kBlockSender)
        .append(senderName)
        .append("\n")
        .append(kBlockContent)
        .append(message.messageContent);
    cvarManager->log(std::move(line));
}
