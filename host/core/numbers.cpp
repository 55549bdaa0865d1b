#include "core/numbers.h"

#include <algorithm>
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

// Whether a decimal (as isDecimal accepts it) is below 1 in magnitude: the decimal exponent of
// its first significant digit, plus its exponent, is negative. Tells an underflow from an
// overflow when std::from_chars says a number is out of range.
bool belowOne(std::string_view text) {
    if (!text.empty() && text.front() == '-')
        text.remove_prefix(1);
    const std::size_t e = std::min(text.find_first_of("eE"), text.size());
    const std::string_view mantissa = text.substr(0, e);
    const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
    const std::size_t first = mantissa.find_first_of("123456789");
    if (first == std::string_view::npos)
        return true;  // zero
    // The first significant digit's place: 0 for the ones, 1 for the tens, -1 for the tenths.
    const long long lead = first < point ? static_cast<long long>(point - first) - 1
                                         : -static_cast<long long>(first - point);
    long long exponent = 0;
    if (e < text.size()) {
        std::size_t j = e + 1;
        const bool negative = j < text.size() && text[j] == '-';
        if (j < text.size() && (text[j] == '+' || text[j] == '-'))
            ++j;
        for (; j < text.size(); ++j)
            exponent = std::min<long long>(exponent * 10 + (text[j] - '0'), 1'000'000'000);
        if (negative)
            exponent = -exponent;
    }
    return lead + exponent < 0;
}

// Reads a number straight to T, to the nearest value T has; see numbers.h.
template <typename T>
std::optional<T> parseDecimal(std::string_view text, NumberError* why) {
    text = trimBlanks(text);
    if (!dropPlus(text) || !isDecimal(text)) {
        if (why)
            *why = NumberError::NotANumber;
        return std::nullopt;
    }
    T value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value, std::chars_format::general);
    if (ec == std::errc::result_out_of_range && belowOne(text))
        return text.front() == '-' ? -T(0) : T(0);  // below the type's precision: the nearest
    if (ec != std::errc() || ptr != end || !std::isfinite(value)) {
        if (why)
            *why = NumberError::OutOfRange;
        return std::nullopt;
    }
    return value;
}

// The shortest text that std::from_chars reads back as the same value.
template <typename T>
std::string shortestText(T value) {
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return ec == std::errc() ? std::string(buffer, end) : std::string();
}

}  // namespace

std::optional<double> parseNumber(std::string_view text, NumberError* why) {
    return parseDecimal<double>(text, why);
}

std::optional<float> parseFloat(std::string_view text, NumberError* why) {
    return parseDecimal<float>(text, why);
}

std::string formatNumber(float value) {
    return shortestText(value);
}

std::string formatNumber(double value) {
    return shortestText(value);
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
