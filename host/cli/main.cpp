// tarvel-host: the emulated host's front end. It reads the command line, assembles a Session
// (host/app) and then runs a script, the interactive prompt, or standard input as a script.
//
// Exit status: 0 when the script ran to its end, even if some of its lines failed (each failure
// has printed its own error line, and a summary line counts them at the end), unless --strict:
// then 1 when any line failed; 1 when the screenshot, the plot or the trace could not be written
// (the line that says why goes to standard error); 2 for a bad command line or a script that
// cannot be read (or stops at a line too long to read); 128 + the signal's number when SIGTERM,
// SIGINT or SIGHUP stopped it (the plug-ins unloaded and the outputs written all the same:
// cli/stop_signals.h).
//
// Index of this file:
// [SECTION] The command line: one row per option, the usage drawn from the rows
// [SECTION] A run: a script, the prompt or the window, and what it writes
// [SECTION] Starting: the window's build, the arguments as UTF-8
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "app/command_line.h"
#include "app/messages.h"
#include "app/session.h"
#include "cli/messages.h"
#include "cli/prompt.h"
#include "cli/stop_signals.h"
#include "core/console.h"
#include "core/folders.h"
#include "core/messages.h"
#include "core/module.h"
#include "core/numbers.h"
#include "core/paths.h"
#include "core/script.h"
#include "plot/messages.h"
#include "plot/plot_image.h"
#include "plot/speed_history.h"
#include "plot/trace.h"
#include "sim/game.h"
#include "ui/messages.h"
#include "ui/png_file.h"
#include "ui/settings_screen.h"
#include "window/messages.h"
#if TARVEL_WITH_WINDOW
#include "window/window_app.h"
#endif
#if defined(TARVEL_WINDOW_EXECUTABLE)
#include <unistd.h>

#include <cerrno>
#endif
#if defined(TARVEL_HAVE_VALIDATE)
#include "validate/child/probes.h"
#include "validate/validate.h"
#endif

