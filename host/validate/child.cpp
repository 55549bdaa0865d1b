// Child processes: the replay side (assembling a host with the validator's probes and playing a
// script), the parent side (a fresh host folder per run, fork and exec, the watchdog), and the
// judgement of a transcript.
#include "validate/child.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/session.h"
#include "core/internal.h"
#include "core/messages.h"
#include "core/normalise.h"
#include "validate/probes.h"
#include "validate/texts.h"

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace tarvel::validate {

namespace fs = std::filesystem;

namespace {

using host::fill;

std::atomic<int> runCounter{0};

const char* signalName(int signal) {
    switch (signal) {
        case SIGSEGV:
            return "SIGSEGV (segmentation fault)";
        case SIGABRT:
            return "SIGABRT (abort)";
        case SIGBUS:
            return "SIGBUS (bus error)";
        case SIGFPE:
            return "SIGFPE (arithmetic exception)";
        case SIGILL:
            return "SIGILL (illegal instruction)";
        case SIGTRAP:
            return "SIGTRAP (trap)";
        case SIGKILL:
            return "SIGKILL";
        case SIGTERM:
            return "SIGTERM";
        default:
            return nullptr;
    }
}

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// The words of a fault that stay the same however much of the script around it goes.
std::string firstWords(std::string_view text, int count) {
    std::string out;
    int words = 0;
    for (char c : text) {
        if (c == ' ' && ++words == count)
            break;
        out += c;
    }
    return out;
}

std::vector<std::string> readLines(const fs::path& file) {
    std::vector<std::string> lines;
    std::ifstream in(file, std::ios::binary);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

// A folder of its own for one run, holding a copy of the staged host folder as "host".
fs::path freshRunFolder(const ChildSetup& setup) {
    const fs::path folder = setup.workFolder / ("run-" + std::to_string(++runCounter));
    std::error_code ec;
    fs::create_directories(folder, ec);
    fs::copy(setup.stagedFolder, folder / "host",
             fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    return folder;
}

// A host as tarvel-host assembles one (the composition root), with the validator's probes.
struct Assembly {
    explicit Assembly(const host::Options& options, bool echo)
        : session(app::SessionOptions{options, true, echo}),
          probes(session.host(), session.game(), session.screen()) {}
    ~Assembly() { session.host().unloadAllPlugins(); }
    app::Session session;
    Probes probes;
};

}  // namespace

bool writeScript(const fs::path& file, const std::vector<std::string>& script) {
    std::ofstream out(file, std::ios::binary);
    for (const std::string& line : script)
        out << line << '\n';
    return static_cast<bool>(out);
}

std::string normalised(std::string_view line) {
    return host::normaliseLine(line);
}

int replayMain(const fs::path& script, const host::Options& options) {
    std::ifstream in(script, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "%s\n",
                     fill(text::kBadArgument,
                          {{"what", fill(text::kCannotRead, {{"file", script.string()}})}})
                         .c_str());
        return 2;
    }
    // Line by line: a child that crashes must still have shown the line it crashed on.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    Assembly assembly(options, true);
    runScript(assembly.session.host(), assembly.probes, in);
    std::fflush(stdout);
    return 0;
}

RunResult runScriptHere(const ChildSetup& setup, const std::vector<std::string>& script) {
    const fs::path folder = freshRunFolder(setup);
    host::Options options;
    options.hostFolder = folder / "host";
    options.packageFolder = setup.packageFolder;
    RunResult result;
    const auto start = std::chrono::steady_clock::now();
    {
        Assembly assembly(options, false);
        host::Host& host = assembly.session.host();
        host.setLogSink([&](std::string_view line) { result.lines.emplace_back(line); });
        std::string joined;
        for (const std::string& line : script)
            joined += line + '\n';
        std::istringstream in(joined);
        runScript(host, assembly.probes, in);
        host.setLogSink(nullptr);
    }
    result.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::error_code ec;
    fs::remove_all(folder, ec);
    return result;
}

RunResult runScriptChild(const ChildSetup& setup, const std::vector<std::string>& script,
                         int timeoutMs) {
    if (setup.inProcess)
        return runScriptHere(setup, script);
    RunResult result;
#if defined(_WIN32)
    (void)script;
    (void)timeoutMs;
    result.status = 127;
    return result;
#else
    const fs::path folder = freshRunFolder(setup);
    const fs::path scriptFile = folder / "script.tvs";
    const fs::path outFile = folder / "transcript.txt";
    writeScript(scriptFile, script);

    const std::string exe = setup.executable.string();
    const std::string scriptText = scriptFile.string();
    const std::string hostText = (folder / "host").string();
    const std::string packageText = setup.packageFolder.string();
    std::vector<const char*> argv = {exe.c_str(),        "validate",          "--replay",
                                     scriptText.c_str(), "--host-folder",     hostText.c_str(),
                                     "--package-folder", packageText.c_str(), nullptr};
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        // Its own process group, so that the watchdog takes down whatever it started too.
        setpgid(0, 0);
        const int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int in = open("/dev/null", O_RDONLY);
        if (out >= 0) {
            dup2(out, STDOUT_FILENO);
            dup2(out, STDERR_FILENO);
        }
        if (in >= 0)
            dup2(in, STDIN_FILENO);
        execv(exe.c_str(), const_cast<char* const*>(argv.data()));
        _exit(127);
    }
    if (pid < 0) {
        result.status = 127;
        result.lines.push_back("cannot start a child process: " +
                               std::string(std::strerror(errno)));
        return result;
    }
    setpgid(pid, pid);
    int status = 0;
    const auto deadline = start + std::chrono::milliseconds(timeoutMs);
    auto pause = std::chrono::microseconds(200);
    for (;;) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            break;
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(-pid, SIGKILL);
            waitpid(pid, &status, 0);
            result.end = RunResult::End::TimedOut;
            break;
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::microseconds(10000));
    }
    result.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (result.end != RunResult::End::TimedOut) {
        if (WIFSIGNALED(status)) {
            result.end = RunResult::End::Signalled;
            result.status = WTERMSIG(status);
        } else {
            result.status = WEXITSTATUS(status);
        }
    }
    result.lines = readLines(outFile);
    std::error_code ec;
    fs::remove_all(folder, ec);
    return result;
