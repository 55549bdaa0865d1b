// `tarvel-host validate` as a user runs it: each probe module breaks one rule and must be flagged
// by the right check with the right status; the crash's shrunk script must crash again; the same
// seed gives the same report; bad command lines are refused; Tarvel passes.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Outcome {
    std::string output;
    int status = -1;  // exit status
    int signal = 0;   // the signal that ended it, if one did
};

Outcome capture(const std::string& command) {
    Outcome run;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return run;
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        run.output.append(buffer, n);
    const int raw = pclose(pipe);
    if (WIFSIGNALED(raw)) {
        run.signal = WTERMSIG(raw);
    } else {
        run.status = WEXITSTATUS(raw);
        if (run.status > 128)
            run.signal = run.status - 128;  // the shell's report of a command a signal ended
    }
    return run;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The JSON report's entry of one check: one line per check, as the validator writes it.
std::string jsonEntry(const std::string& json, const std::string& check) {
    for (const std::string& line : lines(json)) {
        if (line.find("{\"name\": \"" + check + "\"") != std::string::npos)
            return line;
    }
    return {};
}

std::string field(const std::string& entry, const std::string& name) {
    std::smatch m;
    if (std::regex_search(entry, m, std::regex("\"" + name + "\": \"((?:[^\"\\\\]|\\\\.)*)\"")))
        return m[1];
    return {};
}

// The sanitizer build (AddressSanitizer with UndefinedBehaviorSanitizer) reports a null store
// before the signal would come.
constexpr bool kAddressSanitizer =
#if defined(__SANITIZE_ADDRESS__)
    true;
#else
    false;
#endif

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

    static std::string probe(const std::string& name) {
        return (fs::path(TARVEL_VALIDATE_PROBES_DIR) / ("ValidateProbe" + name + ".dll")).string();
    }
    // Runs the validator on `module` with a fixed seed, writing its reports into the test folder.
    Outcome validate(const std::string& module, const std::string& options) {
        return capture(std::string("'") + TARVEL_HOST_EXE + "' validate '" + module +
                       "' --seed 42 --repro-dir '" + (dir_ / "repro").string() + "' --json '" +
                       (dir_ / "report.json").string() + "' --junit '" +
                       (dir_ / "report.xml").string() + "' " + options + " </dev/null");
    }
    std::string json() const { return readFile(dir_ / "report.json"); }

    fs::path dir_;
};

struct ProbeCase {
    const char* probe;
    const char* check;
    const char* status;
    const char* says;  // part of the check's message
};

// Each probe breaks one rule; the check that covers it fails with the status it should.
TEST_F(ValidateTest, EachRuleBreakerIsFlaggedByItsCheck) {
    const ProbeCase cases[] = {
        {"HangOnLoad", "load-unload", "FAILED",
         "timed out after 1500 ms, while running `plugin load"},
        {"ThrowInCallback", "variables", "FAILED",
         "change callback of probe_level threw: probe_level is too high"},
        {"NanCar", "game-events", "FAILED", "non-finite velocity nan 0 0"},
        {"CrashOnHit", "game-events", kAddressSanitizer ? "FAILED" : "CRASHED",
         kAddressSanitizer ? "runtime error: store to null pointer" : "killed by SIGSEGV"},
        {"ThreadRegister", "load-unload", "FAILED", "allowed on the game thread only"},
        {"LeaveOpen", "settings-panel", "FAILED", "left Dear ImGui scopes open"},
        {"SetWithoutInput", "settings-panel", "FAILED", "probe_level was set"},
        {"ImguiAssert", "settings-panel", "CRASHED", "killed by SIGABRT (abort)"},
        {"TwoInstances", "record", "FAILED", "getPlugin gave a second instance"},
        {"DeleteFirst", "record", kAddressSanitizer ? "FAILED" : "CRASHED",
         kAddressSanitizer
             ? "runtime error: store to null pointer"
             : "killed by SIGSEGV (segmentation fault), while running `validate entries"},
        {"GnuUnique", "load-unload", "FAILED", "is still mapped after its unload"},
        {"UseAfterUnload", "load-unload", "FAILED",
         "GameWrapper::SetTimeout: the calling plug-in has been unloaded"},
    };
    for (const ProbeCase& c : cases) {
        SCOPED_TRACE(c.probe);
        // Only the hang waits for its watchdog; the others get all the time a sanitizer build
        // may need.
        const std::string timeout = std::string(c.probe) == "HangOnLoad" ? "1500" : "120000";
        const Outcome run = validate(
            probe(c.probe), "--strictness 1 --timeout-ms " + timeout + " --only " + c.check);
        EXPECT_EQ(run.status, 1) << run.output;
        const std::string entry = jsonEntry(json(), c.check);
        EXPECT_EQ(field(entry, "status"), c.status) << entry;
        EXPECT_NE(field(entry, "message").find(c.says), std::string::npos) << entry;
        EXPECT_NE(run.output.find(std::string(c.status) + " " + c.check + " ("), std::string::npos)
            << run.output;
        // The failing script is left behind, shrunk.
        EXPECT_TRUE(fs::exists(dir_ / "repro" / (std::string(c.check) + ".tvs")));
        EXPECT_NE(run.output.find("0 passed, 1 failed"), std::string::npos) << run.output;
    }
}

