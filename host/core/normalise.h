#pragma once
// Transcripts that can be compared across runs. Two runs of the same script print the same lines
// except for what the process cannot repeat:
//
//   - the netcode client's timed prefix carries a process clock reading:
//         "(A: 1234)   text"  ->  "(A: #)   text"     (likewise "(C: ")
//     only a well-formed prefix at the start of a line (a signed decimal without leading zeros);
//     anything else is left as it is, so that a malformed prefix still shows;
//   - a heap address as a netcode message's sender field (what `sim message` sends):
//         "[Tarvel][140211342104224]gg"  ->  "[Tarvel][<address>]gg"
//     six digits or more, since a shorter number is one a script wrote itself (and stays);
//   - a handle's address in the host's reports of a handle of the wrong kind:
//         "handle 0x55d0c3a2b2c0 is a car"  ->  "handle <address> is a car"
//
// Tests compare transcripts through this, and the validator compares two runs through it.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarvel::host {

namespace normalised {
inline constexpr char kClock[] = "#";
inline constexpr char kAddress[] = "<address>";
// The netcode client's timed prefix: a tag, the clock reading, the end.
inline constexpr std::string_view kTimedTags[] = {"(A: ", "(C: "};
inline constexpr std::string_view kTimedEnd = ")   ";
// A netcode message's sender field opens after the class field; a report names the handle.
inline constexpr std::string_view kSenderOpen = "][";
inline constexpr std::string_view kSenderClose = "]";
inline constexpr std::size_t kMinAddressDigits = 6;
inline constexpr std::string_view kHandleOpen = "handle ";
inline constexpr std::string_view kHexLead = "0x";
inline constexpr std::string_view kHandleClose = " is ";
}  // namespace normalised

// One line with the built-in rules applied.
std::string normaliseLine(std::string_view line);
// The timed prefix's rule alone, for a test that checks the addresses it knows.
std::string maskTimedPrefix(std::string_view line);

// The built-in rules, after literal replacements of the caller's (a run's temporary host folder
// by "<host folder>", say), applied in the order they were added, every occurrence.
class Normaliser {
public:
    Normaliser& replace(std::string from, std::string to);

    std::string line(std::string_view line) const;
    std::vector<std::string> lines(const std::vector<std::string>& lines) const;
    // A whole output: each line between '\n's, the separators kept.
    std::string text(std::string_view text) const;

private:
    std::vector<std::pair<std::string, std::string>> replacements_;
};

}  // namespace tarvel::host
