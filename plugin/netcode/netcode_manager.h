#pragma once
// NetcodeManager: Tarvel's client for NetcodePlugin, a sibling plug-in of the host that carries
// text messages between players through its console variables.
//
// Bootstrap. The constructor makes the first attempt at once; while NetcodePlugin is not among
// the host's loaded plug-ins, each attempt asks the host to load it (its file is in plugins/) or
// to install it (it is not), and schedules the next attempt 2 seconds later, at most 19 attempts
// in all (the count is shared by every manager of the module). Once found, the manager binds its
// log level to NETCODE_Log_Level and listens on NETCODE_Message_In.
//
// Messages. Each change of NETCODE_Message_In is one message, "[" class "]" "[" sender "]"
// content. Messages whose class is this plug-in's class name go to the message callback, with
// the sender's handle when the sender is a player of the game the host is in, and a null handle
// otherwise: the sender field is another player's claim, never an address to read through
// unchecked.
//
// Threads: every entry point is a host callback on the game thread (the tags below, in the host's
// one form, host/core/host.h); the manager takes no locks.
//
// Lifetime: the retry timeout and the change handler refer to the manager weakly, so that one
// that the host still delivers after the manager is gone does nothing.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "bakkesmod/plugin/bakkesmodplugin.h"
#include "bakkesmod/wrappers/GameObject/PriWrapper.h"

// Calls of NetcodeLoadLoop since the last first attempt, shared by every manager of the module.
extern std::int32_t loadAttempts;

// One parsed message. A value: copies are independent.
struct NetcodeMessage {
    std::string pluginClassName;
    PriWrapper sender{0};
    std::string messageContent;
};

// [game thread]
class NetcodeManager {
public:
    using MessageCallback = std::function<void(const std::string& message, PriWrapper sender)>;

    // --- the texts the manager writes and sends; each is what the user sees, kept in one place
    static constexpr const char* kNetcodeClassName = "NetcodePlugin";
    static constexpr std::size_t kNetcodeClassNameLength = 13;
    static constexpr const char* kPluginsFolderName = "plugins";
    static constexpr const char* kNetcodeFileName = "NetcodePlugin.dll";
    static constexpr const char* kLoadCommand = "plugin load NetcodePlugin";
    static constexpr const char* kInstallCommand = "bpm_install 166";
    static constexpr std::int32_t kAttemptLimit = 20;
    static constexpr float kRetryDelaySeconds = 2.0f;
    static constexpr std::int32_t kInitialLogLevel = 1;
    static const std::string kLogLevelCvar;    // "NETCODE_Log_Level"
    static const std::string kMessageInCvar;   // "NETCODE_Message_In"
    static const std::string kMessageOutCvar;  // "NETCODE_Message_Out"

    static constexpr std::string_view kLoadLoopFunction = "NetcodeManager::NetcodeLoadLoop";
    static constexpr std::string_view kReceiveFunction = "NetcodeManager::ReceiveMessage";
    static constexpr std::string_view kNotLoadedBefore = "NetcodeManager function (";
    static constexpr std::string_view kNotLoadedAfter = ") failed. NetcodePlugin is not loaded.";
    static constexpr std::string_view kMissingCvar =
        "NetcodePlugin is loaded, but could not find cvar ";
    static constexpr std::string_view kReady =
        "NetcodeManager has successfully detected that NetcodePlugin is loaded. Ready to go.";
    // "NetcodeManager::NetcodeDllExists could not query PATH: REASON" (ungated)
    static constexpr std::string_view kQueryFailedBefore =
        "NetcodeManager::NetcodeDllExists could not query ";
    static constexpr std::string_view kQueryFailedMiddle = ": ";
    static constexpr std::string_view kReceiving = "Receiving message: ";
    static constexpr std::string_view kBlockHeading = "Parsed message:\n";
    static constexpr std::string_view kBlockClass = "PluginClassName: ";
    static constexpr std::string_view kBlockSender = "Sender: ";
    static constexpr std::string_view kBlockContent = "MessageContent: ";
    static constexpr std::string_view kNoSenderName = "NULL";
    static constexpr std::string_view kTagA = "(A: ";
    static constexpr std::string_view kTagC = "(C: ";
    static constexpr std::string_view kPrefixEnd = ")   ";

