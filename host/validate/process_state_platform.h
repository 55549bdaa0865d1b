#pragma once
// The pieces of the quick reading of process-wide state (process_state.h) that each platform
// reads its own way (process_state_posix.cpp, process_state_windows.cpp).
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace tarvel::validate::state::platform {

// A stream's buffering: 0 full, 1 line, 2 none (0 where the C library does not say).
int stdioMode(FILE* stream);
// This thread's own locale, or nullptr while it uses the global one.
const void* threadLocale();
// A digest of the environment's entries, that changes when one is set, replaced or removed.
std::uint64_t environmentDigest();
// The environment's entries, name and value.
std::vector<std::pair<std::string, std::string>> environment();
// A code address as its symbol and module, where the loader knows them ("none" for null).
std::string codeName(const void* address);

}  // namespace tarvel::validate::state::platform
