// examples/match.tvs, played by tarvel-host as a user plays it: a seeded 2-minute 3-against-3
// match with Tarvel on. Its transcript tells of bumps no line of the script asked for, of at
// least 20 boosts, of a goal and the countdown of its kickoff; a second run tells the same, line
// for line (the netcode client's clock readings masked, as the demo's test masks them); and the
// --trace CSV holds the match's goals and a summary row per player.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "child_process.h"
#include "core/normalise.h"
#include "files.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

int Count(const std::vector<std::string>& lines, const std::string& part) {
    int n = 0;
    for (const std::string& line : lines)
        n += line.find(part) != std::string::npos;
    return n;
}

struct Played {
    std::string transcript;  // masked
    std::string trace;
};

Played Play(const fs::path& folder) {
    fs::remove_all(folder);
    fs::create_directories(folder / "plugins");
    fs::copy_file(TARVEL_MODULE_FILE, folder / "plugins" / "Tarvel.dll");
    const tarvel::test::Command command{
        .program = TARVEL_HOST_EXE,
        .arguments = {"--host-folder", folder.string(), "--package-folder", TARVEL_PACKAGE_FOLDER,
                      "--strict", "--script", TARVEL_MATCH_SCRIPT, "--trace",
                      (folder / "match.csv").string()}};
    const tarvel::test::Ran run = tarvel::test::run(command);
    EXPECT_EQ(run.exit, tarvel::test::exitCode(0)) << run.errors;
    Played played;
    tarvel::host::Normaliser normaliser;
    normaliser.replace(folder.string(), "<host folder>");
    played.transcript = normaliser.text(run.output);
    played.trace = tarvel::test::readFile(folder / "match.csv");
    fs::remove_all(folder);
    return played;
}

TEST(MatchExample, PlaysTheSameSeededMatchWithBumpsBoostsAndAGoal) {
    const fs::path folder = fs::path(TARVEL_EXAMPLE_FOLDER);
    const Played first = Play(folder);
    const std::vector<std::string> lines = Lines(first.transcript);

    ASSERT_EQ(tarvel::test::readFile(TARVEL_MATCH_SCRIPT).find("sim bump"), std::string::npos)
        << "the script asks for a bump";
    EXPECT_GE(Count(lines, " bumps "), 10);
    EXPECT_GE(Count(lines, ": Tarvel sets "), 20);
    bool goalAndCountdown = false;
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        if (lines[i].find(": goal for ") != std::string::npos &&
            lines[i + 1].find(": kickoff, countdown begins") != std::string::npos)
            goalAndCountdown = true;
    }
    EXPECT_TRUE(goalAndCountdown) << first.transcript;
    EXPECT_EQ(Count(lines, ": full time: "), 1);
    EXPECT_EQ(Count(lines, "match:   "), 6 + 7);  // the show's ball and cars, the summary

    const Played second = Play(folder);
    EXPECT_EQ(second.transcript, first.transcript);

    // The trace: the goals and the end as rows of the match, and a summary row per player with
    // its name and team.
    const std::vector<std::string> rows = Lines(first.trace);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0], "time,game,player,team,speed,event,caller,plugin,text,class,sender,content");
    EXPECT_GE(Count(rows, ",match,,,goal for "), 1);
    EXPECT_EQ(Count(rows, ",,,,match,,,end: "), 1);
    for (const char* player :
         {"blue1,0", "orange1,1", "blue2,0", "orange2,1", "blue3,0", "orange3,1"})
        EXPECT_EQ(Count(rows, std::string(",") + player + ",,match,,,\"bumps given "), 1) << player;
}

}  // namespace
