#pragma once
// Opening and closing module files, and the program's own file: the only place that speaks to the
// platform's loader.
#include <filesystem>
#include <optional>
#include <string>

namespace tarvel::host::module {

// Opens the module; nullptr with *error set to the reason on failure: the loader's, or
// cutShort's for a file that does not hold what its headers describe (never given to the
// loader, which would map it and crash on the missing pages).
void* open(const std::filesystem::path& file, std::string* error);
// Why an ELF or PE file is cut short ("the file is cut short: its load segment 2 ends at byte
// 81920, the file holds 5000 bytes"); nullopt for a file whose headers it covers, and for any
// other file, which the loader judges.
std::optional<std::string> cutShort(const std::filesystem::path& file);
// The address of an exported symbol, or nullptr.
void* symbol(void* handle, const char* name);
// Closes the module. When nothing else holds it, the platform runs its static clean-up and
// unmaps it before this returns.
void close(void* handle);

// The file of the program this process runs (the loader's own record of it); `argv0` made
// absolute where the platform does not say.
std::filesystem::path programFile(const char* argv0);

}  // namespace tarvel::host::module
