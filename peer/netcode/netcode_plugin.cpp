// NetcodePlugin: the peer module that carries netcode messages to the host's plug-ins through its
// console variables.
//
// Its whole interface is three variables, registered at load:
//   NETCODE_Log_Level    integer 0..3, default 1: how much the netcode clients of other plug-ins
//                        log (0 nothing gated, 1 and up their status lines, 3 every message)
//   NETCODE_Message_In   each change delivers one message, "[" class "]" "[" sender "]" content
//   NETCODE_Message_Out  where a plug-in may put a message to send; the emulated host has no
//                        network, so nothing takes it further
//
// For tests, a host folder can hold a file NetcodePlugin.omit naming variables to leave out, one
// name a line: the peer then registers the others only, as an older or broken peer would.
#include <algorithm>
#include <array>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "bakkesmod/plugin/bakkesmodplugin.h"

namespace {

// The tests build look-alikes of the peer (the same variables under a class name that differs in
// case or length) to show that only the exact class name is taken for NetcodePlugin.
#ifndef NETCODE_PLUGIN_CLASS_NAME
#define NETCODE_PLUGIN_CLASS_NAME "NetcodePlugin"
#endif

constexpr char kClassName[] = NETCODE_PLUGIN_CLASS_NAME;
constexpr char kPluginName[] = "NetcodePlugin";
constexpr char kPluginVersion[] = "1.0.0";
constexpr char kOmitFileName[] = "NetcodePlugin.omit";

struct PeerCvar {
    const char* name;
    const char* defaultValue;
    const char* description;
    bool hasMin;
    float min;
    bool hasMax;
    float max;
};

constexpr std::array<PeerCvar, 3> kCvars = {{
    {"NETCODE_Log_Level", "1", "Netcode log level: 0 quiet, 1 and up status lines, 3 every message",
     true, 0.0f, true, 3.0f},
    {"NETCODE_Message_In", "", "The last netcode message delivered: [class][sender]content", false,
     0.0f, false, 0.0f},
    {"NETCODE_Message_Out", "", "A netcode message to send: [class][sender]content", false, 0.0f,
     false, 0.0f},
}};

std::string_view Trim(std::string_view text) {
    constexpr std::string_view kSpace = " \t\r\n";
    const auto first = text.find_first_not_of(kSpace);
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(kSpace);
    return text.substr(first, last - first + 1);
}

class NetcodePlugin final : public BakkesMod::Plugin::BakkesModPlugin {
public:
    void onLoad() override {
        const auto omitted = ReadOmitted();
        for (std::size_t i = 0; i < kCvars.size(); ++i) {
            if (omitted[i]) {
                continue;
            }
            const PeerCvar& cvar = kCvars[i];
            cvarManagerRef->registerCvar(cvar.name, cvar.defaultValue, cvar.description, true,
                                         cvar.hasMin, cvar.min, cvar.hasMax, cvar.max, false);
        }
    }

private:
    // Which of kCvars the host folder's omit file names. No file: none.
    std::array<bool, kCvars.size()> ReadOmitted() {
        std::array<bool, kCvars.size()> omitted{};
        try {
            std::ifstream file(gameWrapperRef->GetBakkesModPath() / kOmitFileName);
            std::string line;
            while (std::getline(file, line)) {
                const std::string_view name = Trim(line);
                for (std::size_t i = 0; i < kCvars.size(); ++i) {
                    if (name == kCvars[i].name) {
                        omitted[i] = true;
                    }
                }
            }
        } catch (const std::exception&) {
            // An unreadable file leaves nothing out.
        }
        return omitted;
    }
};

std::shared_ptr<BakkesMod::Plugin::BakkesModPlugin> pluginInstance;

}  // namespace

extern "C" {
BAKKESMOD_PLUGIN_EXPORT std::shared_ptr<BakkesMod::Plugin::BakkesModPlugin>* getPlugin() noexcept;
BAKKESMOD_PLUGIN_EXPORT void deleteMe() noexcept;
BAKKESMOD_PLUGIN_EXPORT extern const BakkesMod::Plugin::PluginInfo exports;
}

std::shared_ptr<BakkesMod::Plugin::BakkesModPlugin>* getPlugin() noexcept {
    if (!pluginInstance) {
        try {
            // shared_ptr<NetcodePlugin> deletes the complete object through its own type.
            pluginInstance = std::make_shared<NetcodePlugin>();
        } catch (...) {
            // Out of memory: the host finds the pointer empty and refuses the plug-in.
        }
    }
    return &pluginInstance;
}

void deleteMe() noexcept {
    pluginInstance.reset();
}

constinit const BakkesMod::Plugin::PluginInfo exports = {
    BAKKESMOD_PLUGIN_API_VERSION,           __FILE__,   kClassName, kPluginName, kPluginVersion,
    BakkesMod::Plugin::PLUGINTYPE_FREEPLAY, &getPlugin, &deleteMe,
};
