// Running a check's script (run.h): a fresh host folder per run, the child under its watchdog,
// what it left; or the same host in this process (--in-process).
#include "validate/parent/run.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>

#include "core/paths.h"
#include "files/replacing_file.h"
#include "validate/child/replay.h"
#include "validate/parent/messages.h"
#include "validate/platform/files.h"
#include "validate/platform/process.h"

namespace tarvel::validate {

namespace fs = std::filesystem;

using Clock = std::chrono::steady_clock;
// The most lines of a sanitizer's report kept: what it found is in the first few.
constexpr std::size_t kReportLines = 200;

bool writeScript(const fs::path& file, const std::vector<std::string>& script) {
    // Written whole or not at all, never through a link.
    files::ReplacingFile out;
    std::string error;
    if (!out.open(file, &error))
        return false;
    for (const std::string& line : script) {
        out.write(line);
        out.write("\n");
    }
    return out.commit(&error);
}

namespace {

std::atomic<int> runCounter{0};

// A folder of its own for one run, holding a copy of the staged host folder as "host".
fs::path freshRunFolder(const ChildSetup& setup) {
    const fs::path folder = setup.workFolder / ("run-" + std::to_string(++runCounter));
    std::error_code ec;
    fs::create_directories(folder, ec);
    fs::copy(setup.stagedFolder, folder / "host",
             fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    return folder;
}

// What the sanitizer wrote ("sanitizer.PID" files beside the run).
std::vector<std::string> sanitizerReport(const fs::path& folder) {
    std::vector<std::string> lines;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        if (entry.path().filename().string().starts_with(text::kSanitizerLog)) {
            for (std::string& line : readLines(entry.path()).value_or(std::vector<std::string>()))
                lines.push_back(std::move(line));
        }
    }
    return lines;
}

RunResult runHere(const ChildSetup& setup, const std::vector<std::string>& script) {
    const fs::path folder = freshRunFolder(setup);
    host::Options options;
    options.hostFolder = folder / "host";
    options.packageFolder = setup.packageFolder;
    RunResult result;
    ListSink sink;
    const auto start = Clock::now();
    {
        // The lines go nowhere: kept, they would count as the plug-in's memory.
        Assembly assembly(options, false, sink);
        assembly.play(script);
    }
    result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    result.exit.how = process::Exit::How::Exited;
    result.events = sink.take();
    std::error_code ec;
    fs::remove_all(folder, ec);
    return result;
}

}  // namespace

RunResult runScript(const ChildSetup& setup, const std::vector<std::string>& script,
                    const Watchdog& watchdog) {
    if (setup.inProcess)
        return runHere(setup, script);
    RunResult result;
    const fs::path folder = freshRunFolder(setup);
    const fs::path scriptFile = folder / "script.tvs";
    writeScript(scriptFile, script);
    process::Spawn spawn;
    spawn.executable = setup.executable;
    spawn.arguments = {"validate",
                       "--replay",
                       host::pathText(scriptFile),
                       "--host-folder",
                       host::pathText(folder / "host"),
                       "--package-folder",
                       host::pathText(setup.packageFolder),
                       "--channel",
                       process::kChannelWord};
    // A sanitizer's report goes to files of the run's own ("sanitizer.PID"), each sanitizer's
    // options kept as they were given.
    if (process::kSanitized) {
        for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"}) {
            const char* given = std::getenv(name);
            std::string options = given ? given : "";
            options += (options.empty() ? "" : ":") + std::string("log_path=") +
                       host::pathText(folder / text::kSanitizerLog);
            spawn.environment.push_back(std::string(name) + "=" + options);
        }
    }
    spawn.output = folder / "transcript.txt";
    spawn.limits = setup.limits;

    spawn.channelKey = newChannelKey();

    ChannelCheck check(spawn.channelKey);
    const auto start = Clock::now();
    // Progress is a line of the script the host itself reached: a later line than any before.
    auto lastLine = start;
    std::optional<std::size_t> reached;
    auto take = [&](Event event) {
        if (const auto* line = std::get_if<event::Line>(&event)) {
            if (!reached || line->index > *reached) {
                reached = line->index;
                lastLine = Clock::now();
            }
        }
        result.events.push_back(std::move(event));
    };
    auto keepGoing = [&]() -> std::optional<std::chrono::milliseconds> {
        using std::chrono::milliseconds;
        const auto now = Clock::now();
        const auto lineEnds = lastLine + milliseconds(watchdog.lineMs);
        const auto checkEnds = start + std::chrono::seconds(watchdog.checkSeconds);
        if (now > lineEnds) {
            result.stop = RunResult::Stop::Hang;
            return std::nullopt;
        }
        if (now > checkEnds) {
            result.stop = RunResult::Stop::OutOfTime;
            return std::nullopt;
        }
        return std::chrono::ceil<milliseconds>(std::min(lineEnds, checkEnds) - now) +
               milliseconds(1);
    };
    result.exit = process::run(
        spawn,
        [&](const process::Received& r) {
            check.setHost(r.child);
            check.message(r.bytes, r.sender, take);
        },
        keepGoing);
    result.foreign = check.foreign();
    result.forged = check.forged();
    if (process::interrupted())
        result.stop = RunResult::Stop::Interrupted;
    result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    result.sanitizer = sanitizerReport(folder);
    // UndefinedBehaviorSanitizer beside AddressSanitizer writes to standard error whatever its
    // log path: in a sanitizer build (only there) its report lines are taken from the transcript,
    // read a line at a time (it may be far larger than this process's memory).
    if (process::kSanitized && result.sanitizer.empty()) {
        std::ifstream in(spawn.output, std::ios::binary);
        for (std::string line; std::getline(in, line) && result.sanitizer.size() < kReportLines;) {
            if (line.find(text::kUbsanMarker) != std::string::npos)
                result.sanitizer.push_back(line);
        }
    }
    std::error_code ec;
    fs::remove_all(folder, ec);
    return result;
}

}  // namespace tarvel::validate
