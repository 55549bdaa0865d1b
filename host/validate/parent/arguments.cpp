// The validator's command line: options and their values, each number read by the console's one
// integer reader.
#include "validate/parent/arguments.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "app/command_line.h"
#include "core/folders.h"
#include "core/numbers.h"
#include "core/paths.h"
#include "validate/parent/checks.h"
#include "validate/parent/messages.h"

namespace tarvel::validate {

namespace {

using host::fill;

bool knownCheck(const std::string& name) {
    return std::any_of(checks().begin(), checks().end(),
                       [&](const CheckInfo& c) { return name == c.name; });
}

// "a,b,c" into its check names; false (after the error line) for an unknown one.
bool checkList(const std::string& option, const std::string& value,
               std::vector<std::string>* names) {
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = value.find(',', start);
        const std::string name = value.substr(start, comma - start);
        if (!knownCheck(name)) {
            badArgument(fill(text::kUnknownCheck, {{"option", option}, {"name", name}}));
            return false;
        }
        names->push_back(name);
        if (comma == std::string::npos)
            return true;
        start = comma + 1;
    }
}

}  // namespace

void badArgument(const std::string& what) {
    std::fprintf(stderr, "%s\n", fill(text::kBadArgument, {{"what", what}}).c_str());
}

std::optional<Arguments> parseArguments(int argc, char** argv) {
    Arguments a;
    a.host.hostFolder = host::defaultHostFolder();
    a.host.packageFolder = host::defaultPackageFolder();
    auto bad = [](const std::string& what) -> std::optional<Arguments> {
        badArgument(what);
        return std::nullopt;
    };
    app::CommandLineWords words(argc, argv);
    while (words.next()) {
        const std::string arg = words.word();
        std::optional<std::string> v;
        auto needs = [&]() {
            v = words.value();
            if (!v || v->empty())
                badArgument(fill(text::kNeedsValue, {{"option", arg}}));
            return v && !v->empty();
        };
        // A whole number within [min, max]; nullopt (after the error line) otherwise.
        auto whole = [&](const char* message, long long min, long long max) {
            std::optional<long long> n;
            if (needs()) {
                n = host::parseInteger(*v, min, max);
                if (!n)
                    badArgument(fill(message, {{"value", *v}}));
            }
            return n;
        };
        if (arg == "--help" || arg == "-h") {
            a.help = true;
        } else if (arg == "--list") {
            a.list = true;
        } else if (arg == "--in-process") {
            a.inProcess = true;
        } else if (arg == "--strictness") {
            const auto n = whole(text::kBadStrictness, 1, 10);
            if (!n)
                return std::nullopt;
            a.strictness = static_cast<int>(*n);
        } else if (arg == "--seed") {
            const auto n = whole(text::kBadSeed, 0, std::numeric_limits<long long>::max());
            if (!n)
                return std::nullopt;
            a.seed = static_cast<std::uint64_t>(*n);
        } else if (arg == "--repeat") {
            const auto n = whole(text::kBadRepeat, 1, 1000);
            if (!n)
                return std::nullopt;
            a.repeat = static_cast<int>(*n);
        } else if (arg == "--timeout-ms") {
            const auto n = whole(text::kBadTimeout, 100, 3600000);
            if (!n)
                return std::nullopt;
            a.timeoutMs = static_cast<int>(*n);
        } else if (arg == "--shrink-seconds") {
            const auto n = whole(text::kBadShrinkSeconds, 0, 86400);
            if (!n)
                return std::nullopt;
            a.shrinkSeconds = static_cast<int>(*n);
        } else if (arg == "--only" || arg == "--skip") {
            if (!needs() || !checkList(arg, *v, arg == "--only" ? &a.only : &a.skip))
                return std::nullopt;
        } else if (arg == "--json" || arg == "--junit" || arg == "--repro-dir" ||
                   arg == "--replay" || arg == "--host-folder" || arg == "--package-folder" ||
                   arg == "--channel") {
            if (!needs())
                return std::nullopt;
            if (arg == "--json")
                a.json = host::pathFromText(*v);
            else if (arg == "--junit")
                a.junit = host::pathFromText(*v);
            else if (arg == "--repro-dir")
                a.reproDir = host::pathFromText(*v);
            else if (arg == "--replay")
                a.replay = host::pathFromText(*v);
            else if (arg == "--host-folder")
                a.host.hostFolder = host::pathFromText(*v);
            else if (arg == "--package-folder")
                a.host.packageFolder = host::pathFromText(*v);
            else
                a.channel = *v;
        } else if (arg.starts_with("-") && arg != "-") {
            return bad(fill(text::kUnknownOption, {{"option", words.raw()}}));
        } else if (a.plugin.empty()) {
            a.plugin = arg;
        } else {
            return bad(fill(text::kTwoPlugins, {{"first", a.plugin}, {"second", arg}}));
        }
    }
    if (!a.help && !a.list && !a.replay && a.plugin.empty())
        return bad(text::kNoPlugin);
    return a;
}

}  // namespace tarvel::validate