TEST_F(ValidateTest, TheShrunkScriptOfACrashCrashesAgain) {
    const Outcome run = validate(probe("CrashOnHit"), "--strictness 2 --only game-events");
    ASSERT_EQ(run.status, 1) << run.output;
    const fs::path script = dir_ / "repro" / "game-events.tvs";
    const std::vector<std::string> shrunk = lines(readFile(script));
    // A load, switching on nothing (the probe has no switch), a game, players and five hits at
    // most: the full script is hundreds of lines.
    EXPECT_LE(shrunk.size(), 12u) << readFile(script);
    EXPECT_GT(lines(readFile(dir_ / "repro" / "game-events.full.tvs")).size(), 100u);
    std::smatch m;
    ASSERT_TRUE(
        std::regex_search(run.output, m, std::regex("reproduction: (\\S+) \\((\\d+) lines?;")))
        << run.output;
    EXPECT_EQ(fs::path(m[1].str()), script);
    EXPECT_EQ(std::stoul(m[2].str()), shrunk.size());

    // The child's replay, and the plain host as the reproduction line says to run it, both show
    // it.
    const std::string host = (dir_ / "repro" / "host").string();
    const std::string commands[] = {
        std::string("'") + TARVEL_HOST_EXE + "' validate --replay '" + script.string() +
            "' --host-folder '" + host + "'",
        std::string("'") + TARVEL_HOST_EXE + "' --host-folder '" + host + "' --script '" +
            script.string() + "'",
    };
    for (const std::string& command : commands) {
        SCOPED_TRACE(command);
        const Outcome again = capture(command);
        if (kAddressSanitizer) {
            EXPECT_NE(again.output.find("runtime error: store to null pointer"), std::string::npos)
                << again.output;
        } else {
            EXPECT_EQ(again.signal, SIGSEGV) << again.output;
        }
    }
}

