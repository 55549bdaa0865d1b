#pragma once
// The validator's command line.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/host.h"

namespace tarvel::validate {

struct Arguments {
    std::string plugin;
    int strictness = 5;
    std::optional<std::uint64_t> seed;
    int repeat = 1;
    std::vector<std::string> only, skip;
    int timeoutMs = 10000;  // the watchdog: one line running longer is a hang
    int shrinkSeconds = 120;
    std::optional<std::filesystem::path> json, junit;
    std::filesystem::path reproDir = "validate-repro";
    bool inProcess = false;
    bool memcheck = false;
    bool list = false;
    bool help = false;
    // The child's side (`--replay`): its script, its channel, the file for a crash's cause.
    std::optional<std::filesystem::path> replay;
    std::string channel;
    std::optional<std::filesystem::path> crashFile;
    host::Options host;
};

// Parses the command line (argv[0] is "validate"); on a bad one prints one line saying why and
// returns nullopt.
std::optional<Arguments> parseArguments(int argc, char** argv);

// `tarvel-host validate --help`: the usage and every option's meaning and default.
std::string usage();

// The one line a bad command line, plug-in or output file gets on standard error.
void badArgument(const std::string& what);

}  // namespace tarvel::validate
