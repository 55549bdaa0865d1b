// The report (report.h): lines for people, JSON and JUnit for tools.
#include "validate/parent/report.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "core/messages.h"
#include "files/replacing_file.h"
#include "validate/parent/messages.h"

namespace tarvel::validate {

namespace {

using host::fill;

// The length of the well-formed UTF-8 sequence at the start of `s` (a character past U+007F), or
// 0 when none is there (a stray byte, a sequence cut short, an overlong or surrogate form).
std::size_t utf8Length(std::string_view s) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    unsigned min = 0, code = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, min = 0x80, code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, min = 0x800, code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, min = 0x10000, code = lead & 0x07;
    } else {
        return 0;
    }
    if (s.size() < length)
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (byte(i) & 0x3F);
    }
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

// Text as it is, UTF-8 characters among it; what is no character (a control, a stray byte) is
// written by `escape`.
template <typename Escape>
std::string keepText(std::string_view s, Escape&& escape) {
    std::string out;
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 0x80) {
            if (const std::size_t n = utf8Length(s.substr(i))) {
                out.append(s.substr(i, n));
                i += n;
                continue;
            }
        }
        escape(out, c);
        ++i;
    }
    return out;
}

std::string jsonString(std::string_view s) {
    return "\"" +
           keepText(s,
                    [](std::string& out, unsigned char c) {
                        switch (c) {
                            case '"':
                                out += "\\\"";
                                return;
                            case '\\':
                                out += "\\\\";
                                return;
                            case '\n':
                                out += "\\n";
                                return;
                            case '\t':
                                out += "\\t";
                                return;
                            default:
                                break;
                        }
                        if (c < 0x20 || c == 0x7f) {
                            char u[8];
                            std::snprintf(u, sizeof u, "\\u%04x", c);
                            out += u;
                        } else if (c >= 0x80) {
                            out += "\\ufffd";  // a byte that is no character
                        } else {
                            out += static_cast<char>(c);
                        }
                    }) +
           "\"";
}

std::string xmlText(std::string_view s) {
    return keepText(s, [](std::string& out, unsigned char c) {
        switch (c) {
            case '<':
                out += "&lt;";
                return;
            case '>':
                out += "&gt;";
                return;
            case '&':
                out += "&amp;";
                return;
            case '"':
                out += "&quot;";
                return;
            default:
                break;
        }
        // XML holds no control character (but tab and line ends) and no stray byte: named.
        if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c >= 0x7f) {
            char u[12];
            std::snprintf(u, sizeof u, "\\x%02x", c);
            out += u;
        } else {
            out += static_cast<char>(c);
        }
    });
}

std::string nameOf(const Outcome& o, int rounds) {
    if (rounds <= 1)
        return o.name;
    return fill(text::kRoundName, {{"name", o.name},
                                   {"round", std::to_string(o.round + 1)},
                                   {"rounds", std::to_string(rounds)}});
}

// Written whole or not at all, never through a link.
bool finish(const std::filesystem::path& file, const std::ostringstream& out) {
    files::ReplacingFile replacing;
    std::string error;
    if (!replacing.open(file, &error))
        return false;
    replacing.write(out.str());
    return replacing.commit(&error);
}

}  // namespace

const char* statusName(Status status) {
    switch (status) {
        case Status::Passed:
            return "PASSED";
        case Status::Warning:
            return "WARNING";
        case Status::Skipped:
            return "SKIPPED";
        case Status::Failed:
            return "FAILED";
        case Status::Crashed:
            return "CRASHED";
    }
    return "?";
}

std::string secondsText(double s) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", s);
    return text;
}

std::vector<std::string> outcomeLines(const Outcome& o, int rounds) {
    std::vector<std::string> lines;
    lines.push_back(fill(text::kCheckLine, {{"status", statusName(o.status)},
                                            {"name", nameOf(o, rounds)},
                                            {"seconds", secondsText(o.seconds)}}));
    // A pass says something only where part of it was not measured (Windows).
    if (o.status != Status::Passed || !o.message.empty())
        lines.push_back(fill(text::kDetailLine, {{"message", o.message}}));
    if (!o.repro.empty()) {
        lines.push_back(fill(
            text::kReproLine,
            {{"file", o.repro},
             {"lines", std::to_string(o.reproLines) + (o.reproLines == 1 ? " line" : " lines")}}));
        lines.push_back(fill(text::kReproCommand, {{"command", o.command}}));
    }
    return lines;
}