    // The longest content handed on; the rest of a longer text is cut off.
    static constexpr std::size_t kMaxContentLength = 2147483647;

    NetcodeManager(std::shared_ptr<CVarManagerWrapper> cvarManager,
                   std::shared_ptr<GameWrapper> gameWrapper,
                   BakkesMod::Plugin::PluginInfo registration, MessageCallback messageCallback);
    NetcodeManager(const NetcodeManager&) = delete;
    NetcodeManager& operator=(const NetcodeManager&) = delete;

    // One attempt of the bootstrap; the constructor makes the first (firstAttempt true).
    void NetcodeLoadLoop(bool firstAttempt);
    // Whether the channel is ready; when it is not, writes the not-loaded line naming `function`.
    bool CheckLoaded(std::string_view function);
    // Whether plugins/NetcodePlugin.dll is present in the host folder (see QueryNetcodeFile).
    bool NetcodeDllExists();
    // Runs when an attempt has found NetcodePlugin: binds to its variables.
    void OnNetcodeLoaded();
    // The change handler of NETCODE_Message_In: reads, parses, filters and delivers one message.
    void ReceiveMessage();
    // Writes the parsed-message block (at log level 3 and above).
    void PrintMessage(NetcodeMessage message);

    // --- the message format (pure, allocation-free where they return views) [any thread]

    // The text strictly between the "[" at `start` and the first "]" after it, with `end` set to
    // that "]". Empty, with `end` unchanged, when there is no "[" at `start` or no "]" after it.
    static std::string_view ExtractBracketed(std::string_view text, std::size_t start,
                                             std::size_t& end);
    // The sender field's number as a default std::istringstream reads an unsigned 64-bit value:
    // leading white space skipped, an optional sign ("-" negates modulo 2^64), base-10 digits up to
    // the first other character; 0 when there is no digit, the largest value on overflow.
    static std::uint64_t ParseSenderAddress(std::string_view field);

    struct MessageFields {
        std::string_view pluginClassName;
        std::uint64_t senderAddress = 0;
        std::string_view messageContent;
    };
    // The three fields of a message text, as views into it. An empty text has three empty fields;
    // a sender field that is opened and never closed counts as no sender field.
    static MessageFields SplitMessage(std::string_view text);
    // The parsed message, the sender handle built from the sender field as it stands.
    static NetcodeMessage ParseMessage(const std::string& text);

    // Whether `address` is that of a player of the game the host is in (the online game when the
    // host is in one, else the local game). Compares numbers only: nothing is read through it.
    // [game thread]
    bool IsPlayerOfCurrentGame(std::uint64_t address);

    // The timed log prefix: tag, the clock reading, ")   ".
    static std::string TimedPrefix(std::string_view tag);
    int LogLevel() const { return logLevel ? *logLevel : 0; }

    // Fields, in this order.
    std::shared_ptr<int> logLevel;
    std::shared_ptr<CVarManagerWrapper> cvarManager;
    std::shared_ptr<GameWrapper> gameWrapper;
    BakkesMod::Plugin::PluginInfo registration;
    MessageCallback messageCallback;
    bool netcodeLoaded = false;

private:
    enum class FilePresence { Present, Absent, QueryFailed };
    // The presence query behind NetcodeDllExists. A failure other than the four that mean
    // "absent" writes its one line here and reports QueryFailed.
    FilePresence QueryNetcodeFile(bool reportFailure);
    bool BelongsToThisPlugin(std::string_view className) const;
    void Log(std::string_view tag, std::string_view text);

    // The callbacks handed to the host hold weak references to this; it expires with the manager.
    std::shared_ptr<NetcodeManager> liveness_;
};
