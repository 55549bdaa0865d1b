// tarvel-host: the emulated host's front end. It puts the parts together (the host core, the
// simulated game, the settings screen, the netcode peer's commands), then runs a script, reads
// an interactive prompt, or reads standard input line by line.
//
// Exit status: 0 when the script ran to its end, even if some of its lines failed (each failure
// has printed its own error line, and a summary line counts them at the end); 2 for a bad
// command line or a script that cannot be read; 1 when the screenshot could not be written.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/cvars.h"
#include "core/host.h"
#include "netcode/netcode_commands.h"
#include "sim/game.h"
#include "ui/settings_screen.h"

#if defined(TARVEL_HAVE_READLINE)
#include <readline/history.h>
#include <readline/readline.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;

constexpr char kUsage[] =
    "usage: tarvel-host [--host-folder DIR] [--package-folder DIR] [--install-delay SECONDS]\n"
    "                   [--script FILE|-] [--screenshot FILE.png] [--help]\n"
    "\n"
    "  --host-folder DIR        the host folder; modules load from DIR/plugins/<Name>.dll\n"
    "                           (default: " TARVEL_DEFAULT_HOST_FOLDER
    ")\n"
    "  --package-folder DIR     where bpm_install takes packages from\n"
    "                           (default: " TARVEL_DEFAULT_PACKAGE_FOLDER
    ")\n"
    "  --install-delay SECONDS  host-clock seconds a bpm_install takes (default 3)\n"
    "  --script FILE|-          runs a console script (- for standard input), then exits\n"
    "  --screenshot FILE.png    writes the settings screen as a PNG (after the script, if any)\n"
    "  --help                   prints this and every console command\n"
    "\n"
    "With no script, on a terminal, tarvel-host is an interactive prompt with history;\n"
    "otherwise it reads console lines from standard input.\n";
constexpr char kPrompt[] = "tarvel> ";
constexpr char kQuitName[] = "quit";
constexpr char kQuitHelp[] = "leaves tarvel-host (ends a script early)";
constexpr char kScriptSummary[] = "tarvel-host: %s: %d of %d command lines failed";
constexpr char kCannotRead[] = "tarvel-host: cannot read the script %s\n";
constexpr char kScreenshotWritten[] = "tarvel-host: screenshot written to %s";
constexpr char kScreenshotFailed[] = "tarvel-host: screenshot %s not written: %s";

struct Arguments {
    tarvel::host::Options options;
    std::optional<std::string> script;
    std::optional<fs::path> screenshot;
    bool help = false;
};

// Parses the command line; on a bad one prints why and returns nullopt.
std::optional<Arguments> parseArguments(int argc, char** argv) {
    Arguments a;
    a.options.hostFolder = TARVEL_DEFAULT_HOST_FOLDER;
    a.options.packageFolder = TARVEL_DEFAULT_PACKAGE_FOLDER;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::optional<std::string> inlineValue;
        if (arg.starts_with("--")) {
            if (auto eq = arg.find('='); eq != std::string::npos) {
                inlineValue = arg.substr(eq + 1);
                arg.resize(eq);
            }
        }
        auto value = [&]() -> std::optional<std::string> {
            if (inlineValue)
                return inlineValue;
            if (i + 1 < argc)
                return std::string(argv[++i]);
            std::fprintf(stderr, "tarvel-host: %s needs a value\n", arg.c_str());
            return std::nullopt;
        };
        if (arg == "--help" || arg == "-h") {
            a.help = true;
        } else if (arg == "--host-folder") {
            auto v = value();
            if (!v)
                return std::nullopt;
            a.options.hostFolder = *v;
        } else if (arg == "--package-folder") {
            auto v = value();
            if (!v)
                return std::nullopt;
            a.options.packageFolder = *v;
        } else if (arg == "--install-delay") {
            auto v = value();
            if (!v)
                return std::nullopt;
            std::optional<double> seconds = tarvel::host::parseNumber(*v);
            if (!seconds || *seconds < 0.0) {
                std::fprintf(stderr,
                             "tarvel-host: --install-delay: not a number of seconds (0 or more): "
                             "%s\n",
                             v->c_str());
                return std::nullopt;
            }
            a.options.installDelaySeconds = *seconds;
        } else if (arg == "--script") {
            auto v = value();
            if (!v)
                return std::nullopt;
            a.script = *v;
        } else if (arg == "--screenshot") {
            auto v = value();
            if (!v)
                return std::nullopt;
            a.screenshot = fs::path(*v);
        } else {
            std::fprintf(stderr, "tarvel-host: unknown argument: %s\n%s", argv[i], kUsage);
            return std::nullopt;
        }
    }
    return a;
}