std::vector<std::string> summaryLines(const Report& report) {
    long long events = 0;
    double seconds = 0;
    int passed = 0, failed = 0;
    std::vector<std::string> warned, skipped;
    for (const Outcome& o : report.outcomes) {
        events += o.events;
        seconds += o.seconds;
        passed += o.status == Status::Passed;
        failed += o.status == Status::Failed || o.status == Status::Crashed;
        auto note = [&](std::vector<std::string>& names) {
            if (std::find(names.begin(), names.end(), o.name) == names.end())
                names.push_back(o.name);
        };
        if (o.status == Status::Warning)
            note(warned);
        if (o.status == Status::Skipped)
            note(skipped);
    }
    auto join = [](const std::vector<std::string>& names) {
        std::string out;
        for (const std::string& n : names)
            out += (out.empty() ? "" : ", ") + n;
        return out;
    };
    std::string rest;
    if (!warned.empty())
        rest += fill(text::kSummaryNamed, {{"status", "warnings"}, {"names", join(warned)}});
    if (!skipped.empty())
        rest += fill(text::kSummaryNamed, {{"status", "skipped"}, {"names", join(skipped)}});
    char rate[32];
    std::snprintf(rate, sizeof rate, "%.0f",
                  seconds > 0 ? static_cast<double>(events) / seconds : 0.0);
    return {fill(text::kEventsLine, {{"events", std::to_string(events)},
                                     {"seconds", secondsText(seconds)},
                                     {"rate", rate}}),
            fill(text::kSummary, {{"passed", std::to_string(passed)},
                                  {"failed", std::to_string(failed)},
                                  {"rest", rest}})};
}

int exitStatus(const Report& report) {
    return std::any_of(report.outcomes.begin(), report.outcomes.end(),
                       [](const Outcome& o) {
                           return o.status == Status::Failed || o.status == Status::Crashed;
                       })
               ? 1
               : 0;
}

bool writeJson(const std::filesystem::path& file, const Report& report) {
    long long events = 0;
    double total = 0;
    for (const Outcome& o : report.outcomes) {
        events += o.events;
        total += o.seconds;
    }
    std::ostringstream out;
    // Seeds as strings: a 64-bit seed is more than a JSON reader's double holds exactly.
    out << "{\"plugin\": " << jsonString(report.plugin)
        << ", \"seed\": " << jsonString(std::to_string(report.seed))
        << ", \"strictness\": " << report.strictness << ", \"rounds\": " << report.rounds
        << ", \"events\": " << events << ", \"seconds\": " << secondsText(total)
        << ", \"checks\": [";
    for (std::size_t i = 0; i < report.outcomes.size(); ++i) {
        const Outcome& o = report.outcomes[i];
        out << (i ? ",\n  " : "\n  ") << "{\"name\": " << jsonString(o.name)
            << ", \"round\": " << o.round + 1
            << ", \"status\": " << jsonString(statusName(o.status))
            << ", \"seconds\": " << secondsText(o.seconds)
            << ", \"message\": " << jsonString(o.message)
            << ", \"seed\": " << jsonString(std::to_string(o.seed))
            << ", \"repro\": " << (o.repro.empty() ? "null" : jsonString(o.repro))
            << ", \"command\": " << (o.command.empty() ? "null" : jsonString(o.command))
            << ", \"events\": " << o.events << ", \"notes\": [";
        for (std::size_t n = 0; n < o.notes.size(); ++n)
            out << (n ? ", " : "") << jsonString(o.notes[n]);
        out << "]}";
    }
    out << "\n]}\n";
    return finish(file, out);
}

bool writeJunit(const std::filesystem::path& file, const Report& report) {
    int failures = 0, errors = 0, skipped = 0;
    double total = 0;
    for (const Outcome& o : report.outcomes) {
        failures += o.status == Status::Failed;
        errors += o.status == Status::Crashed;
        skipped += o.status == Status::Skipped;
        total += o.seconds;
    }
    std::ostringstream out;
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<testsuites>\n<testsuite name=\"validate " << xmlText(report.plugin) << "\" tests=\""
        << report.outcomes.size() << "\" failures=\"" << failures << "\" errors=\"" << errors
        << "\" skipped=\"" << skipped << "\" time=\"" << secondsText(total) << "\">\n"
        << "  <properties><property name=\"seed\" value=\"" << report.seed << "\"/></properties>\n";
    for (const Outcome& o : report.outcomes) {
        out << "  <testcase classname=\"validate." << xmlText(report.plugin) << "\" name=\""
            << xmlText(nameOf(o, report.rounds)) << "\" time=\"" << secondsText(o.seconds) << "\"";
        const std::string message = xmlText(o.message);
        switch (o.status) {
            case Status::Passed:
                out << "/>\n";
                continue;
            case Status::Failed:
                out << "><failure message=\"" << message << "\"/>";
                break;
            case Status::Crashed:
                out << "><error message=\"" << message << "\"/>";
                break;
            case Status::Skipped:
                out << "><skipped message=\"" << message << "\"/>";
                break;
            case Status::Warning:
                out << "><system-out>WARNING: " << message << "</system-out>";
                break;
        }
        out << "</testcase>\n";
    }
    out << "</testsuite>\n</testsuites>\n";
    return finish(file, out);
}

}  // namespace tarvel::validate
