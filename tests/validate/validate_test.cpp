// `tarvel-host validate` as a user runs it: well-behaved plug-ins (Tarvel among them) pass with
// several seeds and strictnesses, warnings included; the same seed gives the same report; a
// crash's shrunk script crashes again; the command line, the report files, the repro folders and
// an interrupt behave as docs/validating.md says. The rules, one probe each:
// validate_probes_test.cpp.
//
// Index of this file:
// [SECTION] Plug-ins that keep every rule
// [SECTION] Matches: Tarvel plays them clean; a misbehaviour in a quick series of bumps is found
// [SECTION] Reports
// [SECTION] Reproduction
// [SECTION] The command line
// [SECTION] An interrupt
#include <dirent.h>
#include <sys/types.h>

#include <chrono>
#include <csignal>
#include <thread>

#include "validate_fixture.h"

namespace tarvel::test {
namespace {

// The plug-in as the build left it, given by path, so the tests do not depend on an installed
// copy.
std::string tarvel() {
    return (fs::path(TARVEL_BUILT_PLUGINS_DIR) / "Tarvel.dll").string();
}

//-----------------------------------------------------------------------------
// [SECTION] Plug-ins that keep every rule
//-----------------------------------------------------------------------------

struct WellBehaved {
    const char* name;
    // Owns its text, since the paths are put together at run time; the other texts are literals
    // and can stay pointers.
    std::string module;
    const char* seed;
    int strictness;
};

// Prints only the module's short name; the seed and strictness of a failing case can be read from
// the test's name.
void PrintTo(const WellBehaved& c, std::ostream* out) {
    *out << c.name;
}

std::vector<WellBehaved> wellBehaved() {
    std::vector<WellBehaved> out;
    const std::pair<const char*, std::string> modules[] = {
        {"Tarvel", tarvel()},
        {"None", probe("None")},
        {"Tidy", probe("Tidy")},
        // Joins its worker thread right at its unload: a thread just joined is not one left.
        {"JoinAtUnload", probe("JoinAtUnload")},
        {"Reference", TARVEL_VALIDATE_REFERENCE}};
    for (const auto& [name, module] : modules) {
        for (const char* seed : {"1", "11", "42"}) {
            for (int strictness : {1, 2})
                out.push_back({name, module, seed, strictness});
        }
    }
    return out;
}

// Takes its rows by value from wellBehaved(); each case gets the fixture's own folder for its
// reports.
class WellBehavedPlugins : public ValidateTest,
                           public ::testing::WithParamInterface<WellBehaved> {};

// The counterpart of the probe table: that one shows that faults are found, this one that plug-ins
// without faults are not accused.
TEST_P(WellBehavedPlugins, PassEveryCheckWithoutAWarning) {
    const WellBehaved& c = GetParam();
    // The seed replaces the fixture's default of 42, so the cases really run different scripts.
    const Ran run = validate(c.module, {"--strictness", std::to_string(c.strictness)}, c.seed);
    EXPECT_EQ(run.exit, exitCode(0)) << run.output;
    for (const char* check :
         {"record", "load-unload", "variables", "game-events", "settings-panel", "messages"}) {
        const std::string s = status(check);
        // A plug-in may leave `messages` SKIPPED, but no other check. WARNING is refused here too,
        // although it would leave the exit code at 0.
        EXPECT_TRUE(s == "PASSED" || (s == "SKIPPED" && std::string(check) == "messages"))
            << check << ": " << s << " " << message(check);
    }
    // Covers the printed report as well, where a warning could stand outside the entries of the
    // six checks.
    EXPECT_EQ(run.output.find("WARNING"), std::string::npos) << run.output;
}

INSTANTIATE_TEST_SUITE_P(SeveralSeeds, WellBehavedPlugins, ::testing::ValuesIn(wellBehaved()),
                         [](const ::testing::TestParamInfo<WellBehaved>& info) {
                             // Gives for example TidySeed11Strictness2. All three parts are
                             // needed, as the module's name alone occurs six times.
                             return std::string(info.param.name) + "Seed" + info.param.seed +
                                    "Strictness" + std::to_string(info.param.strictness);
                         });

// Under memcheck too: nothing of theirs, and nothing of the host's own libraries taken for theirs.
class WellBehavedUnderMemcheck : public ValidateTest,
                                 public ::testing::WithParamInterface<WellBehaved> {};

TEST_P(WellBehavedUnderMemcheck, PassEveryCheck) {
    if (kSanitized || !onPath("valgrind"))
        GTEST_SKIP() << "memcheck runs the plain Linux build, with valgrind installed";
    const WellBehaved& c = GetParam();
    const Ran run = validate(c.module, {"--strictness", "1", "--memcheck"}, c.seed);
    EXPECT_EQ(run.exit, exitCode(0)) << run.output;
    for (const char* check :
         {"record", "load-unload", "variables", "game-events", "settings-panel", "messages"}) {
        const std::string s = status(check);
        EXPECT_TRUE(s == "PASSED" || (s == "SKIPPED" && std::string(check) == "messages"))
            << check << ": " << s << " " << message(check);
    }
}

INSTANTIATE_TEST_SUITE_P(
    OneSeed, WellBehavedUnderMemcheck,
    ::testing::Values(WellBehaved{"Tarvel", tarvel(), "42", 1},
                      WellBehaved{"Tidy", probe("Tidy"), "42", 1},
                      WellBehaved{"Reference", TARVEL_VALIDATE_REFERENCE, "42", 1}),
    [](const ::testing::TestParamInfo<WellBehaved>& info) { return std::string(info.param.name); });

//-----------------------------------------------------------------------------
// [SECTION] Matches: Tarvel plays them clean; a misbehaviour in a quick series of bumps is found
//-----------------------------------------------------------------------------

struct MatchCase {
    const char* seed;
    int strictness;
};

class MatchCheck : public ValidateTest, public ::testing::WithParamInterface<MatchCase> {};

TEST_P(MatchCheck, PassesTarvelClean) {
    const MatchCase& c = GetParam();
    const Ran run = validate(
        tarvel(), {"--strictness", std::to_string(c.strictness), "--only", "match"}, c.seed);
    EXPECT_EQ(run.exit, exitCode(0)) << run.output;
    EXPECT_EQ(status("match"), "PASSED") << message("match");
    EXPECT_EQ(run.output.find("WARNING"), std::string::npos) << run.output;
}

INSTANTIATE_TEST_SUITE_P(Seeds, MatchCheck,
                         ::testing::Values(MatchCase{"1", 5}, MatchCase{"11", 5},
                                           MatchCase{"42", 5}, MatchCase{"1", 10},
                                           MatchCase{"7", 10}),
                         [](const ::testing::TestParamInfo<MatchCase>& info) {
                             return std::string("Seed") + info.param.seed + "Strictness" +
                                    std::to_string(info.param.strictness);
                         });

TEST_F(ValidateTest, TheMatchCheckPlaysFromStrictnessThreeOn) {
    const Ran run = validate(tarvel(), {"--strictness", "2", "--only", "match"});
    EXPECT_EQ(run.exit, exitCode(0)) << run.output;
    EXPECT_EQ(status("match"), "SKIPPED");
    EXPECT_EQ(message("match"), "played from strictness 3 on");
}

// A plug-in that misbehaves only when three bumps come within a quarter of a second (the car of
// the third's caller gets a velocity that is no number) is found by the match check, placed in
// its match by seed and clock, and shown again by a script without physics: the match's
// recording shrunk to the few players and bumps that make it.
TEST_F(ValidateTest, TheMatchCheckFindsAMisbehaviourInAQuickSeriesOfBumps) {
    const Ran run = validate(probe("QuickSeries"), {"--strictness", "5", "--only", "match"}, "1");
    EXPECT_EQ(run.exit, exitCode(1)) << run.output;
    ASSERT_EQ(status("match"), "FAILED") << run.output;
    EXPECT_TRUE(std::regex_search(
        message("match"),
        std::regex(
            R"(has a non-finite velocity nan 0 0 \(at line \d+: `sim wait 5`\) \(in the match of seed \d+, at \d+:\d\d\.\d\d\d of its clock\))")))
        << message("match");
    const std::string repro = field(jsonEntry(json(), "match"), "repro");
    ASSERT_FALSE(repro.empty()) << run.output;
    const std::string shrunk = readFile(repro);
    EXPECT_EQ(shrunk.find("sim match"), std::string::npos) << shrunk;
    EXPECT_NE(shrunk.find("sim bump "), std::string::npos) << shrunk;
    const std::string full = readFile(fs::path(repro).replace_extension("").string() + ".full.tvs");
    EXPECT_EQ(full.find("sim match"), std::string::npos);
    EXPECT_NE(full.find("// a match of seed "), std::string::npos);
    EXPECT_NE(full.find("sim countdown"), std::string::npos);
    EXPECT_NE(full.find("sim velocity "), std::string::npos);
    // The printed command shows the fault again (the validator ran it before printing it).
    const std::string command = replayCommand(run.output, "match");
    ASSERT_FALSE(command.empty()) << run.output;
    const Ran again = shell(command);
    EXPECT_EQ(again.exit, exitCode(1)) << again.output;
    EXPECT_NE(again.output.find("has a non-finite velocity nan 0 0"), std::string::npos)
        << again.output;
}

//-----------------------------------------------------------------------------
// [SECTION] Reports
//-----------------------------------------------------------------------------

// Everything but the timings and the memory figures: the same seed and strictness give the same
// lines and verdicts.
std::string withoutTimes(const std::string& text) {
    // Replaces each measured value by T: `1.25 s`, `1200 events/s`, `"seconds": 0.5` with its key,
    // and `"rss-kib 5120"` with its quotes. The word boundary after `s` keeps a text such as `1.5
    // shrunk` as it is. A new measured figure in the report needs an alternative here, or the
    // comparison of two runs becomes unsteady.
    return std::regex_replace(
        text,
        std::regex("[0-9]+\\.[0-9]+ s\\b|[0-9]+ events/s|\"seconds\": [0-9.]+|"
                   "\"(rss|heap)-kib [0-9]+\""),
        "T");
}

TEST_F(ValidateTest, TheSameSeedGivesTheSameReport) {
    // Shrinking as long as it takes: a shrink cut short by its time (a loaded machine) would
    // keep another script, and say so.
    const std::vector<std::string> options = {
        "--strictness", "2", "--shrink-seconds", "86400", "--repro-dir", (dir_ / "one").string()};
    const Ran first = validate(probe("NanCar"), options);
    const std::string firstJson = withoutTimes(json());
    const Ran second = validate(probe("NanCar"), options);
    EXPECT_EQ(first.exit, exitCode(1));
    // Two validations into one folder never share a reproduction folder.
    const std::string a = dir_.string() + "/one/ValidateProbeNanCar-seed42/";
    const std::string b = dir_.string() + "/one/ValidateProbeNanCar-seed42-2/";
    EXPECT_NE(first.output.find(a), std::string::npos) << first.output;
    EXPECT_NE(second.output.find(b), std::string::npos) << second.output;
    EXPECT_EQ(withoutTimes(first.output),
              std::regex_replace(withoutTimes(second.output), std::regex("seed42-2/"), "seed42/"));
    EXPECT_EQ(firstJson,
              std::regex_replace(withoutTimes(json()), std::regex("seed42-2/"), "seed42/"));
    EXPECT_NE(first.output.find("validate: ValidateProbeNanCar, seed 42, strictness 2"),
              std::string::npos)
        << first.output;
}

// The printed command is for a user's shell: a reproduction folder whose name holds a space, a
// quote and a `$(...)` is one word there, and nothing in its name runs.
TEST_F(ValidateTest, TheReplayCommandQuotesWhatAShellWouldRead) {
    // The name would break a naive command three ways: the space splits it, the quote ends a
    // quoted word, and the substitution would create a file called `ran`.
    const fs::path odd = dir_ / "it's a $(touch ran) folder";
    const Ran run = validate(probe("NanCar"), {"--strictness", "1", "--only", "game-events",
                                               "--repro-dir", odd.string()});
    EXPECT_EQ(run.exit, exitCode(1)) << run.output;
    const std::string command = replayCommand(run.output, "game-events");
    ASSERT_FALSE(command.empty()) << run.output;
    // In shell text the expected word reads 'it'\''s a $(touch ran) folder: the quoting closes, an
    // escaped quote follows, and the quoting opens again. Inside single quotes the shell leaves
    // the $( ) alone.
    EXPECT_NE(command.find("'" + dir_.string() + "/it'\\''s a $(touch ran) folder/"),
              std::string::npos)
        << command;
    // Written out instead of calling shell() because the folder matters: `touch ran` uses a
    // relative name, so if it ran, the file would appear in dir_, where the last line looks.
    const Ran again = tarvel::test::run({.program = "sh",
                                         .arguments = {"-c", "exec " + command},
                                         .folder = dir_,
                                         .mergeErrors = true});
    EXPECT_EQ(again.exit, exitCode(1)) << command << "\n" << again.output;
    // Shows that the script was really found and run; exit code 1 alone could also come from a
    // path that could not be opened.
    EXPECT_NE(again.output.find("non-finite velocity"), std::string::npos) << again.output;
    EXPECT_FALSE(fs::exists(dir_ / "ran"));
}

// The seed is 2^63 - 1, the largest the option takes. Many JSON readers hold numbers as doubles,
// exact only up to 2^53, and would round it, so the report must write it in quotes.
TEST_F(ValidateTest, SeedsAreStringsInTheJsonAndTheLargestReplays) {
    const Ran run =
        validate(probe("None"), {"--strictness", "1", "--only", "record"}, "9223372036854775807");
    EXPECT_EQ(run.exit, exitCode(0)) << run.output;
    EXPECT_NE(run.output.find("seed 9223372036854775807,"), std::string::npos) << run.output;
    EXPECT_NE(json().find("\"seed\": \"9223372036854775807\""), std::string::npos) << json();
    // The entry of a check carries a quoted seed too. The dot does not match a line break, so both
    // parts must stand on the one line of `record`.
    EXPECT_TRUE(std::regex_search(json(), std::regex("\"name\": \"record\".*\"seed\": \"[0-9]+\"")))
        << json();
}

// --skip is applied to what --only has chosen: of `record` and `variables` only `record` is left,
// and two rounds of it make the 2 passed.
TEST_F(ValidateTest, RepeatLabelsItsRoundsAndSkipLeavesChecksOut) {
    const Ran run = validate(probe("None"), {"--strictness", "1", "--repeat", "2", "--only",
                                             "record,variables", "--skip", "variables"});
    EXPECT_EQ(run.exit, exitCode(0)) << run.output;
    EXPECT_NE(run.output.find("PASSED record [round 1 of 2] ("), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("PASSED record [round 2 of 2] ("), std::string::npos) << run.output;
    // A skipped check must leave no trace in the output, not even a line that says it was skipped.
    EXPECT_EQ(run.output.find("variables"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("2 passed, 0 failed"), std::string::npos) << run.output;
}

// A check that does not apply to what the plug-in registers says so, and passes nothing.
TEST_F(ValidateTest, ChecksThatDoNotApplyAreSkipped) {
    const Ran run =
        validate(probe("NoVariables"), {"--strictness", "1", "--only", "variables,messages"});
    EXPECT_EQ(run.exit, exitCode(0)) << run.output;
    EXPECT_EQ(status("variables"), "SKIPPED") << json();
    EXPECT_EQ(message("variables"), "the plug-in registers no variable");
    EXPECT_EQ(status("messages"), "SKIPPED") << json();
    EXPECT_NE(run.output.find("0 passed, 0 failed; skipped: variables, messages"),
              std::string::npos)
        << run.output;
}

// A plug-in of 100,000 variables gets its verdict: each variable read once, the full set of
// values on a seeded few (a check that listed every variable at every read would not end).
TEST_F(ValidateTest, AHundredThousandVariablesGetAVerdict) {
    const Ran run = validate(probe("ManyVariables"), {"--strictness", "1", "--only", "variables"});
    EXPECT_EQ(run.exit, exitCode(0)) << run.output;
    EXPECT_EQ(status("variables"), "PASSED") << json();
}

// The reports keep UTF-8 text as it is, and are written whole through a new file: a link at the
// report's name is replaced, and the file it pointed at stays as it was.
TEST_F(ValidateTest, ReportsKeepUtf8AndNeverWriteThroughALink) {
    const fs::path folder = dir_ / "\xe6\x97\xa5\xe6\x9c\xac";  // 日本
    fs::create_directories(folder);
    const std::string module = (folder / "Fake.dll").string();
    std::ofstream(module, std::ios::binary) << "garbage\n";
    const fs::path kept = dir_ / "kept.txt";
    std::ofstream(kept) << "mine\n";
    fs::create_symlink(kept, dir_ / "report.json");
    const Ran run = validate(module, {"--strictness", "1", "--only", "record"});
    EXPECT_EQ(run.exit, exitCode(1)) << run.output;
    EXPECT_FALSE(fs::is_symlink(dir_ / "report.json"));
    EXPECT_EQ(readFile(kept), "mine\n");
    EXPECT_NE(message("record").find(module), std::string::npos) << json();
    EXPECT_NE(readFile(dir_ / "report.xml").find(module), std::string::npos);
}

// The counts follow from the choice of checks: two test cases, of which `record` fails and
// `variables` does not. A broken rule counts as a failure, not as an error.
TEST_F(ValidateTest, JUnitNamesTheFailure) {
    validate(probe("TwoInstances"), {"--strictness", "1", "--only", "record,variables"});
    const std::string junit = readFile(dir_ / "report.xml");
    EXPECT_NE(junit.find("tests=\"2\" failures=\"1\" errors=\"0\""), std::string::npos) << junit;
    EXPECT_NE(junit.find("<failure message=\"getPlugin gave a second instance"), std::string::npos)
        << junit;
}

//-----------------------------------------------------------------------------
// [SECTION] Reproduction
//-----------------------------------------------------------------------------

TEST_F(ValidateTest, TheShrunkScriptOfACrashCrashesAgain) {
    const Ran run = validate(probe("CrashOnHit"), {"--strictness", "2", "--only", "game-events"});
    ASSERT_EQ(run.exit, exitCode(1)) << run.output;
    // The folder is named after the module's file without its extension, and the seed.
    const fs::path folder = dir_ / "repro" / "ValidateProbeCrashOnHit-seed42";
    const fs::path script = folder / "game-events.tvs";
    const std::vector<std::string> shrunk = lines(readFile(script));
    // The watch, a load, a game, players and five hits at most, the verdict: the full script is
    // thousands of lines.
    EXPECT_LE(shrunk.size(), 14u) << readFile(script);
    // Must come before front() and back(), which are undefined on an empty vector.
    ASSERT_FALSE(shrunk.empty());
    // Shrinking may drop any line between, but the first starts the watch and the last asks for
    // the verdict; without them a replay would run and report nothing.
    EXPECT_EQ(shrunk.front(), "validate watch");
    EXPECT_EQ(shrunk.back(), "validate verdict");
    // The script before shrinking is kept beside the short one. Its length shows that there was
    // something to shrink.
    EXPECT_GT(lines(readFile(folder / "game-events.full.tvs")).size(), 100u);
    std::smatch m;
    // The path is matched as a run of characters other than white space, which holds for the
    // fixture's folder under /tmp. The match points into run.output, so that must stay alive while
    // m is used.
    ASSERT_TRUE(
        std::regex_search(run.output, m, std::regex("reproduction: (\\S+) \\((\\d+) lines?\\)")))
        << run.output;
    EXPECT_EQ(fs::path(m[1].str()), script);
    EXPECT_EQ(std::stoul(m[2].str()), shrunk.size());
    // The child's replay and the plain host, as the report says to run it, both show it.
    const std::string command = replayCommand(run.output, "game-events");
    // Both replays run when the array is built; the loop only examines their results. The label
    // goes into the trace to tell which one failed.
    const std::pair<std::string, Ran> replays[] = {
        {"validate --replay", host({"validate", "--replay", script.string(), "--host-folder",
                                    (folder / "host").string()})},
        {command, shell(command)}};
    for (const auto& [how, again] : replays) {
        SCOPED_TRACE(how);
        if (kSanitized) {
            EXPECT_NE(again.output.find("runtime error: store to null pointer"), std::string::npos)
                << again.output;
        } else {
            // Asks for the signal itself, not just a non-zero code. The printed command can meet
            // this because shell() uses exec, so no shell stands between the host and the test.
            EXPECT_EQ(again.exit, killedBy(SIGSEGV)) << again.output;
        }
    }
}

// A fault only the validator's watch sees shows in the plain host, and makes it fail.
TEST_F(ValidateTest, TheReproductionOfAWatchedFaultFailsThePlainHost) {
    const Ran run = validate(probe("NanCar"), {"--strictness", "1", "--only", "game-events"});
    ASSERT_EQ(run.exit, exitCode(1)) << run.output;
    const std::string command = replayCommand(run.output, "game-events");
    EXPECT_NE(command.find(" --strict --script "), std::string::npos) << command;
    const Ran plain = shell(command);
    EXPECT_EQ(plain.exit, exitCode(1)) << plain.output;
    EXPECT_NE(plain.output.find("validate: FAULT: the car of "), std::string::npos) << plain.output;
    EXPECT_NE(plain.output.find("validate verdict: 1 fault (above)"), std::string::npos)
        << plain.output;
}

// The load-unload check's own lines, with a module that keeps nothing: the twin the host refuses
// fails no line, and a hundred cycles grow no heap (a plain host's transcript is not kept for the
// reproduction's sake), in a plain --strict host and as the validator's child plays them.
TEST_F(ValidateTest, AGoodModulesLoadUnloadScriptReplaysClean) {
    const fs::path hostFolder = dir_ / "host";
    fs::create_directories(hostFolder / "plugins");
    const std::string name = "ValidateProbeTidy";
    fs::copy_file(probe("Tidy"), hostFolder / "plugins" / (name + ".dll"));
    fs::create_symlink(name + ".dll", hostFolder / "plugins" / (name + "_twin.dll"));
    std::vector<std::string> script = {"validate watch", "plugin load " + name,
                                       "validate twin " + name, "plugin unload " + name};
    for (int cycle = 0; cycle < 103; ++cycle) {
        if (cycle == 3)
            script.push_back("validate rss mark");
        for (const std::string& line :
             {"plugin load " + name, std::string("sim game local"), std::string("sim player a"),
              std::string("sim player b"), std::string("sim bump a b"), "plugin unload " + name,
              "validate leftovers " + name, "validate closed " + name})
            script.push_back(line);
    }
    script.push_back("validate rss report 64");
    script.push_back("validate verdict");
    const fs::path file = dir_ / "load-unload.tvs";
    std::ofstream out(file);
    for (const std::string& line : script)
        out << line << '\n';
    out.close();
    // Only a call that a loaded machine made slow may warn here; nothing else may.
    auto clean = [](const Ran& ran) {
        bool slowOnly = true;
        for (const std::string& line : lines(ran.output)) {
            if (line.starts_with("validate: FAULT") || (line.starts_with("validate: WARNING") &&
                                                        line.find(" slow: ") == std::string::npos))
                slowOnly = false;
        }
        return slowOnly && (ran.exit == exitCode(0) ||
                            ran.output.find("validate: WARNING: slow: ") != std::string::npos);
    };
    const Ran plain =
        host({"--host-folder", hostFolder.string(), "--strict", "--script", file.string()});
    EXPECT_TRUE(clean(plain)) << plain.output;
    EXPECT_EQ(plain.output.find("the heap in use grew"), std::string::npos) << plain.output;
    const Ran child =
        host({"validate", "--replay", file.string(), "--host-folder", hostFolder.string()});
    EXPECT_TRUE(clean(child)) << child.output;
    EXPECT_EQ(child.output.find("the heap in use grew"), std::string::npos) << child.output;
}

//-----------------------------------------------------------------------------
// [SECTION] The command line
//-----------------------------------------------------------------------------

TEST(ValidateCommandLine, ListsEveryCheck) {
    const Ran run = host({"validate", "--list"});
    EXPECT_EQ(run.exit, exitCode(0));
    const std::vector<std::string> listed = lines(run.output);
    ASSERT_EQ(listed.size(), 7u) << run.output;
    const char* names[] = {"record",         "load-unload", "variables", "game-events",
                           "settings-panel", "messages",    "match"};
    for (std::size_t i = 0; i < 7; ++i)
        EXPECT_EQ(listed[i].rfind(std::string(names[i]) + " ", 0), 0u) << listed[i];
}

TEST(ValidateCommandLine, HelpNamesTheValidatorAndHidesItsProbes) {
    const Ran usage = host({"validate", "--help"});
    EXPECT_EQ(usage.exit, exitCode(0));
    EXPECT_EQ(usage.output.rfind("usage: tarvel-host validate PLUGIN", 0), 0u) << usage.output;
    // Each option with its meaning, and its default where it has one; the child's own is not
    // listed.
    for (const char* wanted :
         {"\n  --strictness 1..10       how many events", "\n  --seed N                 the seed",
          "(default: the clock's, printed first)", "\n  --timeout-ms N           a line that",
          "(default: 10000)", "\n  --repro-dir DIR", "(default: validate-repro)",
          "\n  --in-process             plays", "\n  --replay SCRIPT"})
        EXPECT_NE(usage.output.find(wanted), std::string::npos) << wanted << "\n" << usage.output;
    EXPECT_EQ(usage.output.find("--channel"), std::string::npos) << usage.output;
    // A long meaning is wrapped between words, under itself; only a default folder's path,
    // which is not broken, may reach past 100 columns.
    EXPECT_NE(usage.output.find("Valgrind's memcheck: a plug-in's invalid\n" +
                                std::string(27, ' ') + "reads and writes"),
              std::string::npos)
        << usage.output;
    for (const std::string& line : lines(usage.output)) {
        if (line.find("(default: /") == std::string::npos) {
            EXPECT_LE(line.size(), 100u) << line;
        }
    }
    const Ran help = host({"--help"});
    EXPECT_EQ(help.exit, exitCode(0));
    EXPECT_NE(help.output.find("tarvel-host validate PLUGIN"), std::string::npos) << help.output;
    // The probes run when named, but `help` does not list them.
    for (const std::string& line : lines(help.output))
        EXPECT_EQ(line.find("  validate "), std::string::npos) << line;
    const Ran entries = host({"--strict", "--script", "-"}, "validate entries ../../etc/passwd\n");
    EXPECT_EQ(entries.exit, exitCode(1)) << entries.output;
    EXPECT_NE(entries.output.find("validate entries: not a plug-in name: ../../etc/passwd"),
              std::string::npos)
        << entries.output;
}

TEST(ValidateCommandLine, BadCommandLinesAreRefusedWithOneLine) {
    const struct {
        std::vector<std::string> arguments;
        const char* says;
    } cases[] = {
        {{}, "no PLUGIN given"},
        {{"Tarvel", "--strictness", "0"}, "--strictness: not a whole number from 1 to 10: 0"},
        {{"Tarvel", "--strictness", "11"}, "--strictness: not a whole number from 1 to 10: 11"},
        {{"Tarvel", "--strictness", "5x"}, "--strictness: not a whole number from 1 to 10: 5x"},
        {{"Tarvel", "--seed", "-1"},
         "--seed: not a whole number from 0 to 9223372036854775807: -1"},
        {{"Tarvel", "--seed", "9223372036854775808"}, "--seed: not a whole number"},
        {{"Tarvel", "--seed", "99999999999999999999"}, "--seed: not a whole number"},
        {{"Tarvel", "--repeat", "0"}, "--repeat: not a whole number from 1 to 1000: 0"},
        {{"Tarvel", "--timeout-ms", "5"}, "--timeout-ms: not a whole number of milliseconds"},
        {{"Tarvel", "--shrink-seconds", "-1"}, "--shrink-seconds: not a whole number of seconds"},
        {{"Tarvel", "--only", "record,nothing"}, "--only: unknown check: nothing (see --list)"},
        {{"Tarvel", "--skip", "nothing"}, "--skip: unknown check: nothing (see --list)"},
        {{"Tarvel", "--json"}, "--json needs a value"},
        {{"Tarvel", "--frobnicate"}, "unknown argument: --frobnicate"},
        {{"Tarvel", "--in-process=1"}, "--in-process takes no value: --in-process=1"},
        {{"Tarvel", "--seed="}, "--seed needs a value"},
        {{"Tarvel", "--only", "record", "--skip", "record"},
         "--only and --skip leave no check to run"},
        {{"--replay", "/tmp"}, "cannot read the script /tmp"},
        {{"--replay", "/nonexistent/script.tvs"}, "cannot read the script /nonexistent/script.tvs"},
        {{"Tarvel", "Other"}, "more than one PLUGIN: Tarvel and Other"},
        {{"NoSuchPlugin"}, "no plug-in NoSuchPlugin"},
        {{"../Tarvel"}, "no plug-in ../Tarvel: no module file /"},
        // A path names the file that was tried, as it was tried.
        {{"./Nope.dll"}, "no plug-in ./Nope.dll: no module file /"},
        {{"Tarvel", "--json", "/dev/full/x"}, "--json: cannot write /dev/full/x"},
        {{"Tarvel", "--junit", "/tmp"}, "--junit: cannot write /tmp"},
        {{"Tarvel", "--repro-dir", "/proc/self/nothing"},
         "--repro-dir: cannot write /proc/self/nothing"},
        // memcheck needs children of its own, and cannot run beside a sanitizer.
        {{"Tarvel", "--memcheck", "--in-process"},
         kSanitized ? "--memcheck: not in a sanitizer build"
                    : "--memcheck runs each check in a child of its own, which --in-process has "
                      "none of"},
        {{"Tarvel", "--memcheck=1"}, "--memcheck takes no value: --memcheck=1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        std::vector<std::string> arguments = {"validate"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const Ran run = host(arguments);
        EXPECT_EQ(run.exit, exitCode(2));
        const std::vector<std::string> out = lines(run.output);
        ASSERT_EQ(out.size(), 1u) << run.output;
        EXPECT_EQ(out[0].rfind("tarvel-host validate: ", 0), 0u) << out[0];
        EXPECT_NE(out[0].find(c.says), std::string::npos) << out[0];
        EXPECT_EQ(out[0].find(".dll.dll"), std::string::npos) << out[0];
        EXPECT_EQ(out[0].find("/./"), std::string::npos) << out[0];
    }
}

// A report that cannot be written is an error, never a run that names a file it did not write.
TEST_F(ValidateTest, AReportThatCannotBeWrittenIsAnError) {
    // Calls host() directly because validate() would add a --json of its own. On Linux /dev/full
    // can be opened but every write to it fails for lack of space, so this reaches the error at
    // writing, where /dev/full/x above already fails at opening.
    const Ran run = host({"validate", probe("None"), "--seed", "1", "--strictness", "1", "--only",
                          "record", "--json", "/dev/full"});
    EXPECT_EQ(run.exit, exitCode(2)) << run.output;
    EXPECT_NE(run.output.find("tarvel-host validate: --json: cannot write /dev/full"),
              std::string::npos)
        << run.output;
}

// In the validator's own process (for a debugger) the verdicts are those of its children, for the
// faults that leave the process standing.
TEST_F(ValidateTest, InProcessGivesTheSameVerdicts) {
    // Four probes whose faults are reported as FAILED and not as CRASHED; one that crashed or hung
    // would take the validator down with it here.
    for (const char* name : {"NanCar", "ThrowInCallback", "TwoInstances", "LeaveOpen"}) {
        SCOPED_TRACE(name);
        const Ran children = validate(probe(name), {"--strictness", "1"});
        // Kept in memory, as the second run overwrites report.json; status() and message() below
        // read the new file.
        const std::string inChildren = json();
        const Ran here = validate(probe(name), {"--strictness", "1", "--in-process"});
        EXPECT_EQ(here.exit, children.exit);
        for (const char* check :
             {"record", "load-unload", "variables", "game-events", "settings-panel", "messages"}) {
            SCOPED_TRACE(check);
            // All six checks are compared, including those the probe does not break, so a check
            // that disturbs the next one within the shared process would show as a difference.
            EXPECT_EQ(status(check), field(jsonEntry(inChildren, check), "status"));
            EXPECT_EQ(message(check), field(jsonEntry(inChildren, check), "message"));
        }
    }
}

// A validator that was killed outright left its folder behind: the next one removes it, and
// leaves alone the folder of a validator that still runs.
TEST_F(ValidateTest, AValidatorRemovesTheFoldersOfValidatorsThatAreGone) {
    const fs::path temporary = dir_ / "tmp";
    const fs::path gone = temporary / "tarvel-validate-gone01";
    const fs::path live = temporary / "tarvel-validate-live01";
    const fs::path foreign = temporary / "tarvel-validate-foreign";
    for (const fs::path& folder : {gone, live, foreign})
        fs::create_directories(folder / "run-1");
    std::ofstream(gone / "owner") << 4194303 << '\n';  // above any pid this machine has given
    std::ofstream(live / "owner") << getpid() << '\n';
    const Ran run = tarvel::test::run(
        {.program = TARVEL_HOST_EXE,
         .arguments = {"validate", probe("None"), "--strictness", "1", "--seed", "1", "--only",
                       "record", "--repro-dir", (dir_ / "repro").string()},
         .environment = {"TMPDIR=" + temporary.string()},
         .mergeErrors = true});
    EXPECT_EQ(run.exit, exitCode(0)) << run.output;
    EXPECT_FALSE(fs::exists(gone));
    EXPECT_TRUE(fs::exists(live));
    EXPECT_TRUE(fs::exists(foreign));  // no owner named: not a validator's
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(temporary))
        left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left,
              (std::vector<std::string>{"tarvel-validate-foreign", "tarvel-validate-live01"}));
}

// A plug-in that runs a probe from its own hook has it refused, with one line, and the host goes
// on (a verdict from there unloaded the plug-in under its own call).
TEST_F(ValidateTest, AProbeFromAPluginsOwnCallIsRefused) {
    const fs::path host = dir_ / "host";
    fs::create_directories(host / "plugins");
    fs::copy_file(probe("VerdictFromHook"), host / "plugins" / "ValidateProbeVerdictFromHook.dll");
    const Ran run = tarvel::test::run(
        {.program = TARVEL_HOST_EXE,
         .arguments = {"--host-folder", host.string(), "--script", "-"},
         .input = "plugin load ValidateProbeVerdictFromHook\nsim game local\nsim player a\n"
                  "sim player b\nsim bump a b\nsim bump a b\nsim bump a b\nplugin list\n",
         .mergeErrors = true});
    EXPECT_EQ(run.exit, exitCode(0)) << run.output;
    EXPECT_NE(run.output.find("validate verdict: ValidateProbeVerdictFromHook is running (a probe "
                              "runs from the console, never from a plug-in's own call); not run"),
              std::string::npos)
        << run.output;
    // Still loaded after it.
    const std::size_t list = run.output.rfind("> plugin list");
    ASSERT_NE(list, std::string::npos) << run.output;
    EXPECT_NE(run.output.find("ValidateProbeVerdictFromHook", list), std::string::npos)
        << run.output;
}

//-----------------------------------------------------------------------------
// [SECTION] An interrupt
//-----------------------------------------------------------------------------

// Every process whose command line names `text`.
std::vector<std::string> processesNaming(const std::string& text) {
    std::vector<std::string> out;
    DIR* proc = opendir("/proc");
    // If /proc cannot be opened the loop ends at once and the list is empty, which a caller must
    // not take as proof that no process is there.
    while (const dirent* e = proc ? readdir(proc) : nullptr) {
        // Folders of processes are named by number; the other entries of /proc are passed over.
        if (e->d_name[0] < '0' || e->d_name[0] > '9')
            continue;
        // A process may end between the listing and this read. readFile then gives an empty text,
        // which does not match.
        std::string cmdline = readFile(fs::path("/proc") / e->d_name / "cmdline");
        // The kernel separates the arguments by zero bytes; spaces make the line readable when
        // printed.
        for (char& c : cmdline)
            c = c == '\0' ? ' ' : c;
        if (cmdline.find(text) != std::string::npos)
            out.push_back(std::string(e->d_name) + ": " + cmdline);
    }
    if (proc)
        closedir(proc);
    return out;
}

TEST_F(ValidateTest, AnInterruptedRunLeavesNoProcessAndNoFolder) {
    const fs::path temporary = dir_ / "tmp";
    fs::create_directories(temporary);
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        SCOPED_TRACE(signal);
        tarvel::test::ChildProcess validation(
            {.program = TARVEL_HOST_EXE,
             .arguments = {"validate", probe("SlowUnload"), "--strictness", "5", "--seed", "1"},
             .environment = {"TMPDIR=" + temporary.string()},
             .mergeErrors = true});
        // Until the first check has ended: the second (load-unload) runs, its child asleep in
        // the probe's slow onUnload for seconds at a time.
        ASSERT_TRUE(validation.waitForOutput(" record (", std::chrono::seconds(120)))
            << validation.output();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_FALSE(processesNaming(temporary.string()).empty()) << validation.output();
        validation.signal(signal);
        const Ran run = validation.finish();
        EXPECT_EQ(run.exit, exitCode(128 + signal)) << run.output;
        EXPECT_NE(run.output.find("validate: interrupted by SIG"), std::string::npos) << run.output;
        EXPECT_TRUE(processesNaming(temporary.string()).empty());
        EXPECT_TRUE(fs::is_empty(temporary)) << fs::directory_iterator(temporary)->path();
    }
}

}  // namespace
}  // namespace tarvel::test
