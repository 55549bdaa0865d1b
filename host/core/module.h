#pragma once
// Opening and closing module files, and the program's own file: the only place that speaks to the
// platform's loader.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tarvel::host::module {

// Opens the module; nullptr with *error set to the reason on failure: the loader's, or that of a
// check the loader is never given the module past: cutShort's for a file that does not hold what
// its headers describe (the loader would map it and crash on the missing pages), and (on
// Windows) unresolvedImports'.
void* open(const std::filesystem::path& file, std::string* error);
// Why an ELF or PE file is cut short ("the file is cut short: its load segment 2 ends at byte
// 81920, the file holds 5000 bytes"); nullopt for a file whose headers it covers, and for any
// other file, which the loader judges.
std::optional<std::string> cutShort(const std::filesystem::path& file);
// What a PE module imports, read from its file (on every platform alike): each DLL in the
// order of its import table, with the functions it names and the ordinals it takes by number.
// Delay-loaded imports are not among them (they bind at their first call, not at the load).
struct Import {
    std::string dll;
    std::vector<std::string> names;
    std::vector<unsigned> ordinals;
};
// nullopt for a file that is no PE32+ file, or whose import table cannot be read (the loader
// judges it); an empty list for one that imports nothing.
std::optional<std::vector<Import>> readImports(const std::filesystem::path& file);

#ifdef _WIN32
// Why the module's imports would not resolve against the DLLs it would load with (those loaded
// already, then the module's own folder, the program's and the system's, as open loads it):
// each DLL that is not found and each function a DLL does not export, named; nullopt when every
// import resolves, or the file is one readImports cannot read.
std::optional<std::string> unresolvedImports(const std::filesystem::path& file);
#endif

// The address of an exported symbol, or nullptr.
void* symbol(void* handle, const char* name);
// Closes the module. When nothing else holds it, the platform runs its static clean-up and
// unmaps it before this returns.
void close(void* handle);

// The file of the program this process runs (the loader's own record of it); `argv0` made
// absolute where the platform does not say.
std::filesystem::path programFile(const char* argv0);

}  // namespace tarvel::host::module
