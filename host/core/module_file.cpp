// Whether a module file holds what its headers describe: the ELF program headers and load
// segments, or the PE headers and sections. The loader maps a module's segments straight from
// its file, and touching a mapped page past the file's end kills the process (SIGBUS), so a file
// cut short is refused before the loader sees it. The headers are read as little-endian bytes,
// on every platform alike: x86-64 modules only.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/messages.h"
#include "core/module.h"
#include "core/module_bytes.h"

namespace tarvel::host::module {

namespace {

// The fields the checks read, each after checking that the file covers the part it lies in:
// a field outside the file reads as 0.
class Reader {
public:
    explicit Reader(const std::filesystem::path& file) : bytes_(file) {}
    bool good() const { return bytes_.good(); }
    std::uint64_t size() const { return bytes_.size(); }
    bool covers(std::uint64_t offset, std::uint64_t length) const {
        return bytes_.covers(offset, length);
    }
    std::uint64_t number(std::uint64_t offset, int bytes) {
        return bytes_.number(offset, bytes).value_or(0);
    }
    bool startsWith(std::string_view magic) {
        for (std::size_t i = 0; i < magic.size(); ++i) {
            if (bytes_.number(i, 1) !=
                std::optional<std::uint64_t>(static_cast<unsigned char>(magic[i])))
                return false;
        }
        return true;
    }

private:
    FileBytes bytes_;
};

// The reason for a part that ends past the file's end.
std::string cut(const std::string& part, std::uint64_t offset, std::uint64_t length,
                std::uint64_t size) {
    // A part whose end does not fit in 64 bits is past any file's end.
    const bool overflows = length > UINT64_MAX - offset;
    return fill(text::kModuleCutShort,
                {{"part", part},
                 {"end", overflows ? std::string("beyond 2^64") : std::to_string(offset + length)},
                 {"size", std::to_string(size)}});
}

// ELF64: the header, the program headers and every load segment's bytes.
std::optional<std::string> elfCutShort(Reader& r) {
    constexpr std::uint64_t kHeader = 64;
    const std::uint64_t size = r.size();
    if (!r.covers(0, 5) || r.number(4, 1) != 2)  // ELFCLASS64; the loader names any other
        return std::nullopt;
    if (!r.covers(0, kHeader))
        return cut("ELF header", 0, kHeader, size);
    const std::uint64_t phoff = r.number(32, 8);
    const std::uint64_t phentsize = r.number(54, 2);
    const std::uint64_t phnum = r.number(56, 2);
    if (phentsize < 56)       // an Elf64_Phdr
        return std::nullopt;  // malformed, not cut short: the loader says so
    if (!r.covers(phoff, phentsize * phnum))
        return cut("program headers", phoff, phentsize * phnum, size);
    for (std::uint64_t i = 0; i < phnum; ++i) {
        const std::uint64_t at = phoff + i * phentsize;
        constexpr std::uint64_t kLoad = 1;
        if (r.number(at, 4) != kLoad)
            continue;
        const std::uint64_t offset = r.number(at + 8, 8);
        const std::uint64_t filesz = r.number(at + 32, 8);
        if (!r.covers(offset, filesz))
            return cut("load segment " + std::to_string(i), offset, filesz, size);
    }
    return std::nullopt;
}

// PE: the DOS stub's pointer, the PE and optional headers, the headers' size and every
// section's raw data.
std::optional<std::string> peCutShort(Reader& r) {
    const std::uint64_t size = r.size();
    if (!r.covers(0, 0x40))
        return cut("DOS header", 0, 0x40, size);
    const std::uint64_t pe = r.number(0x3c, 4);
    constexpr std::uint64_t kFileHeader = 24;  // "PE\0\0" and the COFF header
    if (!r.covers(pe, kFileHeader))
        return cut("PE header", pe, kFileHeader, size);
    if (r.number(pe, 4) != 0x00004550)  // "PE\0\0": not a PE file; the loader says so
        return std::nullopt;
    const std::uint64_t sections = r.number(pe + 6, 2);
    const std::uint64_t optionalSize = r.number(pe + 20, 2);
    const std::uint64_t optional = pe + kFileHeader;
    if (!r.covers(optional, optionalSize))
        return cut("optional header", optional, optionalSize, size);
    if (optionalSize >= 64) {
        const std::uint64_t headers = r.number(optional + 60, 4);  // SizeOfHeaders
        if (!r.covers(0, headers))
            return cut("headers", 0, headers, size);
    }
    constexpr std::uint64_t kSection = 40;
    const std::uint64_t table = optional + optionalSize;
    if (!r.covers(table, sections * kSection))
        return cut("section table", table, sections * kSection, size);
    for (std::uint64_t i = 0; i < sections; ++i) {
        const std::uint64_t at = table + i * kSection;
        std::string name;
        for (std::uint64_t k = 0; k < 8; ++k) {
            const char c = static_cast<char>(r.number(at + k, 1));
            if (c == '\0')
                break;
            name += c >= ' ' && c <= '~' ? c : '?';
        }
        const std::uint64_t raw = r.number(at + 16, 4);
        const std::uint64_t pointer = r.number(at + 20, 4);
        if (raw != 0 && !r.covers(pointer, raw))
            return cut("section " + (name.empty() ? std::to_string(i) : name), pointer, raw, size);
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> cutShort(const std::filesystem::path& file) {
    Reader r(file);
    if (!r.good())
        return std::nullopt;  // the loader says why it cannot open it
    if (r.startsWith("\x7f"
                     "ELF"))
        return elfCutShort(r);
    if (r.startsWith("MZ"))
        return peCutShort(r);
    return std::nullopt;
}

}  // namespace tarvel::host::module
