// The front end against a hostile user: one row per way in, each a fixture the user hands
// tarvel-host (a module file, a script, standard input, a command line), run in a child host as
// the user would. Each row says how the host must end, the lines it must print in that order,
// and text it must never print; the host must neither crash nor go past what it was told.
#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <csignal>
#endif

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "files.h"
#include "host_fixture.h"

namespace tarvel::test {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

constexpr std::size_t kMaxLine = std::size_t{1} << 20;  // what a console line may hold

void writeFile(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
}

// Little-endian fields into a byte string.
void put(std::string& bytes, std::size_t at, std::uint64_t value, int width) {
    for (int i = 0; i < width; ++i)
        bytes[at + i] = static_cast<char>(value >> (8 * i) & 0xff);
}

// The headers of a PE module (512 bytes) whose one section, .text, would lie at bytes 512 to
// 4608: a DLL cut short right after its headers.
std::string peCutAfterItsHeaders() {
    std::string pe(512, '\0');
    pe[0] = 'M';
    pe[1] = 'Z';
    put(pe, 0x3c, 0x40, 4);        // the PE header's offset
    put(pe, 0x40, 0x00004550, 4);  // "PE\0\0"
    put(pe, 0x44, 0x8664, 2);      // x86-64
    put(pe, 0x46, 1, 2);           // one section
    put(pe, 0x54, 240, 2);         // the optional header's size (PE32+)
    put(pe, 0x58, 0x20b, 2);       // PE32+
    put(pe, 0x58 + 60, 512, 4);    // SizeOfHeaders
    const std::size_t section = 0x58 + 240;
    pe.replace(section, 5, ".text");
    put(pe, section + 16, 4096, 4);  // SizeOfRawData
    put(pe, section + 20, 512, 4);   // PointerToRawData
    return pe;
}

std::string builtTarvel() {
    return readFile(builtPluginsDir() / "Tarvel.dll");
}

struct Hostile {
    const char* fault;
    // Lays out the fixture in the host folder and returns the arguments after --host-folder.
    std::function<std::vector<std::string>(const fs::path& folder)> fixture;
    std::optional<std::string> input;  // standard input (none: the null device)
    int exit;
    Lines says;   // in this order, each a part of a line
    Lines never;  // nowhere in the output
};

// A script file in the host folder.
std::function<std::vector<std::string>(const fs::path&)> script(std::string text) {
    return [text](const fs::path& folder) {
        writeFile(folder / "attack.tvs", text);
        return std::vector<std::string>{"--script", (folder / "attack.tvs").string()};
    };
}

// A module file in plugins/ as Cut.dll, and a script that loads it and goes on.
std::function<std::vector<std::string>(const fs::path&)> module(
    std::function<std::string()> bytes) {
    return [bytes](const fs::path& folder) {
        writeFile(folder / "plugins" / "Cut.dll", bytes());
        writeFile(folder / "attack.tvs", "plugin load Cut\nplugin list\n");
        return std::vector<std::string>{"--script", (folder / "attack.tvs").string()};
    };
}

const std::string kLongLine(kMaxLine + 1, 'x');

const Hostile kHostile[] = {
    {"a module cut short is refused, naming the file and the part missing, before it is mapped",
     module([] { return builtTarvel().substr(0, 5000); }),
     std::nullopt,
     0,
     {"plugin load Cut: cannot open ", "Cut.dll: the file is cut short: its ",
      ", the file holds 5000 bytes", "plugin list: no plug-ins loaded"},
     {}},
    {"so is one cut inside its first header",
     module([] { return builtTarvel().substr(0, 40); }),
     std::nullopt,
     0,
     {"Cut.dll: the file is cut short: its ", " header ends at byte 64, the file holds 40 bytes",
      "plugin list: no plug-ins loaded"},
     {}},
    {"and a PE module whose section lies past the file's end",
     module(peCutAfterItsHeaders),
     std::nullopt,
     0,
     {"Cut.dll: the file is cut short: its section .text ends at byte 4608, the file holds 512 "
      "bytes",
      "plugin list: no plug-ins loaded"},
     {}},
    {"a script line past the limit is refused, and nothing after it is read",
     script("sim game local\n" + kLongLine + "\nsim show\n"),
     std::nullopt,
     2,
     {"> sim game local",
      "attack.tvs: line 2 is longer than 1048576 bytes; refused, and the "
      "script stops there"},
     {"xxxxxxxx", "> sim show"}},
    {"a line just within the limit is read and run",
     script(std::string(kMaxLine, 'x') + "\n"),
     std::nullopt,
     0,
     {"unknown command or variable: xxxx"},
     {"longer than"}},
#if !defined(_WIN32)
    {"a script that never ends its first line costs the limit, not the memory",
     [](const fs::path&) {
         return std::vector<std::string>{"--script", "/dev/zero"};
     },
     std::nullopt,
     2,
     {"tarvel-host: /dev/zero: line 1 is longer than 1048576 bytes; refused, and the script "
      "stops there"},
     {}},
#endif
    {"standard input past the limit likewise",
     [](const fs::path&) { return std::vector<std::string>{}; },
     "sim game local\n" + kLongLine + "\nsim show\n",
     2,
     {"> sim game local", "standard input: line 2 is longer than 1048576 bytes"},
     {"> sim show"}},
    {"--screenshot with a script on standard input runs the script first",
     [](const fs::path& folder) {
         return std::vector<std::string>{"--screenshot", (folder / "shot.png").string()};
     },
     "sim game local\nsim player Ann\n",
     -1,  // 0, or 1 in a build without the screenshot renderer
     {"> sim game local", "sim: local game", "> sim player Ann", "sim: Ann joined"},
     {}},
    {"a command given more words than it takes is refused, and quit with any does not quit",
     script("quit now\nplugin list all\nsim show me\nsim countdown 3\nsim wait 1 2\nhelp\n"),
     std::nullopt,
     0,
     {"quit: wrong arguments; usage: quit", "plugin list: wrong arguments; usage: plugin list",
      "sim show: wrong arguments; usage: sim show",
      "sim countdown: wrong arguments; usage: sim countdown",
      "sim wait: wrong arguments; usage: sim wait SECONDS", "commands (NAME prints"},
     {}},
};

TEST(HostileInput, TheHostRefusesItWithOneLineAndGoesNoFurther) {
    for (const Hostile& h : kHostile) {
        SCOPED_TRACE(h.fault);
        TestHost folder(TestHostOptions{.modules = {}});
        Command command{.program = TARVEL_HOST_EXE,
                        .arguments = {"--host-folder", folder.hostFolder().string()}};
        const std::vector<std::string> args = h.fixture(folder.hostFolder());
        command.arguments.insert(command.arguments.end(), args.begin(), args.end());
        command.input = h.input;
        command.mergeErrors = true;
        const Ran r = run(std::move(command));
        if (h.exit >= 0) {
            EXPECT_EQ(r.exit, exitCode(h.exit)) << r.output.substr(0, 2000);
        } else {
            EXPECT_TRUE(r.exit == exitCode(0) || r.exit == exitCode(1)) << r.exit;
        }
        std::size_t at = 0;
        for (const std::string& part : h.says) {
            const std::size_t found = r.output.find(part, at);
            EXPECT_NE(found, std::string::npos) << "wanted, in order: " << part << "\n"
                                                << r.output.substr(0, 2000);
            if (found != std::string::npos)
                at = found + part.size();
        }
        for (const std::string& part : h.never)
            EXPECT_EQ(r.output.find(part), std::string::npos) << part;
        EXPECT_LT(r.output.size(), 2 * kMaxLine + 4096u);
    }
}

#if !defined(_WIN32)
// SIGTERM, SIGINT or SIGHUP to a headless host in the middle of a script with outputs: the
// script stops before its next line, the outputs are written whole where they were asked for
// (nothing left half-written beside them), the plug-ins are unloaded, and the exit status is
// 128 + the signal's number. The signal comes while a line of CoreAttacker's runs until the test
// lets it return; one whose line never returns is ended by the signal after the grace.
TEST(HostileInput, AStopSignalEndsTheScriptAndCommitsTheOutputs) {
    const struct {
        int number;
        const char* name;
        bool lineReturns;
    } signals[] = {{SIGTERM, "SIGTERM", true},
                   {SIGINT, "SIGINT", true},
                   {SIGHUP, "SIGHUP", true},
                   {SIGTERM, "SIGTERM, the line hung", false}};
    for (const auto& sig : signals) {
        SCOPED_TRACE(sig.name);
        TestHost folder;
        folder.addModule(fs::path(TARVEL_CORE_TEST_MODULES) / "CoreAttacker.dll");
        const fs::path release = folder.hostFolder() / "release";
        const fs::path trace = folder.hostFolder() / "run.csv";
        const fs::path plot = folder.hostFolder() / "run.png";
        writeFile(folder.hostFolder() / "script.tvs",
                  "plugin load Tarvel\nsim game local; sim player A; sim player B\n"
                  "tarvel_enabled 1; sim bump A B; sim wait 1\nplugin load CoreAttacker\n"
                  "attacker_do \"wait-for " +
                      release.string() + "\"\nsim countdown\n");
        ChildProcess host({.program = TARVEL_HOST_EXE,
                           .arguments = {"--host-folder", folder.hostFolder().string(), "--script",
                                         (folder.hostFolder() / "script.tvs").string(), "--trace",
                                         trace.string(), "--plot", plot.string()},
                           .mergeErrors = true});
        ASSERT_TRUE(host.waitForOutput("> attacker_do", std::chrono::seconds(60))) << host.output();
        host.signal(sig.number);
        if (!sig.lineReturns) {
            const Ran r = host.finish();
            EXPECT_EQ(r.exit, killedBy(sig.number)) << r.output;
            continue;
        }
        // Long enough for the handler to have run wherever the system delivers the signal.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        writeFile(release, "");
        const Ran r = host.finish();
        EXPECT_EQ(r.exit, exitCode(128 + sig.number)) << r.output;
        std::size_t at = 0;
        for (const std::string& part : {std::string("tarvel-host: stopped by ") + sig.name +
                                            "; the plug-ins are unloaded and the outputs written",
                                        "tarvel-host: plot written to " + plot.string(),
                                        "tarvel-host: trace written to " + trace.string(),
                                        std::string("plugin: unloaded Tarvel")}) {
            const std::size_t found = r.output.find(part, at);
            EXPECT_NE(found, std::string::npos) << part << "\n" << r.output;
            at = found == std::string::npos ? at : found;
        }
        EXPECT_EQ(r.output.find("> sim countdown"), std::string::npos) << r.output;
        std::ifstream rows(trace);
        std::string header;
        std::getline(rows, header);
        EXPECT_EQ(header,
                  "time,game,player,team,speed,event,caller,plugin,text,class,sender,content");
        EXPECT_GT(fs::file_size(plot), 0u);
        for (const fs::directory_entry& entry : fs::directory_iterator(folder.hostFolder()))
            EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
    }
}
#endif

}  // namespace
}  // namespace tarvel::test
