// The demo's golden transcript: `tarvel-host --script examples/demo.tvs`, run in a fresh host
// folder, must print exactly tests/demo/demo.golden.
//
// Only what truly varies from run to run is masked, by the host's transcript normaliser
// (core/normalise.h): the netcode client's timed prefix carries a process clock reading,
// "(A: 1234)   ", which is compared as "(A: #)   " (likewise "(C: "); a player's address in a
// netcode message's sender field (`sim message`) reads "[<address>]"; and the host and package
// folders, which depend on the build tree, read "<host folder>" and "<package folder>".
//
// After a deliberate change of the demo or of what it prints, regenerate the golden file and
// review the diff before committing it:
//
//   TARVEL_REGENERATE_GOLDEN=1 ctest --test-dir build/default -R DemoTranscript
//
// (or run the demo_tests binary with that variable set).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "child_process.h"
#include "core/normalise.h"
#include "files.h"

namespace tarvel::test {
namespace {

namespace fs = std::filesystem;

// Masks what varies from run to run (core/normalise.h) and the two folders.
std::string Mask(std::string transcript, const fs::path& hostFolder) {
    tarvel::host::Normaliser normaliser;
#if defined(_WIN32)
    // Windows writes the folders as the command line gave them (absolute, with a drive) and joins
    // names with backslashes; the golden file has forward slashes (and no backslash of its own).
    std::replace(transcript.begin(), transcript.end(), '\\', '/');
    normaliser.replace(fs::absolute(hostFolder).generic_string(), "<host folder>")
        .replace(fs::absolute(fs::path(TARVEL_PACKAGE_FOLDER)).generic_string(),
                 "<package folder>");
#else
    normaliser.replace(hostFolder.string(), "<host folder>")
        .replace(TARVEL_PACKAGE_FOLDER, "<package folder>");
#endif
    return normaliser.text(transcript);
}

// A path as the host is given it: on Windows absolute, with the platform's separator, as a user
// there would write it.
std::string Argument(const fs::path& path) {
#if defined(_WIN32)
    return fs::absolute(path).make_preferred().string();
#else
    return path.string();
#endif
}

TEST(DemoTranscript, MatchesTheGoldenFile) {
    // A fresh host folder holding only Tarvel.dll, as on a first run: NetcodePlugin is not
    // installed yet.
    const fs::path folder = fs::path(TARVEL_DEMO_HOST_FOLDER);
    fs::remove_all(folder);
    fs::create_directories(folder / "plugins");
    fs::copy_file(TARVEL_MODULE_FILE, folder / "plugins" / "Tarvel.dll");

    const tarvel::test::Command command = {
        .program = fs::path(TARVEL_HOST_EXE).make_preferred(),
        .arguments = {"--host-folder", Argument(folder), "--package-folder",
                      Argument(TARVEL_PACKAGE_FOLDER), "--script", Argument(TARVEL_DEMO_SCRIPT)},
        .mergeErrors = true};
    const tarvel::test::Ran run = tarvel::test::run(command);
    fs::remove_all(folder);
    ASSERT_EQ(run.exit, tarvel::test::exitCode(0))
        << testing::PrintToString(command.arguments) << "\n"
        << run.output;

    const std::string actual = Mask(run.output, folder);
    if (std::getenv("TARVEL_REGENERATE_GOLDEN") != nullptr) {
        std::ofstream(TARVEL_DEMO_GOLDEN, std::ios::binary) << actual;
        GTEST_SKIP() << "wrote " << TARVEL_DEMO_GOLDEN;
    }
    const std::string expected = readFile(TARVEL_DEMO_GOLDEN);
    EXPECT_EQ(actual, expected) << "regenerate with TARVEL_REGENERATE_GOLDEN=1 (see "
                                   "tests/demo/demo_test.cpp) once the change is intended";
}

}  // namespace
}  // namespace tarvel::test
