// The one writer of PNG images (ui/png_file.h), through the one writer of a user's files: a PNG
// written whole or not at all, never through a link at its name, every failure (a name that is
// not a PNG's, a missing folder, a directory in the way, a write that fails) said in one line,
// and nothing left behind. The file writer on its own: tests/files.
#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "files.h"
#include "ui/png_file.h"

namespace tarvel::test {
namespace {

namespace fs = std::filesystem;

using ui::writePng;

class PngFileTest : public ::testing::Test {
protected:
    TempFolder folder_{"tarvel-png"};
    const fs::path dir_ = folder_.path();
};

// A 40x30 image, all one colour.
const std::vector<unsigned char> kPixels(40 * 30 * 4, 200);

TEST_F(PngFileTest, EachFailureIsSaidAndLeavesTheNameAsItWas) {
    const struct Case {
        const char* name;
        std::function<void(const fs::path& dir)> setUp;
        const char* file;
        bool written;
        std::string error;  // "{dir}" stands for the test's folder
        std::vector<std::string> entries;
    } cases[] = {
        {"a new file", nullptr, "a.png", true, "", {"a.png"}},
        {"an old file replaced whole",
         [](const fs::path& d) { std::ofstream(d / "a.png") << "old"; },
         "a.png",
         true,
         "",
         {"a.png"}},
        {"any case of the extension", nullptr, "A.PNG", true, "", {"A.PNG"}},
        {"a script is not a PNG",
         [](const fs::path& d) { std::ofstream(d / "s.tvs") << "quit"; },
         "s.tvs",
         false,
         "not a .png file name",
         {"s.tvs"}},
        {"nothing before .png", nullptr, ".png", false, "not a .png file name", {}},
        {"a missing folder",
         nullptr,
         "missing/a.png",
         false,
         "cannot create a file in {dir}/missing: No such file or directory",
         {}},
        {"a directory in the way",
         [](const fs::path& d) { fs::create_directory(d / "a.png"); },
         "a.png",
         false,
         "cannot put it in place: Is a directory",
         {"a.png"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path dir = dir_ / c.name;
        fs::create_directories(dir);
        if (c.setUp)
            c.setUp(dir);
        const std::string before = fs::is_regular_file(dir / c.file) ? readFile(dir / c.file) : "";
        std::string error;
        EXPECT_EQ(writePng(dir / c.file, 40, 30, kPixels, &error), c.written);
        std::string wanted = c.error;
        if (const auto at = wanted.find("{dir}"); at != std::string::npos)
            wanted.replace(at, 5, dir.string());
        EXPECT_EQ(error, wanted);
        EXPECT_EQ(folderEntries(dir), c.entries);  // no temporary file left
        if (c.written) {
            int w = 0, h = 0, channels = 0;
            unsigned char* pixels = stbi_load((dir / c.file).c_str(), &w, &h, &channels, 4);
            EXPECT_TRUE(pixels && w == 40 && h == 30);
            stbi_image_free(pixels);
        } else if (fs::is_regular_file(dir / c.file)) {
            EXPECT_EQ(readFile(dir / c.file), before);
        }
    }
}

// A link at the name is replaced by the image; the file it pointed at stays as it was.
TEST_F(PngFileTest, ALinkAtTheNameIsReplacedNotFollowed) {
    std::ofstream(dir_ / "victim.txt") << "precious";
    fs::create_symlink(dir_ / "victim.txt", dir_ / "link.png");
    std::string error;
    ASSERT_TRUE(writePng(dir_ / "link.png", 40, 30, kPixels, &error)) << error;
    EXPECT_EQ(readFile(dir_ / "victim.txt"), "precious");
    EXPECT_FALSE(fs::is_symlink(dir_ / "link.png"));
    EXPECT_TRUE(fs::is_regular_file(dir_ / "link.png"));
    EXPECT_EQ(folderEntries(dir_), (std::vector<std::string>{"link.png", "victim.txt"}));
}

// A write that fails (the disk full, a file limit) is reported, and what the name held before
// is kept.
TEST_F(PngFileTest, AWriteThatFailsIsReportedAndKeepsTheOldFile) {
    std::ofstream(dir_ / "a.png") << "old";
    // An image that does not compress below the limit.
    std::vector<unsigned char> noise(400 * 300 * 4);
    std::mt19937 random(3);
    for (unsigned char& byte : noise)
        byte = static_cast<unsigned char>(random());
    std::string error;
    bool written = true;
    {
        FileSizeLimit limit(4096);
        written = writePng(dir_ / "a.png", 400, 300, noise, &error);
    }
    EXPECT_FALSE(written);
    EXPECT_EQ(error, "writing failed: File too large");
    EXPECT_EQ(readFile(dir_ / "a.png"), "old");
    EXPECT_EQ(folderEntries(dir_), std::vector<std::string>{"a.png"});
}

}  // namespace
}  // namespace tarvel::test
