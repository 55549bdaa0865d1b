#pragma once
// What the validator's tests share: running tarvel-host (validate) as a user does, in a folder of
// the test's own, and reading what it printed and wrote.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "files.h"

namespace tarvel::test {

namespace fs = std::filesystem;
using tarvel::test::Command;
using tarvel::test::exitCode;
using tarvel::test::killedBy;
using tarvel::test::Ran;

// tarvel-host with these arguments, standard error with standard output; standard input the
// text given, or nothing.
inline Ran host(std::vector<std::string> arguments, std::optional<std::string> input = {}) {
    return tarvel::test::run({.program = TARVEL_HOST_EXE,
                              .arguments = std::move(arguments),
                              .input = std::move(input),
                              .mergeErrors = true});
}

// A command line the validator printed for a user's shell, run by the shell as that user would.
// The shell becomes the command (exec), so that a signal that ends it is seen as that signal,
// not as the shell's exit code for it.
inline Ran shell(const std::string& line) {
    return tarvel::test::run(
        {.program = "sh", .arguments = {"-c", "exec " + line}, .mergeErrors = true});
}

inline std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// The JSON report's entry of one check: one line per check, as the validator writes it.
inline std::string jsonEntry(const std::string& json, const std::string& check) {
    for (const std::string& line : lines(json)) {
        if (line.find("{\"name\": \"" + check + "\"") != std::string::npos)
            return line;
    }
    return {};
}

inline std::string field(const std::string& entry, const std::string& name) {
    std::smatch m;
    if (std::regex_search(entry, m, std::regex("\"" + name + "\": \"((?:[^\"\\\\]|\\\\.)*)\"")))
        return m[1];
    return {};
}

// The command the report says shows a check's fault again.
inline std::string replayCommand(const std::string& output, const std::string& check) {
    const std::vector<std::string> all = lines(output);
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (all[i].find(" " + check + " (") == std::string::npos)
            continue;
        for (std::size_t k = i + 1; k < all.size() && all[k].starts_with("  "); ++k) {
            const std::string marker = "  shows it again: ";
            if (all[k].starts_with(marker))
                return all[k].substr(marker.size());
        }
    }
    return {};
}

// The sanitizer builds report what they find before a signal would come, and run slower.
constexpr bool kSanitized =
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    true;
#else
    false;
#endif

inline std::string probe(const std::string& name) {
    return (fs::path(TARVEL_VALIDATE_PROBES_DIR) / ("ValidateProbe" + name + ".dll")).string();
}

class ValidateTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tarvel-validate-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    // Runs the validator on `module` with a fixed seed, its reports in the test's folder.
    Ran validate(const std::string& module, const std::vector<std::string>& options,
                 const std::string& seed = "42") {
        std::vector<std::string> arguments = {"validate",    module,
                                              "--seed",      seed,
                                              "--repro-dir", (dir_ / "repro").string(),
                                              "--json",      (dir_ / "report.json").string(),
                                              "--junit",     (dir_ / "report.xml").string()};
        arguments.insert(arguments.end(), options.begin(), options.end());
        return host(std::move(arguments));
    }
    std::string json() const { return readFile(dir_ / "report.json"); }
    std::string status(const std::string& check) const {
        return field(jsonEntry(json(), check), "status");
    }
    std::string message(const std::string& check) const {
        return field(jsonEntry(json(), check), "message");
    }

    fs::path dir_;
};

}  // namespace tarvel::test
