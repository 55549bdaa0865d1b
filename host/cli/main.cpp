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
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "app/command_line.h"
#include "app/session.h"
#include "cli/messages.h"
#include "cli/prompt.h"
#include "cli/stop_signals.h"
#include "core/console.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/paths.h"
#include "core/script.h"
#include "plot/messages.h"
#include "plot/plot_image.h"
#include "plot/speed_history.h"
#include "plot/trace.h"
#include "sim/game.h"
#include "ui/messages.h"
#include "ui/output_file.h"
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
#include "validate/probes.h"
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
    bool strict = false;
    bool wallClock = true;
    bool help = false;
};

void printError(const std::string& line) {
    std::fputs(line.c_str(), stderr);
    std::fputc('\n', stderr);
}

// The usage of this build: the window's options only where it has the window (tarvel-host
// itself has it when its window build lies beside it, which --window starts).
std::string usage() {
#if TARVEL_WITH_WINDOW || defined(TARVEL_WINDOW_EXECUTABLE)
    const bool window = true;
#else
    const bool window = false;
#endif
    return fill(text::kUsage, {{"hostFolder", TARVEL_DEFAULT_HOST_FOLDER},
                               {"packageFolder", TARVEL_DEFAULT_PACKAGE_FOLDER},
                               {"windowSynopsis", window ? text::kUsageWindowSynopsis : ""},
                               {"windowOptions", window ? text::kUsageWindowOptions : ""}});
}

// --- the command line: one row per option
//
// Every option is a row of kOptions: its name, what it takes after it, and what it sets. A flag
// takes nothing (and refuses "--flag=VALUE"); an option with a value takes it as the next word or
// as "=VALUE", never empty; a duration is read through the console's number grammar and must lie
// within the row's range. Adding an option is adding a row (and its line in text::kUsage).

enum class Takes { Nothing, Text, Seconds, Choice };

struct Value {
    std::string text;
    double seconds = 0.0;  // Takes::Seconds
};

struct Option {
    std::string_view name;
    Takes takes;
    void (*apply)(Arguments& a, const Value& v);
    double maxSeconds = 0.0;     // Takes::Seconds: from 0 to this
    std::string_view choices{};  // Takes::Choice: the words it takes, "wall|manual"
};

// Far beyond any sensible pause or install, and small enough for any clock's conversion.
constexpr double kMaxSeconds = 3600.0;

const Option kOptions[] = {
    {"--help", Takes::Nothing, [](Arguments& a, const Value&) { a.help = true; }},
    {"-h", Takes::Nothing, [](Arguments& a, const Value&) { a.help = true; }},
    {"--strict", Takes::Nothing, [](Arguments& a, const Value&) { a.strict = true; }},
    {"--window", Takes::Nothing, [](Arguments& a, const Value&) { a.window = true; }},
    {"--host-folder", Takes::Text,
     [](Arguments& a, const Value& v) { a.options.hostFolder = pathFromText(v.text); }},
    {"--package-folder", Takes::Text,
     [](Arguments& a, const Value& v) { a.options.packageFolder = pathFromText(v.text); }},
    {"--script", Takes::Text, [](Arguments& a, const Value& v) { a.script = v.text; }},
    {"--screenshot", Takes::Text,
     [](Arguments& a, const Value& v) { a.screenshot = pathFromText(v.text); }},
    {"--plot", Takes::Text, [](Arguments& a, const Value& v) { a.plot = pathFromText(v.text); }},
    {"--plot-size", Takes::Text, [](Arguments& a, const Value& v) { a.plotSizeText = v.text; }},
    {"--trace", Takes::Text, [](Arguments& a, const Value& v) { a.trace = pathFromText(v.text); }},
    {"--install-delay", Takes::Seconds,
     [](Arguments& a, const Value& v) { a.options.installDelaySeconds = v.seconds; }, kMaxSeconds},
    {"--script-pace", Takes::Seconds,
     [](Arguments& a, const Value& v) { a.scriptPace = v.seconds; }, kMaxSeconds},
    {"--clock", Takes::Choice, [](Arguments& a, const Value& v) { a.wallClock = v.text == "wall"; },
     0.0, "wall|manual"},
};

