#pragma once
// The one number grammar of the console: every command and every console variable reads its
// numbers through these two functions, so "+3", "-0.5" and "1e-3" mean the same everywhere.
//
// A number: optional blanks, an optional '+' or '-', digits with an optional fraction ("1",
// "1.", ".5", "1.25"), an optional exponent ("e" or "E", an optional sign, digits), optional
// blanks. The whole text must be consumed. "inf", "nan", hexadecimal and anything out of a
// double's finite range are refused.
//
// A float: a number read straight to the nearest float (no rounding through a double), refused
// when it lies outside a float's finite range.
//
// An integer: optional blanks, an optional '+' or '-', digits, optional blanks; no fraction and no
// exponent; within [min, max].
#include <optional>
#include <string_view>

namespace tarvel::host {

std::optional<double> parseNumber(std::string_view text);
std::optional<float> parseFloat(std::string_view text);
std::optional<long long> parseInteger(std::string_view text, long long min, long long max);

}  // namespace tarvel::host
