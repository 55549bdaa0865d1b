// The message format: the worked table, the sender number against the stream it stands in for,
// and the parser against the step-by-step reference on the fuzz corpus.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "files.h"
#include "netcode/netcode_manager.h"
#include "reference_parse.h"

namespace tarvel::test {
namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

struct ParseCase {
    std::string text;
    std::string className;
    std::uint64_t address;
    std::string content;
};

// The worked results of the message format, and the cases it leaves to us.
const std::vector<ParseCase> kWorkedTable = {
    {"[Tarvel][123]hello", "Tarvel", 123, "hello"},
    {"[Tarvel][0]hello", "Tarvel", 0, "hello"},
    {"[Tarvel][]hello", "Tarvel", 0, "hello"},
    {"[Tarvel]hello", "Tarvel", 0, "hello"},
    {"[Tarvel]", "Tarvel", 0, ""},
    {"[Tarvel][5]", "Tarvel", 5, ""},
    {"[Tarvel][5][x]y", "Tarvel", 5, "[x]y"},
    {"[Tarvel][ 42abc]c", "Tarvel", 42, "c"},
    {"[Tarvel][abc]c", "Tarvel", 0, "c"},
    {"[Tarvel][0x1A]c", "Tarvel", 0, "c"},
    {"[][5]z", "", 5, "z"},
};

// Ours where the steps leave the outcome open: an unclosed sender field is no sender field, an
// unclosed class field no class field, an empty text three empty fields.
const std::vector<ParseCase> kOpenCases = {
    {"[Tarvel][12", "Tarvel", 0, "[12"},
    {"[Tarvel][", "Tarvel", 0, "["},
    {"[Tarvel", "", 0, "Tarvel"},
    {"[", "", 0, ""},
    {"", "", 0, ""},
};

void ExpectParse(const ParseCase& c) {
    SCOPED_TRACE("text: \"" + c.text + "\"");
    const NetcodeMessage message = NetcodeManager::ParseMessage(c.text);
    EXPECT_EQ(message.pluginClassName, c.className);
    EXPECT_EQ(message.sender.memory_address, c.address);
    EXPECT_EQ(message.sender.IsNull(), c.address == 0);
    EXPECT_EQ(message.messageContent, c.content);

    const NetcodeManager::MessageFields fields = NetcodeManager::SplitMessage(c.text);
    EXPECT_EQ(fields.pluginClassName, c.className);
    EXPECT_EQ(fields.senderAddress, c.address);
    EXPECT_EQ(fields.messageContent, c.content);
}

TEST(NetcodeParse, WorkedTable) {
    for (const ParseCase& c : kWorkedTable) {
        ExpectParse(c);
        const auto reference = tarvel::netcode_reference::ParseMessage(c.text);
        EXPECT_TRUE(reference.defined) << c.text;
        EXPECT_EQ(reference.message.pluginClassName, c.className) << c.text;
        EXPECT_EQ(reference.message.sender.memory_address, c.address) << c.text;
        EXPECT_EQ(reference.message.messageContent, c.content) << c.text;
    }
}

TEST(NetcodeParse, CasesLeftOpenAreFieldsOrNothing) {
    for (const ParseCase& c : kOpenCases) {
        ExpectParse(c);
        EXPECT_FALSE(tarvel::netcode_reference::ParseMessage(c.text).defined) << c.text;
    }
}

TEST(NetcodeParse, ExtractBracketedMovesEndOnlyForAClosedField) {
    std::size_t end = 7;
    EXPECT_EQ(NetcodeManager::ExtractBracketed("[ab]c", 0, end), "ab");
    EXPECT_EQ(end, 3u);
    end = 7;
    EXPECT_EQ(NetcodeManager::ExtractBracketed("[]", 0, end), "");
    EXPECT_EQ(end, 1u);
    for (const char* text : {"", "x[a]", "[ab", "ab"}) {
        end = 7;
        EXPECT_EQ(NetcodeManager::ExtractBracketed(text, 0, end), "") << text;
        EXPECT_EQ(end, 7u) << text;
    }
    end = 7;
    EXPECT_EQ(NetcodeManager::ExtractBracketed("[a]", 3, end), "");
    EXPECT_EQ(end, 7u);
}

// The number reading against libstdc++'s std::istringstream >> std::uint64_t, on the forms that
// tell its rules apart.
TEST(NetcodeParse, SenderNumberReadsAsTheStreamDoes) {
    struct NumberCase {
        std::string field;
        std::uint64_t expected;
    };
    const std::vector<NumberCase> cases = {
        {"5", 5},
        {"+5", 5},
        {"-5", kMax - 4},  // the stream negates modulo 2^64
        {"-0", 0},
        {" 42abc", 42},
        {"\t\n\v\f\r7", 7},
        {"0x1A", 0},
        {"00012", 12},
        {"18446744073709551615", kMax},
        {"18446744073709551616", kMax},
        {"99999999999999999999", kMax},
        {"-99999999999999999999", kMax},  // an overflow is the largest value, whatever the sign
        {"-18446744073709551615", 1},
        {"-", 0},
        {"+", 0},
        {"- 5", 0},
        {"+-5", 0},
        {"  ", 0},
        {"abc", 0},
        {"\xa0"
         "5",
         0},  // no white space beyond the classic locale's
        {"12 34", 12},
    };
    for (const NumberCase& c : cases) {
        EXPECT_EQ(NetcodeManager::ParseSenderAddress(c.field), c.expected) << '"' << c.field << '"';
        EXPECT_EQ(tarvel::netcode_reference::StreamAddress(c.field), c.expected)
            << "the stream itself disagrees on \"" << c.field << '"';
    }
}

// A seeded sweep over short fields of the characters that matter to the number reading.
TEST(NetcodeParse, SenderNumberMatchesTheStreamOnASeededSweep) {
    const std::string alphabet = " \t+-0123456789x9";
    std::mt19937_64 random(20261218);
    for (int i = 0; i < 20000; ++i) {
        std::string field;
        const auto length = random() % 24;
        for (std::uint64_t j = 0; j < length; ++j) {
            field.push_back(alphabet[random() % alphabet.size()]);
        }
        ASSERT_EQ(NetcodeManager::ParseSenderAddress(field),
                  tarvel::netcode_reference::StreamAddress(field))
            << '"' << field << '"';
    }
}

void ExpectSameAsReference(const std::string& text) {
    const auto reference = tarvel::netcode_reference::ParseMessage(text);
    if (!reference.defined) {
        return;
    }
    const NetcodeMessage message = NetcodeManager::ParseMessage(text);
    EXPECT_EQ(message.pluginClassName, reference.message.pluginClassName) << text;
    EXPECT_EQ(message.sender.memory_address, reference.message.sender.memory_address) << text;
    EXPECT_EQ(message.messageContent, reference.message.messageContent) << text;
}

// A seeded sweep over whole messages built from the characters that matter to the fields: the
// sender is read out of the text, with the rest of the text around it.
TEST(NetcodeParse, MatchesTheReferenceOnASeededSweep) {
    const std::string alphabet = "[]]00123456789 +-xT";
    std::mt19937_64 random(18122026);
    for (int i = 0; i < 50000; ++i) {
        std::string text = random() % 2 == 0 ? "[T][" : "";
        const auto length = random() % 40;
        for (std::uint64_t j = 0; j < length; ++j) {
            text.push_back(alphabet[random() % alphabet.size()]);
        }
        ExpectSameAsReference(text);
        if (HasFailure()) {
            return;
        }
    }
    // Digit runs of every length, from none to past the overflow, with each sign and ending.
    for (const std::string lead : {"", " ", "+", "-", "\t-"}) {
        for (std::size_t digits = 0; digits <= 26; ++digits) {
            std::string number = lead;
            for (std::size_t j = 0; j < digits; ++j) {
                number.push_back(static_cast<char>('0' + (random() % 10)));
            }
            for (const std::string tail : {"]", "]x", "]0123456789abcdef", "x]y", ""}) {
                ExpectSameAsReference("[T][" + number + tail);
            }
        }
    }
}

// Every corpus entry is a mode byte, a byte of argument and a text (see the fuzzer); the parse
// is compared on the text and on the entry as a whole.
TEST(NetcodeParse, MatchesTheReferenceOnTheFuzzCorpus) {
    int entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(TARVEL_NETCODE_CORPUS)) {
        const std::string data = readFile(entry.path());
        SCOPED_TRACE(entry.path().filename().string());
        ExpectSameAsReference(data);
        if (data.size() > 1) {
            ExpectSameAsReference(data.substr(1));
        }
        ++entries;
    }
    EXPECT_GT(entries, 0) << "no corpus at " << TARVEL_NETCODE_CORPUS;
}

}  // namespace
}  // namespace tarvel::test