namespace {

namespace fs = std::filesystem;
namespace text = tarvel::cli::text;
using tarvel::host::fill;
using tarvel::host::pathFromText;
using tarvel::host::pathText;

struct Arguments {
    tarvel::host::Options options;
    std::optional<std::string> script;
    std::optional<fs::path> screenshot;
    std::optional<fs::path> plot;
    tarvel::plot::ImageSize plotSize;
    std::optional<std::string> plotSizeText;  // --plot-size as given, read after the loop
    std::optional<fs::path> trace;
    bool window = false;
    std::optional<double> scriptPace;
    bool match = false;
    std::optional<std::string> windowSizeText;  // --window-size as given, read after the loop
    std::optional<tarvel::plot::ImageSize> windowSize;
    bool strict = false;
    bool wallClock = true;
    bool help = false;
};

void printError(const std::string& line) {
    std::fputs(line.c_str(), stderr);
    std::fputc('\n', stderr);
}

//-----------------------------------------------------------------------------
// [SECTION] The command line: one row per option, the usage drawn from the rows
//-----------------------------------------------------------------------------

// Far beyond any sensible pause or install, and small enough for any clock's conversion.
constexpr double kMaxSeconds = 3600.0;

// A number of seconds from 0 to kMaxSeconds, by the console's number grammar, into *out; the
// line refusing it otherwise.
std::string seconds(std::string_view option, const std::string& value, double* out) {
    const std::optional<double> n = tarvel::host::parseNumber(value);
    if (!n || !(*n >= 0.0 && *n <= kMaxSeconds))
        return fill(text::kBadSeconds, {{"option", std::string(option)},
                                        {"max", tarvel::host::formatNumber(kMaxSeconds)},
                                        {"value", value}});
    *out = *n;
    return {};
}

// The window's options are listed only in a build that has the window (tarvel-host itself has
// it when its window build lies beside it, which --window starts).
#if TARVEL_WITH_WINDOW || defined(TARVEL_WINDOW_EXECUTABLE)
constexpr bool kWindowListed = true;
#else
constexpr bool kWindowListed = false;
#endif

using Option = tarvel::app::OptionRow<Arguments>;
using Take = tarvel::app::Take<Arguments>;
using tarvel::host::Options;

const Option kOptions[] = {
    {"--host-folder", "DIR", text::kHelpHostFolder,
     &Take::path<&Arguments::options, &Options::hostFolder>, tarvel::host::defaultHostFolderText()},
    {"--package-folder", "DIR", tarvel::app::text::kHelpPackageFolder,
     &Take::path<&Arguments::options, &Options::packageFolder>,
     tarvel::host::defaultPackageFolderText()},
    {"--install-delay", "SECONDS", text::kHelpInstallDelay,
     [](Arguments& a, const std::string& v) {
         return seconds("--install-delay", v, &a.options.installDelaySeconds);
     },
     "3"},
    {"--script", "FILE|-", text::kHelpScript, &Take::text<&Arguments::script>},
    {"--strict", "", text::kHelpStrict, &Take::flag<&Arguments::strict>},
    {"--clock", "wall|manual", text::kHelpClock,
     [](Arguments& a, const std::string& v) {
         if (v != "wall" && v != "manual")
             return fill(text::kBadChoice,
                         {{"option", "--clock"}, {"choices", "wall or manual"}, {"value", v}});
         a.wallClock = v == "wall";
         return std::string();
     },
     "wall"},
    {"--screenshot", "FILE.png", text::kHelpScreenshot, &Take::path<&Arguments::screenshot>},
    {"--plot", "FILE.png", text::kHelpPlot, &Take::path<&Arguments::plot>},
    {"--plot-size", "WxH", text::kHelpPlotSize, &Take::text<&Arguments::plotSizeText>, "1000x560"},
    {"--trace", "FILE.csv", text::kHelpTrace, &Take::path<&Arguments::trace>},
    {"--window", "", text::kHelpWindow, &Take::flag<&Arguments::window>, {}, kWindowListed},
    {"--match", "", text::kHelpMatch, &Take::flag<&Arguments::match>, {}, kWindowListed},
    {"--script-pace", "SECONDS", text::kHelpScriptPace,
     [](Arguments& a, const std::string& v) {
         double pace = 0.0;
         std::string refused = seconds("--script-pace", v, &pace);
         if (refused.empty())
             a.scriptPace = pace;
         return refused;
     },
     "0.5", kWindowListed},
    {"--window-size", "WxH", text::kHelpWindowSize, &Take::text<&Arguments::windowSizeText>,
     "1280x800", kWindowListed},
    {"--help", "", text::kHelpHelp, &Take::flag<&Arguments::help>},
    {"-h", "", "", &Take::flag<&Arguments::help>, {}, false},
};

// The usage of this build, drawn from the rows.
std::string usage() {
    const std::string head = "usage: tarvel-host ";
    return head + tarvel::app::optionSynopsis<Arguments>(kOptions, head.size(), head.size()) +
           "\n\n" + tarvel::app::optionHelp<Arguments>(kOptions) + "\n" + text::kUsageTail;
}

// Parses the command line; on a bad one prints why (one line) and returns nullopt.
std::optional<Arguments> parseArguments(int argc, char** argv) {
    using Kind = tarvel::app::OptionRead::Kind;
    Arguments a;
    a.options.hostFolder = tarvel::host::defaultHostFolder();
    a.options.packageFolder = tarvel::host::defaultPackageFolder();
    tarvel::app::CommandLineWords words(argc, argv);
    const tarvel::app::OptionRead read =
        tarvel::app::readCommandLine<Arguments>(words, kOptions, a, [&](const std::string&) {
            return fill(tarvel::app::text::kUnknownArgument, {{"argument", words.raw()}});
        });
    if (read.kind != Kind::Taken) {
        printError(fill(text::kBadArgument, {{"why", read.line}}));
        // A word it does not know at all: what it does know.
        if (read.kind == Kind::Unknown || read.kind == Kind::NotAnOption)
            std::fputs(usage().c_str(), stderr);
        return std::nullopt;
    }
    if (a.scriptPace && !a.window) {
        printError(text::kPaceWithoutWindow);
        return std::nullopt;
    }
    if (a.match && !a.window) {
        printError(text::kMatchWithoutWindow);
        return std::nullopt;
    }
    if (a.windowSizeText && !a.window) {
        printError(text::kWindowSizeWithoutWindow);
        return std::nullopt;
    }
    if (a.windowSizeText &&
        !tarvel::plot::parseImageSize(*a.windowSizeText, &a.windowSize.emplace())) {
        printError(fill(text::kBadWindowSize, {{"min", std::to_string(tarvel::plot::kMinImageSide)},
                                               {"max", std::to_string(tarvel::plot::kMaxImageSide)},
                                               {"value", *a.windowSizeText}}));
        return std::nullopt;
    }
    if (a.screenshot && a.window) {
        printError(text::kScreenshotWithWindow);
        return std::nullopt;
    }
    if (a.plotSizeText && !a.plot) {
        printError(text::kPlotSizeWithoutPlot);
        return std::nullopt;
    }
    if (a.plotSizeText && !tarvel::plot::parseImageSize(*a.plotSizeText, &a.plotSize)) {
        printError(fill(tarvel::plot::text::kBadPlotSize,
                        {{"min", std::to_string(tarvel::plot::kMinImageSide)},
                         {"max", std::to_string(tarvel::plot::kMaxImageSide)},
                         {"value", *a.plotSizeText}}));
        return std::nullopt;
    }
    // An output named as something else (a script, say) is refused before anything runs.
    const struct {
        const char* option;
        const std::optional<fs::path>& file;
        bool (*named)(const fs::path&);
        const char* why;
    } outputs[] = {
        {"--screenshot", a.screenshot, tarvel::ui::isPngName, tarvel::ui::text::kNotPngName},
        {"--plot", a.plot, tarvel::ui::isPngName, tarvel::ui::text::kNotPngName},
        {"--trace", a.trace, tarvel::plot::isCsvName, tarvel::plot::text::kTraceNotCsv},
    };
    for (const auto& output : outputs) {
        if (output.file && !output.named(*output.file)) {
            printError(fill(text::kBadOutputName, {{"option", output.option},
                                                   {"why", output.why},
                                                   {"file", pathText(*output.file)}}));
            return std::nullopt;
        }
    }
    return a;
}

//-----------------------------------------------------------------------------
// [SECTION] A run: a script, the prompt or the window, and what it writes
//-----------------------------------------------------------------------------

// Opens a script file for reading; false, with the line printed, when it cannot be read (it is
// missing, unreadable, or a folder, which opens but reads as nothing).
bool openScript(const std::string& file, std::ifstream& in) {
    std::error_code ec;
    const fs::path path = pathFromText(file);
    if (!fs::is_directory(path, ec))
        in.open(path);
    if (!in.is_open() || !in) {
        printError(fill(text::kCannotRead, {{"file", file}}));
        return false;
    }
    return true;
}

// What --plot and --trace keep of the run: every snapshot into the history, and the history's
// rows into the trace file as they come.
struct RunOutputs {
    tarvel::plot::SpeedHistory history;
    tarvel::plot::TraceWriter trace;
    tarvel::sim::SnapshotSubscription snapshots;

