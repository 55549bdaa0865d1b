// The receive path: messages set on NETCODE_Message_In, read by the real Tarvel.dll or by the
// NetcodeProbe module (the same NetcodeManager, with a callback that logs what it gets).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "core/cvars.h"
#include "core/normalise.h"
#include "netcode/netcode_manager.h"
#include "netcode_host.h"

namespace tarvel::test {
namespace {

using M = NetcodeManager;

const std::string kIn = "NETCODE_Message_In";
const std::string kLevel = "NETCODE_Log_Level";

std::string Receiving(const std::string& text) {
    return Timed(M::kTagC, std::string(M::kReceiving) + text);
}
// The block is one log call; the host's log makes a line of each of its lines.
std::vector<std::string> Printed(const std::string& className, const std::string& sender,
                                 const std::string& content) {
    return {Timed(M::kTagC, M::kBlockHeading.substr(0, M::kBlockHeading.size() - 1)),
            std::string(M::kBlockClass) + className, std::string(M::kBlockSender) + sender,
            std::string(M::kBlockContent) + content};
}
// The lines of a receive, in order: the receiving line, the block, the callback's line.
std::vector<std::string> Lines(const std::string& receiving, const std::vector<std::string>& block,
                               const std::string& callback = {}) {
    std::vector<std::string> lines = {receiving};
    lines.insert(lines.end(), block.begin(), block.end());
    if (!callback.empty()) {
        lines.push_back(callback);
    }
    return lines;
}
std::string Callback(const std::string& content, std::uintptr_t sender) {
    return "NetcodeProbe callback: content=" + content + " sender=" + std::to_string(sender);
}

// A host with the peer and `plugin` loaded and ready, a local game with Alice and Bob, and the
// log level set.
class Receive {
public:
    explicit Receive(const std::string& plugin, int level, HostSetup setup = {})
        : host_(WithPlugins(setup, plugin)) {
        ok_ = host_.runLines("plugin load NetcodePlugin\nplugin load " + plugin +
                             "\nsim game local\nsim player Alice\nsim player Bob") &&
              host_.set(kLevel, std::to_string(level));
        for (const std::string& line : host_.lines()) {
            ready_ = ready_ || WithoutClock(line) == Timed(M::kTagA, M::kReady);
        }
        host_.takeLines();
    }

    bool Ready() const { return ok_ && ready_; }
    NetcodeHost& host() { return host_; }

    // The lines one message writes, clock readings taken out.
    std::vector<std::string> Send(const std::string& text) {
        host_.takeLines();
        EXPECT_TRUE(host_.set(kIn, text)) << text;
        return Lines();
    }
    std::vector<std::string> Lines() {
        std::vector<std::string> lines;
        for (const std::string& line : host_.lines()) {
            lines.push_back(WithoutClock(line));
        }
        host_.takeLines();
        return lines;
    }

private:
    static HostSetup WithPlugins(HostSetup setup, const std::string& plugin) {
        setup.plugins = {"NetcodePlugin", plugin};
        return setup;
    }

