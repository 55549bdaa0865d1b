#pragma once
// The pieces of the quick reading of process-wide state (process_state.h) that each platform
// reads its own way (process_state_posix.cpp, process_state_windows.cpp).
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace tarvel::validate::state {

// `item` added to a list in `out`, after `separator` unless the list is empty.
inline void addTo(std::string& out, const char* separator, const std::string& item) {
    if (!out.empty())
        out += separator;
    out += item;
}

// A text between double quotes.
inline std::string quotedText(const std::string& text) {
    std::string out = "\"";
    out += text;
    out += '"';
    return out;
}

}  // namespace tarvel::validate::state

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
