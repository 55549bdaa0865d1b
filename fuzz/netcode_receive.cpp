// Fuzzes Tarvel's netcode receive path: the real Tarvel.dll and NetcodePlugin.dll in the emulated
// host, at log level 3 so that every accepted message is printed (which reads the sender's name
// through its handle), with a local game of two players.
//
// An input is a mode byte and then, for mode 0, the message text, for modes 1 to 3 an argument
// byte and the rest of the text:
//   mode 0  the text as it is: arbitrary class, sender and content fields
//   mode 1  "[Tarvel][" the address of player (argument % 2) "]" text (line breaks left out):
//           a genuine sender
//   mode 2  the same with the address moved by argument + 1 bytes: into a player or between
//           players (checked as forged unless it happens to be another player's address)
//   mode 3  the address of a player of an earlier game, freed since
//   modes 4 and up are taken as mode 0
// Under ASan a read through any address that is not a live player is a finding. Besides, each
// input is checked for:
//   - the parse against the step-by-step reference (std::istringstream for the sender) wherever
//     its steps are defined;
//   - no exception caught from a plug-in;
//   - a printed sender name only for a genuine sender: "Sender: NULL" for modes 2 and 3.
#include <unistd.h>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "core/cvars.h"
#include "core/host.h"
#include "netcode/netcode_commands.h"
#include "netcode/netcode_manager.h"
#include "reference_parse.h"
#include "sim/game.h"

namespace {

struct World {
    std::filesystem::path folder;
    std::unique_ptr<tarvel::host::Host> host;
    std::unique_ptr<tarvel::sim::Game> game;
    std::unique_ptr<tarvel::netcode_host::NetcodeCommands> commands;
    tarvel::host::CVar* messageIn = nullptr;
    std::uintptr_t players[2] = {};
    std::uintptr_t departed = 0;
};

World* world = nullptr;

[[noreturn]] void Fail(const char* what, const std::string& detail) {
    std::fprintf(stderr, "fuzz_netcode_receive: %s: %s\n", what, detail.c_str());
    std::abort();
}

void Run(const char* line) {
    if (!world->host->execute(line)) {
        Fail("setup command failed", line);
    }
}

std::uintptr_t PlayerAddress(const char* name) {
    const auto* pri = world->game->findPlayer(name);
    if (pri == nullptr) {
        Fail("setup: no player", name);
    }
    return reinterpret_cast<std::uintptr_t>(pri);
}

void Setup() {
    world = new World;
    char pattern[] = "/tmp/tarvel-fuzz-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        Fail("setup", "mkdtemp");
    }
    world->folder = pattern;
    const auto plugins = world->folder / "plugins";
    std::filesystem::create_directories(plugins);
    std::filesystem::copy_file(TARVEL_MODULE_FILE, plugins / "Tarvel.dll");
    std::filesystem::copy_file(NETCODE_MODULE_FILE, plugins / "NetcodePlugin.dll");

    tarvel::host::Options options;
    options.hostFolder = world->folder;
    options.packageFolder = world->folder / "package";
    world->host = std::make_unique<tarvel::host::Host>(options);
    world->host->setLogSink(nullptr);
    world->game = std::make_unique<tarvel::sim::Game>(*world->host);
    world->commands =
        std::make_unique<tarvel::netcode_host::NetcodeCommands>(*world->host, *world->game);

    // A player of a game that is over: its record is freed.
    Run("sim game local");
    Run("sim player Ghost");
    world->departed = PlayerAddress("Ghost");
    Run("sim game none");

    Run("sim game local");
    Run("sim player Alice");
    Run("sim player Bob");
    world->players[0] = PlayerAddress("Alice");
    world->players[1] = PlayerAddress("Bob");

    Run("plugin load NetcodePlugin");
    Run("plugin load Tarvel");
    world->messageIn = world->host->cvars().find("NETCODE_Message_In");
    tarvel::host::CVar* level = world->host->cvars().find("NETCODE_Log_Level");
    if (world->messageIn == nullptr || level == nullptr) {
        Fail("setup", "NetcodePlugin's variables are missing");
    }
    if (level->set("3")) {
        Fail("setup", "could not set NETCODE_Log_Level");
    }
    const auto transcript = world->host->transcript();
    bool ready = false;
    for (const auto& line : transcript) {
        ready = ready || line.find(NetcodeManager::kReady) != std::string::npos;
    }
    if (!ready) {
        Fail("setup", "Tarvel's netcode client did not become ready");
    }
    world->host->clearTranscript();
}

void CheckParse(const std::string& text) {
    const auto reference = tarvel::netcode_reference::ParseMessage(text);
    const NetcodeMessage ours = NetcodeManager::ParseMessage(text);
    if (!reference.defined) {
        return;
    }
    if (ours.pluginClassName != reference.message.pluginClassName ||
        ours.sender.memory_address != reference.message.sender.memory_address ||
        ours.messageContent != reference.message.messageContent) {
        Fail("parse differs from the reference", text);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Setup();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const unsigned mode = size > 0 ? data[0] : 0;
    const unsigned argument = size > 1 ? data[1] : 0;
    const std::string_view rest(reinterpret_cast<const char*>(data) + (size > 2 ? 2 : size),
                                size > 2 ? size - 2 : 0);

    std::string text;
    bool forgedSender = false;
    if (mode >= 1 && mode <= 3) {
        std::uintptr_t address = world->players[argument % 2];
        if (mode == 2) {
            address += argument + 1;
            forgedSender = address != world->players[0] && address != world->players[1];
        } else if (mode == 3) {
            address = world->departed;
            forgedSender = true;
        }
        text = "[Tarvel][" + std::to_string(address) + "]";
        // Line breaks are left out here (mode 0 has them), so that the lines of the log can be
        // told apart below.
        for (const char c : rest) {
            if (c != '\n' && c != '\r') {
                text.push_back(c);
            }
        }
    } else if (size > 0) {
        text.assign(reinterpret_cast<const char*>(data) + 1, size - 1);
    }

    CheckParse(text);

    const int exceptionsBefore = world->host->pluginExceptions();
    // The console refuses nothing here: NETCODE_Message_In has no limits.
    (void)world->messageIn->set(text);
    if (world->host->pluginExceptions() != exceptionsBefore) {
        Fail("a plug-in threw on", text);
    }
    if (forgedSender) {
        // The host's log makes a line of each line of a text: the receiving line, then the
        // block, whose third line names the sender.
        const auto lines = world->host->transcript();
        const std::size_t blockAt = 1;
        const std::string expected =
            std::string(NetcodeManager::kBlockSender) + std::string(NetcodeManager::kNoSenderName);
        if (lines.size() < blockAt + 3 || lines[blockAt + 2] != expected) {
            std::string got;
            for (const auto& line : lines) {
                got += line + " | ";
            }
            Fail("a forged sender was not the null handle", got);
        }
    }
    world->host->clearTranscript();
    return 0;
}
