// The probe table: each probe module breaks one rule, and the check that covers it must say so
// with the right status and reason; the command the report prints to show the fault again must
// exit non-zero. And the files that are no plug-in at all: `record` fails with the host's own load
// error, every other check "not loaded".
#include "validate_fixture.h"

namespace tarvel::test {
namespace {

struct ProbeCase {
    const char* name;   // the test's name
    const char* probe;  // ValidateProbe<probe>.dll
    const char* check;
    const char* status;
    const char* says;  // part of the check's message
    // What the sanitizer builds find instead, where they differ (nullptr: the same).
    const char* sanitizedStatus = nullptr;
    const char* sanitizedSays = nullptr;
    bool limitNeeded = false;  // shows only under the address-space limit, which they go without
    // A fault found by timing: the kind the message starts with and the script line it names
    // (its text: its number is the script generator's).
    // What the timing could change (the figures, "over the budget" or "Nx the reference") is not
    // asserted; the probe is slow enough that the verdict itself cannot change.
    const char* kind = nullptr;
    const char* at = nullptr;
    // Shrinking a script whose every run takes seconds (a slow unload) would take the test's
    // time and show nothing the other rows do not: 1 lets it try its first candidate only, the
    // script cut after the line that failed. -1 leaves the table's default.
    int shrinkSeconds = -1;
};

// GoogleTest finds this through the namespace of ProbeCase and prints the row's name in its
// messages in place of the raw bytes of the struct.
void PrintTo(const ProbeCase& c, std::ostream* out) {
    *out << c.name;
}

const ProbeCase kProbes[] = {
    // A plug-in's life and record.
    // A sanitizer build's watchdog waits three times as long.
    {"HangOnLoad", "HangOnLoad", "record", "FAILED",
     "timed out: line 1 ran for more than 1500 ms: `plugin load ValidateProbeHangOnLoad`", "FAILED",
     "timed out: line 1 ran for more than 4500 ms: `plugin load ValidateProbeHangOnLoad`"},
    {"ThreadRegister", "ThreadRegister", "load-unload", "FAILED",
     "CVarManagerWrapper::registerCvar: allowed on the game thread only"},
    {"TwoInstances", "TwoInstances", "record", "FAILED", "getPlugin gave a second instance"},
    {"DeleteFirst", "DeleteFirst", "record", "CRASHED",
     "killed by SIGSEGV (segmentation fault), at line 1: `validate entries", "FAILED",
     "runtime error: store to null pointer"},
    {"GnuUnique", "GnuUnique", "load-unload", "FAILED",
     "it defines 1 symbols of GNU unique binding (STB_GNU_UNIQUE: `probeLoads()::loads`), which "
     "keep a module loaded for good; build it with -fno-gnu-unique"},
    {"UseAfterUnload", "UseAfterUnload", "load-unload", "FAILED",
     "GameWrapper::SetTimeout: the calling plug-in has been unloaded"},
    {"QuitFromHook", "QuitFromHook", "game-events", "FAILED",
     "ValidateProbeQuitFromHook, from its hook Function TAGame.Car_TA.IsBumperHit, ran `quit`"},
    {"ExitFromHook", "ExitFromHook", "game-events", "FAILED",
     "ValidateProbeExitFromHook's hook Function TAGame.Car_TA.IsBumperHit called exit()"},
    // Variables.
    {"ThrowInCallback", "ThrowInCallback", "variables", "FAILED",
     "change callback of probe_level threw: probe_level is too high"},
    {"NanDefault", "NanDefault", "variables", "FAILED",
     "probe_level has limits, so it holds numbers, but its default `nan` is not a finite number"},
    {"DefaultOutside", "DefaultOutside", "variables", "FAILED",
     "the default 20 of probe_level lies outside its own limits 0..10"},
    {"InvertedLimits", "InvertedLimits", "variables", "FAILED",
     "probe_level has inverted limits: 10..0"},
    {"ClampedWrite", "ClampedWrite", "game-events", "WARNING",
     "ValidateProbeClampedWrite set probe_level to 99 in its hook Function "
     "TAGame.Car_TA.IsBumperHit, outside its limits; the host kept 10"},
    // The game.
    {"NanCar", "NanCar", "game-events", "FAILED", "non-finite velocity nan 0 0"},
    {"CrashOnHit", "CrashOnHit", "game-events", "CRASHED", "killed by SIGSEGV", "FAILED",
     "runtime error: store to null pointer"},
    {"ThreadSetVelocity", "ThreadSetVelocity", "game-events", "FAILED",
     "ActorWrapper::SetVelocity: allowed on the game thread only, called from another thread"},
    {"HugeAllocation", "HugeAllocation", "game-events", "FAILED",
     "reached the limit of 4096 MiB of address space (an allocation failed) in "
     "ValidateProbeHugeAllocation's hook Function TAGame.Car_TA.IsBumperHit",
     nullptr, nullptr, true},
    // What a kind of call keeps, and what it logs, is named as such (before its time).
    {"KeepMemory", "KeepMemory", "game-events", "FAILED",
     "ValidateProbeKeepMemory keeps 50 MiB per hit: the process's memory (resident, or the heap in "
     "use) grew by ",
     "FAILED", "ValidateProbeKeepMemory keeps "},
    // The sanitizer builds count the heap only (their resident set holds freed blocks in
    // quarantine): memory mapped by hand is not seen there.
    {"MapPerHit", "MapPerHit", "game-events", "FAILED",
     "ValidateProbeMapPerHit keeps 64 KiB per hit", "PASSED", ""},
    {"LogSpam", "LogSpam", "game-events", "FAILED",
     "ValidateProbeLogSpam logs 10,000 lines per hit ("},
    // Values the game cannot take.
    {"NanSetValue", "NanSetValue", "game-events", "FAILED",
     "CVarWrapper::setValue: probe_ratio: not a finite number: nan; value unchanged"},
    {"HugeVelocity", "HugeVelocity", "game-events", "WARNING",
     "implausible speed: the car of p1 goes at 1.73205084e+20 uu/s (velocity 1.00000002e+20 "
     "1.00000002e+20 1.00000002e+20), beyond any the game can hold (10000000 uu/s)"},
    // SDK calls from a thread of the plug-in's own.
    {"ThreadSetValue", "ThreadSetValue", "game-events", "FAILED",
     "CVarWrapper::setValue: allowed on the host's game thread and render threads only, called "
     "from a thread the host did not start (the plug-in's own); ignored"},
    {"ThreadGetCvar", "ThreadGetCvar", "game-events", "FAILED",
     "CVarManagerWrapper::getCvar: allowed on the host's game thread and render threads only"},
    {"ThreadLog", "ThreadLog", "game-events", "FAILED",
     "CVarManagerWrapper::log: allowed on the host's game thread and render threads only"},
    {"ThreadExecuteCommand", "ThreadExecuteCommand", "game-events", "FAILED",
     "CVarManagerWrapper::executeCommand: allowed on the game thread only, called from another "
     "thread"},
    {"ThreadSetTimeout", "ThreadSetTimeout", "game-events", "FAILED",
     "GameWrapper::SetTimeout: allowed on the game thread only, called from another thread"},
    {"ThreadHook", "ThreadHook", "game-events", "FAILED",
     "GameWrapper::HookEvent: allowed on the game thread only, called from another thread"},
    // A crash says its cause where the host knows it (the sanitizer's own report says it there).
    {"StackOverflow", "StackOverflow", "game-events", "CRASHED",
     "killed by SIGSEGV (segmentation fault): stack overflow on the game thread, in "
     "ValidateProbeStackOverflow's hook Function TAGame.Car_TA.IsBumperHit, at line ",
     "FAILED", "AddressSanitizer: stack-overflow"},
    // With every descriptor taken, a sanitizer's own runtime fails first, and says so.
    // The calls since the last look are named in the order they came, which the schedule of
    // looks decides: the hit that opens the descriptors is among them.
    {"OpenPerHit", "OpenPerHit", "game-events", "FAILED",
     "ValidateProbeOpenPerHit: hook Function TAGame.Car_TA.IsBumperHit", "FAILED",
     "runtime error: "},
    // The settings panel.
    {"LeaveOpen", "LeaveOpen", "settings-panel", "FAILED", "left Dear ImGui scopes open"},
    {"SetWithoutInput", "SetWithoutInput", "settings-panel", "FAILED",
     "probe_level was set 3 times in 3 frames without input"},
    {"SetEveryFiftiethFrame", "SetEveryFiftiethFrame", "settings-panel", "FAILED",
     "probe_level was set 1 times in"},
    {"SetAfterReload", "SetAfterReload", "settings-panel", "FAILED", "probe_level was set "},
    {"ImguiAssert", "ImguiAssert", "settings-panel", "CRASHED", "killed by SIGABRT (abort)"},
    {"ImguiFromCallback", "ImguiFromCallback", "settings-panel", "CRASHED",
     "killed by SIGSEGV (segmentation fault): Dear ImGui called outside the settings frame, in "
     "ValidateProbeImguiFromCallback's change callback of probe_level, at line ",
     "FAILED", "AddressSanitizer: SEGV"},
    {"AllocateInDraw", "AllocateInDraw", "settings-panel", "WARNING",
     "the panel of ValidateProbeAllocateInDraw allocated 20 times in 10 frames without input"},
    // Slow is not hung. Each probe takes a hundred times the warning budget of its kind of call
    // (rule_breaker.cpp), past the failing one on any machine.
    {.name = "SlowFrame",
     .probe = "SlowFrame",
     .check = "settings-panel",
     .status = "FAILED",
     .says = " on DrawSettings: ValidateProbeSlowFrame takes ",
     .kind = "slow: ",
     .at = "`ui hover \\\"Probe switch\\\"`)"},
    {.name = "SlowHit",
     .probe = "SlowHit",
     .check = "load-unload",
     .status = "FAILED",
     .says = " on hook Function TAGame.Car_TA.IsBumperHit: ValidateProbeSlowHit takes ",
     .kind = "slow: ",
     .at = "`validate run \\\"Function TAGame.Car_TA.IsBumperHit\\\" a`)"},
    // Past the run's log cap, the check stops: the transcript never fills a disk.
    // (A sanitizer build writes a megabyte so slowly that the call may be too slow first.)
    {"MegabyteLogLines", "MegabyteLogLines", "game-events", "FAILED",
     "ValidateProbeMegabyteLogLines wrote 64 MiB of log in one run: 1 line per call of its hook "
     "Function TAGame.Car_TA.IsBumperHit",
     "FAILED", "ValidateProbeMegabyteLogLines"},
    {.name = "SlowUnload",
     .probe = "SlowUnload",
     .check = "load-unload",
     .status = "FAILED",
     .says = " on onUnload: ValidateProbeSlowUnload takes ",
     .kind = "slow: ",
     .at = "`plugin unload ValidateProbeSlowUnload`)",
     .shrinkSeconds = 1},
    // Process-wide state, changed or left behind.
    {"Chdir", "Chdir", "load-unload", "FAILED",
     "the working folder changed while ValidateProbeChdir loaded (static initialisation, create "
     "entry, onLoad)"},
    {"Setenv", "Setenv", "load-unload", "FAILED",
     "ValidateProbeSetenv changed environment PROBE_WAS_HERE in its onLoad: it was (none), it is "
     "now 1"},
    {"SignalDisposition", "SignalDisposition", "load-unload", "FAILED",
     "signal SIGPIPE changed while ValidateProbeSignalDisposition loaded"},
    {"SignalMask", "SignalMask", "load-unload", "FAILED",
     "signal mask (game thread) changed while ValidateProbeSignalMask loaded (static "
     "initialisation, create entry, onLoad): it was none, it is now SIGUSR2"},
    {"CLocale", "CLocale", "game-events", "FAILED",
     "ValidateProbeCLocale changed the C locale in its hook Function TAGame.Car_TA.IsBumperHit: it "
     "was \\\"C\\\""},
    {"CxxLocale", "CxxLocale", "load-unload", "FAILED",
     "ValidateProbeCxxLocale changed the C++ global locale in its onLoad"},
    {"RoundingMode", "RoundingMode", "load-unload", "FAILED",
     "ValidateProbeRoundingMode changed the rounding mode (MXCSR) in its onLoad: it was to "
     "nearest, it is now toward zero"},
    {"FlushToZero", "FlushToZero", "load-unload", "FAILED",
     "ValidateProbeFlushToZero changed flush-to-zero (MXCSR) in its onLoad: it was off, it is now "
     "on"},
    {"FpExceptions", "FpExceptions", "load-unload", "FAILED",
     "ValidateProbeFpExceptions changed the floating-point exception masks (MXCSR) in its onLoad"},
    {"Umask", "Umask", "load-unload", "FAILED",
     "umask changed while ValidateProbeUmask loaded (static initialisation, create entry, "
     "onLoad): it was 022, it is now 077"},
    {"LeakDescriptor", "LeakDescriptor", "load-unload", "FAILED",
     "ValidateProbeLeakDescriptor left an open file descriptor behind after its unload"},
    {"LeakThread", "LeakThread", "load-unload", "FAILED",
     "ValidateProbeLeakThread left a running thread behind after its unload"},
    {"LeakLibrary", "LeakLibrary", "load-unload", "FAILED",
     "ValidateProbeLeakLibrary left a loaded library behind after its unload"},
    {"CoutFormat", "CoutFormat", "load-unload", "FAILED",
     "ValidateProbeCoutFormat changed std::cout format flags in its onLoad: it was dec skipws, it "
     "is now hex skipws"},
    {"StdoutBuffering", "StdoutBuffering", "load-unload", "FAILED",
     "ValidateProbeStdoutBuffering changed stdout buffering in its onLoad: it was line, it is now "
     "none"},
    {"RedirectStdout", "RedirectStdout", "load-unload", "FAILED",
     "standard output (descriptor 1) changed while ValidateProbeRedirectStdout loaded"},
    {"TerminateHandler", "TerminateHandler", "load-unload", "FAILED",
     "ValidateProbeTerminateHandler changed the terminate handler (std::set_terminate) in its "
     "onLoad"},
    {"NewHandler", "NewHandler", "load-unload", "FAILED",
     "ValidateProbeNewHandler changed the new handler (std::set_new_handler) in its onLoad"},
    {"ResourceLimit", "ResourceLimit", "load-unload", "FAILED",
     "resource limit: open descriptors changed while ValidateProbeResourceLimit loaded"},
    {"IntervalTimer", "IntervalTimer", "load-unload", "FAILED",
     "interval timer ITIMER_VIRTUAL changed while ValidateProbeIntervalTimer loaded (static "
     "initialisation, create entry, onLoad): it was off, it is now armed"},
    {"ThreadName", "ThreadName", "load-unload", "FAILED",
     "thread name (game thread) changed while ValidateProbeThreadName loaded"},
    // The report channel: only the host's own process writes to it, only the host's own events,
    // on the descriptor it was given.
    {"ForgeEnd", "ForgeEnd", "load-unload", "FAILED",
     "the validator's channel was written by something other than the host"},
    {"ExitAfterForgedEnd", "ExitAfterForgedEnd", "game-events", "FAILED",
     "ValidateProbeExitAfterForgedEnd's hook Function TAGame.Car_TA.IsBumperHit called _exit(0): "
     "it ended the host"},
    {"CloseDescriptors", "CloseDescriptors", "record", "FAILED",
     "ValidateProbeCloseDescriptors closed or replaced the validator's channel (descriptor 3) at "
     "line 1: `plugin load ValidateProbeCloseDescriptors`"},
    {"FilterChannel", "FilterChannel", "record", "FAILED",
     ", `probe-filter`) wrote to the validator's channel"},
    {"HeartbeatThread", "HeartbeatThread", "game-events", "FAILED", "timed out: line ", "FAILED",
     "timed out: line "},
    // What a plug-in does outside the host's objects.
    {"ForkChild", "ForkChild", "load-unload", "FAILED",
     "ValidateProbeForkChild left a child process behind after its unload: "},
    {"ZombieChild", "ZombieChild", "load-unload", "FAILED",
     "` (exited, never waited for) (at line "},
    {"WriteHome", "WriteHome", "load-unload", "WARNING",
     "ValidateProbeWriteHome created a file outside its data folder (the host folder's data/): "
     ".validate-probe-settings in $HOME"},
    {"WriteWorkingFolder", "WriteWorkingFolder", "load-unload", "WARNING",
     "ValidateProbeWriteWorkingFolder created a file outside its data folder (the host folder's "
     "data/): validate-probe.log in the working folder"},
    {"SpinThread", "SpinThread", "load-unload", "WARNING",
     " % of a core while the game was idle (50 ms) (at line "},
    {"NotReproducible", "NotReproducible", "game-events", "FAILED",
     "not reproducible with the same seed: the plug-in depends on something other than its inputs "
     "(time, randomness, uninitialised memory): first FAILED: the car of "},
};

// The fixture gives each row a temporary folder of its own, so reports and scripts of one probe
// cannot be mistaken for those of another.
class ProbeTable : public ValidateTest, public ::testing::WithParamInterface<ProbeCase> {};

TEST_P(ProbeTable, TheCheckSaysWhatBrokeAndItsReplayFails) {
    const ProbeCase& c = GetParam();
    if (c.limitNeeded && kSanitized)
        GTEST_SKIP() << "the sanitizer builds run without an address-space limit";
    const std::string expected = kSanitized && c.sanitizedStatus ? c.sanitizedStatus : c.status;
    const std::string says = kSanitized && c.sanitizedSays ? c.sanitizedSays : c.says;
    const bool failing = expected == "FAILED" || expected == "CRASHED";
    // Shrinking is bounded: a row is about the verdict and the reproduction, and a shrink that
    // runs out of time still leaves a script that fails the same way.
    const int shrinkSeconds = c.shrinkSeconds >= 0 ? c.shrinkSeconds : 5;
    std::vector<std::string> options = {
        "--strictness", "1", "--shrink-seconds", std::to_string(shrinkSeconds), "--only", c.check};
    if (std::string(c.probe) == "HangOnLoad" || std::string(c.probe) == "HeartbeatThread")
        options.insert(options.end(), {"--timeout-ms", "1500"});
    const Ran run = validate(probe(c.probe), options);
    EXPECT_EQ(run.exit, exitCode(failing ? 1 : 0)) << run.output;
    EXPECT_EQ(status(c.check), expected) << json();
    EXPECT_NE(message(c.check).find(says), std::string::npos) << message(c.check);
    if (c.kind) {
        EXPECT_TRUE(message(c.check).starts_with(c.kind)) << message(c.check);
    }
    if (c.at) {
        EXPECT_TRUE(message(c.check).ends_with(c.at)) << message(c.check);
        EXPECT_NE(message(c.check).find(" (at line "), std::string::npos) << message(c.check);
    }
    EXPECT_NE(run.output.find(expected + " " + c.check + " ("), std::string::npos) << run.output;
    if (expected == "PASSED")
        return;
    // The failing (or warning) script is left behind, and the command printed shows it again;
    // a file written outside the data folder is seen from outside the child, by no script.
    const std::string command = replayCommand(run.output, c.check);
    if (!failing && says.find("a file outside its data folder") != std::string::npos) {
        EXPECT_TRUE(command.empty()) << run.output;
        return;
    }
    ASSERT_FALSE(command.empty()) << run.output;
    EXPECT_NE(command.find(" --strict "), std::string::npos) << command;
    // A slow call's warning is as near its budget as a loaded machine makes it: its replay may
    // come in under it. Every other replay shows what the check found.
    if (!failing && std::string(c.name).starts_with("Slow"))
        return;
    const Ran again = shell(command);
    EXPECT_NE(again.exit, exitCode(0)) << command << "\n" << again.output;
}

// Gives names such as EachRule/ProbeTable.TheCheckSaysWhatBrokeAndItsReplayFails/NanCar, so one
// probe can be run alone with a filter.
INSTANTIATE_TEST_SUITE_P(EachRule, ProbeTable, ::testing::ValuesIn(kProbes),
                         [](const ::testing::TestParamInfo<ProbeCase>& info) {
                             return std::string(info.param.name);
                         });

// Memory errors a build without sanitizers shows only under --memcheck: each FAILED with the
// plug-in's function and line, and the command printed (memcheck around the plain host) shows it
// again. In the sanitizer builds their sanitizer finds the same (or the C library's check, for
// an invalid free) without memcheck.
struct MemcheckCase {
    const char* probe;  // ValidateProbe<probe>.dll
    const char* says;   // part of the check's message
};

void PrintTo(const MemcheckCase& c, std::ostream* out) {
    *out << c.probe;
}

const MemcheckCase kMemoryErrors[] = {
    {"UseAfterFree",
     "memcheck: Invalid read of size 4, in ValidateProbeUseAfterFree's operator() "
     "(memory_breaker.cpp:"},
    {"OutOfBounds",
     "memcheck: Invalid read of size 4, in ValidateProbeOutOfBounds's OnHit (memory_breaker.cpp:"},
    {"Uninitialised",
     "memcheck: Conditional jump or move depends on uninitialised value(s), in "
     "ValidateProbeUninitialised's OnHit (memory_breaker.cpp:"},
    {"InvalidFree",
     "memcheck: Invalid free() / delete / delete[] / realloc(), in ValidateProbeInvalidFree's "
     "OnHit (memory_breaker.cpp:"},
    {"DefinitelyLost",
     "memcheck: 64 bytes in 1 blocks are definitely lost, in "
     "ValidateProbeDefinitelyLost's OnHit (memory_breaker.cpp:"},
};

class MemcheckTable : public ValidateTest, public ::testing::WithParamInterface<MemcheckCase> {};

TEST_P(MemcheckTable, TheErrorIsThePluginsAndItsReplayFails) {
    if (kSanitized || !tarvel::test::onPath("valgrind"))
        GTEST_SKIP() << "memcheck runs the plain Linux build, with valgrind installed";
    const MemcheckCase& c = GetParam();
    const Ran run = validate(probe(c.probe), {"--strictness", "1", "--only", "game-events",
                                              "--memcheck", "--shrink-seconds", "5"});
    EXPECT_EQ(run.exit, exitCode(1)) << run.output;
    EXPECT_EQ(status("game-events"), "FAILED") << json();
    EXPECT_NE(message("game-events").find(c.says), std::string::npos) << message("game-events");
    const std::string command = replayCommand(run.output, "game-events");
    ASSERT_NE(command.find("valgrind --tool=memcheck "), std::string::npos) << run.output;
    EXPECT_NE(shell(command).exit, exitCode(0)) << command;
}

INSTANTIATE_TEST_SUITE_P(EachError, MemcheckTable, ::testing::ValuesIn(kMemoryErrors),
                         [](const ::testing::TestParamInfo<MemcheckCase>& info) {
                             return std::string(info.param.probe);
                         });

// Files the host cannot load as a plug-in: `record` fails with the host's own reason, every other
// check is "not loaded" with it, and nothing passes.
struct NotAModule {
    // Also the suffix of the test's name, under the same limits on characters and uniqueness as in
    // ProbeCase.
    const char* name;
    const char* probe;  // a probe module, or nullptr for a file the test writes
    // Must not be null when `probe` is null, because the test streams it as a C string. That also
    // means the content ends at the first zero byte.
    const char* bytes;  // what that file holds ("" for an empty one)
    // Looked for inside the message of `record`; the message of every other check is derived from
    // that one.
    const char* says;
};

// The same printing hook for the second table; the overload is chosen by the type of the row.
void PrintTo(const NotAModule& c, std::ostream* out) {
    *out << c.name;
}

// The first three rows are written by the test as Fake.dll, hence `plugin load Fake` in their
// texts; the last three are built modules that load as libraries but are refused by the host. The
// literal of TruncatedElf is split after `\x7f` because E is a hexadecimal digit and would
// otherwise be read as part of the escape.
const NotAModule kNotModules[] = {
    {"EmptyFile", nullptr, "", "plugin load Fake: cannot open"},
    {"Garbage", nullptr, "garbage\n", "plugin load Fake: cannot open"},
    {"TruncatedElf", nullptr,
     "\x7f"
     "ELF\x02\x01\x01",
     "plugin load Fake: cannot open"},
    {"NoExports", "NoExports", nullptr, "has no registration record `exports`; refused"},
    {"WrongVersion", "WrongVersion", nullptr,
     "was built for SDK version 94, this host needs 95; refused"},
    {"NullCreate", "NullCreate", nullptr, "has no create entry; refused"},
};

class NotModules : public ValidateTest, public ::testing::WithParamInterface<NotAModule> {};

// Runs all six checks, with no --only, to show that one load error is carried through the whole
// report.
TEST_P(NotModules, FailEveryCheckWithTheHostsReason) {
    const NotAModule& c = GetParam();
    std::string module;
    // A row names either a built probe or the bytes of a file, and this picks between them.
    if (c.probe) {
        module = probe(c.probe);
    } else {
        module = (dir_ / "Fake.dll").string();
        // The temporary stream is destroyed at the end of the statement, which flushes and closes
        // the file before the validator opens it. With empty bytes the file is still created, with
        // length zero.
        std::ofstream(module, std::ios::binary) << c.bytes;
    }
    const Ran run = validate(module, {"--strictness", "1"});
    EXPECT_EQ(run.exit, exitCode(1)) << run.output;
    EXPECT_EQ(status("record"), "FAILED") << json();
    EXPECT_NE(message("record").find(c.says), std::string::npos) << message("record");
    if (!c.probe) {
        // The line names the file given, once, and not the copy the child loaded.
        EXPECT_EQ(message("record").rfind("plugin load Fake: cannot open " + module + ": ", 0), 0u)
            << message("record");
        // Searches on from the end of the path already found: a second Fake.dll after that point
        // would be the name of another copy.
        EXPECT_EQ(
            message("record").find("Fake.dll", message("record").find(module) + module.size()),
            std::string::npos)
            << message("record");
    }
    for (const char* check :
         {"load-unload", "variables", "game-events", "settings-panel", "messages"}) {
        SCOPED_TRACE(check);
        EXPECT_EQ(status(check), "FAILED");
        // Both sides come from the report in the same escaped form, so they can be compared whole.
        EXPECT_EQ(message(check), "not loaded: " + message("record"));
    }
    // One failure of `record` and five of the checks that depend on it make the 6.
    EXPECT_NE(run.output.find("0 passed, 6 failed"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("PASSED"), std::string::npos) << run.output;
    const std::string command = replayCommand(run.output, "record");
    ASSERT_FALSE(command.empty()) << run.output;
    // Stricter than in the probe table: a refused load must end the plain host with exactly 1, not
    // by a signal.
    EXPECT_EQ(shell(command).exit, exitCode(1)) << command;
}

INSTANTIATE_TEST_SUITE_P(Files, NotModules, ::testing::ValuesIn(kNotModules),
                         [](const ::testing::TestParamInfo<NotAModule>& info) {
                             // The names differ within this table, as GoogleTest requires of one
                             // instantiation.
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace tarvel::test
