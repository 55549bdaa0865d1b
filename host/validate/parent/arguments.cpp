// The validator's command line: one row per option (app/command_line.h), each number read by the
// console's one integer reader; the usage and --help drawn from the same rows.
#include "validate/parent/arguments.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <span>

#include "app/command_line.h"
#include "app/messages.h"
#include "core/folders.h"
#include "core/numbers.h"
#include "core/paths.h"
#include "validate/parent/checks.h"
#include "validate/parent/messages.h"

namespace tarvel::validate {

namespace {

using host::fill;
using Option = app::OptionRow<Arguments>;

// A whole number within [min, max] into *out; the line refusing it otherwise.
template <typename T>
std::string whole(const std::string& value, long long min, long long max, const char* refusal,
                  T* out) {
    const std::optional<long long> n = host::parseInteger(value, min, max);
    if (!n)
        return fill(refusal, {{"value", value}});
    *out = static_cast<T>(*n);
    return {};
}

// "a,b,c" into its check names; the line refusing an unknown one.
std::string checkList(const char* option, const std::string& value,
                      std::vector<std::string>* names) {
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = value.find(',', start);
        const std::string name = value.substr(start, comma - start);
        if (std::none_of(checks().begin(), checks().end(),
                         [&](const CheckInfo& c) { return name == c.name; }))
            return fill(text::kUnknownCheck, {{"option", option}, {"name", name}});
        names->push_back(name);
        if (comma == std::string::npos)
            return {};
        start = comma + 1;
    }
}

using Take = app::Take<Arguments>;

// The options of a validation first (the usage's first form), then the other forms'.
constexpr std::size_t kValidationOptions = 14;
const Option kOptions[] = {
    {"--strictness", "1..10", text::kHelpStrictness,
     [](Arguments& a, const std::string& v) {
         return whole(v, 1, 10, text::kBadStrictness, &a.strictness);
     },
     "5"},
    {"--seed", "N", text::kHelpSeed,
     [](Arguments& a, const std::string& v) {
         std::uint64_t seed = 0;
         std::string refused =
             whole(v, 0, std::numeric_limits<long long>::max(), text::kBadSeed, &seed);
         if (refused.empty())
             a.seed = seed;
         return refused;
     },
     text::kSeedDefault},
    {"--repeat", "N", text::kHelpRepeat,
     [](Arguments& a, const std::string& v) {
         return whole(v, 1, 1000, text::kBadRepeat, &a.repeat);
     },
     "1"},
    {"--only", "CHECK[,CHECK...]", text::kHelpOnly,
     [](Arguments& a, const std::string& v) { return checkList("--only", v, &a.only); },
     text::kOnlyDefault},
    {"--skip", "CHECK[,CHECK...]", text::kHelpSkip,
     [](Arguments& a, const std::string& v) { return checkList("--skip", v, &a.skip); }},
    {"--timeout-ms", "N", text::kHelpTimeout,
     [](Arguments& a, const std::string& v) {
         return whole(v, 100, 3600000, text::kBadTimeout, &a.timeoutMs);
     },
     "10000"},
    {"--shrink-seconds", "N", text::kHelpShrinkSeconds,
     [](Arguments& a, const std::string& v) {
         return whole(v, 0, 86400, text::kBadShrinkSeconds, &a.shrinkSeconds);
     },
     "120"},
    {"--json", "FILE", text::kHelpJson, &Take::path<&Arguments::json>},
    {"--junit", "FILE", text::kHelpJunit, &Take::path<&Arguments::junit>},
    {"--repro-dir", "DIR", text::kHelpReproDir, &Take::path<&Arguments::reproDir>,
     "validate-repro"},
    {"--in-process", "", text::kHelpInProcess, &Take::flag<&Arguments::inProcess>},
    {"--memcheck", "", text::kHelpMemcheck, &Take::flag<&Arguments::memcheck>},
    {"--host-folder", "DIR", text::kHelpHostFolder,
     &Take::path<&Arguments::host, &host::Options::hostFolder>, host::defaultHostFolderText()},
    {"--package-folder", "DIR", app::text::kHelpPackageFolder,
     &Take::path<&Arguments::host, &host::Options::packageFolder>,
     host::defaultPackageFolderText()},
    {"--list", "", text::kHelpList, &Take::flag<&Arguments::list>},
    {"--replay", "SCRIPT", text::kHelpReplay, &Take::path<&Arguments::replay>},
    {"--help", "", text::kHelpHelp, &Take::flag<&Arguments::help>},
    {"-h", "", "", &Take::flag<&Arguments::help>, {}, false},
    // The child's side: the channel its parent gave it, and the file it says a crash's cause in.
    {"--channel", "WORD", "", &Take::text<&Arguments::channel>, {}, false},
    {"--crash-file", "FILE", "", &Take::path<&Arguments::crashFile>, {}, false},
};

}  // namespace

void badArgument(const std::string& what) {
    std::fprintf(stderr, "%s\n", fill(text::kBadArgument, {{"what", what}}).c_str());
}

std::string usage() {
    const std::string head = "usage: tarvel-host validate PLUGIN ";
    return head +
           app::optionSynopsis<Arguments>(std::span(kOptions).first(kValidationOptions),
                                          head.size(), head.size()) +
           "\n" + text::kUsageForms + "\n" + app::optionHelp<Arguments>(kOptions);
}

std::optional<Arguments> parseArguments(int argc, char** argv) {
    Arguments a;
    a.host.hostFolder = host::defaultHostFolder();
    a.host.packageFolder = host::defaultPackageFolder();
    app::CommandLineWords words(argc, argv);
    const app::OptionRead read =
        app::readCommandLine<Arguments>(words, kOptions, a, [&](const std::string& word) {
            if (!a.plugin.empty())
                return fill(text::kTwoPlugins, {{"first", a.plugin}, {"second", word}});
            a.plugin = word;
            return std::string();
        });
    if (read.kind != app::OptionRead::Kind::Taken) {
        badArgument(read.line);
        return std::nullopt;
    }
    if (!a.help && !a.list && !a.replay && a.plugin.empty()) {
        badArgument(text::kNoPlugin);
        return std::nullopt;
    }
    return a;
}

}  // namespace tarvel::validate