#endif
}

Judgement judge(const RunResult& run, int timeoutMs) {
    Judgement j;
    std::string lastLine;
    bool ended = false;
    std::string fault, faultSignature;
    std::string warning;
    std::size_t echoed = 0, atFault = 0;
    std::string assertion;  // a failed assert() (Dear ImGui's checks among them) says why it aborts
    for (const std::string& raw : run.lines) {
        const std::string_view line = raw;
        if (startsWith(line, text::kRunning)) {
            lastLine = raw.substr(std::strlen(text::kRunning));
            ++echoed;
            if (fault.empty())
                atFault = echoed;
            continue;
        }
        if (line.find("Assertion `") != std::string_view::npos) {
            // glibc prefixes the program's name, which would read as a host report.
            if (assertion.empty())
                assertion = normalised(line);
            continue;
        }
        if (line == text::kEndOfScript) {
            ended = true;
            continue;
        }
        if (startsWith(line, text::kNotePrefix)) {
            j.notes.push_back(raw.substr(std::strlen(text::kNotePrefix)));
            continue;
        }
        if (!fault.empty())
            continue;
        // A sanitizer's report, host misuse, an escaped exception, a fault marker: the first one
        // decides.
        if (line.find("ERROR: AddressSanitizer") != std::string_view::npos ||
            line.find("ERROR: LeakSanitizer") != std::string_view::npos ||
            line.find("runtime error: ") != std::string_view::npos ||
            line.find("WARNING: ThreadSanitizer") != std::string_view::npos) {
            fault = normalised(line);
            std::size_t at = line.find(": ");
            faultSignature = "sanitizer:" +
                             firstWords(line.substr(at == std::string_view::npos ? 0 : at + 2), 3);
            continue;
        }
        if (startsWith(line, text::kFaultPrefix)) {
            const std::string what = raw.substr(std::strlen(text::kFaultPrefix));
            fault = fill(text::kAfterLine, {{"fault", normalised(what)}, {"line", lastLine}});
            if (what.find(" (after `") != std::string::npos)
                fault = normalised(what);
            faultSignature = "fault:" + firstWords(what, 5);
            continue;
        }
        // A script runner's closing count of failed lines is no report of a plug-in's.
        const bool summary = line.ends_with(" command lines failed");
        if (!summary &&
            (startsWith(line, host::text::kMisusePrefix) || startsWith(line, "pluginsdk: "))) {
            fault = fill(text::kAfterLine, {{"fault", normalised(line)}, {"line", lastLine}});
            const bool threw = line.find(" threw: ") != std::string_view::npos;
            faultSignature = (threw ? "exception:" : "misuse:") + firstWords(line, 3);
            continue;
        }
        if (startsWith(line, "ui: the settings panel ") &&
            (line.find(" left Dear ImGui scopes open") != std::string_view::npos ||
             line.find(" ended the screen's window") != std::string_view::npos)) {
            fault = fill(text::kAfterLine, {{"fault", normalised(line)}, {"line", lastLine}});
            faultSignature = "panel:" + firstWords(line, 6);
            continue;
        }
        if (warning.empty() && startsWith(line, text::kWarningPrefix))
            warning = fill(text::kAfterLine,
                           {{"fault", normalised(raw.substr(std::strlen(text::kWarningPrefix)))},
                            {"line", lastLine}});
    }
    const std::string line = normalised(lastLine);
    j.linesRun = run.end == RunResult::End::Exited && !fault.empty() ? atFault : echoed;
    if (run.end == RunResult::End::TimedOut) {
        j.status = Status::Failed;
        j.message = fill(text::kTimedOut, {{"ms", std::to_string(timeoutMs)}, {"line", line}});
        j.signature = "timeout";
    } else if (run.end == RunResult::End::Signalled) {
        j.status = Status::Crashed;
        const char* name = signalName(run.status);
        const std::string signal = name ? name : "signal " + std::to_string(run.status);
        j.message = fill(text::kCrashed, {{"signal", signal}, {"line", line}});
        if (!assertion.empty())
            j.message += ": " + assertion;
        if (!fault.empty())
            j.message += "; before that: " + fault;
        j.signature = "signal:" + std::to_string(run.status);
    } else if (!fault.empty()) {
        j.status = Status::Failed;
        j.message = fault;
        j.signature = faultSignature;
    } else if (!ended) {
        j.status = Status::Failed;
        j.message =
            fill(text::kExitedEarly, {{"status", std::to_string(run.status)}, {"line", line}});
        j.signature = "exit:" + std::to_string(run.status);
    } else if (!warning.empty()) {
        j.status = Status::Warning;
        j.message = warning;
        j.signature = "warning";
    }
    return j;
}

}  // namespace tarvel::validate
