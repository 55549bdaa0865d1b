#pragma once
// Reading a file of lines, for the script a child plays and the reports a sanitizer leaves.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tarvel::validate {

// The lines of `file` (without their line ends); nullopt when it cannot be read or is no regular
// file (a folder opens, and would read as nothing).
std::optional<std::vector<std::string>> readLines(const std::filesystem::path& file);

}  // namespace tarvel::validate
