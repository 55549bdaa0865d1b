// What a PE module imports, read from its file, and (on Windows) whether each import resolves
// against the DLLs the loader would bind it to. Windows refuses to load a module whose imported
// function a DLL does not export; Wine binds it to a stub and loads the module, which then fails
// at the first call, far from the cause. So the host asks first, and refuses such a module with
// one line naming what is missing, before the loader sees it.
//
// Index of this file:
// [SECTION] Reading the import table
// [SECTION] Resolving the imports (Windows)
#include <cstdint>
#include <fstream>
#include <string>
#include <system_error>

#include "core/messages.h"
#include "core/module.h"
#include "core/module_bytes.h"
#include "core/paths.h"

#ifdef _WIN32
#include "core/windows_api.h"
#endif

namespace tarvel::host::module {

namespace {

//-----------------------------------------------------------------------------
// [SECTION] Reading the import table
//-----------------------------------------------------------------------------
// The file is outside input: every offset is checked against its size, and the counts are
// bounded far above what any real module has, so that no file makes the host read for long.
constexpr std::uint64_t kMaxDlls = 4096;
constexpr std::uint64_t kMaxFunctionsPerDll = 65536;

struct Section {
    std::uint64_t address, virtualSize, rawSize, rawOffset;
};

// The file offset of a relative virtual address, or nullopt where no section's data holds it.
std::optional<std::uint64_t> fileOffset(const std::vector<Section>& sections, std::uint64_t rva) {
    for (const Section& s : sections) {
        const std::uint64_t extent = s.virtualSize != 0 ? s.virtualSize : s.rawSize;
        if (rva >= s.address && rva - s.address < extent && rva - s.address < s.rawSize)
            return s.rawOffset + (rva - s.address);
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::vector<Import>> readImports(const std::filesystem::path& file) {
    FileBytes f(file);
    if (!f.good())
        return std::nullopt;
    const auto mz = f.number(0, 2);
    if (!mz || *mz != 0x5a4d)  // "MZ"
        return std::nullopt;
    const auto pe = f.number(0x3c, 4);
    if (!pe || f.number(*pe, 4) != std::optional<std::uint64_t>(0x00004550))  // "PE\0\0"
        return std::nullopt;
    const auto sectionCount = f.number(*pe + 6, 2);
    const auto optionalSize = f.number(*pe + 20, 2);
    const std::uint64_t optional = *pe + 24;
    constexpr std::uint64_t kPe32Plus = 0x20b;
    if (!sectionCount || !optionalSize || f.number(optional, 2) != kPe32Plus)
        return std::nullopt;
    // The import table: the second entry of the data directories.
    const auto directories = f.number(optional + 108, 4);
    if (!directories || *directories < 2 || *optionalSize < 112 + 2 * 8)
        return std::nullopt;
    const auto importRva = f.number(optional + 112 + 8, 4);
    if (!importRva)
        return std::nullopt;

    std::vector<Section> sections;
    for (std::uint64_t i = 0; i < *sectionCount; ++i) {
        const std::uint64_t at = optional + *optionalSize + i * 40;
        const auto virtualSize = f.number(at + 8, 4);
        const auto address = f.number(at + 12, 4);
        const auto rawSize = f.number(at + 16, 4);
        const auto rawOffset = f.number(at + 20, 4);
        if (!virtualSize || !address || !rawSize || !rawOffset)
            return std::nullopt;
        sections.push_back({*address, *virtualSize, *rawSize, *rawOffset});
    }

    std::vector<Import> imports;
    if (*importRva == 0)
        return imports;
    const std::optional<std::uint64_t> table = fileOffset(sections, *importRva);
    if (!table)
        return std::nullopt;
    for (std::uint64_t d = 0;; ++d) {
        if (d == kMaxDlls)
            return std::nullopt;
        // An import descriptor: the name table, a time stamp, the forwarder chain, the DLL's
        // name, the address table; all zero ends the table.
        const std::uint64_t at = *table + d * 20;
        const auto nameTable = f.number(at, 4);
        const auto nameRva = f.number(at + 12, 4);
        const auto addressTable = f.number(at + 16, 4);
        if (!nameTable || !nameRva || !addressTable)
            return std::nullopt;
        if (*nameTable == 0 && *nameRva == 0 && *addressTable == 0)
            break;
        const std::optional<std::uint64_t> nameAt = fileOffset(sections, *nameRva);
        const std::optional<std::string> dll = nameAt ? f.text(*nameAt) : std::nullopt;
        // The name table lists what is imported; without one, the address table does, as the
        // file holds it before the loader binds it.
        const std::optional<std::uint64_t> thunks =
            fileOffset(sections, *nameTable != 0 ? *nameTable : *addressTable);
        if (!dll || dll->empty() || !thunks)
            return std::nullopt;
        Import import{*dll, {}, {}};
        for (std::uint64_t t = 0;; ++t) {
            if (t == kMaxFunctionsPerDll)
                return std::nullopt;
            const auto thunk = f.number(*thunks + t * 8, 8);
            if (!thunk)
                return std::nullopt;
            if (*thunk == 0)
                break;
            constexpr std::uint64_t kByOrdinal = std::uint64_t{1} << 63;
            if (*thunk & kByOrdinal) {
                import.ordinals.push_back(static_cast<unsigned>(*thunk & 0xffff));
                continue;
            }
            // A hint (two bytes), then the name.
            const std::optional<std::uint64_t> hint = fileOffset(sections, *thunk & 0x7fffffff);
            const std::optional<std::string> name = hint ? f.text(*hint + 2) : std::nullopt;
            if (!name || name->empty())
                return std::nullopt;
            import.names.push_back(*name);
        }
        imports.push_back(std::move(import));
    }
    return imports;
}

#ifdef _WIN32

//-----------------------------------------------------------------------------
// [SECTION] Resolving the imports (Windows)
//-----------------------------------------------------------------------------
namespace {

// At most this many missing functions are named; the rest are counted.
constexpr std::size_t kNamedAtMost = 16;

// A DLL the module imports, as the loader would bind it: the copy loaded already, else the one
// found where open's search flags look (the module's folder, then the program's and the
// system's). A DLL found on disk is mapped without running its code or binding its own imports,
// only to ask for its exports, and unmapped again.
class Dependency {
public:
    Dependency(const std::filesystem::path& moduleFolder, const std::string& dll) {
        const std::wstring name = wideFromText(dll);
        handle_ = GetModuleHandleW(name.c_str());
        if (handle_)
            return;
        const std::filesystem::path beside = moduleFolder / pathFromText(dll);
        std::error_code ec;
        if (std::filesystem::is_regular_file(beside, ec))
            handle_ =
                LoadLibraryExW(beside.wstring().c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES);
        if (!handle_)
            handle_ =
                LoadLibraryExW(name.c_str(), nullptr,
                               DONT_RESOLVE_DLL_REFERENCES | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
        mapped_ = handle_ != nullptr;
    }
    ~Dependency() {
        if (mapped_)
            FreeLibrary(handle_);
    }
    Dependency(const Dependency&) = delete;
    Dependency& operator=(const Dependency&) = delete;

    bool found() const { return handle_ != nullptr; }
    bool exports(const char* name) const { return GetProcAddress(handle_, name) != nullptr; }
    bool exports(unsigned ordinal) const {
        return GetProcAddress(handle_, MAKEINTRESOURCEA(ordinal)) != nullptr;
    }

private:
    HMODULE handle_ = nullptr;
    bool mapped_ = false;
};

// Names joined with ", ", at most kNamedAtMost of them and the count of the rest.
std::string listed(const std::vector<std::string>& names) {
    std::string shown;
    for (std::size_t i = 0; i < names.size() && i < kNamedAtMost; ++i)
        shown += (i ? ", " : "") + names[i];
    if (names.size() <= kNamedAtMost)
        return shown;
    return fill(text::kAndMore,
                {{"shown", shown}, {"more", std::to_string(names.size() - kNamedAtMost)}});
}

}  // namespace

std::optional<std::string> unresolvedImports(const std::filesystem::path& file) {
    const std::optional<std::vector<Import>> imports = readImports(file);
    if (!imports)
        return std::nullopt;
    std::vector<std::string> parts;
    for (const Import& import : *imports) {
        const Dependency dependency(file.parent_path(), import.dll);
        if (!dependency.found()) {
            parts.push_back(fill(text::kImportDllNotFound, {{"dll", import.dll}}));
            continue;
        }
        std::vector<std::string> missing;
        for (const std::string& name : import.names) {
            if (!dependency.exports(name.c_str()))
                missing.push_back(name);
        }
        for (unsigned ordinal : import.ordinals) {
            if (!dependency.exports(ordinal))
                missing.push_back(
                    fill(text::kImportOrdinal, {{"ordinal", std::to_string(ordinal)}}));
        }
        if (!missing.empty())
            parts.push_back(
                fill(text::kImportMissing, {{"dll", import.dll}, {"functions", listed(missing)}}));
    }
    if (parts.empty())
        return std::nullopt;
    std::string joined;
    for (const std::string& part : parts)
        joined += (joined.empty() ? "" : "; ") + part;
    return fill(text::kImportsUnresolved, {{"missing", joined}});
}

#endif

}  // namespace tarvel::host::module