// A fault only the validator's game check sees (a car's velocity made NaN) shows in a plain
// `tarvel-host --script` run of the reproduction script, which ends with that check; --strict
// makes that run fail.
TEST_F(ValidateTest, TheReproductionOfAGameFaultShowsInThePlainHost) {
    const Outcome run = validate(probe("NanCar"), "--strictness 1 --only game-events");
    ASSERT_EQ(run.status, 1) << run.output;
    const fs::path script = dir_ / "repro" / "game-events.tvs";
    const std::vector<std::string> shrunk = lines(readFile(script));
    ASSERT_FALSE(shrunk.empty());
    EXPECT_EQ(shrunk.back(), "validate check-game");
    EXPECT_NE(
        run.output.find("run: tarvel-host --host-folder " + (dir_ / "repro" / "host").string() +
                        " --script " + script.string() + ")"),
        std::string::npos)
        << run.output;
    const Outcome plain = capture(std::string("'") + TARVEL_HOST_EXE + "' --host-folder '" +
                                  (dir_ / "repro" / "host").string() + "' --strict --script '" +
                                  script.string() + "'");
    EXPECT_EQ(plain.status, 1) << plain.output;
    EXPECT_NE(plain.output.find("validate: FAULT: the car of "), std::string::npos) << plain.output;
    EXPECT_NE(plain.output.find("has a non-finite velocity nan 0 0 (after `the lines before`)"),
              std::string::npos)
        << plain.output;
}

// Everything but the timings and the memory figure: the same seed and strictness give the same
// lines and verdicts.
std::string withoutTimes(const std::string& text) {
    return std::regex_replace(
        text, std::regex("[0-9]+\\.[0-9]+ s\\b|[0-9]+ events/s|\"seconds\": [0-9.]+|[0-9]+ KiB"),
        "T");
}

TEST_F(ValidateTest, TheSameSeedGivesTheSameReport) {
    const Outcome first = validate(probe("NanCar"), "--strictness 2");
    const std::string firstJson = json();
    const Outcome second = validate(probe("NanCar"), "--strictness 2");
    EXPECT_EQ(first.status, 1);
    EXPECT_EQ(withoutTimes(first.output), withoutTimes(second.output));
    EXPECT_EQ(withoutTimes(firstJson), withoutTimes(json()));
    EXPECT_NE(first.output.find("validate: ValidateProbeNanCar, seed 42, strictness 2"),
              std::string::npos)
        << first.output;
}

TEST_F(ValidateTest, AWellBehavedPluginPasses) {
    const Outcome run = validate(probe("None"), "--strictness 2");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("5 passed, 0 failed; skipped: messages"), std::string::npos)
        << run.output;
    // It hooks a function but listens to no other plug-in's variable.
    EXPECT_EQ(field(jsonEntry(json(), "messages"), "status"), "SKIPPED");
    const std::string junit = readFile(dir_ / "report.xml");
    EXPECT_NE(junit.find("<testcase classname=\"validate.ValidateProbeNone\" name=\"record\""),
              std::string::npos)
        << junit;
    EXPECT_EQ(junit.find("<failure"), std::string::npos) << junit;
}

// Allocating in every frame is worth a warning, not a failure.
TEST_F(ValidateTest, AllocationsPerFrameAreAWarning) {
    const Outcome run = validate(probe("AllocateInDraw"), "--strictness 1 --only settings-panel");
    EXPECT_EQ(run.status, 0) << run.output;
    const std::string entry = jsonEntry(json(), "settings-panel");
    EXPECT_EQ(field(entry, "status"), "WARNING") << entry;
    EXPECT_TRUE(std::regex_search(
        field(entry, "message"),
        std::regex("the panel of ValidateProbeAllocateInDraw allocated [0-9]+ times in 10 frames")))
        << entry;
    EXPECT_NE(run.output.find("0 passed, 0 failed; warnings: settings-panel"), std::string::npos)
        << run.output;
}

// In the validator's own process (for a debugger) the verdicts are the same.
TEST_F(ValidateTest, InProcessGivesTheSameVerdicts) {
    const Outcome children = validate(probe("NanCar"), "--strictness 1");
    const std::string inChildren = json();
    const Outcome here = validate(probe("NanCar"), "--strictness 1 --in-process");
    EXPECT_EQ(here.status, children.status);
    for (const char* check :
         {"record", "load-unload", "variables", "game-events", "settings-panel", "messages"}) {
        SCOPED_TRACE(check);
        EXPECT_EQ(field(jsonEntry(json(), check), "status"),
                  field(jsonEntry(inChildren, check), "status"));
        EXPECT_EQ(field(jsonEntry(json(), check), "message"),
                  field(jsonEntry(inChildren, check), "message"));
    }
}

