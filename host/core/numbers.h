#pragma once
// The one number grammar of the console: every command, every console variable and every
// command-line option reads its numbers through these functions, so "+3", "-0.5" and "1e-3" mean
// the same everywhere; and the one way numbers are written back as text.
//
// A number: optional blanks, an optional '+' or '-', digits with an optional fraction ("1",
// "1.", ".5", "1.25"), an optional exponent ("e" or "E", an optional sign, digits), optional
// blanks. The whole text must be consumed. "inf", "nan" and hexadecimal are no numbers.
//
// parseNumber reads a number to the nearest double, parseFloat straight to the nearest float (no
// rounding through a double, which could round twice). A number too large for the type (beyond
// its finite range once rounded) is refused as out of range; one too small for the type's
// precision reads as a zero of its sign, the nearest value the type has.
//
// An integer: optional blanks, an optional '+' or '-', digits, optional blanks; no fraction and no
// exponent; within [min, max].
#include <optional>
#include <string>
#include <string_view>

namespace tarvel::host {

// Why a text was refused as a number.
enum class NumberError {
    NotANumber,  // not in the grammar at all ("abc", "inf", "0x10", "")
    OutOfRange,  // a number, but beyond the finite range of the type ("1e39" for a float)
};

std::optional<double> parseNumber(std::string_view text, NumberError* why = nullptr);
std::optional<float> parseFloat(std::string_view text, NumberError* why = nullptr);
std::optional<long long> parseInteger(std::string_view text, long long min, long long max);

// The shortest text that reads back as the same value ("0.1", "3", "-2.5", "1e+30"), so that a
// transcript tells apart two values that differ in their last bit. Infinities and NaN are written
// "inf", "-inf" and "nan" (which no reader above takes back).
std::string formatNumber(float value);
std::string formatNumber(double value);

}  // namespace tarvel::host