    NetcodeHost host_;
    bool ok_ = false;
    bool ready_ = false;
};

TEST(NetcodeReceive, TarvelAtLevelThreeLogsTheMessageAndItsBlock) {
    Receive r("Tarvel", 3);
    ASSERT_TRUE(r.Ready());
    EXPECT_EQ(r.Send("[Tarvel][0]hi"),
              Lines(Receiving("[Tarvel][0]hi"), Printed("Tarvel", "NULL", "hi")));
}

TEST(NetcodeReceive, TarvelAtLevelTwoIsSilent) {
    Receive r("Tarvel", 2);
    ASSERT_TRUE(r.Ready());
    EXPECT_EQ(r.Send("[Tarvel][0]hi"), std::vector<std::string>{});
    EXPECT_EQ(r.host().host().pluginExceptions(), 0);
}

// The callback runs after the block is written, at level 3; at level 2 it still runs, alone.
TEST(NetcodeReceive, CallbackComesAfterTheBlock) {
    {
        Receive r("NetcodeProbe", 3);
        ASSERT_TRUE(r.Ready());
        EXPECT_EQ(r.Send("[NetcodeProbe][0]hi"),
                  Lines(Receiving("[NetcodeProbe][0]hi"), Printed("NetcodeProbe", "NULL", "hi"),
                        Callback("hi", 0)));
    }
    {
        Receive r("NetcodeProbe", 2);
        ASSERT_TRUE(r.Ready());
        EXPECT_EQ(r.Send("[NetcodeProbe][0]hi"), std::vector<std::string>{Callback("hi", 0)});
    }
}

// Only the exact class name passes; the rest leave the receiving line alone.
TEST(NetcodeReceive, FilterKeepsOnlyThisPluginsClass) {
    Receive r("NetcodeProbe", 3);
    ASSERT_TRUE(r.Ready());
    for (const std::string text :
         {"[Other][5]x", "[netcodeprobe][5]x", "[NETCODEPROBE][5]x", "[][5]x",
          "[NetcodeProbe ][5]x", "[ NetcodeProbe][5]x", "[NetcodeProb][5]x", "[NetcodeProbeX][5]x",
          "NetcodeProbe[5]x", "[Tarvel][0]x"}) {
        EXPECT_EQ(r.Send(text), std::vector<std::string>{Receiving(text)}) << text;
    }
}

struct Delivery {
    std::string text;
    std::string content;
};

// What reaches the callback; none of these senders is a player, so every one is the null handle.
TEST(NetcodeReceive, DeliveredContent) {
    Receive r("NetcodeProbe", 2);
    ASSERT_TRUE(r.Ready());
    const std::vector<Delivery> cases = {
        {"[NetcodeProbe][0]hello", "hello"},
        {"[NetcodeProbe][]hello", "hello"},
        {"[NetcodeProbe]hello", "hello"},
        {"[NetcodeProbe]", ""},
        {"[NetcodeProbe][5][x]y", "[x]y"},
        {"[NetcodeProbe][abc]c", "c"},
        {"[NetcodeProbe][0x1A]c", "c"},
        // A sender field that is never closed is no sender field.
        {"[NetcodeProbe][12", "[12"},
        {"[NetcodeProbe][", "["},
    };
    for (const Delivery& c : cases) {
        EXPECT_EQ(r.Send(c.text), std::vector<std::string>{Callback(c.content, 0)}) << c.text;
    }
}

// A player of the current game is a sender: by `sim message`, and by the address written out,
// leading white space and all.
TEST(NetcodeReceive, PlayerOfTheGameIsTheSender) {
    Receive r("NetcodeProbe", 3);
    ASSERT_TRUE(r.Ready());
    const std::uintptr_t alice = r.host().playerAddress("Alice");
    const std::uintptr_t bob = r.host().playerAddress("Bob");
    ASSERT_NE(alice, 0u);

    r.host().takeLines();
    ASSERT_TRUE(r.host().runLines("sim message Alice NetcodeProbe hello there"));
    const std::string text = "[NetcodeProbe][" + std::to_string(alice) + "]hello there";
    EXPECT_EQ(r.Lines(), Lines(Receiving(text), Printed("NetcodeProbe", "Alice", "hello there"),
                               Callback("hello there", alice)));

    const std::string spaced = "[NetcodeProbe][ \t" + std::to_string(bob) + "]yo";
    EXPECT_EQ(r.Send(spaced),
              Lines(Receiving(spaced), Printed("NetcodeProbe", "Bob", "yo"), Callback("yo", bob)));

    r.host().takeLines();
    ASSERT_TRUE(r.host().runLines("sim message 0 NetcodeProbe anyone"));
    EXPECT_EQ(r.Lines(), Lines(Receiving("[NetcodeProbe][0]anyone"),
                               Printed("NetcodeProbe", "NULL", "anyone"), Callback("anyone", 0)));
}

// Sender fields that are not a player of the current game: the null handle, logged as NULL, and
// nothing is ever read through them (the asan preset runs this and would report a read).
TEST(NetcodeReceive, ForgedSendersAreNull) {
    Receive r("NetcodeProbe", 3);
    ASSERT_TRUE(r.Ready());
    NetcodeHost& host = r.host();
    // A player of a game that has ended: freed.
    ASSERT_TRUE(host.runLines("sim game local\nsim player Ghost"));
    const std::uintptr_t ghost = host.playerAddress("Ghost");
    ASSERT_TRUE(host.runLines("sim game local\nsim player Alice"));
    const std::uintptr_t alice = host.playerAddress("Alice");
    const auto* pri = host.game().findPlayer("Alice");
    ASSERT_NE(pri, nullptr);
    const std::uintptr_t car = reinterpret_cast<std::uintptr_t>(pri->car);
    const std::uintptr_t server = host.host().gameState()->gameEventAsServer();

    std::vector<std::string> senders = {
        "1",
        "8",
        "4096",
        "3735928559",  // 0xdeadbeef
        std::to_string(std::numeric_limits<std::uint64_t>::max()),
        "-1",
        "99999999999999999999",
        std::to_string(alice + 8),
        std::to_string(alice - 8),
        std::to_string(alice + 1),
        std::to_string(car),
        std::to_string(server),
    };
    // The allocator may have given the ghost's memory to a player of this game; then it is one.
    if (ghost != alice) {
        senders.push_back(std::to_string(ghost));
    }
    for (const std::string& sender : senders) {
        const std::string text = "[NetcodeProbe][" + sender + "]x";
        EXPECT_EQ(r.Send(text),
                  Lines(Receiving(text), Printed("NetcodeProbe", "NULL", "x"), Callback("x", 0)))
            << sender;
    }
    EXPECT_EQ(host.host().pluginExceptions(), 0);
}

// In an online game the online game's players are the senders; a player of the local game that
// came before it is not.
TEST(NetcodeReceive, OnlineGamePlayersAreTheSenders) {
    Receive r("NetcodeProbe", 2);
    ASSERT_TRUE(r.Ready());
    NetcodeHost& host = r.host();
    const std::uintptr_t localAlice = host.playerAddress("Alice");
    ASSERT_TRUE(host.runLines("sim game online 24\nsim player Carol"));
    const std::uintptr_t carol = host.playerAddress("Carol");
    ASSERT_NE(carol, 0u);
    EXPECT_EQ(r.Send("[NetcodeProbe][" + std::to_string(carol) + "]gg"),
              std::vector<std::string>{Callback("gg", carol)});
    EXPECT_EQ(r.Send("[NetcodeProbe][" + std::to_string(localAlice) + "]gg"),
              std::vector<std::string>{Callback("gg", 0)});
}

// Called while the channel is not ready (the peer lacks NETCODE_Message_Out), ReceiveMessage
// writes the not-loaded line naming itself and reads nothing, whatever the log level.
TEST(NetcodeReceive, BeforeReadyOnlyTheNotLoadedLine) {
    NetcodeHost host(
        {.plugins = {"NetcodePlugin", "NetcodeProbe"}, .omit = {"NETCODE_Message_Out"}});
    ASSERT_TRUE(host.runLines("plugin load NetcodePlugin"));
    ASSERT_TRUE(host.set(kLevel, "3"));
    ASSERT_TRUE(host.set(kIn, "[NetcodeProbe][0]early"));
    ASSERT_TRUE(host.runLines("plugin load NetcodeProbe"));
    host.takeLines();
    ASSERT_TRUE(host.set("netcode_probe_receive", "1"));
    EXPECT_EQ(host.lines(), std::vector<std::string>{NotLoadedLine(M::kReceiveFunction)});
}

// An empty text is read and logged like any other, and then dropped without a fault.
TEST(NetcodeReceive, EmptyTextIsDropped) {
    Receive r("NetcodeProbe", 3);
    ASSERT_TRUE(r.Ready());
    ASSERT_FALSE(r.Send("[NetcodeProbe][0]first").empty());
    EXPECT_EQ(r.Send(""), std::vector<std::string>{Receiving("")});
    EXPECT_EQ(r.host().host().pluginExceptions(), 0);
}

// A change notification that the host still delivers after the manager is gone does nothing:
// Tarvel unloaded with its callbacks kept (the host's test option), NetcodeProbe's managers
// dropped while the module stays loaded.
TEST(NetcodeReceive, MessageAfterTheManagerIsGoneDoesNothing) {
    {
        Receive r("Tarvel", 3, {.keepCallbacksAfterUnload = true});
        ASSERT_TRUE(r.Ready());
        ASSERT_TRUE(r.host().runLines("plugin unload Tarvel"));
        r.host().takeLines();
        EXPECT_EQ(r.Send("[Tarvel][0]late"), std::vector<std::string>{});
        EXPECT_EQ(r.host().host().pluginExceptions(), 0);
    }
    {
        Receive r("NetcodeProbe", 3);
        ASSERT_TRUE(r.Ready());
        ASSERT_TRUE(r.host().set("netcode_probe_drop", "1"));
        EXPECT_EQ(r.Send("[NetcodeProbe][0]late"), std::vector<std::string>{});
    }
}

// The host's netcode commands, on bad input: one clear line each, nothing changed.
TEST(NetcodeCommands, BadInputGetsOneLine) {
    NetcodeHost host({.plugins = {}});
    ASSERT_TRUE(host.runLines("sim game local\nsim player Alice"));
    struct Bad {
        std::string command;
        std::string line;
    };
    const std::vector<Bad> cases = {
        {"bpm_install 167", "bpm_install: unknown package id '167' (known: 166)"},
        {"bpm_install abc", "bpm_install: unknown package id 'abc' (known: 166)"},
        {"bpm_install 166x", "bpm_install: unknown package id '166x' (known: 166)"},
        {"bpm_install", "bpm_install: wrong arguments; usage: bpm_install PACKAGE_ID"},
        {"bpm_install 166 167", "bpm_install: wrong arguments; usage: bpm_install PACKAGE_ID"},
        {"sim message Alice",
         "sim message: wrong arguments; usage: sim message SENDER CLASS [CONTENT...]"},
        {"sim message Zed Tarvel hi", "sim message: no player named 'Zed' in the current game"},
        {"sim message Alice Tarvel hi",
         "sim message: NETCODE_Message_In does not exist (NetcodePlugin is not loaded)"},
    };
    for (const Bad& c : cases) {
        host.takeLines();
        EXPECT_FALSE(host.runLines(c.command)) << c.command;
        EXPECT_EQ(host.lines(), std::vector<std::string>{c.line}) << c.command;
    }
    host.advance(10);
    EXPECT_FALSE(std::filesystem::exists(host.pluginsDir() / "NetcodePlugin.dll"));
}

// `bpm_install 166` installs after the delay and does not load; `sim message` sets the text.
TEST(NetcodeCommands, InstallAndMessage) {
    NetcodeHost host({.plugins = {}, .installDelaySeconds = 1.5});
    ASSERT_TRUE(host.runLines("bpm_install 166"));
    host.advance(1.0);
    EXPECT_FALSE(std::filesystem::exists(host.pluginsDir() / "NetcodePlugin.dll"));
    host.advance(0.5);
    EXPECT_TRUE(std::filesystem::exists(host.pluginsDir() / "NetcodePlugin.dll"));
    EXPECT_EQ(host.host().findPlugin("NetcodePlugin"), nullptr);
    EXPECT_EQ(host.lines(),
              (std::vector<std::string>{
                  "bpm_install: installing package 166 (NetcodePlugin.dll), ready in 1.5 s",
                  "bpm_install: installed package 166 as " +
                      (host.pluginsDir() / "NetcodePlugin.dll").string()}));

    ASSERT_TRUE(host.runLines("plugin load NetcodePlugin\nsim game local\nsim player Alice"));
    ASSERT_TRUE(host.runLines("sim message Alice Tarvel \"a b\" c"));
    EXPECT_EQ(host.host().cvars().find(kIn)->value(),
              "[Tarvel][" + std::to_string(host.playerAddress("Alice")) + "]a b c");
    ASSERT_TRUE(host.runLines("sim message 0 Tarvel"));
    EXPECT_EQ(host.host().cvars().find(kIn)->value(), "[Tarvel][0]");
    // The words are the message's, braces and all: nothing in them is taken for a placeholder.
    ASSERT_TRUE(host.runLines("sim message 0 {class} {content} {sender}"));
    EXPECT_EQ(host.host().cvars().find(kIn)->value(), "[{class}][0]{content} {sender}");
}

// Two runs of one script differ in the clock readings and the players' addresses, and in nothing
// else: through the host's normaliser their transcripts are the same.
TEST(NetcodeReceive, TwoRunsReadTheSameThroughTheNormaliser) {
    constexpr char kScript[] =
        "plugin load NetcodePlugin\nplugin load Tarvel\nNETCODE_Log_Level 3\nsim game local\n"
        "sim player Alice\nsim player Bob\nsim message Alice Tarvel gg\n"
        "sim message Bob Other hello\nsim message 0 Tarvel \"[x]y\"";
    // Both at once, so that their players cannot share addresses.
    NetcodeHost first({.plugins = {"NetcodePlugin", "Tarvel"}});
    NetcodeHost second({.plugins = {"NetcodePlugin", "Tarvel"}});
    ASSERT_TRUE(first.runLines(kScript));
    ASSERT_TRUE(second.runLines(kScript));
    ASSERT_NE(first.lines(), second.lines());

    auto normalised = [](NetcodeHost& host) {
        return host::Normaliser()
            .replace(host.hostFolder().string(), "<host folder>")
            .lines(host.lines());
    };
    const std::vector<std::string> lines = normalised(first);
    EXPECT_EQ(lines, normalised(second));
    const std::string receiving = Timed(M::kTagC, std::string(M::kReceiving));
    EXPECT_NE(std::find(lines.begin(), lines.end(), receiving + "[Tarvel][<address>]gg"),
              lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), receiving + "[Other][<address>]hello"),
              lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), receiving + "[Tarvel][0][x]y"), lines.end());
}

}  // namespace
}  // namespace tarvel::test