    // False (with the line printed) when the trace file cannot be started.
    bool start(tarvel::app::Session& session, const Arguments& args) {
        if (!args.plot && !args.trace)
            return true;
        if (args.trace) {
            std::string error;
            if (!trace.open(*args.trace, &error)) {
                printError(fill(tarvel::plot::text::kTraceFailed,
                                {{"file", pathText(*args.trace)}, {"why", error}}));
                return false;
            }
            history.setSink([this](const tarvel::plot::HistoryRow& row) { trace.add(row); });
        }
        history.add(*session.game().snapshot());
        snapshots = session.game().onSnapshot(
            [this](const tarvel::sim::SnapshotPtr& snapshot) { history.add(*snapshot); });
        return true;
    }

    // Writes what was asked for: a line for each file written (logged), one on standard error
    // for each that was not. False when any was not.
    bool finish(tarvel::host::Host& host, const Arguments& args) {
        namespace ptext = tarvel::plot::text;
        snapshots.reset();
        bool ok = true;
        std::string error;
        if (args.plot) {
            const std::string file = pathText(*args.plot);
            if (tarvel::plot::writePlotImage(*args.plot, history, tarvel::plot::runTitle(history),
                                             args.plotSize, &error)) {
                host.log(fill(ptext::kPlotWritten, {{"file", file}}));
            } else {
                printError(fill(ptext::kPlotFailed, {{"file", file}, {"why", error}}));
                ok = false;
            }
        }
        if (args.trace) {
            const std::string file = pathText(*args.trace);
            if (trace.finish(&error)) {
                host.log(fill(ptext::kTraceWritten, {{"file", file}}));
            } else {
                printError(fill(ptext::kTraceFailed, {{"file", file}, {"why", error}}));
                ok = false;
            }
        }
        return ok;
    }
};

int runWindow(const Arguments& args) {
#if TARVEL_WITH_WINDOW
    tarvel::window::WindowOptions options;
    if (args.scriptPace)
        options.pace = *args.scriptPace;
    options.manualClock = !args.wallClock;
    options.strict = args.strict;
    options.match = args.match;
    if (args.windowSize) {
        options.width = args.windowSize->width;
        options.height = args.windowSize->height;
    }
    if (args.script) {
        std::ifstream file;
        std::istream* in = &std::cin;
        options.scriptName = text::kStandardInput;
        if (*args.script != text::kStandardInputName) {
            if (!openScript(*args.script, file))
                return 2;
            in = &file;
            options.scriptName = *args.script;
        }
        // Read whole before the window opens: a line past the limit refuses the script.
        for (std::string line;;) {
            const auto read = tarvel::host::ScriptRunner::readLine(*in, line);
            if (read == tarvel::host::ScriptRunner::Read::End)
                break;
            if (read == tarvel::host::ScriptRunner::Read::TooLong) {
                printError(fill(tarvel::host::text::kScriptLineTooLong,
                                {{"name", options.scriptName},
                                 {"number", std::to_string(options.script.size() + 1)},
                                 {"max", std::to_string(tarvel::host::kMaxLineBytes)}}));
                return 2;
            }
            options.script.push_back(line);
        }
    }
    // The session's settings screen is the one a script's `ui` lines drive; the window draws
    // the same panels (the session's one panel host).
    tarvel::app::Session session({.host = args.options});
    RunOutputs outputs;
    if (!outputs.start(session, args))
        return 1;
    std::string error;
    const int status = tarvel::window::runWindow(session, options, &error);
    if (status == 2) {
        printError(fill(tarvel::window::text::kCannotOpen, {{"why", error}}));
        return status;
    }
    // 1 when --strict and a line failed; 1 too when an output could not be written.
    return outputs.finish(session.host(), args) ? status : 1;
#else
    (void)args;
    printError(tarvel::window::text::kNotBuilt);
    return 2;
#endif
}

int run(const Arguments& args) {
    if (args.window && !args.help)
        return runWindow(args);
    tarvel::app::Session session({.host = args.options});
    tarvel::host::Host& host = session.host();
#if defined(TARVEL_HAVE_VALIDATE)
    // The validator's probe commands, so that a reproduction script it wrote replays here.
    tarvel::validate::Probes probes(host, session.game(), session.screen());
#endif
    RunOutputs outputs;
    if (!args.help && !outputs.start(session, args))
        return 1;
    if (args.help) {
        std::fputs(usage().c_str(), stdout);
#if defined(TARVEL_HAVE_VALIDATE)
        std::fputs(text::kValidateUsage, stdout);
#endif
        std::fputc('\n', stdout);
        for (const std::string& line : host.helpLines())
            std::printf("%s\n", line.c_str());
        return 0;
    }
    // SIGTERM, SIGINT and SIGHUP stop the run between two lines; what follows still runs.
    tarvel::cli::StopSignals signals;
    tarvel::host::ScriptRunner runner(host);
    runner.setStopCheck(&tarvel::cli::StopSignals::requested);
    int failed = 0;
    if (args.script && *args.script != text::kStandardInputName) {
        std::ifstream in;
        if (!openScript(*args.script, in))
            return 2;
        // A file is read whole before it runs: the host then holds no descriptor of its own past
        // standard error while plug-ins run, as in a validator's child, whose channel is
        // descriptor 3. Whole, but no further into a line than the limit: the run stops at that
        // line. A pipe (a named one, or a shell's <(...)) streams as standard input does: it may
        // never end, and its lines run as they come.
        std::error_code ec;
        if (fs::is_regular_file(pathFromText(*args.script), ec)) {
            std::istringstream whole(tarvel::host::ScriptRunner::readScript(in));
            in.close();
            failed = runner.run(whole, *args.script);
        } else {
            failed = runner.run(in, *args.script);
        }
    } else if (args.script || !tarvel::cli::promptAvailable()) {
        // Standard input without a terminal (or by --script -): a script, on the manual clock,
        // whatever the outputs asked for.
        failed = runner.run(std::cin, text::kStandardInput);
    } else if (!args.screenshot) {
        failed = tarvel::cli::runPrompt(
            host, {.wallClock = args.wallClock, .stop = &tarvel::cli::StopSignals::requested});
    }
    // A script that stopped at a line too long to read is one that could not be read.
    int status = runner.endedAtLongLine() ? 2 : args.strict && failed > 0 ? 1 : 0;
    const int stoppedBy = tarvel::cli::StopSignals::received();
    signals.stopping();
    if (stoppedBy != 0)
        host.log(
            fill(text::kStoppedBySignal, {{"signal", tarvel::cli::StopSignals::name(stoppedBy)}}));
    if (args.screenshot) {
        std::string error;
        const std::string file = pathText(*args.screenshot);
        if (session.screen()->writeScreenshot(*args.screenshot, &error)) {
            host.log(fill(text::kScreenshotWritten, {{"file", file}}));
        } else {
            printError(fill(text::kScreenshotFailed, {{"file", file}, {"why", error}}));
            status = 1;
        }
    }
    if (!outputs.finish(host, args))
        status = 1;
    // The plug-ins are unloaded as the session goes, a stop's too.
    return stoppedBy != 0 ? tarvel::cli::StopSignals::exitStatus(stoppedBy) : status;
}

//-----------------------------------------------------------------------------
// [SECTION] Starting: the window's build, the arguments as UTF-8
//-----------------------------------------------------------------------------

#if defined(TARVEL_WINDOW_EXECUTABLE)
// tarvel-host links no SDL2, so that a headless run loads none of it: --window replaces this
// process with the build of this file that has the window, found beside this executable, given
// the same arguments. Returns only when that fails.
int execWindowBuild(char** argv) {
    const fs::path file =
        tarvel::host::module::programFile(argv[0]).parent_path() / TARVEL_WINDOW_EXECUTABLE;
    ::execv(file.c_str(), argv);
    const std::string why = std::strerror(errno);
    printError(fill(text::kCannotStartWindow, {{"file", file.string()}, {"why", why}}));
    return 2;
}
#endif

// The front end, with its arguments as UTF-8 text on every platform.
int hostMain(int argc, char** argv) {
#if defined(TARVEL_HAVE_VALIDATE)
    if (argc > 1 && std::strcmp(argv[1], "validate") == 0)
        return tarvel::validate::validateMain(argc - 1, argv + 1);
#endif
    std::optional<Arguments> args = parseArguments(argc, argv);
    if (!args)
        return 2;
#if defined(TARVEL_WINDOW_EXECUTABLE)
    if (args->window && !args->help)
        return execWindowBuild(argv);
#endif
    return run(*args);
}

}  // namespace

#if defined(_WIN32)
// Here, after the rest of the front end, so that none of Windows' macros renames anything in it.
#include "core/windows_api.h"

// Windows hands a program its arguments as UTF-16. The narrow ones that main() would get carry
// only what the ANSI code page holds, so a folder named "日本" would arrive as "??": the host
// takes them wide (wmain) and turns them into UTF-8, the text of the rest of the host. What it
// prints is UTF-8 as well, and a console is told so.
int wmain(int argc, wchar_t** wideArgv) {
    SetConsoleOutputCP(CP_UTF8);
    std::vector<std::string> texts;
    texts.reserve(static_cast<std::size_t>(argc));
    for (int i = 0; i < argc; ++i)
        texts.push_back(tarvel::host::textFromWide(wideArgv[i]));
    std::vector<char*> argv;
    for (std::string& text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);
    return hostMain(argc, argv.data());
}
#else
int main(int argc, char** argv) {
    return hostMain(argc, argv);
}
#endif
