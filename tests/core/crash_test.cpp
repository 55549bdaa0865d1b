// A crash says its cause where the host can know it: a plug-in that runs the game thread's stack
// out, and one that calls Dear ImGui between two frames, get one line on standard error naming
// the cause and the call, and the host still dies of the fault itself; a crash of any other
// cause gets no such line. (tarvel-host run as a user runs it; CoreCrasher makes the crashes.)
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>

#include "child_process.h"
#include "host_fixture.h"

namespace tarvel::test {
namespace {

namespace fs = std::filesystem;

const fs::path kModules = TARVEL_CORE_TEST_MODULES;

constexpr bool kSanitized =
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    true;
#else
    false;
#endif

// How the host ends on a fault of the platform's: the signal, or the exception's status.
Exit faulted(bool stackOverflow) {
#if defined(_WIN32)
    return exitCode(static_cast<int>(stackOverflow ? 0xC00000FDu : 0xC0000005u));
#else
    (void)stackOverflow;
    return killedBy(SIGSEGV);
#endif
}

struct CrashCase {
    const char* name;
    const char* how;     // crasher_do's value
    const char* before;  // lines before it
    const char* cause;   // the line's cause; nullptr: no line
    bool stackOverflow;
};

void PrintTo(const CrashCase& c, std::ostream* out) {
    *out << c.name;
}

const CrashCase kCrashes[] = {
    {"StackOverflow", "recurse", "", "stack overflow on the game thread", true},
    // Its panel drawn once, so that it holds the screen's context: then a text drawn between
    // frames.
    {"ImGuiOutsideTheFrame", "imgui", "ui frames 1\n",
     "Dear ImGui called outside the settings frame", false},
    {"NullWrite", "null", "", nullptr, false},
};

class Crashes : public ::testing::TestWithParam<CrashCase> {};

TEST_P(Crashes, SayTheirCauseWhereTheHostKnowsIt) {
    const CrashCase& c = GetParam();
    TestHost folder(TestHostOptions{.modules = {}});
    folder.addModule(kModules / "CoreCrasher.dll");
    const fs::path script = folder.hostFolder() / "crash.tvs";
    std::ofstream(script) << "plugin load CoreCrasher\n"
                          << c.before << "crasher_do " << c.how << "\n"
                          << "// not reached\nsim wait 1\n";
    const Ran r = run({.program = TARVEL_HOST_EXE,
                       .arguments = {"--host-folder", folder.hostFolder().string(), "--script",
                                     script.string()}});
    const std::string said = "tarvel-host: crashed: ";
    if (kSanitized) {
        // The sanitizer's own report says what happened; the host adds nothing to it.
        EXPECT_NE(r.exit, exitCode(0)) << r.errors;
        EXPECT_EQ(r.errors.find(said), std::string::npos) << r.errors;
        return;
    }
    EXPECT_EQ(r.exit, faulted(c.stackOverflow)) << r.errors;
    EXPECT_EQ(r.output.find("> sim wait 1"), std::string::npos) << r.output;
    if (!c.cause) {
        EXPECT_EQ(r.errors.find(said), std::string::npos) << r.errors;
        return;
    }
    EXPECT_NE(r.errors.find(said + c.cause + ", in CoreCrasher's change callback of crasher_do\n"),
              std::string::npos)
        << r.errors;
}

INSTANTIATE_TEST_SUITE_P(Each, Crashes, ::testing::ValuesIn(kCrashes),
                         [](const ::testing::TestParamInfo<CrashCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace tarvel::test
