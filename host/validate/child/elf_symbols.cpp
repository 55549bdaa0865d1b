// The dynamic symbol table of an ELF module, read from its file (elf_symbols.h): the section
// headers, the SHT_DYNSYM section and the string table it links to, each bounds-checked.
#include "validate/child/elf_symbols.h"

#include <cxxabi.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#if defined(__has_include)
#if __has_include(<elf.h>)
#include <elf.h>
#define TARVEL_HAVE_ELF_H 1
#endif
#endif

namespace tarvel::validate {

#if defined(TARVEL_HAVE_ELF_H)

namespace {

std::string demangled(const char* name) {
    int status = 0;
    char* text = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    std::string out = status == 0 && text ? text : name;
    std::free(text);
    return out;
}

template <typename T>
bool readAt(const std::string& bytes, std::uint64_t offset, T* out) {
    if (offset > bytes.size() || bytes.size() - offset < sizeof(T))
        return false;
    std::memcpy(out, bytes.data() + offset, sizeof(T));
    return true;
}

}  // namespace

std::vector<std::string> uniqueSymbols(const std::filesystem::path& file) {
    std::vector<std::string> out;
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Elf64_Ehdr header{};
    if (!readAt(bytes, 0, &header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_shentsize != sizeof(Elf64_Shdr))
        return out;
    auto section = [&](std::uint64_t index, Elf64_Shdr* s) {
        return index < header.e_shnum &&
               readAt(bytes, header.e_shoff + index * sizeof(Elf64_Shdr), s);
    };
    for (std::uint64_t i = 0; i < header.e_shnum; ++i) {
        Elf64_Shdr symbols{}, strings{};
        if (!section(i, &symbols) || symbols.sh_type != SHT_DYNSYM ||
            symbols.sh_entsize != sizeof(Elf64_Sym) || !section(symbols.sh_link, &strings))
            continue;
        for (std::uint64_t n = 0; n < symbols.sh_size / sizeof(Elf64_Sym); ++n) {
            Elf64_Sym sym{};
            if (!readAt(bytes, symbols.sh_offset + n * sizeof(Elf64_Sym), &sym))
                break;
            if (ELF64_ST_BIND(sym.st_info) != STB_GNU_UNIQUE || sym.st_shndx == SHN_UNDEF ||
                sym.st_name >= strings.sh_size)
                continue;
            const std::uint64_t at = strings.sh_offset + sym.st_name;
            if (at >= bytes.size())
                continue;
            const std::size_t limit = bytes.size() - at;
            const std::size_t length = strnlen(bytes.data() + at, limit);
            if (length == limit)
                continue;
            out.push_back(demangled(bytes.data() + at));
        }
    }
    return out;
}

#else

std::vector<std::string> uniqueSymbols(const std::filesystem::path&) {
    return {};
}

#endif

}  // namespace tarvel::validate
