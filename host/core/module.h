#pragma once
// Opening and closing module files, and the program's own file: the only place that speaks to the
// platform's loader.
#include <filesystem>
#include <string>

namespace tarvel::host::module {

// Opens the module; nullptr with *error set to the loader's reason on failure.
void* open(const std::filesystem::path& file, std::string* error);
// The address of an exported symbol, or nullptr.
void* symbol(void* handle, const char* name);
// Closes the module. When nothing else holds it, the platform runs its static clean-up and
// unmaps it before this returns.
void close(void* handle);

// The file of the program this process runs (the loader's own record of it); `argv0` made
// absolute where the platform does not say.
std::filesystem::path programFile(const char* argv0);

}  // namespace tarvel::host::module
