// tarvel-host: the emulated host's front end. It reads the command line, assembles a Session
// (host/app) and then runs a script, the interactive prompt, or standard input as a script.
//
// Exit status: 0 when the script ran to its end, even if some of its lines failed (each failure
// has printed its own error line, and a summary line counts them at the end), unless --strict:
// then 1 when any line failed; 1 when the screenshot could not be written; 2 for a bad command
// line or a script that cannot be read.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "app/command_line.h"
#include "app/session.h"
#include "cli/messages.h"
#include "cli/prompt.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/script.h"
#include "plot/messages.h"
#include "plot/plot_image.h"
#include "plot/speed_history.h"
#include "sim/game.h"
#include "ui/settings_screen.h"
#include "window/messages.h"
#if TARVEL_WITH_WINDOW
#include "window/window_app.h"
#endif
#if defined(TARVEL_HAVE_VALIDATE)
#include "validate/probes.h"
#include "validate/validate.h"
#endif

namespace {

namespace fs = std::filesystem;
namespace text = tarvel::cli::text;
using tarvel::host::fill;

struct Arguments {
    tarvel::host::Options options;
    std::optional<std::string> script;
    std::optional<fs::path> screenshot;
    std::optional<fs::path> plot;
    bool window = false;
    std::optional<double> scriptPace;
    bool strict = false;
    bool wallClock = true;
    bool help = false;
};

void printError(const std::string& line) {
    std::fputs(line.c_str(), stderr);
    std::fputc('\n', stderr);
}

std::string usage() {
    return fill(text::kUsage, {{"hostFolder", TARVEL_DEFAULT_HOST_FOLDER},
                               {"packageFolder", TARVEL_DEFAULT_PACKAGE_FOLDER}});
}

// Parses the command line; on a bad one prints why (one line) and returns nullopt.
std::optional<Arguments> parseArguments(int argc, char** argv) {
    Arguments a;
    a.options.hostFolder = TARVEL_DEFAULT_HOST_FOLDER;
    a.options.packageFolder = TARVEL_DEFAULT_PACKAGE_FOLDER;
    tarvel::app::CommandLineWords words(argc, argv);
    while (words.next()) {
        const std::string arg = words.word();
        auto value = [&]() -> std::optional<std::string> {
            std::optional<std::string> v = words.value();
            if (!v)
                printError(fill(text::kNeedsValue, {{"option", arg}}));
            return v;
        };
        if (arg == "--help" || arg == "-h") {
            a.help = true;
        } else if (arg == "--strict") {
            a.strict = true;
        } else if (arg == "--window") {
            a.window = true;
        } else if (arg == "--plot" || arg == "--script-pace") {
            std::optional<std::string> v = value();
            if (!v)
                return std::nullopt;
            if (arg == "--plot") {
                a.plot = fs::path(*v);
            } else {
                a.scriptPace = tarvel::host::parseNumber(*v);
                if (!a.scriptPace || *a.scriptPace < 0.0) {
                    printError(fill(text::kBadScriptPace, {{"value", *v}}));
                    return std::nullopt;
                }
            }
        } else if (arg == "--host-folder" || arg == "--package-folder" || arg == "--script" ||
                   arg == "--screenshot" || arg == "--install-delay" || arg == "--clock") {
            std::optional<std::string> v = value();
            if (!v)
                return std::nullopt;
            if (arg == "--host-folder") {
                a.options.hostFolder = *v;
            } else if (arg == "--package-folder") {
                a.options.packageFolder = *v;
            } else if (arg == "--script") {
                a.script = *v;
            } else if (arg == "--screenshot") {
                a.screenshot = fs::path(*v);
            } else if (arg == "--install-delay") {
                std::optional<double> seconds = tarvel::host::parseNumber(*v);
                if (!seconds || *seconds < 0.0) {
                    printError(fill(text::kBadInstallDelay, {{"value", *v}}));
                    return std::nullopt;
                }
                a.options.installDelaySeconds = *seconds;
            } else if (*v == "wall" || *v == "manual") {
                a.wallClock = *v == "wall";
            } else {
                printError(fill(text::kBadClock, {{"value", *v}}));
                return std::nullopt;
            }
        } else {
            printError(fill(text::kUnknownArgument, {{"argument", words.raw()}}));
            std::fputs(usage().c_str(), stderr);
            return std::nullopt;
        }
    }
    if (a.scriptPace && !a.window) {
        printError(text::kPaceWithoutWindow);
        return std::nullopt;
    }
    if (a.screenshot && a.window) {
        printError(text::kScreenshotWithWindow);
        return std::nullopt;
    }
    return a;
}

// Every snapshot of the run into `history`, for --plot.
tarvel::sim::SnapshotSubscription followSnapshots(tarvel::app::Session& session,
                                                  tarvel::plot::SpeedHistory& history) {
    history.add(*session.game().snapshot());
    return session.game().onSnapshot(
        [&history](const tarvel::sim::SnapshotPtr& snapshot) { history.add(*snapshot); });
}

// Writes the run's speed plot; false when it could not (the line that says why is logged).
bool writePlot(tarvel::host::Host& host, const fs::path& file,
               const tarvel::plot::SpeedHistory& history) {
    namespace ptext = tarvel::plot::text;
    std::string error;
    if (tarvel::plot::writePlotImage(file, history, tarvel::plot::runTitle(history), &error)) {
        host.log(fill(ptext::kPlotWritten, {{"file", file.string()}}));
        return true;
    }
    host.log(fill(ptext::kPlotFailed, {{"file", file.string()}, {"why", error}}));
    return false;
}

int runWindow(const Arguments& args) {
#if TARVEL_WITH_WINDOW
    tarvel::window::WindowOptions options;
    if (args.scriptPace)
        options.pace = *args.scriptPace;
    if (args.script) {
        std::ifstream file;
        std::istream* in = &std::cin;
        options.scriptName = text::kStandardInput;
        if (*args.script != text::kStandardInputName) {
            file.open(*args.script);
            if (!file) {
                printError(fill(text::kCannotRead, {{"file", *args.script}}));
                return 2;
            }
            in = &file;
            options.scriptName = *args.script;
        }
        for (std::string line; std::getline(*in, line);)
            options.script.push_back(line);
    }
    tarvel::app::Session session({.host = args.options, .headlessScreen = false});
    tarvel::plot::SpeedHistory history;
    const tarvel::sim::SnapshotSubscription snapshots =
        args.plot ? followSnapshots(session, history) : tarvel::sim::SnapshotSubscription();
    std::string error;
    const int status = tarvel::window::runWindow(session, options, &error);
    if (status != 0) {
        printError(fill(tarvel::window::text::kCannotOpen, {{"why", error}}));
        return status;
    }
    if (args.plot && !writePlot(session.host(), *args.plot, history))
        return 1;
    return 0;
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
    tarvel::plot::SpeedHistory history;
    const tarvel::sim::SnapshotSubscription snapshots =
        args.plot ? followSnapshots(session, history) : tarvel::sim::SnapshotSubscription();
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
    tarvel::host::ScriptRunner runner(host);
    int failed = 0;
    if (args.script && *args.script != text::kStandardInputName) {
        std::ifstream in(*args.script);
        if (!in) {
            printError(fill(text::kCannotRead, {{"file", *args.script}}));
            return 2;
        }
        failed = runner.run(in, *args.script);
    } else if (args.script || (!args.screenshot && !tarvel::cli::promptAvailable())) {
        // Standard input without a terminal (or by --script -): a script, on the manual clock.
        failed = runner.run(std::cin, text::kStandardInput);
    } else if (!args.screenshot) {
        failed = tarvel::cli::runPrompt(host, {.wallClock = args.wallClock});
    }
    int status = args.strict && failed > 0 ? 1 : 0;
    if (args.screenshot) {
        std::string error;
        const std::string file = args.screenshot->string();
        if (session.screen()->writeScreenshot(*args.screenshot, &error)) {
            host.log(fill(text::kScreenshotWritten, {{"file", file}}));
        } else {
            host.log(fill(text::kScreenshotFailed, {{"file", file}, {"why", error}}));
            status = 1;
        }
    }
    if (args.plot) {
        if (!writePlot(host, *args.plot, history))
            status = 1;
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
#if defined(TARVEL_HAVE_VALIDATE)
    if (argc > 1 && std::strcmp(argv[1], "validate") == 0)
        return tarvel::validate::validateMain(argc - 1, argv + 1);
#endif
    std::optional<Arguments> args = parseArguments(argc, argv);
    if (!args)
        return 2;
    return run(*args);
}
