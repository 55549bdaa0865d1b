// Reading a file of lines (files.h).
#include "validate/platform/files.h"

#include <fstream>

namespace tarvel::validate {

std::optional<std::vector<std::string>> readLines(const std::filesystem::path& file) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec))
        return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(std::move(line));
    if (in.bad())
        return std::nullopt;
    return lines;
}

}  // namespace tarvel::validate
