// The validator's report channel: what its reading side takes (only sound messages of the run's
// key, in sequence, from the host's own process) and what its writer does when the descriptor it
// was given is gone. Run on the real socket pair of a plain host's stand-in.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "validate/platform/channel.h"
#include "validate/platform/process.h"

namespace {

using namespace tarvel::validate;

constexpr char kKey[] = "0123456789abcdef0123456789abcdef";
constexpr long long kHost = 100;

std::string line(std::size_t index) {
    return encode(event::Line{index});
}

struct MessageCase {
    const char* name;
    std::vector<std::string> messages;  // from the host, in this order
    std::size_t taken;                  // events taken
    std::size_t forged;
};

void PrintTo(const MessageCase& c, std::ostream* out) {
    *out << c.name;
}

class Messages : public ::testing::TestWithParam<MessageCase> {};

TEST_P(Messages, OnlySoundMessagesOfTheRunAreTaken) {
    const MessageCase& c = GetParam();
    ChannelCheck check(kKey, kHost);
    std::size_t taken = 0;
    for (const std::string& m : c.messages)
        check.message(m, kHost, [&](Event) { ++taken; });
    EXPECT_EQ(taken, c.taken);
    EXPECT_EQ(check.forged(), c.forged);
    EXPECT_FALSE(check.foreign());
}

const MessageCase kMessages[] = {
    {"InSequence", {seal(kKey, 1, line(0)), seal(kKey, 2, line(1))}, 2, 0},
    {"ABatch", {seal(kKey, 1, line(0) + line(1) + encode(event::End{2, 0, 2, false}))}, 3, 0},
    {"WrongKey", {seal("feedfacefeedfacefeedfacefeedface", 1, line(0))}, 0, 1},
    {"NoKey", {encode(event::End{100000000, 0, 100000000, false})}, 0, 1},
    {"ARepeat", {seal(kKey, 1, line(0)), seal(kKey, 1, line(0))}, 1, 1},
    {"AGap", {seal(kKey, 1, line(0)), seal(kKey, 3, line(1))}, 1, 1},
    // A message is taken whole or not at all.
    {"AnUnreadableEvent", {seal(kKey, 1, line(0) + "X\tnothing\n")}, 0, 1},
    {"AnEventCutShort",
     {seal(kKey, 1, line(0)).substr(0, seal(kKey, 1, line(0)).size() - 1)},
     0,
     1},
    {"NoEvent", {seal(kKey, 1, "")}, 0, 1},
    // A forged message does not move the sequence: the host's next one is still sound.
    {"ForgedBetween", {seal(kKey, 1, line(0)), "L\t7\n", seal(kKey, 2, line(1))}, 2, 1},
};

INSTANTIATE_TEST_SUITE_P(Channel, Messages, ::testing::ValuesIn(kMessages),
                         [](const ::testing::TestParamInfo<MessageCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(Channel, AMessageFromAnotherProcessIsNamedAndNotTaken) {
    ChannelCheck check(kKey, kHost);
    std::size_t taken = 0;
    check.message(seal(kKey, 1, line(0)), getpid(), [&](Event) { ++taken; });
    EXPECT_EQ(taken, 0u);
    ASSERT_TRUE(check.foreign());
    EXPECT_EQ(check.foreign()->pid, getpid());
    EXPECT_EQ(check.foreign()->command, process::commandOf(getpid()));
    EXPECT_NE(check.foreign()->command, "unknown");
}

TEST(Channel, LongTextsAreCutOnACharacter) {
    std::string message(3, 'a');
    for (int i = 0; i < 10000; ++i)
        message += "\xe6\x97\xa5";  // a three-byte character
    const Event e = clipped(event::Fault{"rule", "kind", message, 1, false});
    const std::string& cut = std::get<event::Fault>(e).message;
    EXPECT_LT(cut.size(), 8 * 1024 + 16);
    EXPECT_TRUE(cut.ends_with(" [cut]"));
    const std::string kept = cut.substr(0, cut.size() - 6);
    EXPECT_EQ((kept.size() - 3) % 3, 0u) << "a character was cut";
    EXPECT_LT(encode(e).size(), kMaxMessage);
}

// The stand-in is the same socket pair and writer a validation's child has.
TEST(StandIn, TakesTheHostsWritesAndNamesEveryOtherWriter) {
    process::StandInChannel standIn;
    ASSERT_TRUE(standIn.open());
    const int fd = static_cast<int>(standIn.writer().descriptor());
    standIn.writer().write(line(0));
    standIn.writer().write(line(1));
    standIn.drain();
    EXPECT_EQ(standIn.check().sequence(), 2u);
    EXPECT_EQ(standIn.check().forged(), 0u);
    // A write of its own to the descriptor, as a plug-in would make.
    ASSERT_EQ(::write(fd, "E\t1\t0\t1\t0\n", 10), 10);
    standIn.drain();
    EXPECT_EQ(standIn.check().forged(), 1u);
    EXPECT_FALSE(standIn.check().foreign());
    // A process that inherited it, still running when its message is read.
    int hold[2];
    ASSERT_EQ(pipe(hold), 0);
    const pid_t child = fork();
    if (child == 0) {
        prctl(PR_SET_NAME, "channel-heir");
        ::close(hold[1]);
        const bool wrote = ::write(fd, "L\t9\n", 4) == 4;
        char byte;
        (void)::read(hold[0], &byte, 1);
        _exit(wrote ? 0 : 1);
    }
    ::close(hold[0]);
    for (int tries = 0; tries < 1000 && !standIn.check().foreign(); ++tries) {
        standIn.drain();
        usleep(1000);
    }
    ::close(hold[1]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(standIn.check().foreign());
    EXPECT_EQ(standIn.check().foreign()->pid, child);
    EXPECT_EQ(standIn.check().foreign()->command, "channel-heir");
}

// A writer whose descriptor was closed, or replaced by another file, says so and ends the
// process with its own status; a write is never dropped.
TEST(StandIn, AWriterWhoseDescriptorWentEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            process::StandInChannel standIn;
            if (!standIn.open())
                std::_Exit(100);
            ::close(static_cast<int>(standIn.writer().descriptor()));
            standIn.writer().write(line(0));
            std::_Exit(101);
        },
        ::testing::ExitedWithCode(process::kChannelLostStatus), "closed or replaced");
    EXPECT_EXIT(
        {
            process::StandInChannel standIn;
            if (!standIn.open())
                std::_Exit(100);
            const int fd = static_cast<int>(standIn.writer().descriptor());
            const int file = ::open("/dev/null", O_WRONLY);
            dup2(file, fd);
            standIn.writer().write(line(0));
            std::_Exit(101);
        },
        ::testing::ExitedWithCode(process::kChannelLostStatus), "closed or replaced");
}

}  // namespace
