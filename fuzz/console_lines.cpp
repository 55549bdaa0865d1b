// Fuzzes the console: any lines, typed or read from a script, against the emulated host with the
// real Tarvel.dll and NetcodePlugin.dll loaded, a local game of two players and the headless
// settings screen. An input is up to kMostLines lines (split at line breaks), each run as the
// console runs a typed line. Under ASan and UBSan a crash or a report is a finding; besides,
//   - no plug-in may let an exception out (the host catches and counts them);
//   - a line may not take the console down: afterwards, `help` still runs.
// Left out: lines that write files outside the host folder (screenshots, which go where the line
// says), that run many frames or set a match's length (legal commands that would time out: an
// input plays at most its matches of the default 5 minutes, and a match ends with the input that
// started it), and that unload a plug-in
// (libFuzzer keeps reading the coverage counters of a module it saw loaded, so an unloaded one
// takes the fuzzer down; the unload path has tests and a soak of its own).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "app/session.h"
#include "core/host.h"

namespace {

constexpr std::size_t kMostLines = 16;
constexpr std::size_t kLongestLine = 1024;

// Made once and never destroyed: at exit the modules' own static objects go first (they were
// registered last), and an unload then would call into what is gone.
tarvel::app::Session* session = nullptr;

[[noreturn]] void Fail(const char* what, const std::string& detail) {
    std::fprintf(stderr, "fuzz_console_lines: %s: %s\n", what, detail.c_str());
    std::abort();
}

void Setup() {
    char pattern[] = "/tmp/tarvel-fuzz-console-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        Fail("setup", "mkdtemp");
    const std::filesystem::path folder = pattern;
    std::filesystem::create_directories(folder / "host" / "plugins");
    std::filesystem::copy_file(TARVEL_MODULE_FILE, folder / "host" / "plugins" / "Tarvel.dll");
    std::filesystem::create_directories(folder / "package");
    std::filesystem::copy_file(NETCODE_MODULE_FILE, folder / "package" / "NetcodePlugin.dll");

    tarvel::app::SessionOptions options;
    options.host.hostFolder = folder / "host";
    options.host.packageFolder = folder / "package";
    options.host.logCapacity = 1000;
    options.echo = false;
    session = new tarvel::app::Session(options);
    for (const char* line : {"sim game local", "sim player Alice", "sim player Bob team=1",
                             "plugin load Tarvel", "tarvel_enabled 1"}) {
        if (!session->host().execute(line).ok)
            Fail("setup command failed", line);
    }
}

bool LeftOut(std::string_view line) {
    for (std::string_view word : {"screenshot", "frames", "minutes", "unload"}) {
        if (line.find(word) != std::string_view::npos)
            return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Setup();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tarvel::host::Host& host = session->host();
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const int exceptionsBefore = host.pluginExceptions();
    std::size_t start = 0;
    for (std::size_t n = 0; n < kMostLines && start <= input.size(); ++n) {
        std::size_t end = input.find('\n', start);
        if (end == std::string_view::npos)
            end = input.size();
        const std::string_view line = input.substr(start, std::min(end - start, kLongestLine));
        start = end + 1;
        if (LeftOut(line))
            continue;
        (void)host.execute(line);
        if (host.pluginExceptions() != exceptionsBefore)
            Fail("a plug-in threw on", std::string(line));
    }
    if (!host.execute("help").ok)
        Fail("the console no longer runs help after", std::string(input));
    (void)host.execute("sim match stop");
    host.clearTranscript();
    return 0;
}
