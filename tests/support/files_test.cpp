// The tests' file helpers (files.h): readFile never throws, whatever the file does; a TempFolder
// is fresh and goes with all it holds.
#include "files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace tarvel::test {
namespace {

namespace fs = std::filesystem;

// A file that opens and fails on its first read (/proc/self/mem at offset 0 is not mapped: EIO),
// as /proc/PID/cmdline does for a process that went meanwhile, gives what was read (nothing); a
// missing file gives "".
TEST(ReadFile, AFailedReadGivesWhatWasReadAndNeverThrows) {
    std::string text = "unset";
    EXPECT_NO_THROW(text = readFile("/proc/self/mem"));
    EXPECT_EQ(text, "");
    EXPECT_EQ(readFile("/no/such/file"), "");
    const TempFolder folder("tarvel-files-helpers");
    std::ofstream(folder.path() / "a", std::ios::binary) << std::string("a\0b\r\n", 5);
    EXPECT_EQ(readFile(folder.path() / "a"), std::string("a\0b\r\n", 5));
}

TEST(TempFolder, IsFreshAndGoesWithWhatItHolds) {
    fs::path kept;
    {
        const TempFolder first("tarvel-files-helpers");
        const TempFolder second("tarvel-files-helpers");
        EXPECT_NE(first.path(), second.path());
        EXPECT_EQ(folderEntries(first.path()), std::vector<std::string>{});
        fs::create_directories(first.path() / "sub");
        std::ofstream(first.path() / "sub" / "b");
        std::ofstream(first.path() / "a");
        EXPECT_EQ(folderEntries(first.path()), (std::vector<std::string>{"a", "sub"}));
        kept = first.path();
    }
    EXPECT_FALSE(fs::exists(kept));
}

}  // namespace
}  // namespace tarvel::test