std::string printf1(const char* format, const std::string& a) {
    char line[1024];
    std::snprintf(line, sizeof line, format, a.c_str());
    return line;
}

// Whether a line holds anything besides blanks and a comment (those are not echoed or counted).
bool hasCommand(std::string_view line) {
    std::size_t first = line.find_first_not_of(" \t\r");
    return first != std::string_view::npos && line.substr(first, 2) != "//";
}

std::string_view trimEnd(std::string_view line) {
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r'))
        line.remove_suffix(1);
    return line;
}

class Front {
public:
    explicit Front(tarvel::host::Host& host) : host_(host) {
        host_.addCommand({kQuitName, kQuitName, kQuitHelp, [this](auto) {
                              quit_ = true;
                              return tarvel::host::CommandResult::Ok();
                          }});
    }

    // Runs script lines, echoing each command line ("> LINE") so that the transcript shows what
    // printed what. Returns the number of failed lines.
    int runLines(std::istream& in, const std::string& name) {
        int failed = 0, total = 0;
        std::string line;
        while (!quit_ && std::getline(in, line)) {
            if (!hasCommand(line))
                continue;
            ++total;
            host_.log(std::string("> ") + std::string(trimEnd(line)));
            if (!host_.execute(line))
                ++failed;
        }
        if (failed > 0) {
            char summary[512];
            std::snprintf(summary, sizeof summary, kScriptSummary, name.c_str(), failed, total);
            host_.log(summary);
        }
        return failed;
    }

    void interactive() {
#if defined(TARVEL_HAVE_READLINE)
        if (isatty(STDIN_FILENO)) {
            while (!quit_) {
                char* raw = readline(kPrompt);
                if (!raw)
                    break;  // end of input (Ctrl-D)
                std::string line = raw;
                std::free(raw);
                if (hasCommand(line))
                    add_history(line.c_str());
                host_.execute(line);
            }
            std::fputc('\n', stdout);
            return;
        }
#endif
        // No terminal (or no readline): plain lines from standard input, run as a script.
        runLines(std::cin, "standard input");
    }

private:
    tarvel::host::Host& host_;
    bool quit_ = false;
};

int run(const Arguments& args) {
    tarvel::host::Host host(args.options);
    int status = 0;
    {
        tarvel::sim::Game game(host);
        tarvel::ui::SettingsScreen screen(host);
        tarvel::netcode_host::NetcodeCommands netcode(host, game);
        Front front(host);

        if (args.help) {
            std::fputs(kUsage, stdout);
            std::fputc('\n', stdout);
            for (const std::string& line : host.helpLines())
                std::printf("%s\n", line.c_str());
            return 0;
        }
        if (args.script) {
            if (*args.script == "-") {
                front.runLines(std::cin, "standard input");
            } else {
                std::ifstream in(*args.script);
                if (!in) {
                    std::fprintf(stderr, kCannotRead, args.script->c_str());
                    return 2;
                }
                front.runLines(in, *args.script);
            }
        } else if (!args.screenshot) {
            front.interactive();
        }
        if (args.screenshot) {
            std::string error;
            if (screen.writeScreenshot(*args.screenshot, &error)) {
                host.log(printf1(kScreenshotWritten, args.screenshot->string()));
            } else {
                char line[1024];
                std::snprintf(line, sizeof line, kScreenshotFailed,
                              args.screenshot->string().c_str(), error.c_str());
                host.log(line);
                status = 1;
            }
        }
        // Plug-ins go while the game, the screen and the netcode commands still exist, as they
        // would when the real host shuts down.
        host.unloadAllPlugins();
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    std::optional<Arguments> args = parseArguments(argc, argv);
    if (!args)
        return 2;
    return run(*args);
}
