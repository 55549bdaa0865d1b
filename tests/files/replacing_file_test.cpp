// ReplacingFile (files/replacing_file.h), the one writer of the files a user asks for: what a
// reader of the name sees after each way a write can go (committed, failed, abandoned), a link
// at the name, and the file-name test its users share.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "files.h"
#include "files/replacing_file.h"

namespace tarvel::test {
namespace {

namespace fs = std::filesystem;

using files::namedAs;
using files::ReplacingFile;

class ReplacingFileTest : public ::testing::Test {
protected:
    TempFolder folder_{"tarvel-files"};
    const fs::path dir_ = folder_.path();
};

// Each way a write ends, and what the name then holds: the new text only after a commit that
// succeeded, the old one (or nothing) otherwise, and never a temporary file left beside it.
TEST_F(ReplacingFileTest, TheNameHoldsTheNewTextOnlyAfterACommit) {
    const struct Case {
        const char* name;
        std::function<void(const fs::path& dir)> setUp;
        const char* file;
        bool commit;        // false: the object is destroyed without commit()
        bool committed;     // what commit() returns
        std::string error;  // "{dir}" stands for the case's folder
        std::vector<std::string> entries;
        std::string text;  // what the name holds afterwards ("" when it is not a file)
    } cases[] = {
        {"a new file", nullptr, "a.txt", true, true, "", {"a.txt"}, "new"},
        {"an old file replaced whole",
         [](const fs::path& d) { std::ofstream(d / "a.txt") << "old, and longer than new"; },
         "a.txt",
         true,
         true,
         "",
         {"a.txt"},
         "new"},
        {"abandoned before commit: the old file stays",
         [](const fs::path& d) { std::ofstream(d / "a.txt") << "old"; },
         "a.txt",
         false,
         false,
         "",
         {"a.txt"},
         "old"},
        {"abandoned before commit: no file appears", nullptr, "a.txt", false, false, "", {}, ""},
        {"a missing folder",
         nullptr,
         "missing/a.txt",
         true,
         false,
         "cannot create a file in {dir}/missing: No such file or directory",
         {},
         ""},
        {"a directory in the way",
         [](const fs::path& d) { fs::create_directory(d / "a.txt"); },
         "a.txt",
         true,
         false,
         "cannot put it in place: Is a directory",
         {"a.txt"},
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path dir = dir_ / c.name;
        fs::create_directories(dir);
        if (c.setUp)
            c.setUp(dir);
        std::string error;
        bool committed = false;
        {
            ReplacingFile out;
            if (out.open(dir / c.file, &error)) {
                out.write("new");
                if (c.commit)
                    committed = out.commit(&error);
            }
        }
        EXPECT_EQ(committed, c.committed);
        std::string wanted = c.error;
        if (const auto at = wanted.find("{dir}"); at != std::string::npos)
            wanted.replace(at, 5, dir.string());
        EXPECT_EQ(error, wanted);
        EXPECT_EQ(folderEntries(dir), c.entries);  // no temporary file left
        EXPECT_EQ(fs::is_regular_file(dir / c.file) ? readFile(dir / c.file) : "", c.text);
    }
}

// A link at the name is replaced by the file; the file it pointed at stays as it was.
TEST_F(ReplacingFileTest, ALinkAtTheNameIsReplacedNotFollowed) {
    std::ofstream(dir_ / "victim.txt") << "precious";
    fs::create_symlink(dir_ / "victim.txt", dir_ / "link.txt");
    ReplacingFile out;
    std::string error;
    ASSERT_TRUE(out.open(dir_ / "link.txt", &error)) << error;
    out.write("new");
    ASSERT_TRUE(out.commit(&error)) << error;
    EXPECT_EQ(readFile(dir_ / "victim.txt"), "precious");
    EXPECT_FALSE(fs::is_symlink(dir_ / "link.txt"));
    EXPECT_EQ(readFile(dir_ / "link.txt"), "new");
    EXPECT_EQ(folderEntries(dir_), (std::vector<std::string>{"link.txt", "victim.txt"}));
}

// A write that fails (the disk full, a file limit) is kept until commit(), which says so and
// keeps what the name held: in many small writes, as the trace makes them, and in one large one,
// past the buffer.
#ifndef _WIN32
// A pipe (as a device) at the name is someone else's: refused, and it stays a pipe.
TEST_F(ReplacingFileTest, APipeAtTheNameIsNotReplaced) {
    const fs::path pipe = dir_ / "a.fifo";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    ReplacingFile file;
    std::string error;
    EXPECT_FALSE(file.open(pipe, &error));
    EXPECT_EQ(error, pipe.string() + " is a device, a pipe or a socket, not a file to replace");
    EXPECT_TRUE(fs::is_fifo(pipe));
    EXPECT_EQ(folderEntries(dir_), std::vector<std::string>{"a.fifo"});
}
#endif

TEST_F(ReplacingFileTest, AWriteThatFailsIsReportedAndKeepsTheOldFile) {
    std::ofstream(dir_ / "t.csv") << "old";
    const std::string large(1 << 20, 'x');
    for (const bool small : {true, false}) {
        SCOPED_TRACE(small ? "small writes" : "one large write");
        ReplacingFile file;
        std::string error;
        ASSERT_TRUE(file.open(dir_ / "t.csv", &error));
        bool written = true;
        {
            FileSizeLimit limit(4096);
            if (small) {
                for (int i = 0; i < 10000; ++i)
                    file.write("0.1,1,Ann,0,1000,hit\n", 21);
            } else {
                file.write(large);
            }
            written = file.commit(&error);
        }
        EXPECT_FALSE(written);
        EXPECT_EQ(error, "writing failed: File too large");
        EXPECT_EQ(readFile(dir_ / "t.csv"), "old");
        EXPECT_EQ(folderEntries(dir_), std::vector<std::string>{"t.csv"});
    }
}

// One object writes one file after another: a second open() after a commit, or after a failure,
// starts afresh.
TEST_F(ReplacingFileTest, OneObjectWritesFileAfterFile) {
    ReplacingFile out;
    std::string error;
    ASSERT_TRUE(out.open(dir_ / "a.txt", &error));
    out.write("first");
    ASSERT_TRUE(out.commit(&error)) << error;
    EXPECT_FALSE(out.open(dir_ / "missing" / "b.txt", &error));
    ASSERT_TRUE(out.open(dir_ / "c.txt", &error));
    out.write("third");
    ASSERT_TRUE(out.commit(&error)) << error;
    EXPECT_EQ(readFile(dir_ / "a.txt"), "first");
    EXPECT_EQ(readFile(dir_ / "c.txt"), "third");
    EXPECT_EQ(folderEntries(dir_), (std::vector<std::string>{"a.txt", "c.txt"}));
}

TEST(NamedAs, TheExtensionInAnyCaseWithSomethingBeforeIt) {
    const struct {
        const char* file;
        bool named;
    } cases[] = {
        {"a.csv", true},     {"A.CSV", true}, {"dir/run.Csv", true}, {".csv", false},
        {"dir/.csv", false}, {"csv", false},  {"a.csv.txt", false},  {"a.cs", false},
        {"a.csvx", false},   {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(namedAs(c.file, ".csv"), c.named) << c.file;
}

}  // namespace
}  // namespace tarvel::test
