// `tarvel-host validate`: check, run, verdict, shrink, outcome for every check in turn.
//
// Index of this file:
// [SECTION] Staging: the module under test, the host folders the children copy
// [SECTION] Reference: the reference plug-in's timings, which set the checks' time budgets
// [SECTION] Reproduction: a run's repro folder, the shrunk script, the command that replays it
// [SECTION] Checks: one check from its script to its outcome; a plug-in that never loaded
// [SECTION] Steps: prepare, calibrate, choose the checks, finish
// [SECTION] validateMain
#include "validate/validate.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

#include "core/folders.h"
#include "core/inspect.h"
#include "core/module.h"
#include "core/paths.h"
#include "validate/child/messages.h"
#include "validate/child/replay.h"
#include "validate/parent/arguments.h"
#include "validate/parent/checks.h"
#include "validate/parent/judge.h"
#include "validate/parent/memcheck.h"
#include "validate/parent/messages.h"
#include "validate/parent/recording.h"
#include "validate/parent/report.h"
#include "validate/parent/run.h"
#include "validate/parent/shrink.h"
#include "validate/platform/process.h"
#include "validate/reference/reference.h"

namespace tarvel::validate {

namespace fs = std::filesystem;
using host::fill;

namespace {

// A reproduction under memcheck exits with this when memcheck found an error.
constexpr int kMemcheckExit = 1;
// How much longer a line and a check may take under memcheck, which runs the host many times
// slower than it runs by itself.
constexpr int kMemcheckSlower = 20;
// The validation's own temporary folder: every run's host folder, script and transcript.
constexpr const char* kWorkPrefix = "tarvel-validate-";

// The temporary folder goes however the validator ends: at its end, on an error, on an interrupt
// (process::catchInterrupts), and on std::terminate (here).
fs::path gWork;
void removeWorkAndAbort() {
    std::error_code ec;
    if (!gWork.empty())
        fs::remove_all(gWork, ec);
    std::abort();
}
void guardFolder(const fs::path& work) {
    gWork = work;
    std::set_terminate(removeWorkAndAbort);
}

void print(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

//-----------------------------------------------------------------------------
// [SECTION] Staging: the module under test, the host folders the children copy
//-----------------------------------------------------------------------------

// The module under test: a file, or a name in the host folder's plugins/. Returns the file and
// sets *name, or prints why and returns nullopt.
std::optional<fs::path> findModule(const Arguments& args, std::string* name) {
    std::error_code ec;
    const fs::path asFile = host::pathFromText(args.plugin);
    const bool looksLikeFile = args.plugin.find('/') != std::string::npos ||
                               args.plugin.find('\\') != std::string::npos ||
                               args.plugin.ends_with(".dll");
    if (looksLikeFile) {
        // A path: that file or nothing; the report names the path that was tried.
        if (!fs::is_regular_file(asFile, ec)) {
            badArgument(
                fill(text::kNoSuchPlugin,
                     {{"plugin", args.plugin},
                      {"file", host::pathText(fs::absolute(asFile, ec).lexically_normal())}}));
            return std::nullopt;
        }
        const std::string stem = asFile.stem().string();
        if (asFile.extension() != ".dll" || !host::inspect::isPluginName(stem)) {
            badArgument(fill(text::kNotAModuleName, {{"file", args.plugin}}));
            return std::nullopt;
        }
        *name = stem;
        return fs::absolute(asFile, ec);
    }
    if (!host::inspect::isPluginName(args.plugin)) {
        badArgument(fill(text::kNotAModuleName, {{"file", args.plugin}}));
        return std::nullopt;
    }
    const fs::path inFolder = args.host.hostFolder / "plugins" / (args.plugin + ".dll");
    if (fs::is_regular_file(inFolder, ec)) {
        *name = args.plugin;
        return fs::absolute(inFolder, ec);
    }
    badArgument(
        fill(text::kNoSuchPlugin, {{"plugin", args.plugin}, {"file", host::pathText(inFolder)}}));
    return std::nullopt;
}

// A host folder holding the module, and a second name for the same file (a link), so that the
// load-unload check can ask for one module under two names.
bool stage(const fs::path& module, const fs::path& folder, const std::string& name) {
    std::error_code ec;
    fs::create_directories(folder / "plugins", ec);
    const process::Writing writing;
    fs::copy_file(module, folder / "plugins" / (name + ".dll"),
                  fs::copy_options::overwrite_existing, ec);
    if (ec)
        return false;
    const fs::path twin = folder / "plugins" / (name + kTwinSuffix + ".dll");
    fs::remove(twin, ec);
    fs::create_symlink(name + ".dll", twin, ec);
    return true;
}

// Whether a file can be written where the option names it, without writing it yet: the folder
// it goes in exists and takes files, and what is at the name is a file or a link (which the
// report replaces; a device or a pipe is no one's to replace).
bool writable(const fs::path& file) {
    std::error_code ec;
    const fs::file_status at = fs::symlink_status(file, ec);
    if (!ec && fs::exists(at) && !fs::is_regular_file(at) && !fs::is_symlink(at))
        return false;
    const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
    return fs::is_directory(folder, ec);
}

bool writableFolder(fs::path folder) {
    std::error_code ec;
    // The nearest folder that exists must take a new folder.
    while (!folder.empty() && !fs::exists(folder, ec))
        folder = folder.has_parent_path() ? folder.parent_path() : fs::path();
    if (folder.empty())
        folder = ".";
    if (!fs::is_directory(folder, ec))
        return false;
    const fs::path attempt = folder / ".tarvel-validate-write-test";
    const bool made = fs::create_directory(attempt, ec);
    if (made)
        fs::remove(attempt, ec);
    return made || fs::exists(attempt, ec);
}

//-----------------------------------------------------------------------------
// [SECTION] Reference: the reference plug-in's timings, which set the checks' time budgets
//-----------------------------------------------------------------------------

// The budget lines every check's script starts with: the reference's time per kind of call.
std::vector<std::string> referenceBudgets(const ChildSetup& base, const fs::path& reference,
                                          int strictness, const Watchdog& watchdog) {
    ChildSetup setup = base;
    setup.stagedFolder = base.workFolder / "reference";
    if (!stage(reference, setup.stagedFolder, reference::kName))
        return {};
    const std::vector<std::string> script = referenceScript(reference::kName, strictness);
    const RunResult run = runScript(setup, script, watchdog);
    std::vector<std::string> lines;
    double hooks = 0, most = 0;
    int hookKinds = 0;
    for (const Event& e : run.events) {
        const auto* t = std::get_if<event::Timing>(&e);
        if (!t || t->plugin != reference::kName || t->count < 2)
            continue;
        const double mean =
            static_cast<double>(t->totalMicros - t->maxMicros) / static_cast<double>(t->count - 1);
        lines.push_back(fill(text::kBudgetCommand,
                             {{"call", "\"" + t->call + "\""}, {"micros", std::to_string(mean)}}));
        if (t->call.starts_with("hook ")) {
            hooks += mean;
            ++hookKinds;
        }
        most = std::max(most, mean);
    }
    if (hookKinds > 0)
        lines.push_back(fill(text::kBudgetCommand,
                             {{"call", "hook"}, {"micros", std::to_string(hooks / hookKinds)}}));
    if (!lines.empty())
        lines.push_back(
            fill(text::kBudgetCommand, {{"call", "*"}, {"micros", std::to_string(most)}}));
    return lines;
}

fs::path referenceModule(const fs::path& executable) {
    return executable.parent_path().parent_path() / "lib" / "tarvel-host" /
           (std::string(reference::kName) + ".dll");
}

//-----------------------------------------------------------------------------
// [SECTION] Reproduction: a run's repro folder, the shrunk script, the command that replays it
//-----------------------------------------------------------------------------

struct Validation {
    Arguments args;
    std::string name;
    fs::path module;
    ChildSetup setup;
    Watchdog watchdog;
    std::vector<std::string> budgets;
    Discovery found;
    // Checks run side by side: what they share of it afterwards is guarded.
    std::mutex reproMutex;
    fs::path reproRun;  // made at the first failure
    std::atomic<bool> outputFailed{false};
};

// A folder of this run's own in the repro folder: two validations never share one.
fs::path reproFolder(Validation& validation) {
    std::lock_guard lock(validation.reproMutex);
    if (!validation.reproRun.empty())
        return validation.reproRun;
    std::error_code ec;
    fs::create_directories(validation.args.reproDir, ec);
    std::string stem = validation.name;
    stem += "-seed";
    stem += std::to_string(validation.args.seed.value_or(0));
    for (int n = 1; n < 1000; ++n) {
        std::string name = stem;
        if (n > 1) {
            name += '-';
            name += std::to_string(n);
        }
        const fs::path folder = validation.args.reproDir / name;
        if (fs::create_directory(folder, ec)) {
            if (!stage(validation.module, folder / "host", validation.name))
                break;
            validation.reproRun = folder;
            return folder;
        }
        if (ec)
            break;
    }
    return {};
}

// A path as a word of the command line a user pastes into a shell: as it is when it holds only
// characters no shell reads specially, else quoted (in single quotes for a POSIX shell, a quote
// inside written '\''; in double quotes on Windows, where no file name holds one), so that a
// folder with a space or a `$` in its name is one word and nothing in it runs. One separator:
// '/' reads on every platform.
std::string shellWord(const fs::path& path) {
    const std::string word = path.generic_string();
    const bool plain = !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) ||
               std::string_view("/._-+:,=@%").find(c) != std::string_view::npos;
    });
    if (plain)
        return word;
#if defined(_WIN32)
    return "\"" + word + "\"";
#else
    std::string out = "'";
    for (char c : word)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
#endif
}

