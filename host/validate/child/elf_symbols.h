#pragma once
// Reading a module file's dynamic symbols, to explain a module that stays mapped after its
// unload: a symbol of GNU "unique" binding (STB_GNU_UNIQUE, what GCC gives the static locals of
// inline functions and template statics unless built with -fno-gnu-unique) makes the loader keep
// the module for good.
#include <filesystem>
#include <string>
#include <vector>

namespace tarvel::validate {

// The module's defined dynamic symbols of unique binding, demangled, in file order; empty for a
// file that is not a 64-bit ELF module or has none.
std::vector<std::string> uniqueSymbols(const std::filesystem::path& file);

}  // namespace tarvel::validate
