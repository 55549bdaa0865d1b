// `tarvel-host validate`: the command line, the plug-in's staging, the run of every check, the
// shrinking of a failing script, and the report (lines, JSON, JUnit). Sections:
//   command line
//   staging
//   shrinking
//   report
//   validateMain
#include "validate/validate.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <set>

#include "app/command_line.h"
#include "core/internal.h"
#include "validate/checks.h"
#include "validate/child.h"
#include "validate/texts.h"

#if !defined(_WIN32)
#include <unistd.h>
#endif

namespace tarvel::validate {

namespace fs = std::filesystem;
using host::fill;

const char* statusName(Status status) {
    switch (status) {
        case Status::Passed:
            return "PASSED";
        case Status::Warning:
            return "WARNING";
        case Status::Skipped:
            return "SKIPPED";
        case Status::Failed:
            return "FAILED";
        case Status::Crashed:
            return "CRASHED";
    }
    return "?";
}

namespace {

// --- command line

struct Arguments {
    std::string plugin;
    int strictness = 5;
    std::optional<std::uint64_t> seed;
    int repeat = 1;
    std::vector<std::string> only;
    std::optional<int> timeoutMs;
    std::optional<fs::path> json, junit;
    fs::path reproDir = "validate-repro";
    bool inProcess = false;
    bool list = false;
    std::optional<fs::path> replay;
    host::Options host;
};

std::optional<long long> wholeNumber(const std::string& text, long long min, long long max) {
    if (text.empty() || text.size() > 19)
        return std::nullopt;
    long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value < min || value > max)
        return std::nullopt;
    return value;
}

std::optional<std::uint64_t> seedNumber(const std::string& text) {
    if (text.empty() || text.size() > 20)
        return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        if (value > (UINT64_MAX - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

bool knownCheck(const std::string& name) {
    return std::any_of(checks().begin(), checks().end(),
                       [&](const CheckInfo& c) { return name == c.name; });
}

// The one line a bad command line, plug-in or output file gets on standard error.
void badArgument(const std::string& what) {
    std::fprintf(stderr, "%s\n", fill(text::kBadArgument, {{"what", what}}).c_str());
}

// Parses the command line; on a bad one prints one line saying why and returns nullopt.
std::optional<Arguments> parse(int argc, char** argv) {
    Arguments a;
    a.host.hostFolder = TARVEL_DEFAULT_HOST_FOLDER;
    a.host.packageFolder = TARVEL_DEFAULT_PACKAGE_FOLDER;
    auto bad = [](const std::string& what) {
        badArgument(what);
        return std::nullopt;
    };
    app::CommandLineWords words(argc, argv);
    while (words.next()) {
        const std::string arg = words.word();
        auto needs = [&](std::optional<std::string>& v) {
            v = words.value();
            if (!v)
                bad(fill(text::kNeedsValue, {{"option", arg}}));
            return v.has_value();
        };
        std::optional<std::string> v;
        if (arg == "--list") {
            a.list = true;
        } else if (arg == "--in-process") {
            a.inProcess = true;
        } else if (arg == "--strictness") {
            if (!needs(v))
                return std::nullopt;
            auto n = wholeNumber(*v, 1, 10);
            if (!n)
                return bad(fill(text::kBadStrictness, {{"value", *v}}));
            a.strictness = static_cast<int>(*n);
        } else if (arg == "--seed") {
            if (!needs(v))
                return std::nullopt;
            a.seed = seedNumber(*v);
            if (!a.seed)
                return bad(fill(text::kBadSeed, {{"value", *v}}));
        } else if (arg == "--repeat") {
            if (!needs(v))
                return std::nullopt;
            auto n = wholeNumber(*v, 1, 1000);
            if (!n)
                return bad(fill(text::kBadRepeat, {{"value", *v}}));
            a.repeat = static_cast<int>(*n);
        } else if (arg == "--timeout-ms") {
            if (!needs(v))
                return std::nullopt;
            auto n = wholeNumber(*v, 100, 3600000);
            if (!n)
                return bad(fill(text::kBadTimeout, {{"value", *v}}));
            a.timeoutMs = static_cast<int>(*n);
        } else if (arg == "--only") {
            if (!needs(v))
                return std::nullopt;
            std::size_t start = 0;
            for (;;) {
                const std::size_t comma = v->find(',', start);
                const std::string name = v->substr(start, comma - start);
                if (!knownCheck(name))
                    return bad(fill(text::kUnknownCheck, {{"name", name}}));
                a.only.push_back(name);
                if (comma == std::string::npos)
                    break;
                start = comma + 1;
            }
        } else if (arg == "--json" || arg == "--junit" || arg == "--repro-dir" ||
                   arg == "--replay" || arg == "--host-folder" || arg == "--package-folder") {
            if (!needs(v))
                return std::nullopt;
            if (v->empty())
                return bad(fill(text::kNeedsValue, {{"option", arg}}));
            if (arg == "--json")
                a.json = *v;
            else if (arg == "--junit")
                a.junit = *v;
            else if (arg == "--repro-dir")
                a.reproDir = *v;
            else if (arg == "--replay")
                a.replay = *v;
            else if (arg == "--host-folder")
                a.host.hostFolder = *v;
            else
                a.host.packageFolder = *v;
        } else if (arg.starts_with("-") && arg != "-") {
            return bad(fill(text::kUnknownOption, {{"option", words.raw()}}));
        } else if (a.plugin.empty()) {
            a.plugin = arg;
        } else {
            return bad(fill(text::kTwoPlugins, {{"first", a.plugin}, {"second", arg}}));
        }
    }
    if (!a.list && !a.replay && a.plugin.empty())
        return bad(text::kNoPlugin);
    return a;
}

// --- staging

bool plainModuleName(const std::string& name) {
    return !name.empty() && name.size() <= 128 && name.front() != '.' &&
           std::all_of(name.begin(), name.end(), [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '_' || c == '-' || c == '.';
           });
}

// The module under test: a file, or a name in the host folder's plugins/. Returns the file and
// sets *name, or prints why and returns nullopt.
std::optional<fs::path> findModule(const Arguments& a, std::string* name) {
    std::error_code ec;
    const fs::path asFile = a.plugin;
    const bool looksLikeFile = a.plugin.find('/') != std::string::npos ||
                               a.plugin.find('\\') != std::string::npos ||
                               a.plugin.ends_with(".dll");
    if (looksLikeFile) {
        // A path: that file or nothing; the report names the path that was tried.
        if (!fs::is_regular_file(asFile, ec)) {
            badArgument(fill(text::kNoSuchPlugin,
                             {{"plugin", a.plugin},
                              {"file", fs::absolute(asFile, ec).lexically_normal().string()}}));
            return std::nullopt;
        }
        if (asFile.extension() != ".dll" || !plainModuleName(asFile.stem().string())) {
            badArgument(fill(text::kNotAModuleName, {{"file", a.plugin}}));
            return std::nullopt;
        }
        *name = asFile.stem().string();
        return fs::absolute(asFile, ec);
    }
    if (!plainModuleName(a.plugin)) {
        badArgument(fill(text::kNotAModuleName, {{"file", a.plugin}}));
        return std::nullopt;
    }
    const fs::path inFolder = a.host.hostFolder / "plugins" / (a.plugin + ".dll");
    if (fs::is_regular_file(inFolder, ec)) {
        *name = a.plugin;
        return fs::absolute(inFolder, ec);
    }
    badArgument(fill(text::kNoSuchPlugin, {{"plugin", a.plugin}, {"file", inFolder.string()}}));
    return std::nullopt;
}

constexpr const char* kTwinSuffix = "_twin";

fs::path makeWorkFolder() {
    std::error_code ec;
    const fs::path base = fs::temp_directory_path(ec);
    for (int attempt = 0;; ++attempt) {
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        const fs::path folder =
            base / ("tarvel-validate-" + std::to_string(stamp) + "-" + std::to_string(attempt));
        if (fs::create_directory(folder, ec))
            return folder;
        if (attempt > 100)
            return {};
    }
}

// A host folder holding the module, and a second name for the same file (a link), so that the
// load-unload check can ask for one module under two names.
bool stage(const fs::path& module, const fs::path& folder, const std::string& name) {
    std::error_code ec;
    fs::create_directories(folder / "plugins", ec);
    fs::copy_file(module, folder / "plugins" / (name + ".dll"),
                  fs::copy_options::overwrite_existing, ec);
    if (ec)
        return false;
    const fs::path twin = folder / "plugins" / (name + kTwinSuffix + ".dll");
    fs::remove(twin, ec);
    fs::create_symlink(name + ".dll", twin, ec);
    return true;
}

// --- shrinking

// Delta debugging over the script's lines: the smallest script found (each candidate run in a
// child of its own) whose judgement has the same signature as the full script's.
std::vector<std::string> shrink(const ChildSetup& setup, std::vector<std::string> lines,
                                const Judgement& original, int timeoutMs, double fullSeconds) {
    // A candidate that does not fail as the original did within a few times the original's run
    // time is taken to pass. A hang shows only by the watchdog: a candidate, a part of what ran
    // before the hang, that runs for a fifth of the timeout is taken to hang too, and few are
    // tried.
    const bool hang = original.signature == "timeout";
    const int candidateMs =
        hang ? std::max(1000, timeoutMs / 5)
             : std::min(timeoutMs, std::max(2000, static_cast<int>(fullSeconds * 4000)));
    int budget = hang ? 12 : 400;
    auto failsSame = [&](const std::vector<std::string>& candidate) {
        if (budget-- <= 0)
            return false;
        const RunResult run = runScriptChild(setup, candidate, candidateMs);
        return judge(run, candidateMs).signature == original.signature;
    };
    // Nothing after the line that was running can have caused it.
    if (original.linesRun > 0 && original.linesRun < lines.size()) {
        std::vector<std::string> prefix(
            lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(original.linesRun));
        if (failsSame(prefix))
            lines = std::move(prefix);
    }
    std::size_t n = 2;
    while (lines.size() >= 2 && budget > 0) {
        const std::size_t chunk = (lines.size() + n - 1) / n;
        bool reduced = false;
        // Complements first: a fault usually needs a few lines from far apart (a load, then
        // the event), which a single chunk seldom holds.
        for (std::size_t start = 0; start < lines.size() && !reduced; start += chunk) {
            std::vector<std::string> complement(lines.begin(),
                                                lines.begin() + static_cast<std::ptrdiff_t>(start));
            complement.insert(
                complement.end(),
                lines.begin() + static_cast<std::ptrdiff_t>(std::min(lines.size(), start + chunk)),
                lines.end());
            if (!complement.empty() && failsSame(complement)) {
                lines = std::move(complement);
                n = std::max<std::size_t>(n - 1, 2);
                reduced = true;
            }
        }
        for (std::size_t start = 0; start < lines.size() && !reduced && n > 2; start += chunk) {
            std::vector<std::string> part(
                lines.begin() + static_cast<std::ptrdiff_t>(start),
                lines.begin() + static_cast<std::ptrdiff_t>(std::min(lines.size(), start + chunk)));
            if (failsSame(part)) {
                lines = std::move(part);
                n = 2;
                reduced = true;
            }
        }
        if (!reduced) {
            if (n >= lines.size())
                break;
            n = std::min(lines.size(), n * 2);
        }
    }
    return lines;
}

// --- report

struct Outcome {
    std::string name;
    Status status = Status::Passed;
    double seconds = 0;
    std::string message;
    std::uint64_t seed = 0;
    std::string repro;
    int reproLines = 0;
    int events = 0;
    std::vector<std::string> notes;
};

std::string jsonString(std::string_view s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20 || c >= 0x7f) {
                    char u[8];
                    std::snprintf(u, sizeof u, "\\u%04x", c);
                    out += u;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

std::string xmlText(std::string_view s) {
    std::string out;
    for (unsigned char c : s) {
        switch (c) {
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '&':
                out += "&amp;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                if (c < 0x20 || c >= 0x7f) {
                    char u[12];
                    std::snprintf(u, sizeof u, "\\x%02x", c);
                    out += u;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out;
}

std::string seconds(double s) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", s);
    return text;
}

bool writeJson(const fs::path& file, const std::string& plugin, std::uint64_t seed, int strictness,
               const std::vector<Outcome>& outcomes) {
    long long events = 0;
    double total = 0;
    for (const Outcome& o : outcomes) {
        events += o.events;
        total += o.seconds;
    }
    std::ofstream out(file, std::ios::binary);
    out << "{\"plugin\": " << jsonString(plugin) << ", \"seed\": " << seed
        << ", \"strictness\": " << strictness << ", \"events\": " << events
        << ", \"seconds\": " << seconds(total) << ", \"checks\": [";
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
        const Outcome& o = outcomes[i];
        out << (i ? ",\n  " : "\n  ") << "{\"name\": " << jsonString(o.name)
            << ", \"status\": " << jsonString(statusName(o.status))
            << ", \"seconds\": " << seconds(o.seconds) << ", \"message\": " << jsonString(o.message)
            << ", \"seed\": " << o.seed
            << ", \"repro\": " << (o.repro.empty() ? "null" : jsonString(o.repro))
            << ", \"events\": " << o.events << ", \"notes\": [";
        for (std::size_t n = 0; n < o.notes.size(); ++n)
            out << (n ? ", " : "") << jsonString(o.notes[n]);
        out << "]}";
    }
    out << "\n]}\n";
    return static_cast<bool>(out);
}

bool writeJunit(const fs::path& file, const std::string& plugin, std::uint64_t seed,
                const std::vector<Outcome>& outcomes) {
    int failures = 0, errors = 0, skipped = 0;
    double total = 0;
    for (const Outcome& o : outcomes) {
        failures += o.status == Status::Failed;
        errors += o.status == Status::Crashed;
        skipped += o.status == Status::Skipped;
        total += o.seconds;
    }
    std::ofstream out(file, std::ios::binary);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<testsuites>\n<testsuite name=\"validate " << xmlText(plugin) << "\" tests=\""
        << outcomes.size() << "\" failures=\"" << failures << "\" errors=\"" << errors
        << "\" skipped=\"" << skipped << "\" time=\"" << seconds(total) << "\">\n"
        << "  <properties><property name=\"seed\" value=\"" << seed << "\"/></properties>\n";
    for (const Outcome& o : outcomes) {
        out << "  <testcase classname=\"validate." << xmlText(plugin) << "\" name=\""
            << xmlText(o.name) << "\" time=\"" << seconds(o.seconds) << "\"";
        const std::string message = xmlText(o.message);
        switch (o.status) {
            case Status::Passed:
                out << "/>\n";
                continue;
            case Status::Failed:
                out << "><failure message=\"" << message << "\"/>";
                break;
            case Status::Crashed:
                out << "><error message=\"" << message << "\"/>";
                break;
            case Status::Skipped:
                out << "><skipped message=\"" << message << "\"/>";
                break;
            case Status::Warning:
                out << "><system-out>WARNING: " << message << "</system-out>";
                break;
        }
        out << "</testcase>\n";
    }
    out << "</testsuite>\n</testsuites>\n";
    return static_cast<bool>(out);
}

std::uint64_t mix(std::uint64_t seed, std::uint64_t a, std::uint64_t b) {
    Rng rng(seed ^ (a * 0x9e3779b97f4a7c15ull) ^ (b * 0xc2b2ae3d27d4eb4full));
    return rng.next();
}

fs::path selfExecutable(const char* argv0) {
#if defined(_WIN32)
    return argv0;
#else
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::absolute(argv0) : self;
#endif
}

}  // namespace

// --- validateMain

int validateMain(int argc, char** argv) {
    std::optional<Arguments> parsed = parse(argc, argv);
    if (!parsed)
        return 2;
    Arguments& a = *parsed;
    if (a.list) {
        for (const CheckInfo& c : checks())
            std::printf("%-15s %s\n", c.name, c.description);
        return 0;
    }
    if (a.replay)
        return replayMain(*a.replay, a.host);
#if defined(_WIN32)
    std::fprintf(stderr, "%s\n", text::kNotAvailable);
    return 2;
#else
    std::string name;
    std::optional<fs::path> module = findModule(a, &name);
    if (!module)
        return 2;
    const fs::path work = makeWorkFolder();
    ChildSetup setup;
    setup.executable = selfExecutable(argv[0]);
    setup.stagedFolder = work / "staged";
    setup.packageFolder = fs::absolute(a.host.packageFolder);
    setup.workFolder = work;
    setup.inProcess = a.inProcess;
    if (work.empty() || !stage(*module, setup.stagedFolder, name)) {
        badArgument(
            fill(text::kCannotStage, {{"folder", work.string()}, {"reason", "not writable"}}));
        return 2;
    }
    const std::uint64_t seed =
        a.seed ? *a.seed
               : static_cast<std::uint64_t>(
                     std::chrono::system_clock::now().time_since_epoch().count());
    const int timeoutMs = a.timeoutMs.value_or(10000 + 3000 * a.strictness);
    const bool terminal = isatty(STDOUT_FILENO);
    std::printf("%s\n", fill(text::kHeader,
                             {{"plugin", name},
                              {"seed", std::to_string(seed)},
                              {"strictness", std::to_string(a.strictness)},
                              {"repeat", a.repeat > 1 ? fill(text::kRepeatSuffix,
                                                             {{"count", std::to_string(a.repeat)}})
                                                      : ""}})
                            .c_str());
    std::fflush(stdout);

    // Discovery loads the plug-in once and looks: a plug-in that hangs there hangs in every check
    // too, which the checks report; here it costs no more than a few seconds.
    const RunResult discoveryRun =
        runScriptChild(setup, discoveryScript(name), std::min(timeoutMs, 10000));
    const Discovery found = Discovery::fromTranscript(discoveryRun.lines);

    // Each check's seed comes from its place in the whole list, so that --only replays it.
    std::vector<const CheckInfo*> selected;
    std::vector<std::uint64_t> places;
    for (const CheckInfo& c : checks()) {
        if (a.only.empty() || std::find(a.only.begin(), a.only.end(), c.name) != a.only.end()) {
            selected.push_back(&c);
            places.push_back(static_cast<std::uint64_t>(&c - checks().data()));
        }
    }
    std::vector<Outcome> outcomes;
    long long events = 0;
    double checkSeconds = 0;
    const fs::path reproHost = a.reproDir / "host";
    for (int round = 0; round < a.repeat; ++round) {
        for (std::size_t i = 0; i < selected.size(); ++i) {
            const CheckInfo& check = *selected[i];
            if (terminal) {
                std::printf("%s",
                            fill(text::kProgress, {{"name", check.name},
                                                   {"index", std::to_string(i + 1)},
                                                   {"count", std::to_string(selected.size())}})
                                .c_str());
                std::fflush(stdout);
            }
            Outcome o;
            o.name = check.name;
            o.seed = mix(seed, places[i], static_cast<std::uint64_t>(round));
            const std::vector<std::string> script =
                generate(check.name, name, found, o.seed, a.strictness);
            Judgement j;
            if (o.name == "messages" && found.loaded && found.listened.empty()) {
                j.status = Status::Skipped;
                j.message = "the plug-in listens to no variable of another plug-in";
            } else {
                const RunResult run = runScriptChild(setup, script, timeoutMs);
                o.seconds = run.seconds;
                o.events = countEvents(script);
                events += o.events;
                checkSeconds += run.seconds;
                j = judge(run, timeoutMs);
                if (j.status == Status::Failed || j.status == Status::Crashed) {
                    std::error_code ec;
                    fs::create_directories(a.reproDir, ec);
                    stage(*module, reproHost, name);
                    const fs::path full = a.reproDir / (o.name + ".full.tvs");
                    const fs::path shrunkFile = a.reproDir / (o.name + ".tvs");
                    writeScript(full, script);
                    writeScript(shrunkFile, script);
                    if (terminal) {
                        std::printf("\r\033[K%s",
                                    fill(text::kShrinking, {{"name", check.name}}).c_str());
                        std::fflush(stdout);
                    }
                    const std::vector<std::string> shrunk =
                        shrink(setup, script, j, timeoutMs, run.seconds);
                    // Ends with the game check the child makes after every line, so that a
                    // plain `tarvel-host --script` run of it shows the fault too.
                    std::vector<std::string> written = shrunk;
                    written.push_back(text::kCheckGameCommand);
                    writeScript(shrunkFile, written);
                    o.repro = shrunkFile.string();
                    o.reproLines = static_cast<int>(written.size());
                }
            }
            o.status = j.status;
            o.message = j.message;
            for (const std::string& note : j.notes) {
                unsigned long long kib = 0, cycles = 0;
                std::string shown = note;
                if (std::sscanf(note.c_str(), "rss %llu %llu", &kib, &cycles) == 2)
                    shown = fill(text::kRssFigure, {{"kib", std::to_string(kib)},
                                                    {"cycles", std::to_string(cycles)}});
                if (std::find(o.notes.begin(), o.notes.end(), shown) == o.notes.end())
                    o.notes.push_back(shown);
            }
            if (terminal)
                std::printf("\r\033[K");
            std::printf("%s\n", fill(text::kCheckLine, {{"status", statusName(o.status)},
                                                        {"name", o.name},
                                                        {"seconds", seconds(o.seconds)}})
                                    .c_str());
            if (o.status != Status::Passed)
                std::printf("%s\n", fill(text::kDetailLine, {{"message", o.message}}).c_str());
            if (!o.repro.empty())
                std::printf("%s\n", fill(text::kReproLine,
                                         {{"file", o.repro},
                                          {"lines", std::to_string(o.reproLines) +
                                                        (o.reproLines == 1 ? " line" : " lines")},
                                          {"folder", reproHost.string()}})
                                        .c_str());
            std::fflush(stdout);
            outcomes.push_back(std::move(o));
        }
    }
    std::error_code ec;
    fs::remove_all(work, ec);

    int passed = 0, failed = 0;
    std::vector<std::string> warned, skipped;
    for (const Outcome& o : outcomes) {
        passed += o.status == Status::Passed;
        failed += o.status == Status::Failed || o.status == Status::Crashed;
        auto note = [&](std::vector<std::string>& names) {
            if (std::find(names.begin(), names.end(), o.name) == names.end())
                names.push_back(o.name);
        };
        if (o.status == Status::Warning)
            note(warned);
        if (o.status == Status::Skipped)
            note(skipped);
    }
    auto join = [](const std::vector<std::string>& names) {
        std::string out;
        for (const std::string& n : names)
            out += (out.empty() ? "" : ", ") + n;
        return out;
    };
    std::string rest;
    if (!warned.empty())
        rest += fill(text::kSummaryNamed, {{"status", "warnings"}, {"names", join(warned)}});
    if (!skipped.empty())
        rest += fill(text::kSummaryNamed, {{"status", "skipped"}, {"names", join(skipped)}});
    char rate[32];
    std::snprintf(rate, sizeof rate, "%.0f", checkSeconds > 0 ? events / checkSeconds : 0.0);
    std::printf("%s\n", fill(text::kEventsLine, {{"events", std::to_string(events)},
                                                 {"seconds", seconds(checkSeconds)},
                                                 {"rate", rate}})
                            .c_str());
    std::printf("%s\n", fill(text::kSummary, {{"passed", std::to_string(passed)},
                                              {"failed", std::to_string(failed)},
                                              {"rest", rest}})
                            .c_str());
    int status = failed > 0 ? 1 : 0;
    if (a.json && !writeJson(*a.json, name, seed, a.strictness, outcomes)) {
        badArgument(fill(text::kCannotWrite, {{"file", a.json->string()}}));
        status = 2;
    }
    if (a.junit && !writeJunit(*a.junit, name, seed, outcomes)) {
        badArgument(fill(text::kCannotWrite, {{"file", a.junit->string()}}));
        status = 2;
    }
    return status;
#endif
}

}  // namespace tarvel::validate
