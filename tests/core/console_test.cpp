// The console, good and bad input as one table: what each line prints (exact lines), whether it
// succeeds, and what it leaves in two variables of the host's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bakkesmod/wrappers/cvarmanagerwrapper.h"
#include "core/console.h"
#include "core/cvars.h"
#include "host_fixture.h"

namespace tarvel::test {
namespace {

// Drives the console with whole lines of text and checks three results: the success flag, the
// exact printed lines and the values left in variables. A table covers single lines, each run on a
// new host. The later tests call the splitter directly, add commands of their own to see which one
// a line reaches, and compare `help` with the list the host returns. Taking the printed lines also
// empties them, so a test that runs several lines takes the output after each one it checks.
struct ConsoleCase {
    const char* line;
    std::vector<std::string> printed;  // "{plugins}" stands for the host folder's plugins path
    // False as soon as one command on the line fails, even if others worked: "host_value 9;
    // nosuch; host_value" still sets and prints 9.
    bool ok;
    // These defaults equal the values the test registers, so a row that leaves them out asserts
    // that the line changed neither variable. They are compared as text, so 0.5 must read back as
    // "0.5".
    const char* numberAfter = "3";    // host_value afterwards
    const char* textAfter = "hello";  // host_text afterwards
};

const ConsoleCase kConsoleCases[] = {
    // Reading and setting variables.
    {"host_value", {"host_value = 3"}, true},
    {"host_value 7; host_value", {"host_value = 7"}, true, "7"},
    {"  host_value   7  ", {}, true, "7"},
    {"host_value 0.5", {}, true, "0.5"},
    // Brought within the limits, and said so.
    {"host_value 11", {"host_value: 11 is above its maximum; set to 10"}, true, "10"},
    {"host_value -1", {"host_value: -1 is below its minimum; set to 0"}, true, "0"},
    {"host_value -0", {}, true, "-0"},
    {"host_value 10", {}, true, "10"},
    {"host_text \"two words; and // more\"; host_text",
     {"host_text = two words; and // more"},
     true,
     "3",
     "two words; and // more"},
    {"host_text \"\"; host_text", {"host_text = "}, true, "3", ""},
    {"host_text a\"b c\"d", {}, true, "3", "ab cd"},
    // Inside quotes a backslash escapes a quote or a backslash, and is itself before anything
    // else; outside quotes it is itself.
    {"host_text \"say \\\"hi\\\"\"", {}, true, "3", "say \"hi\""},
    {"host_text \"dir\\\\\"", {}, true, "3", "dir\\"},
    {"host_text \"C:\\games\\n\"", {}, true, "3", "C:\\games\\n"},
    {"host_text a\\b", {}, true, "3", "a\\b"},
    {"host_text \"\\\"; host_value 1",
     {"console: unterminated quote in: host_text \"\\\"; host_value 1"},
     false},
    {"host_text abc", {}, true, "3", "abc"},  // no limits: any text
    // Separators and comments.
    {"", {}, true},
    {"   ", {}, true},
    {";; ;", {}, true},
    {"// only a comment", {}, true},
    {"host_value 4 // the rest; host_value 9", {}, true, "4"},
    {"host_value 4;host_value", {"host_value = 4"}, true, "4"},
    // Bad input: one line that says what was wrong; nothing changes.
    {"nosuch", {"unknown command or variable: nosuch"}, false},
    {"nosuch 1 2", {"unknown command or variable: nosuch"}, false},
    {"host_value abc", {"host_value: not a number: abc"}, false},
    {"host_value 1e400", {"host_value: out of a float's range: 1e400"}, false},
    {"host_value nan", {"host_value: not a number: nan"}, false},
    // Plug-ins read the value as a float: what no float can hold is refused as well.
    {"host_value 1e39", {"host_value: out of a float's range: 1e39"}, false},
    {"host_value -1e39", {"host_value: out of a float's range: -1e39"}, false},
    {"host_value 3.4028236e38", {"host_value: out of a float's range: 3.4028236e38"}, false},
    {"host_value 3.4028235e38",  // the largest float: kept within the limits
     {"host_value: 3.4028235e38 is above its maximum; set to 10"},
     true,
     "10"},
    {"host_value 1e-50", {}, true, "1e-50"},  // tiny is fine: it reads as 0
    {"host_value 1 2",
     {"host_value: expected one value, got 2 (quote a value that holds blanks)"},
     false},
    {"host_value 9; host_text \"unterminated",
     {"console: unterminated quote in: host_value 9; host_text \"unterminated"},
     false},
    {"host_value 9; nosuch; host_value",
     {"unknown command or variable: nosuch", "host_value = 9"},
     false,
     "9"},
    // The built-in commands' argument checks.
    {"sim wait", {"sim wait: wrong arguments; usage: sim wait SECONDS"}, false},
    {"sim wait 1 2", {"sim wait: wrong arguments; usage: sim wait SECONDS"}, false},
    {"sim wait x", {"sim wait: not a number of seconds (0 or more): x"}, false},
    {"sim wait -1", {"sim wait: not a number of seconds (0 or more): -1"}, false},
    {"sim wait 0.5", {}, true},
    {"sim foo", {"sim: unknown subcommand: foo (try: sim wait)"}, false},
    {"plugin",
     {"plugin: missing subcommand (try: plugin load, plugin unload, plugin list)"},
     false},
    {"plugin frob x",
     {"plugin: unknown subcommand: frob (try: plugin load, plugin unload, plugin list)"},
     false},
    {"plugin load", {"plugin load: wrong arguments; usage: plugin load NAME"}, false},
    {"plugin load a b", {"plugin load: wrong arguments; usage: plugin load NAME"}, false},
    {"plugin unload", {"plugin unload: wrong arguments; usage: plugin unload NAME"}, false},
    {"plugin list now", {"plugin list: wrong arguments; usage: plugin list"}, false},
    {"plugin list", {"plugin list: no plug-ins loaded"}, true},
    {"plugin load ../Tarvel",
     {"plugin load: not a plug-in name: ../Tarvel (letters, digits, '_', '-' and '.')"},
     false},
    {"plugin load .hidden",
     {"plugin load: not a plug-in name: .hidden (letters, digits, '_', '-' and '.')"},
     false},
    {"plugin load Nope", {"plugin load Nope: no module file {plugins}/Nope.dll"}, false},
    {"plugin unload Nope", {"plugin unload Nope: not loaded"}, false},
};

// Replaces the first "{plugins}" only; a line without it comes back unchanged.
std::string substitute(std::string line, const std::string& plugins) {
    const std::string key = "{plugins}";
    if (auto at = line.find(key); at != std::string::npos) {
        // The position is an index, so it stays valid after the replacement, and adding the path's
        // length gives the character just behind the path. With the key at 33 and a 12-character
        // path, that is index 45, the slash before "Nope.dll".
        line.replace(at, key.size(), plugins);
#if defined(_WIN32)
        // The host joins a file name to the folder with Windows' separator.
        if (const auto after = at + plugins.size(); after < line.size() && line[after] == '/')
            line[after] = '\\';
#endif
    }
    return line;
}

TEST(Console, LinesPrintAndChangeExactlyWhatTheySay) {
    for (const ConsoleCase& c : kConsoleCases) {
        SCOPED_TRACE(c.line);
        // A new host for each row keeps one row's settings from reaching the next, and the empty
        // module list is what the "no plug-ins loaded" row depends on.
        TestHost t(TestHostOptions{.modules = {}});
        auto manager = t.host().hostCvarManager();
        // The limits 0 and 10 are where the rows get their results: 11 becomes 10 and -1 becomes
        // 0. host_text has none, so it takes any text.
        manager->registerCvar("host_value", "3", "a number", true, true, 0.0f, true, 10.0f);
        manager->registerCvar("host_text", "hello", "some text");
        // Drops anything printed during the set-up, so the comparison below sees the output of the
        // tested line alone.
        t.takeLines();

        EXPECT_EQ(t.run(c.line), c.ok);
        std::vector<std::string> expected;
        for (const std::string& line : c.printed)
            expected.push_back(substitute(line, t.pluginsDir().string()));
        EXPECT_EQ(t.takeLines(), expected);
        // Read through the manager and not with another console line, so the check does not rely
        // on the console's own printing.
        EXPECT_EQ(manager->getCvar("host_value").getStringValue(), c.numberAfter);
        EXPECT_EQ(manager->getCvar("host_text").getStringValue(), c.textAfter);
    }
}

// A line may hold kMaxLineBytes; a longer one fails whole with one line, whoever runs it (the
// console, a script, a plug-in's executeCommand), and sets nothing.
TEST(Console, ALineLongerThanTheLimitIsRefusedWhole) {
    const std::string prefix = "host_text ";
    const std::string fits(host::kMaxLineBytes - prefix.size(), 'x');
    const struct {
        std::string line;
        bool ok;
        std::vector<std::string> printed;
        std::string textAfter;
    } cases[] = {
        {prefix + fits, true, {}, fits},
        {prefix + fits + "x",
         false,
         {"console: a line of 1048577 bytes is refused: a line holds at most 1048576 bytes"},
         "hello"},
        {prefix + "x; " + std::string(host::kMaxLineBytes, ' '),
         false,
         {"console: a line of 1048589 bytes is refused: a line holds at most 1048576 bytes"},
         "hello"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line.size());
        TestHost t(TestHostOptions{.modules = {}});
        auto manager = t.host().hostCvarManager();
        manager->registerCvar("host_text", "hello", "some text");
        t.takeLines();
        EXPECT_EQ(t.run(c.line), c.ok);
        EXPECT_EQ(t.takeLines(), c.printed);
        EXPECT_EQ(manager->getCvar("host_text").getStringValue(), c.textAfter);
        // A plug-in's line is the console's: the host's own manager runs one here.
        manager->executeCommand(c.line, false);
        EXPECT_EQ(t.takeLines(), c.printed);
    }
}

TEST(Console, SplitsIntoCommandsAndWords) {
    using Commands = std::vector<std::vector<std::string>>;
    struct SplitCase {
        const char* line;
        Commands commands;
    };
    // Quotes group characters and then vanish: "" leaves an empty word, and a quoted "sim wait" is
    // one word, not two. Two slashes end the line even in the middle of a word, while a single
    // slash is an ordinary character.
    const SplitCase cases[] = {
        {"a b  c", {{"a", "b", "c"}}},
        {"a;b", {{"a"}, {"b"}}},
        {"a \"\" b", {{"a", "", "b"}}},
        {"a \"x;y\";b", {{"a", "x;y"}, {"b"}}},
        {"\"sim wait\" 1", {{"sim wait", "1"}}},
        {"a//b", {{"a"}}},
        {"a /b", {{"a", "/b"}}},
        {"\ta\tb\t", {{"a", "b"}}},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.line);
        Commands got;
        // An empty optional means success; a failed split returns a value instead.
        EXPECT_EQ(host::splitConsoleLine(c.line, &got), std::nullopt);
        EXPECT_EQ(got, c.commands);
    }
    // The filled list shows that a failed split leaves its output alone, although the word before
    // the open quote was complete.
    Commands untouched{{"keep"}};
    EXPECT_TRUE(host::splitConsoleLine("a \"b", &untouched).has_value());
    EXPECT_EQ(untouched, Commands{{"keep"}});
}

TEST(Console, TwoWordCommandsComeBeforeOneWordOnes) {
    TestHost t(TestHostOptions{.modules = {}});
    std::vector<std::string> calls;
    // Builds a handler that logs its name and each argument in brackets. The name is captured by
    // copy because the handler outlives this call's parameter; the log is captured by reference
    // and is declared before the command handles, so it is destroyed after them.
    auto record = [&](std::string name) {
        return [&calls, name](std::span<const std::string> args) {
            std::string call = name;
            for (const std::string& a : args)
                call += " [" + a + "]";
            calls.push_back(call);
            return host::CommandResult::Ok();
        };
    };
    // The one-word command is added first, so the two-word one cannot win merely by being the
    // earlier registration.
    host::CommandHandle greet =
        t.host().addCommand({"greet", "greet [WHO]", "greets", record("greet")});
    host::CommandHandle loud =
        t.host().addCommand({"greet loudly", "greet loudly WHO", "greets loudly", record("loud")});
    // The first command reaches "loud" with [you], not "greet" with [loudly] [you]. In the second,
    // "greet you" is no two-word command, so "greet" gets [you]; the third has no arguments at
    // all.
    EXPECT_TRUE(t.run("greet loudly you; greet you; greet"));
    EXPECT_EQ(calls, (std::vector<std::string>{"loud [you]", "greet [you]", "greet"}));
}

// A usage may have several lines: `help` and `help zeta` print them all, and the wrong-arguments
// line quotes them on one line.
TEST(Console, HelpListsEveryCommandWithItsUsage) {
    TestHost t(TestHostOptions{.modules = {}});
    host::CommandHandle zeta = t.host().addCommand(
        {"zeta", "zeta A\nzeta B C", "does zeta things",
         [](std::span<const std::string>) { return host::CommandResult::WrongArguments(); }});
    EXPECT_TRUE(t.run("help"));
    const std::vector<std::string> expected{
        "commands (NAME prints a console variable, NAME VALUE sets it; ';' separates commands, "
        "'//' starts a comment):",
        "  help [NAME]                     lists every command and variable, or what NAME is (a "
        "command, a family: sim, a variable)",
        "  plugin list                     lists the loaded plug-ins",
        "  plugin load NAME                loads plugins/NAME.dll from the host folder",
        "  plugin unload NAME              unloads a loaded plug-in",
        "  quit                            leaves tarvel-host (ends the line and a script early)",
        "  sim wait SECONDS                advances the host clock, firing the timeouts that fall "
        "due",
        "  zeta A                          does zeta things",
        "  zeta B C",
    };
    EXPECT_EQ(t.takeLines(), expected);
    EXPECT_EQ(t.host().helpLines(), expected);
    EXPECT_TRUE(t.run("help zeta"));
    EXPECT_EQ(t.takeLines(), std::vector<std::string>(expected.end() - 2, expected.end()));
    EXPECT_FALSE(t.run("zeta"));
    EXPECT_EQ(t.takeLines(),
              std::vector<std::string>{"zeta: wrong arguments; usage: zeta A | zeta B C"});
}

// `help NAME` prints what `help` prints for the command NAME (one word or two), or for each
// command of the family NAME; anything else is one error line.
TEST(Console, HelpNamesOneCommandOrAFamily) {
    TestHost t(TestHostOptions{.modules = {}});
    t.host().hostCvarManager()->registerCvar("host_value", "3", "a number");
    EXPECT_TRUE(t.run("help plugin load"));
    EXPECT_EQ(t.takeLines(),
              std::vector<std::string>{
                  "  plugin load NAME                loads plugins/NAME.dll from the host folder"});
    const std::vector<std::string> all = t.host().helpLines();
    for (const std::string name : {"plugin", "plugin unload", "sim", "sim wait", "quit", "help"}) {
        std::vector<std::string> expected;
        for (const std::string& line : all) {
            if (line.starts_with("  " + name + " ") || line == "  " + name)
                expected.push_back(line);
        }
        EXPECT_FALSE(expected.empty()) << name;
        EXPECT_TRUE(t.run("help " + name)) << name;
        EXPECT_EQ(t.takeLines(), expected) << name;
    }
    // A name's first letters are no family.
    for (const std::string name : {"nosuch", "plugin frob", "plug", "host_val"}) {
        EXPECT_FALSE(t.run("help " + name)) << name;
        EXPECT_EQ(t.takeLines(),
                  std::vector<std::string>{
                      "help: no command, family of commands or variable named " + name});
    }
    EXPECT_FALSE(t.run("help a b c"));
    EXPECT_EQ(t.takeLines(), std::vector<std::string>{"help: wrong arguments; usage: help [NAME]"});
}

// `help` lists the variables after the commands, with their descriptions; `help NAME` of a
// variable prints its description, value, default and limits, whichever limits it has.
TEST(Console, HelpSaysWhatAVariableHolds) {
    TestHost t(TestHostOptions{.modules = {}});
    auto manager = t.host().hostCvarManager();
    manager->registerCvar("both", "3", "a number from 0 to 10", true, true, 0.0f, true, 10.0f);
    manager->registerCvar("low", "0.069", "seconds", true, true, 0.0f, false, 0.0f);
    manager->registerCvar("high", "-1", "", true, false, 0.0f, true, 2.5f);
    manager->registerCvar("free", "hello", "some text");
    manager->registerCvar("a_variable_with_a_rather_long_name", "1", "long");
    t.takeLines();
    ASSERT_TRUE(t.run("both 7"));

    const std::vector<std::string> all = t.host().helpLines();
    const auto header = std::find(all.begin(), all.end(),
                                  "variables (help NAME prints one's value, default and limits):");
    ASSERT_NE(header, all.end());
    EXPECT_TRUE(std::find(all.begin(), header,
                          "  sim wait SECONDS                advances the "
                          "host clock, firing the timeouts that fall due") != header)
        << "the commands come first";
    EXPECT_EQ(std::vector<std::string>(header + 1, all.end()),
              (std::vector<std::string>{"  a_variable_with_a_rather_long_name",
                                        "                                  long",
                                        "  both                            a number from 0 to 10",
                                        "  free                            some text", "  high",
                                        "  low                             seconds"}));

    struct Case {
        const char* name;
        std::vector<std::string> lines;
    } const cases[] = {
        {"both",
         {"both: a number from 0 to 10", "  value    7", "  default  3",
          "  limits   from 0 to 10"}},
        {"low", {"low: seconds", "  value    0.069", "  default  0.069", "  limits   at least 0"}},
        {"high",
         {"high: (no description)", "  value    -1", "  default  -1", "  limits   at most 2.5"}},
        {"free", {"free: some text", "  value    hello", "  default  hello", "  limits   none"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(t.run(std::string("help ") + c.name));
        EXPECT_EQ(t.takeLines(), c.lines);
    }
}

// A word made for a console line splits back into exactly that word, whatever it holds.
TEST(Console, AWordMadeForALineSplitsBackWhole) {
    struct Case {
        const char* word;
        const char* asTyped;
    } const cases[] = {
        {"Alice", "Alice"},
        {"Mary Ann", "\"Mary Ann\""},
        {"a;b", "\"a;b\""},
        {"", "\"\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"C:\\dir\\", "C:\\dir\\"},
        {"a \\", "\"a \\\\\""},
        {"x//y", "\"x//y\""},
        {"a/b", "a/b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(host::consoleWord(c.word), c.asTyped);
        for (const std::string& typed :
             {host::consoleWord(c.word), host::quotedConsoleWord(c.word)}) {
            std::vector<std::vector<std::string>> commands;
            ASSERT_EQ(host::splitConsoleLine("say " + typed + " end", &commands), std::nullopt);
            EXPECT_EQ(commands, (std::vector<std::vector<std::string>>{{"say", c.word, "end"}}));
        }
    }
}

}  // namespace
}  // namespace tarvel::test