// The words of a Takes::Choice row, "wall|manual" -> {"wall", "manual"}.
std::vector<std::string_view> choiceWords(std::string_view choices) {
    std::vector<std::string_view> words;
    for (std::size_t at = 0; at <= choices.size();) {
        const std::size_t bar = std::min(choices.find('|', at), choices.size());
        words.push_back(choices.substr(at, bar - at));
        at = bar + 1;
    }
    return words;
}

// "wall or manual", "a, b or c".
std::string choiceList(const std::vector<std::string_view>& words) {
    std::string list;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i > 0)
            list += i + 1 == words.size() ? " or " : ", ";
        list += words[i];
    }
    return list;
}

// Reads the current option's value as its row says; nullopt (the line printed) when refused.
std::optional<Value> readValue(const Option& option, tarvel::app::CommandLineWords& words) {
    const std::string name(option.name);
    if (option.takes == Takes::Nothing) {
        if (words.hasInlineValue()) {
            printError(fill(text::kTakesNoValue, {{"option", name}, {"argument", words.raw()}}));
            return std::nullopt;
        }
        return Value{};
    }
    std::optional<std::string> text = words.value();
    if (!text || text->empty()) {
        printError(fill(text::kNeedsValue, {{"option", name}}));
        return std::nullopt;
    }
    Value v{*text};
    if (option.takes == Takes::Seconds) {
        const std::optional<double> seconds = tarvel::host::parseNumber(*text);
        if (!seconds || !(*seconds >= 0.0 && *seconds <= option.maxSeconds)) {
            printError(
                fill(text::kBadSeconds, {{"option", name},
                                         {"max", tarvel::host::formatNumber(option.maxSeconds)},
                                         {"value", *text}}));
            return std::nullopt;
        }
        v.seconds = *seconds;
    } else if (option.takes == Takes::Choice) {
        const std::vector<std::string_view> choices = choiceWords(option.choices);
        if (std::find(choices.begin(), choices.end(), *text) == choices.end()) {
            printError(
                fill(text::kBadChoice,
                     {{"option", name}, {"choices", choiceList(choices)}, {"value", *text}}));
            return std::nullopt;
        }
    }
    return v;
}

// Parses the command line; on a bad one prints why (one line) and returns nullopt.
std::optional<Arguments> parseArguments(int argc, char** argv) {
    Arguments a;
    a.options.hostFolder = TARVEL_DEFAULT_HOST_FOLDER;
    a.options.packageFolder = TARVEL_DEFAULT_PACKAGE_FOLDER;
    tarvel::app::CommandLineWords words(argc, argv);
    while (words.next()) {
        const Option* option = nullptr;
        for (const Option& o : kOptions) {
            if (o.name == words.word())
                option = &o;
        }
        if (!option) {
            printError(fill(text::kUnknownArgument, {{"argument", words.raw()}}));
            std::fputs(usage().c_str(), stderr);
            return std::nullopt;
        }
        std::optional<Value> v = readValue(*option, words);
        if (!v)
            return std::nullopt;
        option->apply(a, *v);
    }
    if (a.scriptPace && !a.window) {
        printError(text::kPaceWithoutWindow);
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
    const tarvel::cli::StopSignals signals;
    tarvel::host::ScriptRunner runner(host);
    runner.setStopCheck(&tarvel::cli::StopSignals::requested);
    int failed = 0;
    if (args.script && *args.script != text::kStandardInputName) {
        std::ifstream in;
        if (!openScript(*args.script, in))
            return 2;
        failed = runner.run(in, *args.script);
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

#if defined(TARVEL_WINDOW_EXECUTABLE)
// tarvel-host links no SDL2, so that a headless run loads none of it: --window replaces this
// process with the build of this file that has the window, found beside this executable, given
// the same arguments. Returns only when that fails.
int execWindowBuild(char** argv) {
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    const fs::path file = self.parent_path() / TARVEL_WINDOW_EXECUTABLE;
    std::string why = error.message();
    if (!error) {
        ::execv(file.c_str(), argv);
        why = std::strerror(errno);
    }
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
