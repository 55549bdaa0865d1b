#include "core/numbers.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace tarvel::host {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

std::string_view trimBlanks(std::string_view text) {
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Drops a leading '+' (std::from_chars takes none); a '-' stays for from_chars to read.
// Returns false for a text that is only a sign.
bool dropPlus(std::string_view& text) {
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-')
            return false;  // one sign only
    }
    std::string_view body = text;
    if (!body.empty() && body.front() == '-')
        body.remove_prefix(1);
    return !body.empty();
}

// Whether `text` (its sign already dropped or left as '-') is digits, an optional fraction and an
// optional exponent, with at least one digit before the exponent.
bool isDecimal(std::string_view text) {
    std::size_t i = 0;
    if (i < text.size() && text[i] == '-')
        ++i;
    std::size_t digits = 0;
    while (i < text.size() && isDigit(text[i])) {
        ++i;
        ++digits;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && isDigit(text[i])) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0)
        return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            ++i;
        std::size_t exponentDigits = 0;
        while (i < text.size() && isDigit(text[i])) {
            ++i;
            ++exponentDigits;
        }
        if (exponentDigits == 0)
            return false;
    }
    return i == text.size();
}

// Reads a number straight to T; refused when it is no decimal or lies outside T's finite range.
template <typename T>
std::optional<T> parseDecimal(std::string_view text) {
    text = trimBlanks(text);
    if (!dropPlus(text) || !isDecimal(text))
        return std::nullopt;
    T value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value, std::chars_format::general);
    if (ec != std::errc() || ptr != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

}  // namespace

std::optional<double> parseNumber(std::string_view text) {
    return parseDecimal<double>(text);
}

std::optional<float> parseFloat(std::string_view text) {
    return parseDecimal<float>(text);
}

std::optional<long long> parseInteger(std::string_view text, long long min, long long max) {
    text = trimBlanks(text);
    if (!dropPlus(text))
        return std::nullopt;
    for (std::size_t i = text.front() == '-' ? 1 : 0; i < text.size(); ++i) {
        if (!isDigit(text[i]))
            return std::nullopt;
    }
    long long value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end || value < min || value > max)
        return std::nullopt;
    return value;
}

}  // namespace tarvel::host