TEST_F(ValidateTest, JUnitNamesTheFailure) {
    validate(probe("TwoInstances"), "--strictness 1 --only record,variables");
    const std::string junit = readFile(dir_ / "report.xml");
    EXPECT_NE(junit.find("tests=\"2\" failures=\"1\" errors=\"0\""), std::string::npos) << junit;
    EXPECT_NE(junit.find("<failure message=\"getPlugin gave a second instance"), std::string::npos)
        << junit;
}

TEST_F(ValidateTest, TarvelPassesEveryCheck) {
    const std::string tarvel = (fs::path(TARVEL_BUILT_PLUGINS_DIR) / "Tarvel.dll").string();
    const Outcome run = validate(tarvel, "--strictness 2");
    EXPECT_EQ(run.status, 0) << run.output;
    for (const char* check :
         {"record", "load-unload", "variables", "game-events", "settings-panel", "messages"}) {
        const std::string status = field(jsonEntry(json(), check), "status");
        EXPECT_TRUE(status == "PASSED" || status == "WARNING") << check << ": " << run.output;
    }
}

TEST(ValidateCommandLine, ListsEveryCheck) {
    const Outcome run = capture(std::string("'") + TARVEL_HOST_EXE + "' validate --list");
    EXPECT_EQ(run.status, 0);
    const std::vector<std::string> listed = lines(run.output);
    ASSERT_EQ(listed.size(), 6u) << run.output;
    const char* names[] = {"record",      "load-unload",    "variables",
                           "game-events", "settings-panel", "messages"};
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_EQ(listed[i].rfind(std::string(names[i]) + " ", 0), 0u) << listed[i];
}

TEST(ValidateCommandLine, BadCommandLinesAreRefusedWithOneLine) {
    const struct {
        const char* arguments;
        const char* says;
    } cases[] = {
        {"", "no PLUGIN given"},
        {"Tarvel --strictness 0", "--strictness: not a whole number from 1 to 10: 0"},
        {"Tarvel --strictness 11", "--strictness: not a whole number from 1 to 10: 11"},
        {"Tarvel --strictness 5x", "--strictness: not a whole number from 1 to 10: 5x"},
        {"Tarvel --seed -1", "--seed: not a whole number from 0 to 2^64-1: -1"},
        {"Tarvel --seed 18446744073709551616", "--seed: not a whole number"},
        {"Tarvel --repeat 0", "--repeat: not a whole number from 1 to 1000: 0"},
        {"Tarvel --timeout-ms 5", "--timeout-ms: not a whole number of milliseconds"},
        {"Tarvel --only record,nothing", "--only: unknown check: nothing (see --list)"},
        {"Tarvel --json", "--json needs a value"},
        {"Tarvel --frobnicate", "unknown argument: --frobnicate"},
        {"Tarvel Other", "more than one PLUGIN: Tarvel and Other"},
        {"NoSuchPlugin", "no plug-in NoSuchPlugin"},
        {"../Tarvel", "no plug-in ../Tarvel: no module file /"},
        // A path names the file that was tried, as it was tried.
        {"./Nope.dll", "no plug-in ./Nope.dll: no module file /"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const Outcome run = capture(std::string("'") + TARVEL_HOST_EXE + "' validate " +
                                    c.arguments + " </dev/null");
        EXPECT_EQ(run.status, 2);
        const std::vector<std::string> out = lines(run.output);
        ASSERT_EQ(out.size(), 1u) << run.output;
        EXPECT_EQ(out[0].rfind("tarvel-host validate: ", 0), 0u) << out[0];
        EXPECT_NE(out[0].find(c.says), std::string::npos) << out[0];
        EXPECT_EQ(out[0].find(".dll.dll"), std::string::npos) << out[0];
        EXPECT_EQ(out[0].find("/./"), std::string::npos) << out[0];
    }
}

}  // namespace
