// The transcript normaliser: what differs between two runs (the timed prefix's clock reading,
// heap addresses) is replaced by fixed marks, and nothing else changes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/normalise.h"

namespace tarvel::test {
namespace {

TEST(Normalise, LinesBeforeAndAfter) {
    struct Case {
        const char* before;
        const char* after;
    } cases[] = {
        // The timed prefix: a well-formed one at the start of a line.
        {"(A: 1234)   NetcodeManager has successfully detected that NetcodePlugin is loaded.",
         "(A: #)   NetcodeManager has successfully detected that NetcodePlugin is loaded."},
        {"(C: -1)   Parsed message:", "(C: #)   Parsed message:"},
        {"(C: 0)   x", "(C: #)   x"},
        {"(A: 9223372036854775807)   x", "(A: #)   x"},
        // ... and what is not one stays, so that a malformed prefix still shows.
        {"(A: 007)   x", "(A: 007)   x"},
        {"(A: -)   x", "(A: -)   x"},
        {"(A: )   x", "(A: )   x"},
        {"(A: 12)  x", "(A: 12)  x"},
        {"(B: 12)   x", "(B: 12)   x"},
        {" (A: 12)   x", " (A: 12)   x"},
        {"text (C: 12)   x", "text (C: 12)   x"},
        // A sender field holding a heap address.
        {"(C: 77)   Receiving message: [Tarvel][140211342104224]gg",
         "(C: #)   Receiving message: [Tarvel][<address>]gg"},
        {"[Tarvel][123456]hi", "[Tarvel][<address>]hi"},
        {"[Tarvel][12345]hi", "[Tarvel][12345]hi"},  // a script's own number
        {"[Tarvel][0]hi", "[Tarvel][0]hi"},
        {"[Tarvel][ 1234567]hi", "[Tarvel][ 1234567]hi"},
        {"[Tarvel][1234567hi", "[Tarvel][1234567hi"},
        {"[a][1234567]b][7654321]", "[a][<address>]b][<address>]"},
        // A handle of the wrong kind, as the host reports it.
        {"tarvel-host: PriWrapper::GetCar: handle 0x55d0c3a2b2c0 is a car, not a player; it "
         "reads as null (reported once per call)",
         "tarvel-host: PriWrapper::GetCar: handle <address> is a car, not a player; it reads as "
         "null (reported once per call)"},
        {"handle 0x1A2b is a text", "handle <address> is a text"},
        {"handle 0x is a car", "handle 0x is a car"},
        {"handle 0xzz is a car", "handle 0xzz is a car"},
        {"handle 0x55d0c3a2b2c0, a car", "handle 0x55d0c3a2b2c0, a car"},
        // Everything else as it is.
        {"", ""},
        {"sim velocity Alice 1 2 3", "sim velocity Alice 1 2 3"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(host::normaliseLine(c.before), c.after) << c.before;
        EXPECT_EQ(host::Normaliser().line(c.before), c.after) << c.before;
    }
}

TEST(Normalise, ReplacementsComeFirstAndTextKeepsItsSeparators) {
    host::Normaliser n;
    n.replace("/tmp/run-1", "<host folder>").replace("", "ignored");
    EXPECT_EQ(n.line("installed as /tmp/run-1/plugins/X.dll and /tmp/run-1"),
              "installed as <host folder>/plugins/X.dll and <host folder>");
    EXPECT_EQ(n.text("> a\r\n(A: 5)   b\n/tmp/run-1\n"), "> a\r\n(A: #)   b\n<host folder>\n");
    EXPECT_EQ(n.text(""), "");
    EXPECT_EQ(n.lines({"(C: 3)   x", "handle 0xff is y"}),
              (std::vector<std::string>{"(C: #)   x", "handle <address> is y"}));
    // A replacement whose result holds its own text does not loop.
    host::Normaliser grow;
    grow.replace("a", "aa");
    EXPECT_EQ(grow.line("aba"), "aabaa");
}

}  // namespace
}  // namespace tarvel::test
