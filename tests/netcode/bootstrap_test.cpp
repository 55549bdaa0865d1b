// The netcode bootstrap on the host clock: the real Tarvel.dll (or the NetcodeProbe module, which
// carries the same NetcodeManager) looking for the real NetcodePlugin peer.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "netcode/netcode_manager.h"
#include "netcode_host.h"

namespace tarvel::test {
namespace {

using M = NetcodeManager;

const std::string kLoopNotLoaded = NotLoadedLine(M::kLoadLoopFunction);
const std::string kReadyLine = Timed(M::kTagA, M::kReady);
// What the host's commands write when Tarvel asks them for something.
constexpr char kInstallingLine[] =
    "bpm_install: installing package 166 (NetcodePlugin.dll), ready in 3 s";
constexpr char kAlreadyInstallingLine[] = "bpm_install: package 166 is already being installed";
constexpr char kLoadedPeerLine[] = "plugin: loaded NetcodePlugin (NetcodePlugin 1.0.0)";

bool IsNetcodeOrCommandLine(const std::string& line) {
    return line.rfind("NetcodeManager", 0) == 0 || line.rfind("NetcodePlugin", 0) == 0 ||
           line.rfind("(A: ", 0) == 0 || line.rfind("(C: ", 0) == 0 ||
           line.rfind("bpm_install", 0) == 0 || line.rfind("plugin", 0) == 0;
}

// The lines of the netcode client and of the commands it issues, clock readings taken out.
std::vector<std::string> NetcodeLines(NetcodeHost& host) {
    std::vector<std::string> lines;
    for (const std::string& line : host.lines()) {
        if (IsNetcodeOrCommandLine(line)) {
            lines.push_back(WithoutClock(line));
        }
    }
    return lines;
}

int Count(const std::vector<TimedLine>& lines, const std::string& text) {
    return static_cast<int>(std::count_if(lines.begin(), lines.end(),
                                          [&](const TimedLine& l) { return l.text == text; }));
}

std::vector<double> TimesOf(const std::vector<TimedLine>& lines, const std::string& text) {
    std::vector<double> times;
    for (const TimedLine& line : lines) {
        if (line.text == text) {
            times.push_back(line.time);
        }
    }
    return times;
}

std::vector<double> EveryTwoSeconds(int count, double from = 0.0) {
    std::vector<double> times;
    for (int i = 0; i < count; ++i) {
        times.push_back(from + 2.0 * i);
    }
    return times;
}

std::string NoPackageLine(const NetcodeHost& host) {
    return "bpm_install: package 166 has no file " +
           (host.hostFolder() / "package" / "NetcodePlugin.dll").string();
}

TEST(NetcodeBootstrap, PeerAlreadyLoadedIsFoundByTheFirstAttempt) {
    NetcodeHost host({.plugins = {"Tarvel", "NetcodePlugin"}});
    ASSERT_TRUE(host.runLines("plugin load NetcodePlugin"));
    host.takeLines();
    ASSERT_TRUE(host.runLines("plugin load Tarvel"));
    host.advance(10);

    const std::vector<std::string> expected = {kLoopNotLoaded, kReadyLine,
                                               "plugin: loaded Tarvel (Tarvel 1.0.0.43)"};
    EXPECT_EQ(NetcodeLines(host), expected);
}

TEST(NetcodeBootstrap, ReadyLineCarriesTheTimedPrefix) {
    NetcodeHost host({.plugins = {"Tarvel", "NetcodePlugin"}});
    ASSERT_TRUE(host.runLines("plugin load NetcodePlugin\nplugin load Tarvel"));
    const auto texts = host.lines();
    const auto ready = std::find_if(texts.begin(), texts.end(), [](const std::string& line) {
        return line.size() > M::kReady.size() &&
               line.compare(line.size() - M::kReady.size(), M::kReady.size(), M::kReady) == 0;
    });
    ASSERT_NE(ready, texts.end());
    // "(A: " then the clock as a signed decimal, then ")   ", and nothing else before the text.
    EXPECT_EQ(ready->rfind("(A: ", 0), 0u) << *ready;
    EXPECT_EQ(WithoutClock(*ready), kReadyLine) << *ready;
}

// Never loaded, never installable: 19 install commands 2 seconds apart (each refused by the host,
// which has no package), 20 not-loaded lines, then nothing more.
TEST(NetcodeBootstrap, NeverFoundGivesUpAfterTwentyCalls) {
    NetcodeHost host({.package = false});
    ASSERT_TRUE(host.runLines("plugin load Tarvel"));
    host.advance(120, 1.0);
    const auto lines = host.timedLines();

    EXPECT_EQ(TimesOf(lines, kLoopNotLoaded), EveryTwoSeconds(20));
    EXPECT_EQ(TimesOf(lines, NoPackageLine(host)), EveryTwoSeconds(19));
    const std::vector<std::string> notOurs = [&] {
        std::vector<std::string> other;
        for (const auto& line : lines) {
            if (line.text != kLoopNotLoaded && line.text != NoPackageLine(host) &&
                line.text.rfind("plugin: loaded Tarvel", 0) != 0) {
                other.push_back(line.text);
            }
        }
        return other;
    }();
    EXPECT_EQ(notOurs, std::vector<std::string>{});
}

// The install lands after the host's install delay; the next attempt loads it, the one after
// that finds it.
TEST(NetcodeBootstrap, InstallThenLoadThenReady) {
    NetcodeHost host;
    ASSERT_TRUE(host.runLines("plugin load Tarvel"));
    host.advance(20, 0.5);
    const std::string installed = "bpm_install: installed package 166 as " +
                                  (host.pluginsDir() / "NetcodePlugin.dll").string();

    std::vector<std::string> timeline;
    for (const TimedLine& line : host.timedLines()) {
        if (IsNetcodeOrCommandLine(line.text)) {
            timeline.push_back(std::to_string(static_cast<int>(line.time)) + " " +
                               WithoutClock(line.text));
        }
    }
    const std::vector<std::string> expected = {
        "0 " + kLoopNotLoaded,
        std::string("0 ") + kInstallingLine,
        "0 plugin: loaded Tarvel (Tarvel 1.0.0.43)",
        "2 " + kLoopNotLoaded,
        std::string("2 ") + kAlreadyInstallingLine,
        "3 " + installed,
        "4 " + kLoopNotLoaded,
        std::string("4 ") + kLoadedPeerLine,
        "6 " + kLoopNotLoaded,
        "6 " + kReadyLine,
    };
    EXPECT_EQ(timeline, expected);
    EXPECT_TRUE(host.host().findPlugin("NetcodePlugin") != nullptr);
}

// The peer file already in plugins/ but not loaded: the first attempt asks for the load.
TEST(NetcodeBootstrap, FilePresentIsLoadedNotInstalled) {
    NetcodeHost host({.plugins = {"Tarvel", "NetcodePlugin"}});
    ASSERT_TRUE(host.runLines("plugin load Tarvel"));
    host.advance(5);
    const std::vector<std::string> expected = {kLoopNotLoaded, kLoadedPeerLine,
                                               "plugin: loaded Tarvel (Tarvel 1.0.0.43)",
                                               kLoopNotLoaded, kReadyLine};
    EXPECT_EQ(NetcodeLines(host), expected);
}

// What stands at plugins/NetcodePlugin.dll decides the command of an attempt: anything the
// status query finds (following links) is present and gets loaded; not found, a dangling link, or
// a file where the plugins folder should be is absent and gets installed.
TEST(NetcodeBootstrap, PresenceDecidesTheCommand) {
    namespace fs = std::filesystem;
    struct PresenceCase {
        const char* what;
        void (*make)(const fs::path& plugins);
        bool load;  // else install
    };
    std::vector<PresenceCase> cases = {
        {"a file",
         [](const fs::path& p) { fs::copy_file(NETCODE_MODULE_FILE, p / "NetcodePlugin.dll"); },
         true},
        {"a folder", [](const fs::path& p) { fs::create_directory(p / "NetcodePlugin.dll"); },
         true},
        {"a link to a file",
         [](const fs::path& p) {
             fs::copy_file(NETCODE_MODULE_FILE, p / "peer.bin");
             fs::create_symlink(p / "peer.bin", p / "NetcodePlugin.dll");
         },
         true},
        {"nothing", [](const fs::path&) {}, false},
        {"a dangling link",
         [](const fs::path& p) { fs::create_symlink(p / "gone.bin", p / "NetcodePlugin.dll"); },
         false},
        {"a file where the plugins folder should be",
         [](const fs::path& p) {
             fs::remove_all(p);
             std::ofstream(p.string()) << "not a folder";
         },
         false},
    };
#if defined(_WIN32)
    // What Windows does not let a test stage: a symbolic link needs a privilege (and MinGW's
    // library makes none at all), and the plugins folder cannot go while Tarvel.dll in it is
    // loaded. Those cases belong to the POSIX builds.
    std::erase_if(cases, [](const PresenceCase& c) {
        const std::string_view what = c.what;
        return what.find("link") != what.npos || what.find("plugins folder") != what.npos;
    });
#endif
    for (const PresenceCase& c : cases) {
        SCOPED_TRACE(c.what);
        NetcodeHost host({.package = false});
        // The stage is set for the second attempt, so that Tarvel's own file may go with the
        // plugins folder.
        ASSERT_TRUE(host.runLines("plugin load Tarvel"));
        c.make(host.pluginsDir());
        host.takeLines();
        host.advance(2.0);
        bool loadAsked = false;
        bool installAsked = false;
        for (const std::string& line : host.lines()) {
            loadAsked = loadAsked || line.rfind("plugin load NetcodePlugin", 0) == 0 ||
                        line.rfind(kLoadedPeerLine, 0) == 0;
            installAsked = installAsked || line.rfind("bpm_install", 0) == 0;
        }
        EXPECT_EQ(loadAsked, c.load);
        EXPECT_EQ(installAsked, !c.load);
    }
}

// Loaded plug-ins whose class name is NetcodePlugin's in another case or length, with the very
// same variables, are not taken for it.
TEST(NetcodeBootstrap, LookalikeClassNamesAreNotThePeer) {
    const std::vector<std::string> lookalikes = {"NetcodeLookalikeCase", "NetcodeLookalikeUpper",
                                                 "NetcodeLookalikeSuffix", "NetcodeLookalikePrefix",
                                                 "NetcodeLookalikeSpace"};
    std::vector<std::string> plugins = lookalikes;
    plugins.push_back("Tarvel");
    NetcodeHost host({.plugins = plugins, .package = false});
    for (const std::string& name : lookalikes) {
        ASSERT_TRUE(host.runLines("plugin load " + name)) << name;
    }
    host.takeLines();
    ASSERT_TRUE(host.runLines("plugin load Tarvel"));
    host.advance(60, 1.0);
    const auto lines = host.timedLines();
    EXPECT_EQ(Count(lines, kLoopNotLoaded), 20);
    EXPECT_EQ(Count(lines, NoPackageLine(host)), 19);
    for (const TimedLine& line : lines) {
        EXPECT_EQ(line.text.find(M::kReady), std::string::npos) << line.text;
    }
}

struct MissingCase {
    const char* omitted;
    int boundLevel;
    std::vector<std::string> expected;  // after the not-loaded line
};

// Each of the peer's variables missing, at the bound log levels 0 and 1. No retry follows.
TEST(NetcodeBootstrap, MissingPeerVariable) {
    const std::string logLevel = "NETCODE_Log_Level";
    const std::string in = "NETCODE_Message_In";
    const std::string out = "NETCODE_Message_Out";
    const std::vector<MissingCase> cases = {
        {"NETCODE_Log_Level", 0, {MissingCvarText(logLevel)}},
        {"NETCODE_Log_Level", 1, {MissingCvarText(logLevel)}},
        {"NETCODE_Message_In", 0, {}},
        {"NETCODE_Message_In", 1, {Timed(M::kTagA, MissingCvarText(in))}},
        {"NETCODE_Message_Out", 0, {}},
        {"NETCODE_Message_Out", 1, {Timed(M::kTagA, MissingCvarText(out))}},
    };
    for (const MissingCase& c : cases) {
        SCOPED_TRACE(std::string(c.omitted) + " at level " + std::to_string(c.boundLevel));
        NetcodeHost host({.plugins = {"Tarvel", "NetcodePlugin"}, .omit = {c.omitted}});
        ASSERT_TRUE(host.runLines("plugin load NetcodePlugin"));
        if (c.omitted != logLevel) {
            ASSERT_TRUE(host.set(logLevel, std::to_string(c.boundLevel)));
        }
        host.takeLines();
        ASSERT_TRUE(host.runLines("plugin load Tarvel"));
        host.advance(30, 1.0);

        std::vector<std::string> expected = {kLoopNotLoaded};
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        expected.push_back("plugin: loaded Tarvel (Tarvel 1.0.0.43)");
        EXPECT_EQ(NetcodeLines(host), expected);

        // Not ready: a message, where one can be set, is not received.
        if (c.omitted != in) {
            host.takeLines();
            ASSERT_TRUE(host.set(in, "[Tarvel][0]hi"));
            EXPECT_EQ(NetcodeLines(host), std::vector<std::string>{});
        }
    }
}

// Two managers of one module (two NetcodeProbe managers, the second made a second later) count
// towards one limit: the second's first attempt restarts the count, and from then on both
// managers' calls raise it, so together they issue 20 commands and stop within 21 seconds (apart
// they would go on for about 39).
TEST(NetcodeBootstrap, TwoManagersShareOneLimit) {
    NetcodeHost host({.plugins = {"NetcodeProbe"}, .package = false});
    ASSERT_TRUE(host.runLines("plugin load NetcodeProbe"));
    host.advance(1, 1.0);
    ASSERT_TRUE(host.set("netcode_probe_add", "1"));
    host.advance(60, 1.0);
    const auto lines = host.timedLines();

    // Calls: A at 0 (count 1), B at 1 (count 1 again), then A at 2, B at 3, ... raise it by one
    // each; the call at 20 reaches 20 and stops, B's pending call at 21 stops too.
    std::vector<double> calls;
    for (int t = 0; t <= 21; ++t) {
        calls.push_back(t);
    }
    EXPECT_EQ(TimesOf(lines, kLoopNotLoaded), calls);
    std::vector<double> commands(calls.begin(), calls.end() - 2);
    EXPECT_EQ(TimesOf(lines, NoPackageLine(host)), commands);
}

// A manager made after an earlier one gave up (Tarvel loaded again) starts a fresh series.
TEST(NetcodeBootstrap, LoadingAgainRestartsTheCount) {
    NetcodeHost host({.package = false});
    ASSERT_TRUE(host.runLines("plugin load Tarvel"));
    host.advance(50, 1.0);
    host.takeLines();
    ASSERT_TRUE(host.runLines("plugin unload Tarvel\nplugin load Tarvel"));
    host.advance(50, 1.0);
    const auto lines = host.timedLines();
    EXPECT_EQ(Count(lines, kLoopNotLoaded), 20);
    EXPECT_EQ(Count(lines, NoPackageLine(host)), 19);
}

// A presence query that fails for another reason than "absent" (here a link loop where the
// file should be) writes one line naming the path and the reason, issues no command, and the
// series goes on; once the loop is gone the install is asked for.
TEST(NetcodeBootstrap, FailedPresenceQueryIsReportedAndRetried) {
#if defined(_WIN32)
    GTEST_SKIP() << "needs a symbolic link loop, which a Windows build cannot make";
#endif
    NetcodeHost host({.package = false});
    const auto file = host.pluginsDir() / "NetcodePlugin.dll";
    std::filesystem::create_symlink(file, file);
    ASSERT_TRUE(host.runLines("plugin load Tarvel"));
    host.advance(3, 1.0);
    std::filesystem::remove(file);
    host.advance(2, 1.0);

    const std::string failed =
        std::string(M::kQueryFailedBefore) + file.string() + std::string(M::kQueryFailedMiddle) +
        std::make_error_code(std::errc::too_many_symbolic_link_levels).message();
    const auto lines = host.timedLines();
    EXPECT_EQ(TimesOf(lines, failed), (std::vector<double>{0, 2}));
    EXPECT_EQ(TimesOf(lines, kLoopNotLoaded), (std::vector<double>{0, 2, 4}));
    EXPECT_EQ(TimesOf(lines, NoPackageLine(host)), (std::vector<double>{4}));
    EXPECT_EQ(host.host().pluginExceptions(), 0);
}

// A retry that the host still delivers after the manager is gone does nothing: Tarvel unloaded
// with its timeouts kept (the host's test option), and NetcodeProbe's managers dropped while the
// module stays loaded.
TEST(NetcodeBootstrap, RetryAfterTheManagerIsGoneDoesNothing) {
    {
        NetcodeHost host({.package = false, .keepCallbacksAfterUnload = true});
        ASSERT_TRUE(host.runLines("plugin load Tarvel"));
        ASSERT_TRUE(host.runLines("plugin unload Tarvel"));
        host.takeLines();
        host.advance(10, 1.0);
        EXPECT_EQ(NetcodeLines(host), std::vector<std::string>{});
        EXPECT_EQ(host.host().pluginExceptions(), 0);
    }
    {
        NetcodeHost host({.plugins = {"NetcodeProbe"}, .package = false});
        ASSERT_TRUE(host.runLines("plugin load NetcodeProbe"));
        ASSERT_TRUE(host.set("netcode_probe_drop", "1"));
        host.takeLines();
        host.advance(10, 1.0);
        EXPECT_EQ(NetcodeLines(host), std::vector<std::string>{});
    }
}

}  // namespace
}  // namespace tarvel::test
