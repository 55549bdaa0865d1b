#pragma once
// The files tarvel-host writes for the user (an image, a trace, a report, a script, a history):
// written whole or not at all, and never through a link.
//
// A ReplacingFile writes into a temporary file it creates in the same folder as the file asked
// for (a new name, created exclusively), then renames it over that name: a reader never sees a
// half-written file, a symbolic link at that name is replaced rather than followed (so the file
// it points at stays as it was), and a failed write, close or rename leaves the name as it was
// and says why. One object per file.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tarvel::files {

class ReplacingFile {
public:
    ReplacingFile() = default;
    // Removes the temporary file unless commit() succeeded.
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // Creates the temporary file beside `file`; false with one line in *error when it cannot.
    bool open(const std::filesystem::path& file, std::string* error);
    // Buffered; the first failure is kept and reported by commit().
    void write(const void* data, std::size_t size);
    void write(std::string_view text) { write(text.data(), text.size()); }
    // Writes what is buffered, closes and renames the temporary file to the name asked for;
    // false with one line in *error when any of that (or an earlier write) failed.
    bool commit(std::string* error);

private:
    void flush();
    void writeOut(const unsigned char* data, std::size_t size);
    void fail(const char* what);
    void discard();

    std::filesystem::path file_;
    std::filesystem::path temporary_;
    int fd_ = -1;
    std::vector<unsigned char> buffer_;
    std::string error_;  // the first failure, as the line commit() reports
};

// Whether `file`'s name ends in `extension` (".png", any case) with something before it.
bool namedAs(const std::filesystem::path& file, std::string_view extension);

}  // namespace tarvel::files