std::string replayCommand(const Validation& validation, const fs::path& host,
                          const fs::path& script, bool hang) {
    std::string command;
    if (hang)
        command += fill(text::kTimeoutPrefix,
                        {{"seconds", std::to_string(validation.watchdog.lineMs / 1000 + 5)}});
    if (!validation.setup.valgrind.empty()) {
        for (const std::string& word : memcheck::command(
                 validation.setup.valgrind, validation.setup.suppressions, {}, kMemcheckExit))
            command += shellWord(word) + " ";
    }
    command += shellWord(validation.setup.executable) + " --host-folder " + shellWord(host);
    if (fs::absolute(validation.args.host.packageFolder) !=
        fs::absolute(host::defaultPackageFolder()))
        command += " --package-folder " + shellWord(validation.setup.packageFolder);
    command += " --strict --script " + shellWord(script);
    return command;
}

// Plays a reproduction as the printed command would, on a copy of its host folder, for `seconds`
// at most: true when the judge says it shows the fault.
bool showsFault(const Validation& validation, const fs::path& host, const fs::path& script,
                double seconds, bool hang) {
    // Inside the validation's own folder, so that it goes with it however the validation ends.
    static std::atomic<int> verifications{0};
    const fs::path folder =
        validation.setup.workFolder / ("verify-" + std::to_string(++verifications));
    std::error_code ec;
    if (!fs::create_directories(folder, ec))
        return false;
    {
        const process::Writing writing;
        fs::copy(host, folder / "host",
                 fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    }
    process::Spawn spawn;
    spawn.executable = validation.setup.executable;
    spawn.arguments = {"--host-folder",
                       host::pathText(folder / "host"),
                       "--package-folder",
                       host::pathText(validation.setup.packageFolder),
                       "--strict",
                       "--script",
                       host::pathText(script)};
    spawn.output = folder / "transcript.txt";
    if (!validation.setup.valgrind.empty()) {
        std::vector<std::string> words = memcheck::command(
            validation.setup.valgrind, validation.setup.suppressions, {}, kMemcheckExit);
        spawn.arguments.insert(spawn.arguments.begin(), host::pathText(spawn.executable));
        spawn.arguments.insert(spawn.arguments.begin(), words.begin() + 1, words.end());
        spawn.executable = validation.setup.valgrind;
    }
    const auto start = std::chrono::steady_clock::now();
    const auto limit = std::chrono::duration<double>(seconds);
    const process::Exit exit = process::run(
        spawn, [](const process::Received&) {},
        [&]() -> std::optional<std::chrono::milliseconds> {
            const auto left = limit - (std::chrono::steady_clock::now() - start);
            if (left <= std::chrono::steady_clock::duration::zero())
                return std::nullopt;
            return std::chrono::ceil<std::chrono::milliseconds>(left);
        });
    fs::remove_all(folder, ec);
    return replayShowsFault(exit, hang);
}

// Writes the check's scripts and shrinks the failing one (unless it did not fail the same way
// again, when the whole script is all there is); fills the outcome's repro fields.
void reproduce(Validation& validation, Outcome& outcome, const std::vector<std::string>& script,
               const RunResult& run, const Judgement& judgement, const JudgeInput& input,
               bool reproducible = true) {
    const fs::path folder = reproFolder(validation);
    if (folder.empty()) {
        outcome.message +=
            fill(text::kNoRepro, {{"folder", host::pathText(validation.args.reproDir)}});
        validation.outputFailed = true;
        return;
    }
    // The budgets matter to a slow fault only; the rest read shorter without them.
    const bool slow = judgement.signature.starts_with(std::string(text::kRuleSlow) + ":");
    auto framed = [&](const std::vector<std::string>& lines) {
        std::vector<std::string> out = {text::kWatchCommand};
        if (slow)
            out.insert(out.end(), validation.budgets.begin(), validation.budgets.end());
        out.insert(out.end(), lines.begin(), lines.end());
        out.push_back(text::kVerdictCommand);
        return out;
    };
    const fs::path full = folder / (outcome.name + ".full.tvs");
    const fs::path shrunkFile = folder / (outcome.name + ".tvs");
    if (!writeScript(full, framed(script))) {
        validation.outputFailed = true;
        return;
    }
    if (process::outputIsTerminal()) {
        std::printf("\r\033[K%s", fill(text::kShrinking, {{"name", outcome.name}}).c_str());
        std::fflush(stdout);
    }
    const Shrunk shrunk = reproducible
                              ? shrink(validation.setup, validation.budgets, script, judgement,
                                       input, run.seconds, validation.args.shrinkSeconds)
                              : Shrunk{script, true};
    std::vector<std::string> written = framed(shrunk.lines);
    fs::path chosen = shrunkFile;
    if (!writeScript(shrunkFile, written)) {
        validation.outputFailed = true;
        return;
    }
    if (!shrunk.complete)
        outcome.notes.push_back(fill(text::kShrinkStopped,
                                     {{"seconds", std::to_string(validation.args.shrinkSeconds)}}));
    // A promise is checked: the command printed must show the fault. A hang shows once it has
    // outlived the watchdog; anything else within a few times the check's own run.
    const double watchdog = validation.watchdog.lineMs / 1000.0;
    const double allowed = judgement.hang ? watchdog + 5 : std::max(watchdog, run.seconds * 4 + 10);
    if (!showsFault(validation, folder / "host", shrunkFile, allowed, judgement.hang)) {
        chosen = full;
        written = framed(script);
        if (!showsFault(validation, folder / "host", full, allowed, judgement.hang))
            outcome.notes.push_back(text::kReproFlaky);
        else
            outcome.notes.push_back(text::kReproUnshrunk);
    }
    outcome.repro = chosen.generic_string();
    outcome.reproLines = static_cast<int>(written.size());
    outcome.command = replayCommand(validation, folder / "host", chosen, judgement.hang);
}

//-----------------------------------------------------------------------------
// [SECTION] Checks: one check from its script to its outcome; a plug-in that never loaded
//-----------------------------------------------------------------------------

// A child's line names the module by its copy in the child's own host folder
// (WORK/run-N/host/plugins/NAME.dll), which is gone when the validation ends: the report names
// the file the user gave instead.
std::string withUserPath(const Validation& validation, std::string line) {
    const std::string copies = host::pathText(validation.setup.workFolder / "run-");
    const std::string tail =
        host::pathText(fs::path("host") / "plugins" / (validation.name + ".dll"));
    const std::string user = host::pathText(validation.module.lexically_normal());
    for (std::size_t at = line.find(copies); at != std::string::npos; at = line.find(copies, at)) {
        std::size_t end = at + copies.size();
        while (end < line.size() && line[end] >= '0' && line[end] <= '9')
            ++end;
        if (end < line.size() && (line[end] == '/' || line[end] == '\\') &&
            line.compare(end + 1, tail.size(), tail) == 0) {
            line.replace(at, end + 1 + tail.size() - at, user);
            at += user.size();
        } else {
            at = end;
        }
    }
    return line;
}

// What differs between two runs of one script, or nullopt when they went the same way: the same
// verdict, decided by the same rule at the same line, and the same transcript (normalised: no
// clock readings or addresses, without the watch's own lines, whose timings may differ).
std::optional<std::string> sameRun(const Validation& validation, const RunResult& first,
                                   const Judgement& one, const RunResult& second,
                                   const Judgement& two) {
    auto said = [&](const Judgement& j) {
        if (j.status == Status::Passed)
            return std::string(statusName(j.status));
        return std::string(statusName(j.status)) + ": " + j.message;
    };
    if (one.status != two.status || one.signature != two.signature ||
        (one.status != Status::Passed && one.linesRun != two.linesRun))
        return fill(text::kRunsDiffer, {{"first", said(one)}, {"second", said(two)}});
    // Each run has a folder of its own (WORK/run-N): its name is no difference.
    const std::string runs = host::pathText(validation.setup.workFolder / "run-");
    // The next line that counts, read a line at a time (a transcript may be far larger than
    // this process's memory); nullopt at the end.
    auto next = [&](std::ifstream& in) -> std::optional<std::string> {
        for (std::string line; std::getline(in, line);) {
            if (line.starts_with(text::kFaultPrefix) || line.starts_with(text::kWarningPrefix))
                continue;
            std::string same = normalised(line);
            for (std::size_t at = same.find(runs); at != std::string::npos;
                 at = same.find(runs, at + 1)) {
                std::size_t end = at + runs.size();
                while (end < same.size() && same[end] >= '0' && same[end] <= '9')
                    ++end;
                same.replace(at, end - at, runs);
            }
            return same;
        }
        return std::nullopt;
    };
    if (first.transcriptFile.empty() || second.transcriptFile.empty())
        return std::nullopt;
    std::ifstream a(first.transcriptFile, std::ios::binary);
    std::ifstream b(second.transcriptFile, std::ios::binary);
    for (std::size_t number = 1;; ++number) {
        const std::optional<std::string> one = next(a), two = next(b);
        if (!one && !two)
            return std::nullopt;
        if (one != two)
            return fill(text::kTranscriptsDiffer, {{"number", std::to_string(number)},
                                                   {"first", one.value_or(text::kNoLine)},
                                                   {"second", two.value_or(text::kNoLine)}});
    }
}

Outcome runCheck(Validation& validation, const CheckInfo& check, std::uint64_t seed, int round) {
    Outcome outcome;
    outcome.name = check.name;
    outcome.seed = seed;
    outcome.round = round;
    if (const char* why = check.skip ? check.skip(validation.found) : nullptr) {
        outcome.status = Status::Skipped;
        outcome.message = why;
        return outcome;
    }
    if (validation.args.strictness < check.fromStrictness) {
        outcome.status = Status::Skipped;
        outcome.message =
            fill(text::kFromStrictness, {{"strictness", std::to_string(check.fromStrictness)}});
        return outcome;
    }
    const std::vector<std::string> script =
        generate(check.name, validation.name, validation.found, seed, validation.args.strictness);
    std::vector<std::string> full = validation.budgets;
    full.insert(full.end(), script.begin(), script.end());
    const JudgeInput input{validation.name, &full, validation.watchdog, validation.budgets.size()};
    // Under --repeat the first round's transcript is held to a second run of the same seed.
    const bool compare = validation.args.repeat > 1 && round == 0;
    // The transcripts compared are the check's own: checks run side by side.
    const fs::path work = validation.setup.workFolder;
    const std::string kept = std::string(check.name) + "-transcript-";
    const RunResult run = runScript(validation.setup, full, validation.watchdog,
                                    compare ? work / (kept + "first.txt") : fs::path());
    outcome.seconds = run.seconds;
    const Judgement judgement = judge(run, input);
    // The events sent: the check's own lines that ran (a run stops at its first fault).
    const std::size_t prefix = validation.budgets.size();
    const std::size_t ran =
        std::min(script.size(), judgement.linesRun > prefix ? judgement.linesRun - prefix : 0);
    outcome.events = countEvents(std::vector<std::string>(
        script.begin(), script.begin() + static_cast<std::ptrdiff_t>(ran)));
    outcome.status = judgement.status;
    outcome.message = withUserPath(validation, judgement.message);
    for (const std::string& note : judgement.notes) {
        if (std::find(outcome.notes.begin(), outcome.notes.end(), note) == outcome.notes.end())
            outcome.notes.push_back(note);
    }
    const bool failing = judgement.status == Status::Failed || judgement.status == Status::Crashed;
    // A failure is played once more with the same seed, and so is every first round's script
    // under --repeat: a run that goes another way depends on something other than its inputs,
    // and its shrunk script would show nothing.
    bool reproducible = true;
    if ((failing || compare) && !process::interrupted()) {
        const RunResult again = runScript(validation.setup, full, validation.watchdog,
                                          compare ? work / (kept + "again.txt") : fs::path());
        const Judgement second = judge(again, input);
        if (std::optional<std::string> differs =
                sameRun(validation, run, judgement, again, second)) {
            reproducible = false;
            // A failure in either run stands; two passes that went different ways warn.
            const bool failedAgain =
                second.status == Status::Failed || second.status == Status::Crashed;
            if (!failing)
                outcome.status = failedAgain ? second.status : Status::Warning;
            outcome.message =
                withUserPath(validation, fill(text::kNotReproducible, {{"difference", *differs}}));
        }
        std::error_code ec;
        fs::remove(again.transcriptFile, ec);
    }
    if (!run.transcriptFile.empty()) {
        std::error_code ec;
        fs::remove(run.transcriptFile, ec);
    }
#if defined(_WIN32)
    if (outcome.status == Status::Passed && check.notOnWindows)
        outcome.message = fill(text::kNotMeasuredHere, {{"reason", check.notOnWindows}});
#endif
    // A warning the child's watch found carries its reproduction as a failure does (the plain
    // host's watch finds it again); what the validator sees from outside the child (a file
    // written) has no script that would show it.
    const bool shown = failing || (judgement.status == Status::Warning &&
                                   judgement.signature.starts_with("warning:"));
    if (!shown || process::interrupted())
        return outcome;
    if (check.playsMatches) {
        // The matches' recordings: where the fault came, and the script again without physics.
        const MatchRecording recording =
            matchRecording(full, validation.budgets.size(), run.events, judgement.linesRun);
        if (!recording.seed.empty()) {
            outcome.message +=
                fill(text::kInMatch, {{"seed", recording.seed}, {"clock", recording.clock}});
        }
        if (!recording.lines.empty()) {
            std::vector<std::string> plain = validation.budgets;
            plain.insert(plain.end(), recording.lines.begin(), recording.lines.end());
            const JudgeInput plainInput{validation.name, &plain, validation.watchdog,
                                        validation.budgets.size()};
            reproduce(validation, outcome, recording.lines, run, judgement, plainInput,
                      reproducible);
            return outcome;
        }
    }
    reproduce(validation, outcome, script, run, judgement, input, reproducible);
    return outcome;
}

// The outcomes when the plug-in never loaded, by what each check needs (its row's `needs`): a
// check of the module itself takes the judge's verdict on the first load, a check that needs the
// plug-in loaded is FAILED "not loaded" with the same reason.
std::vector<Outcome> notLoaded(
    Validation& validation, const std::vector<std::pair<const CheckInfo*, std::uint64_t>>& chosen,
    const RunResult& discovery, const std::vector<std::string>& script, int round) {
    JudgeInput input{validation.name, &script, validation.watchdog};
    input.mustLoad = true;
    const Judgement judgement = judge(discovery, input);
    const std::string reason = withUserPath(validation, judgement.message);
    std::vector<Outcome> out;
    for (const auto& [check, place] : chosen) {
        Outcome outcome;
        outcome.name = check->name;
        outcome.round = round;
        if (validation.args.strictness < check->fromStrictness) {
            outcome.status = Status::Skipped;
            outcome.message = fill(text::kFromStrictness,
                                   {{"strictness", std::to_string(check->fromStrictness)}});
        } else if (check->needs == Needs::Module) {
            outcome.status = judgement.status;
            outcome.message = reason;
            outcome.seconds = discovery.seconds;
            if (round == 0)
                reproduce(validation, outcome, {script.front()}, discovery, judgement, input);
        } else {
            outcome.status = Status::Failed;
            outcome.message = fill(text::kNotLoadedCheck, {{"reason", reason}});
        }
        out.push_back(std::move(outcome));
    }
    return out;
}

// The seed of one check in one round: from the validation's seed, the check's place in the whole
// list of checks (so that --only replays it) and the round.
std::uint64_t checkSeed(std::uint64_t seed, std::uint64_t place, std::uint64_t round) {
    Rng rng(seed ^ (place * 0x9e3779b97f4a7c15ull) ^ (round * 0xc2b2ae3d27d4eb4full));
    return rng.next();
}

//-----------------------------------------------------------------------------
// [SECTION] Steps: prepare, calibrate, choose the checks, finish
//-----------------------------------------------------------------------------

int interruptedExit(const fs::path& work) {
    std::error_code ec;
    fs::remove_all(work, ec);
    const int signal = process::interrupted();
    print(fill(text::kInterrupted, {{"signal", process::signalName(signal)}}));
    return 128 + signal;
}

// The plug-in's module, the report files, the temporary folder, the children's limits, the seed;
// the header line. Returns 0, or the exit status of a bad command line.
int prepare(Validation& validation, const char* argv0) {
    const Arguments& args = validation.args;
    std::optional<fs::path> module = findModule(args, &validation.name);
    if (!module)
        return 2;
    validation.module = *module;
    for (const auto& [option, file] :
         {std::pair{"--json", args.json}, std::pair{"--junit", args.junit}}) {
        if (file && !writable(*file)) {
            badArgument(fill(text::kCannotWrite, {{"option", option}, {"file", file->string()}}));
            return 2;
        }
    }
    if (!writableFolder(args.reproDir)) {
        badArgument(fill(text::kCannotWrite,
                         {{"option", "--repro-dir"}, {"file", host::pathText(args.reproDir)}}));
        return 2;
    }
    fs::path valgrind, suppressions;
    if (args.memcheck) {
        if (std::optional<std::string> why = memcheck::unavailable()) {
            badArgument(*why);
            return 2;
        }
        if (args.inProcess) {
            badArgument(text::kMemcheckInProcess);
            return 2;
        }
        valgrind = memcheck::findValgrind();
        if (valgrind.empty()) {
            badArgument(text::kNoValgrind);
            return 2;
        }
        suppressions = memcheck::suppressionFile(host::module::programFile(argv0));
        std::error_code ec;
        if (!fs::is_regular_file(suppressions, ec)) {
            badArgument(fill(text::kNoSuppressions, {{"file", host::pathText(suppressions)}}));
            return 2;
        }
    }
    process::catchInterrupts();
    process::removeAbandonedFolders(kWorkPrefix);
    const fs::path work = process::makeTemporaryFolder(kWorkPrefix);
    guardFolder(work);
    validation.setup.executable = host::module::programFile(argv0);
    validation.setup.stagedFolder = work / "staged";
    validation.setup.packageFolder = fs::absolute(args.host.packageFolder);
    validation.setup.workFolder = work;
    validation.setup.inProcess = args.inProcess;
    validation.setup.limits = process::childLimits();
    validation.watchdog.lineMs = args.timeoutMs * (process::kSanitized ? 3 : 1);
    validation.watchdog.checkSeconds = (60 + 30 * args.strictness) * (process::kSanitized ? 4 : 1);
    if (args.memcheck) {
        validation.setup.valgrind = valgrind;
        validation.setup.suppressions = suppressions;
        // Memcheck keeps a shadow of the address space: the child's limit would be its own.
        validation.setup.limits.addressSpaceMiB = 0;
        validation.watchdog.lineMs *= kMemcheckSlower;
        validation.watchdog.checkSeconds *= kMemcheckSlower;
    }
    validation.setup.limits.cpuSeconds =
        static_cast<std::uint64_t>(validation.watchdog.checkSeconds) + 30;
    if (work.empty() || !stage(validation.module, validation.setup.stagedFolder, validation.name)) {
        std::error_code ec;
        fs::remove_all(work, ec);
        badArgument(fill(text::kCannotStage,
                         {{"folder", host::pathText(work)}, {"reason", "not writable"}}));
        return 2;
    }
    if (!validation.args.seed)
        validation.args.seed = static_cast<std::uint64_t>(
                                   std::chrono::system_clock::now().time_since_epoch().count()) >>
                               1;  // within what --seed takes back
    print(fill(text::kHeader,
               {{"plugin", validation.name},
                {"seed", std::to_string(*validation.args.seed)},
                {"strictness", std::to_string(args.strictness)},
                {"repeat", args.repeat > 1
                               ? fill(text::kRepeatSuffix, {{"count", std::to_string(args.repeat)}})
                               : ""}}));
    if (args.inProcess)
        print(text::kInProcessNote);
    return 0;
}

// The reference's timings, for every check's budgets; under memcheck, none: a call's time says
// nothing there (the child is told it runs under memcheck instead).
void calibrate(Validation& validation) {
    if (!validation.setup.valgrind.empty()) {
        validation.budgets = {text::kUnderMemcheck};
        return;
    }
    const fs::path reference = referenceModule(validation.setup.executable);
    std::error_code ec;
    if (fs::is_regular_file(reference, ec))
        validation.budgets = referenceBudgets(validation.setup, reference, 2, validation.watchdog);
    if (validation.budgets.empty())
        print(fill(text::kNoReference, {{"file", reference.generic_string()}}));
}

// The checks chosen, with each one's place in the whole list: a check's seed comes from its
// place, so that --only replays it.
std::vector<std::pair<const CheckInfo*, std::uint64_t>> selected(const Arguments& args) {
    std::vector<std::pair<const CheckInfo*, std::uint64_t>> out;
    for (const CheckInfo& c : checks()) {
        const bool only =
            args.only.empty() || std::count(args.only.begin(), args.only.end(), c.name);
        const bool skipped = std::count(args.skip.begin(), args.skip.end(), c.name) > 0;
        if (only && !skipped)
            out.emplace_back(&c, static_cast<std::uint64_t>(&c - checks().data()));
    }
    return out;
}

// How many checks run at once: one a core this process may use, one in all in the debugger's
// mode (everything runs in this process there).
std::size_t workers(const Validation& validation, std::size_t checks) {
    if (validation.args.inProcess)
        return 1;
    return std::clamp<std::size_t>(process::cores(), 1, std::max<std::size_t>(checks, 1));
}

// Runs run(0) .. run(count - 1) on `workers` threads, each as soon as a thread is free, in the
// order `starts` gives (every index once); done(i, outcome) gets the outcomes in order of their
// index on this thread, each once every one before it has been given (waiting(i) first, when this
// thread has to wait for it). False when an interrupt ended the validation: the outcomes not
// given yet are dropped.
bool runSideBySide(const std::vector<std::size_t>& starts, std::size_t workers,
                   const std::function<Outcome(std::size_t)>& run,
                   const std::function<void(std::size_t)>& waiting,
                   const std::function<void(std::size_t, Outcome)>& done) {
    const std::size_t count = starts.size();
    if (workers <= 1) {
        for (std::size_t i = 0; i < count; ++i) {
            waiting(i);
            Outcome outcome = run(i);
            if (process::interrupted())
                return false;
            done(i, std::move(outcome));
        }
        return true;
    }
    std::mutex mutex;
    std::condition_variable ready;
    std::vector<std::optional<Outcome>> outcomes(count);
    std::vector<bool> started(count, false);
    std::size_t next = 0;
    auto work = [&] {
        for (;;) {
            std::size_t mine = 0;
            {
                std::lock_guard lock(mutex);
                if (next == count || process::interrupted())
                    return;
                mine = starts[next++];
                started[mine] = true;
            }
            Outcome outcome = run(mine);
            {
                std::lock_guard lock(mutex);
                outcomes[mine] = std::move(outcome);
            }
            ready.notify_all();
        }
    };
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < workers; ++i)
        threads.emplace_back(work);
    bool whole = true;
    for (std::size_t i = 0; i < count; ++i) {
        std::unique_lock lock(mutex);
        if (!outcomes[i]) {
            lock.unlock();
            waiting(i);
            lock.lock();
        }
        // An interrupt ends the running children at once (process.h), and no new one starts.
        ready.wait(lock, [&] {
            return outcomes[i].has_value() || (process::interrupted() && !started[i]);
        });
        if (process::interrupted()) {
            whole = false;
            break;
        }
        Outcome outcome = std::move(*outcomes[i]);
        lock.unlock();
        done(i, std::move(outcome));
    }
    for (std::thread& t : threads)
        t.join();
    return whole && !process::interrupted();
}

