// Running a check's script (run.h): a fresh host folder per run, the child under its watchdog,
// what it left; or the same host in this process (--in-process).
#include "validate/parent/run.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <utility>

#include "core/paths.h"
#include "files/replacing_file.h"
#include "validate/child/replay.h"
#include "validate/parent/messages.h"
#include "validate/platform/files.h"
#include "validate/platform/process.h"

namespace tarvel::validate {

namespace fs = std::filesystem;

using Clock = std::chrono::steady_clock;
using host::fill;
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

// Where a child says what its crash was, beside its script; and what memcheck found.
constexpr char kCrashFile[] = "crash.txt";
constexpr char kMemcheckFile[] = "memcheck.xml";

// The folders a child is given besides its host folder: its working folder, HOME and TMPDIR.
constexpr const char* kWorkingFolder = "work";
constexpr const char* kHome = "home";
constexpr const char* kTemporary = "tmp";
// The host folder's own: what plug-ins may write (data/) and what the host writes itself
// (plugins/: an install, the probes' second name for the module).
constexpr const char* kDataFolder = "data";
constexpr const char* kPluginsFolder = "plugins";

// A folder of its own for one run, holding a copy of the staged host folder as "host" (with the
// data folder the real host gives plug-ins) and the child's other folders, empty.
fs::path freshRunFolder(const ChildSetup& setup) {
    const fs::path folder = setup.workFolder / ("run-" + std::to_string(++runCounter));
    std::error_code ec;
    fs::create_directories(folder, ec);
    fs::copy(setup.stagedFolder, folder / "host",
             fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    for (const char* own : {kWorkingFolder, kHome, kTemporary})
        fs::create_directory(folder / own, ec);
    fs::create_directory(folder / "host" / kDataFolder, ec);
    return folder;
}

// What a folder holds: each file (or link, or folder) below it by its path, with its size and
// time of last change. The host folder's own folders are left out.
using FolderPrint = std::map<std::string, std::pair<std::uintmax_t, fs::file_time_type>>;

FolderPrint folderPrint(const fs::path& folder, bool hostFolder) {
    FolderPrint out;
    std::error_code ec;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const fs::path relative = it->path().lexically_relative(folder);
        if (hostFolder && it.depth() == 0 &&
            (relative == kDataFolder || relative == kPluginsFolder)) {
            it.disable_recursion_pending();
            continue;
        }
        std::error_code ignored;
        const fs::file_status status = it->symlink_status(ignored);
        const std::uintmax_t size =
            fs::is_regular_file(status) ? it->file_size(ignored) : static_cast<std::uintmax_t>(0);
        out[relative.generic_string()] = {size, it->last_write_time(ignored)};
    }
    return out;
}

// What changed from `before` to `after`, each named by `where` (a text:: pattern of {path}).
void filesTouched(const FolderPrint& before, const FolderPrint& after, const char* where,
                  std::vector<FileTouched>& out) {
    auto named = [&](const std::string& path) { return fill(where, {{"path", path}}); };
    for (const auto& [path, print] : after) {
        const auto was = before.find(path);
        if (was == before.end())
            out.push_back({text::kFileCreated, named(path)});
        else if (was->second != print)
            out.push_back({text::kFileChanged, named(path)});
    }
    for (const auto& [path, print] : before) {
        if (!after.count(path))
            out.push_back({text::kFileRemoved, named(path)});
    }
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
                    const Watchdog& watchdog, const fs::path& keepTranscript) {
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
                       process::kChannelWord,
                       "--crash-file",
                       host::pathText(folder / kCrashFile)};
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
    if (!setup.valgrind.empty()) {
        std::vector<std::string> words =
            memcheck::command(setup.valgrind, setup.suppressions, folder / kMemcheckFile);
        spawn.arguments.insert(spawn.arguments.begin(), host::pathText(spawn.executable));
        spawn.arguments.insert(spawn.arguments.begin(), words.begin() + 1, words.end());
        spawn.executable = setup.valgrind;
    }
    spawn.folder = folder / kWorkingFolder;
    spawn.environment.push_back("HOME=" + host::pathText(folder / kHome));
    spawn.environment.push_back("TMPDIR=" + host::pathText(folder / kTemporary));
#if defined(_WIN32)
    // Where Windows' own calls put a temporary file.
    spawn.environment.push_back("TMP=" + host::pathText(folder / kTemporary));
    spawn.environment.push_back("TEMP=" + host::pathText(folder / kTemporary));
#endif
    const FolderPrint hostBefore = folderPrint(folder / "host", true);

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
    if (const auto said = readLines(folder / kCrashFile); said && !said->empty())
        result.crashCause = said->front();
    if (!setup.valgrind.empty())
        result.memoryErrors =
            memcheck::pluginErrors(folder / kMemcheckFile, folder / "host" / kPluginsFolder);
    filesTouched(hostBefore, folderPrint(folder / "host", true), text::kFileInHostFolder,
                 result.filesTouched);
    for (const auto& [own, where] :
         {std::pair{kWorkingFolder, text::kFileInWorkingFolder},
          std::pair{kHome, text::kFileInHome}, std::pair{kTemporary, text::kFileInTemporary}})
        filesTouched({}, folderPrint(folder / own, false), where, result.filesTouched);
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
    if (!keepTranscript.empty()) {
        fs::rename(spawn.output, keepTranscript, ec);
        if (!ec)
            result.transcriptFile = keepTranscript;
    }
    fs::remove_all(folder, ec);
    return result;
}

}  // namespace tarvel::validate
