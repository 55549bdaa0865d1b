#pragma once
// A module file read as the headers at its offsets: little-endian fields, each checked against
// the file's size, for the host's checks of a module before the loader sees it (module_file.cpp,
// module_imports.cpp). The file is outside input: nothing is read past its end, and a text is
// bounded.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>

namespace tarvel::host::module {

inline constexpr std::uint64_t kMaxNameLength = 4096;

// Little-endian fields at offsets of a file.
class FileBytes {
public:
    explicit FileBytes(const std::filesystem::path& file) : in_(file, std::ios::binary) {
        std::error_code ec;
        size_ = std::filesystem::file_size(file, ec);
        if (ec)
            in_.setstate(std::ios::failbit);
    }
    bool good() const { return static_cast<bool>(in_); }
    std::uint64_t size() const { return size_; }
    bool covers(std::uint64_t offset, std::uint64_t length) const {
        return offset <= size_ && length <= size_ - offset;
    }
    // The number of `bytes` bytes at `offset`, or nullopt where the file does not hold them.
    std::optional<std::uint64_t> number(std::uint64_t offset, int bytes) {
        if (!covers(offset, static_cast<std::uint64_t>(bytes)))
            return std::nullopt;
        unsigned char b[8] = {};
        in_.clear();
        in_.seekg(static_cast<std::streamoff>(offset));
        in_.read(reinterpret_cast<char*>(b), bytes);
        if (!in_)
            return std::nullopt;
        std::uint64_t value = 0;
        for (int i = bytes - 1; i >= 0; --i)
            value = value << 8 | b[i];
        return value;
    }
    // The NUL-terminated text at `offset`, or nullopt where it does not end within
    // kMaxNameLength bytes.
    std::optional<std::string> text(std::uint64_t offset) {
        std::string result;
        for (std::uint64_t i = 0; i < kMaxNameLength; ++i) {
            const std::optional<std::uint64_t> c = number(offset + i, 1);
            if (!c)
                return std::nullopt;
            if (*c == 0)
                return result;
            result += static_cast<char>(*c);
        }
        return std::nullopt;
    }

private:
    std::ifstream in_;
    std::uint64_t size_ = 0;
};

}  // namespace tarvel::host::module
