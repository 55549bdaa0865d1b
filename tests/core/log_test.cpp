// The host's log: numbered lines in a bounded ring, read back by sequence number, and the
// subscribers that see every line as it is written, from any thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bakkesmod/wrappers/cvarmanagerwrapper.h"
#include "core/host.h"
#include "core/log.h"
#include "host_fixture.h"

namespace tarvel::test {
namespace {

using host::Log;
using host::LogLine;

std::vector<std::uint64_t> seqs(const std::vector<LogLine>& lines) {
    std::vector<std::uint64_t> out;
    for (const LogLine& l : lines)
        out.push_back(l.seq);
    return out;
}

std::vector<std::string> texts(const std::vector<LogLine>& lines) {
    std::vector<std::string> out;
    for (const LogLine& l : lines)
        out.push_back(l.text);
    return out;
}

using Seqs = std::vector<std::uint64_t>;
using Texts = std::vector<std::string>;

TEST(Log, WriteSplitsTextIntoLines) {
    struct Case {
        const char* text;
        Texts lines;
    } cases[] = {
        {"one", {"one"}},
        {"", {""}},
        {"a\nb", {"a", "b"}},
        {"a\n\nb", {"a", "", "b"}},
        {"\n", {""}},
        // What was written is kept: a carriage return too, wherever it stands.
        {"a\r\nb\r\n", {"a\r", "b\r"}},
        {"done\r", {"done\r"}},
        {"a\rb", {"a\rb"}},
    };
    for (const Case& c : cases) {
        Log log;
        log.write(c.text);
        EXPECT_EQ(log.transcript(), c.lines) << c.text;
        EXPECT_EQ(log.lastSeq(), c.lines.size()) << c.text;
    }
}

// The terminal sink shows what a terminal would act on as \xHH, and everything else as it is.
TEST(Log, TheTerminalSeesControlCharactersEscaped) {
    const std::pair<std::string, std::string> cases[] = {
        {"plugin: loaded Tarvel (Tarvel 1.0.0.43)", "plugin: loaded Tarvel (Tarvel 1.0.0.43)"},
        {"tab\tkept", "tab\tkept"},
        {"back\\slash \\x0d", "back\\slash \\x0d"},
        {"done\r", "done\\x0d"},
        {"\x1b[2J\x1b[Hgone", "\\x1b[2J\\x1b[Hgone"},
        {std::string("nul\0byte", 8), "nul\\x00byte"},
        {"bell\x07 del\x7f", "bell\\x07 del\\x7f"},
        {"\xc3\xa4\xe2\x82\xac", "\xc3\xa4\xe2\x82\xac"},
    };
    for (const auto& [line, shown] : cases) {
        SCOPED_TRACE(line);
        EXPECT_EQ(Log::forTerminal(line), shown);
    }
}

// A plug-in's line reaches the log as it wrote it, a trailing carriage return included.
TEST(Log, APluginsCarriageReturnSurvives) {
    TestHost t(TestHostOptions{.modules = {}});
    t.host().hostCvarManager()->log("progress 50%\r");
    EXPECT_EQ(t.lastLine(), "progress 50%\r");
}

TEST(Log, RingKeepsTheNewestLinesAndNumbersNeverRepeat) {
    Log log(3);
    EXPECT_EQ(log.lastSeq(), 0u);
    EXPECT_TRUE(log.linesSince(0).empty());
    for (const char* text : {"1", "2", "3", "4", "5"})
        log.write(text);
    EXPECT_EQ(log.lastSeq(), 5u);
    EXPECT_EQ(seqs(log.linesSince(0)), (Seqs{3, 4, 5}));  // 1 and 2 were dropped
    EXPECT_EQ(texts(log.linesSince(0)), (Texts{"3", "4", "5"}));
    EXPECT_EQ(seqs(log.linesSince(3)), (Seqs{4, 5}));
    EXPECT_EQ(seqs(log.linesSince(4)), (Seqs{5}));
    EXPECT_TRUE(log.linesSince(5).empty());
    EXPECT_TRUE(log.linesSince(99).empty());
    EXPECT_EQ(log.transcript(), (Texts{"3", "4", "5"}));

    log.clear();
    EXPECT_TRUE(log.transcript().empty());
    EXPECT_TRUE(log.linesSince(0).empty());
    EXPECT_EQ(log.lastSeq(), 5u);
    log.write("6\n7");
    EXPECT_EQ(seqs(log.linesSince(0)), (Seqs{6, 7}));
    EXPECT_EQ(log.transcript(), (Texts{"6", "7"}));
    // Around the ring's end more than once.
    for (int i = 8; i <= 20; ++i)
        log.write(std::to_string(i));
    EXPECT_EQ(texts(log.linesSince(16)), (Texts{"18", "19", "20"}));
    EXPECT_EQ(texts(log.linesSince(18)), (Texts{"19", "20"}));
}

// The ring is bounded in bytes as well as lines: the oldest lines go to keep the text within
// the bound, and a line longer than the bound is kept cut to it (between two characters) while
// the subscribers see it whole.
TEST(Log, RingKeepsWithinItsBytesToo) {
    const std::string a(40, 'a'), b(40, 'b'), c(40, 'c'), d(40, 'd');
    const std::string e = "e" + std::string(60, '\xe9');  // 121 bytes of Latin-1-looking text
    const std::string accents = std::string(60, 'x') + "\xc3\xa9\xc3\xa9\xc3\xa9";  // x... ééé
    struct Case {
        const char* what;
        std::size_t lines, bytes;
        std::vector<std::string> written;
        Texts kept;
    } cases[] = {
        {"the bytes bound first", 100, 100, {a, b, c, d}, {c, d}},
        {"the lines bound first", 3, 1000, {a, b, c, d}, {b, c, d}},
        {"a line past the bound is kept alone, cut", 100, 30, {a, b}, {std::string(30, 'b')}},
        {"cut between characters", 100, 63, {accents}, {std::string(60, 'x') + "\xc3\xa9"}},
        {"a short line after a long one", 100, 50, {e, a}, {a}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Log log(c.lines, c.bytes);
        Texts seen;
        auto sub = log.subscribe([&](const LogLine& l) { seen.push_back(l.text); });
        for (const std::string& line : c.written)
            log.write(line);
        EXPECT_EQ(log.transcript(), c.kept);
        EXPECT_EQ(seen, Texts(c.written.begin(), c.written.end()));
        EXPECT_EQ(log.lastSeq(), c.written.size());
        EXPECT_EQ(seqs(log.linesSince(0)).back(), c.written.size());
        EXPECT_LE(log.keptBytes(), c.bytes);
    }
}

// A full ring's storage is that of the lines it keeps: whatever mix of line lengths comes round,
// it does not creep up line after line as its slots meet longer lines (a string that grows
// keeps its storage, doubled), and no slot holds more than a power of two above its line.
TEST(Log, AFullRingStaysTheSizeOfItsLines) {
    const std::size_t kSlots = 7;  // not a multiple of the three lengths below
    Log log(kSlots);
    const std::string lengths[] = {std::string(20, 'a'), std::string(35, 'b'),
                                   std::string(50, 'c')};
    std::size_t afterFirstRounds = 0;
    for (int round = 0; round < 300; ++round) {
        for (const std::string& line : lengths)
            log.write(line);
        if (round == 20)
            afterFirstRounds = log.storageBytes();
    }
    EXPECT_LT(log.storageBytes(), 2 * log.keptBytes());
    EXPECT_EQ(log.storageBytes(), afterFirstRounds);
}

TEST(Log, CapacityZeroKeepsNothingButSubscribersSeeEverything) {
    Log log(0);
    std::vector<LogLine> seen;
    auto sub = log.subscribe([&](const LogLine& l) { seen.push_back(l); });
    log.write("a\nb");
    EXPECT_TRUE(log.transcript().empty());
    EXPECT_TRUE(log.linesSince(0).empty());
    EXPECT_EQ(log.lastSeq(), 2u);
    EXPECT_EQ(seqs(seen), (Seqs{1, 2}));
}

TEST(Log, SubscribersSeeEachLineUntilTheirSubscriptionGoes) {
    Log log;
    std::vector<LogLine> first, second;
    Log::Subscription a = log.subscribe([&](const LogLine& l) { first.push_back(l); });
    log.write("before b");
    {
        Log::Subscription b = log.subscribe([&](const LogLine& l) { second.push_back(l); });
        log.write("both");
        // Moving a subscription keeps it; the moved-from one unsubscribes nothing.
        Log::Subscription moved = std::move(b);
        EXPECT_FALSE(b);
        EXPECT_TRUE(moved);
        log.write("both again");
    }
    log.write("after b");
    a = Log::Subscription();  // assigning over it unsubscribes
    log.write("nobody");
    EXPECT_EQ(texts(first), (Texts{"before b", "both", "both again", "after b"}));
    EXPECT_EQ(seqs(first), (Seqs{1, 2, 3, 4}));
    EXPECT_EQ(texts(second), (Texts{"both", "both again"}));
    EXPECT_FALSE(log.subscribe(nullptr));
}

// A subscriber that writes: its line comes after the line being delivered has reached every
// subscriber, before the outer write returns; nothing deadlocks. One that answers every line with
// another is cut off at the bound, and what it wrote past it is counted.
TEST(Log, SubscriberWritesAreDeferredAndBounded) {
    Log log;
    std::vector<std::string> seenByA, seenByB;
    auto a = log.subscribe([&](const LogLine& l) {
        seenByA.push_back(l.text);
        if (l.text == "ping")
            log.write("pong\npong 2");
    });
    auto b = log.subscribe([&](const LogLine& l) { seenByB.push_back(l.text); });
    log.write("ping");
    const Texts expected = {"ping", "pong", "pong 2"};
    EXPECT_EQ(seenByA, expected);
    EXPECT_EQ(seenByB, expected);
    EXPECT_EQ(log.transcript(), expected);
    EXPECT_EQ(log.droppedLines(), 0u);

    Log echo;
    auto loop = echo.subscribe([&](const LogLine& l) { echo.write(l.text + "!"); });
    echo.write("x");
    EXPECT_EQ(echo.lastSeq(), 1 + Log::kMaxDeferredLines);
    EXPECT_EQ(echo.droppedLines(), 1u);
    echo.write("y");  // the bound is per outer write
    EXPECT_EQ(echo.lastSeq(), 2 * (1 + Log::kMaxDeferredLines));
}

// From inside a delivery a subscriber may read the log, subscribe, end its own or another
// subscription and clear the log: none of it deadlocks or touches the line being delivered.
TEST(Log, SubscriberMayUseTheLogFromInsideADelivery) {
    Log log;
    std::vector<std::string> late;
    Log::Subscription lateSub, self, other;
    std::vector<std::string> otherSeen;
    other = log.subscribe([&](const LogLine& l) { otherSeen.push_back(l.text); });
    std::uint64_t seenLast = 0;
    std::size_t seenKept = 0;
    self = log.subscribe([&](const LogLine& l) {
        seenLast = log.lastSeq();
        seenKept = log.linesSince(0).size();
        if (l.text == "go") {
            lateSub = log.subscribe([&](const LogLine& m) { late.push_back(m.text); });
            other.reset();
            self.reset();
            log.clear();
        }
    });
    log.write("first");
    EXPECT_EQ(seenLast, 1u);
    EXPECT_EQ(seenKept, 1u);
    log.write("go");
    EXPECT_EQ(seenLast, 2u);
    EXPECT_TRUE(log.transcript().empty());  // cleared once the write was done
    log.write("later");
    EXPECT_EQ(late, (Texts{"later"}));  // not "go": it subscribed during that line
    // `other` came before `self`, so it saw "go"; then it was gone.
    EXPECT_EQ(otherSeen, (Texts{"first", "go"}));
    EXPECT_EQ(log.transcript(), (Texts{"later"}));
}

TEST(Log, ThrowingSubscriberDoesNotStopTheOthers) {
    Log log;
    auto thrower = log.subscribe([](const LogLine&) { throw std::runtime_error("no"); });
    std::vector<std::string> seen;
    auto sub = log.subscribe([&](const LogLine& l) { seen.push_back(l.text); });
    log.write("a");
    EXPECT_EQ(seen, (Texts{"a"}));
    EXPECT_EQ(log.transcript(), (Texts{"a"}));
}

// Two writers: every subscriber sees each line whole, numbered one after the other.
TEST(Log, LinesFromTwoThreadsNeverInterleave) {
    Log log(500);
    std::vector<LogLine> seen;
    bool inOrder = true;
    auto sub = log.subscribe([&](const LogLine& l) {
        inOrder = inOrder && l.seq == seen.size() + 1;
        seen.push_back(l);
    });
    constexpr int kLines = 2000;
    auto writer = [&](char tag) {
        for (int i = 0; i < kLines; ++i)
            log.write(std::string(40, tag) + "\n" + std::string(40, tag));
    };
    std::thread one(writer, 'a');
    std::thread two(writer, 'b');
    // A reader meanwhile: what it gets is numbered consecutively.
    bool readConsecutive = true;
    for (int i = 0; i < 200; ++i) {
        const std::vector<LogLine> lines = log.linesSince(log.lastSeq() / 2);
        for (std::size_t k = 1; k < lines.size(); ++k)
            readConsecutive = readConsecutive && lines[k].seq == lines[k - 1].seq + 1;
    }
    one.join();
    two.join();
    EXPECT_TRUE(inOrder);
    EXPECT_TRUE(readConsecutive);
    ASSERT_EQ(seen.size(), 4u * kLines);
    for (const LogLine& l : seen)
        ASSERT_TRUE(l.text == std::string(40, 'a') || l.text == std::string(40, 'b')) << l.text;
    EXPECT_EQ(log.linesSince(0).size(), 500u);
}

// Ending a subscription on one thread while another is delivering to it waits for that delivery.
TEST(Log, UnsubscribingWaitsForADeliveryInProgress) {
    Log log;
    std::atomic<bool> entered{false}, release{false}, finished{false};
    Log::Subscription sub = log.subscribe([&](const LogLine&) {
        entered = true;
        while (!release)
            std::this_thread::yield();
        finished = true;
    });
    std::thread writer([&] { log.write("slow"); });
    while (!entered)
        std::this_thread::yield();
    bool finishedWhenReset = false;
    std::thread resetter([&] {
        sub.reset();
        finishedWhenReset = finished;
    });
    release = true;
    resetter.join();
    writer.join();
    EXPECT_TRUE(finishedWhenReset);
}

// A subscription may outlive its log, as a window's console line sink may outlive the host:
// ending it then (reset, assignment, destruction) does nothing, and it says it holds nothing.
TEST(Log, ASubscriptionMayOutliveItsLog) {
    std::vector<std::string> seen;
    Log::Subscription kept, reset, assigned, fromHost;
    {
        auto log = std::make_unique<Log>();
        kept = log->subscribe([&](const LogLine& l) { seen.push_back(l.text); });
        reset = log->subscribe([](const LogLine&) {});
        assigned = log->subscribe([](const LogLine&) {});
        log->write("while the log lives");
        auto h = std::make_unique<host::Host>(host::Options{});
        fromHost = h->subscribeLog([](const LogLine&) {});
        EXPECT_TRUE(kept);
        EXPECT_TRUE(fromHost);
    }
    EXPECT_FALSE(kept);
    EXPECT_FALSE(fromHost);
    reset.reset();
    assigned = Log::Subscription();
    Log::Subscription moved = std::move(kept);
    EXPECT_FALSE(moved);
    EXPECT_EQ(seen, (Texts{"while the log lives"}));
    // moved's and fromHost's destructors run here, with nothing left to unsubscribe from.
}

// A subscription ended on one thread while its log goes on another: whichever comes first, the
// other finds nothing freed under it (ThreadSanitizer and AddressSanitizer check the overlap).
TEST(Log, ASubscriptionMayEndWhileItsLogGoesOnAnotherThread) {
    for (int round = 0; round < 200; ++round) {
        auto log = std::make_unique<Log>();
        Log::Subscription sub = log->subscribe([](const LogLine&) {});
        std::atomic<bool> go{false};
        std::thread ender([&] {
            while (!go)
                std::this_thread::yield();
            sub.reset();
        });
        go = true;
        log.reset();
        ender.join();
        ASSERT_FALSE(sub);
    }
}

// The host forwards its log: numbered lines, subscribers, and the ring's capacity from Options.
TEST(Log, HostForwardsItsLog) {
    host::Options options;
    options.logCapacity = 2;
    host::Host h(options);
    std::vector<LogLine> seen;
    auto sub = h.subscribeLog([&](const LogLine& l) { seen.push_back(l); });
    const std::uint64_t before = h.lastLogSeq();
    h.log("a\nb\nc");
    EXPECT_EQ(h.lastLogSeq(), before + 3);
    EXPECT_EQ(texts(h.linesSince(before)), (Texts{"b", "c"}));
    EXPECT_EQ(h.transcript(), (Texts{"b", "c"}));
    EXPECT_EQ(texts(seen), (Texts{"a", "b", "c"}));
    std::vector<std::string> sunk;
    h.setLogSink([&](std::string_view text) { sunk.emplace_back(text); });
    h.log("d");
    h.setLogSink(nullptr);
    h.log("e");
    EXPECT_EQ(sunk, (Texts{"d"}));
}

}  // namespace
}  // namespace tarvel::test
