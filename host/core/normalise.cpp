/*
 * Rewrites log lines so that clock readings and addresses, which can differ between runs, become
 * fixed marks and transcripts can be compared. A Normaliser first applies its own literal
 * replacements, in the order they were added, and then passes the result to normaliseLine(), which
 * masks the timed prefix and after it the numbers between the sender and handle markers. Because
 * the replacements run first, one that alters a marker also decides whether the masks still find
 * it.
 */
#include "core/normalise.h"

namespace tarvel::host {

namespace {

// Takes any char, negative ones included, and ignores the locale; std::isdigit would need a cast
// first.
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isHexDigit(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The length of a well-formed timed prefix at the start of `line`, and its tag; 0 when none.
std::size_t timedPrefix(std::string_view line, std::string_view* tag) {
    // A tag that matches without a well-formed number after it does not end the search, so a
    // longer tag with the same beginning still gets its turn.
    for (std::string_view t : normalised::kTimedTags) {
        if (!line.starts_with(t))
            continue;
        std::size_t at = t.size();
        if (at < line.size() && line[at] == '-')
            ++at;
        const std::size_t digits = at;
        while (at < line.size() && isDigit(line[at]))
            ++at;
        // At least one digit and no padding zero: "0", "17" and "-0" pass, while "-" and "07" do
        // not.
        const bool number = at > digits && (line[digits] != '0' || at == digits + 1);
        if (number && line.substr(at).starts_with(normalised::kTimedEnd)) {
            *tag = t;
            return at + normalised::kTimedEnd.size();
        }
    }
    return 0;
}

// Replaces, in `out`, every number between `open` and `close` (`lead`, then at least `minDigits`
// digits, or hex digits) by the address mark.
void maskBetween(std::string& out, std::string_view open, std::string_view lead,
                 std::string_view close, std::size_t minDigits, bool hex) {
    std::string result;
    std::size_t copied = 0;
    // A failed candidate resumes one character on, so an overlapping `open` is still found.
    for (std::size_t at = out.find(open); at != std::string::npos; at = out.find(open, at + 1)) {
        const std::size_t first = at + open.size();
        if (std::string_view(out).substr(first, lead.size()) != lead)
            continue;
        std::size_t end = first + lead.size();
        while (end < out.size() && (hex ? isHexDigit(out[end]) : isDigit(out[end])))
            ++end;
        // The digit scan is greedy, so `close` must not begin with a digit of the kind scanned.
        if (end - first - lead.size() < minDigits ||
            std::string_view(out).substr(end, close.size()) != close)
            continue;
        result.append(out, copied, first - copied);
        result += normalised::kAddress;
        copied = end;
        // The loop adds 1, so the search resumes at `end`, and the closing text may serve as the
        // next opening one.
        at = end - 1;
    }
    if (copied == 0)
        return;
    result.append(out, copied);
    out = std::move(result);
}

}  // namespace

std::string maskTimedPrefix(std::string_view line) {
    std::string out;
    std::string_view tag;
    if (const std::size_t prefix = timedPrefix(line, &tag)) {
        out.reserve(line.size());
        out += tag;
        out += normalised::kClock;
        out += normalised::kTimedEnd;
        out += line.substr(prefix);
    } else {
        out = line;
    }
    return out;
}

std::string normaliseLine(std::string_view line) {
    std::string out = maskTimedPrefix(line);
    // Sender numbers shorter than kMinAddressDigits stay readable; a handle needs just one hex
    // digit after its lead.
    maskBetween(out, normalised::kSenderOpen, "", normalised::kSenderClose,
                normalised::kMinAddressDigits, false);
    maskBetween(out, normalised::kHandleOpen, normalised::kHexLead, normalised::kHandleClose, 1,
                true);
    return out;
}

Normaliser& Normaliser::replace(std::string from, std::string to) {
    // An empty `from` would match at every position, and the loop in line() would never end.
    if (!from.empty())
        replacements_.emplace_back(std::move(from), std::move(to));
    return *this;
}

std::string Normaliser::line(std::string_view line) const {
    if (replacements_.empty())
        return normaliseLine(line);
    std::string text(line);
    // Later pairs see the output of earlier ones. The search skips the inserted text, so "a" to
    // "aa" turns "ab" into "aab" and stops.
    for (const auto& [from, to] : replacements_) {
        for (std::size_t at = text.find(from); at != std::string::npos;
             at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
    }
    return normaliseLine(text);
}

std::vector<std::string> Normaliser::lines(const std::vector<std::string>& lines) const {
    std::vector<std::string> out;
    out.reserve(lines.size());
    for (const std::string& l : lines)
        out.push_back(line(l));
    return out;
}

std::string Normaliser::text(std::string_view text) const {
    std::string out;
    out.reserve(text.size());
    // Newlines are kept exactly: "a\n" gives the line "a", a newline and a last empty piece.
    for (;;) {
        const std::size_t end = text.find('\n');
        out += line(text.substr(0, end));
        if (end == std::string_view::npos)
            break;
        out += '\n';
        text.remove_prefix(end + 1);
    }
    return out;
}

}  // namespace tarvel::host