// Prints a check's outcome as it ends, and keeps it for the summary and the report files.
void keepOutcome(Report& report, Outcome outcome) {
    for (const std::string& line : outcomeLines(outcome, report.rounds))
        print(line);
    report.outcomes.push_back(std::move(outcome));
}

// The summary and the report files; the exit status.
int finish(const Validation& validation, const Report& report) {
    for (const std::string& line : summaryLines(report))
        print(line);
    int status = exitStatus(report);
    auto failed = [&](const char* option, const fs::path& file) {
        badArgument(fill(text::kCannotWrite, {{"option", option}, {"file", host::pathText(file)}}));
        status = 2;
    };
    if (validation.args.json && !writeJson(*validation.args.json, report))
        failed("--json", *validation.args.json);
    if (validation.args.junit && !writeJunit(*validation.args.junit, report))
        failed("--junit", *validation.args.junit);
    if (validation.outputFailed)
        failed("--repro-dir", validation.args.reproDir);
    return status;
}

}  // namespace

//-----------------------------------------------------------------------------
// [SECTION] validateMain
//-----------------------------------------------------------------------------

int validateMain(int argc, char** argv) {
    std::optional<Arguments> parsed = parseArguments(argc, argv);
    if (!parsed)
        return 2;
    Validation validation;
    validation.args = std::move(*parsed);
    const Arguments& args = validation.args;
    if (args.help) {
        std::fputs(usage().c_str(), stdout);
        return 0;
    }
    if (args.list) {
        for (const CheckInfo& c : checks())
            std::printf("%-15s %s\n", c.name, c.description);
        return 0;
    }
    if (args.replay)
        return replayMain(*args.replay, args.host, args.channel, args.crashFile);
    if (selected(args).empty()) {
        badArgument(text::kNoCheckLeft);
        return 2;
    }
    if (const int bad = prepare(validation, argv[0]))
        return bad;
    const fs::path work = validation.setup.workFolder;
    calibrate(validation);
    // Discovery loads the plug-in once and looks.
    const std::vector<std::string> discovery = discoveryScript(validation.name);
    const RunResult discovered = runScript(validation.setup, discovery, validation.watchdog);
    validation.found = Discovery::fromEvents(validation.name, discovered.events);
    if (process::interrupted())
        return interruptedExit(work);

    Report report{validation.name, *args.seed, args.strictness, args.repeat, {}};
    const auto chosen = selected(args);
    const bool terminal = process::outputIsTerminal();
    for (int round = 0; round < args.repeat; ++round) {
        if (!validation.found.loaded) {
            for (Outcome& outcome : notLoaded(validation, chosen, discovered, discovery, round))
                keepOutcome(report, std::move(outcome));
            continue;
        }
        // The checks are independent: they run side by side, one a core, and their outcomes
        // are printed in the list's order as each one's turn comes.
        std::vector<std::size_t> starts(chosen.size());
        for (std::size_t i = 0; i < starts.size(); ++i)
            starts[i] = i;
        // The quick ones (under a tenth) first, so that the report begins at once; then the
        // longest first, so that none is left to run alone at the end.
        std::stable_sort(starts.begin(), starts.end(), [&](std::size_t a, std::size_t b) {
            const int left = chosen[a].first->typicalTenths;
            const int right = chosen[b].first->typicalTenths;
            if ((left == 0) != (right == 0))
                return left == 0;
            return left > right;
        });
        const bool interrupted = !runSideBySide(
            starts, workers(validation, chosen.size()),
            [&](std::size_t i) {
                const auto& [check, place] = chosen[i];
                return runCheck(validation, *check,
                                checkSeed(*args.seed, place, static_cast<std::uint64_t>(round)),
                                round);
            },
            [&](std::size_t i) {
                if (terminal) {
                    std::printf("%s",
                                fill(text::kProgress, {{"name", chosen[i].first->name},
                                                       {"index", std::to_string(i + 1)},
                                                       {"count", std::to_string(chosen.size())}})
                                    .c_str());
                    std::fflush(stdout);
                }
            },
            [&](std::size_t, Outcome outcome) {
                if (terminal)
                    std::printf("\r\033[K");
                keepOutcome(report, std::move(outcome));
            });
        if (interrupted)
            return interruptedExit(work);
    }
    std::error_code ec;
    fs::remove_all(work, ec);
    return finish(validation, report);
}

}  // namespace tarvel::validate
