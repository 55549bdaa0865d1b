#pragma once
// The message parse written out step by step as the message format describes it, reading the
// sender with a default std::istringstream. It is the yardstick for NetcodeManager::ParseMessage:
// the tests, the fuzzer and the benchmark compare the two wherever these steps are defined (a
// non-empty text in which every "[" that opens a field is closed).
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "netcode/netcode_manager.h"

namespace tarvel::netcode_reference {

struct ReferenceResult {
    NetcodeMessage message;
    // False where the steps leave the outcome open: an empty text (the content would start past
    // its end) or a field opened by "[" and never closed.
    bool defined = true;
};

inline std::string ExtractBracketed(const std::string& text, std::size_t start, std::size_t& end,
                                    bool& defined) {
    if (text.empty() || start >= text.size() || text[start] != '[') {
        return std::string();
    }
    const std::size_t close = text.find(']', start);
    end = close;
    if (close == std::string::npos) {
        defined = false;
        return std::string();
    }
    return text.substr(start + 1, close - start - 1);
}

inline ReferenceResult ParseMessage(const std::string& text) {
    ReferenceResult result;
    if (text.empty()) {
        result.defined = false;
        return result;
    }
    std::size_t end = 0;
    result.message.pluginClassName = ExtractBracketed(text, 0, end, result.defined);
    const std::string sender = ExtractBracketed(text, end + 1, end, result.defined);
    std::uint64_t address = 0;
    if (!sender.empty() && sender != "0") {
        std::istringstream stream(sender);
        stream >> address;
    }
    result.message.sender = PriWrapper(static_cast<std::uintptr_t>(address));
    if (!result.defined) {
        return result;
    }
    result.message.messageContent = text.substr(end + 1, 2147483647);
    return result;
}

// The sender number exactly as the stream reads it.
inline std::uint64_t StreamAddress(const std::string& field) {
    std::uint64_t address = 0;
    std::istringstream stream(field);
    stream >> address;
    return address;
}

}  // namespace tarvel::netcode_reference
