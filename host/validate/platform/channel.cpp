// The channel's wire form: a tag and tab-separated, escaped fields per line.
#include "validate/platform/channel.h"

#include <limits>

#include "core/numbers.h"

namespace tarvel::validate {

namespace {

constexpr char kLine = 'L', kLoaded = 'O', kRefused = 'R', kFault = 'F', kNote = 'N',
               kDiscovered = 'D', kTiming = 'T', kRecorded = 'M', kEnd = 'E';
constexpr long long kMax = std::numeric_limits<long long>::max();

void field(std::string& out, std::string_view text) {
    out += '\t';
    for (char c : text) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += c;
        }
    }
}

void field(std::string& out, std::uint64_t number) {
    field(out, std::to_string(number));
}

std::vector<std::string> fields(std::string_view line) {
    std::vector<std::string> out;
    std::string current;
    bool escaped = false;
    for (char c : line) {
        if (escaped) {
            current += c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c;
            escaped = false;
        } else if (c == '\\') {
            escaped = true;
        } else if (c == '\t') {
            out.push_back(std::move(current));
            current.clear();
        } else {
            current += c;
        }
    }
    out.push_back(std::move(current));
    return out;
}

std::optional<std::uint64_t> count(const std::string& text) {
    std::optional<long long> n = host::parseInteger(text, 0, kMax);
    if (!n)
        return std::nullopt;
    return static_cast<std::uint64_t>(*n);
}

}  // namespace

std::string encode(const Event& e) {
    std::string out;
    if (const auto* line = std::get_if<event::Line>(&e)) {
        out += kLine;
        field(out, line->index);
    } else if (const auto* loaded = std::get_if<event::Loaded>(&e)) {
        out += kLoaded;
        field(out, loaded->plugin);
    } else if (const auto* refused = std::get_if<event::Refused>(&e)) {
        out += kRefused;
        field(out, refused->plugin);
        field(out, refused->reason);
    } else if (const auto* fault = std::get_if<event::Fault>(&e)) {
        out += kFault;
        field(out, fault->rule);
        field(out, fault->kind);
        field(out, fault->message);
        field(out, fault->line);
        field(out, fault->warning ? 1 : 0);
    } else if (const auto* note = std::get_if<event::Note>(&e)) {
        out += kNote;
        field(out, note->key);
        field(out, note->value);
    } else if (const auto* found = std::get_if<event::Discovered>(&e)) {
        out += kDiscovered;
        field(out, found->what);
        for (const std::string& value : found->values)
            field(out, value);
    } else if (const auto* timing = std::get_if<event::Timing>(&e)) {
        out += kTiming;
        field(out, timing->plugin);
        field(out, timing->call);
        field(out, timing->count);
        field(out, timing->totalMicros);
        field(out, timing->maxMicros);
        field(out, timing->minMicros);
    } else if (const auto* recorded = std::get_if<event::Recorded>(&e)) {
        out += kRecorded;
        field(out, recorded->line);
    } else if (const auto* end = std::get_if<event::End>(&e)) {
        out += kEnd;
        field(out, end->linesRun);
        field(out, end->linesFailed);
        field(out, end->lines);
        field(out, end->quit ? 1 : 0);
    }
    out += '\n';
    return out;
}

std::optional<Event> decode(std::string_view line) {
    if (line.size() < 2 || line[1] != '\t')
        return std::nullopt;
    const std::vector<std::string> f = fields(line.substr(2));
    auto number = [&](std::size_t i) { return i < f.size() ? count(f[i]) : std::nullopt; };
    switch (line[0]) {
        case kLine:
            if (auto index = number(0); index && f.size() == 1)
                return event::Line{*index};
            break;
        case kLoaded:
            if (f.size() == 1)
                return event::Loaded{f[0]};
            break;
        case kRefused:
            if (f.size() == 2)
                return event::Refused{f[0], f[1]};
            break;
        case kFault:
            if (auto at = number(3), warning = number(4); at && warning && f.size() == 5)
                return event::Fault{f[0], f[1], f[2], *at, *warning != 0};
            break;
        case kNote:
            if (f.size() == 2)
                return event::Note{f[0], f[1]};
            break;
        case kDiscovered:
            if (!f.empty())
                return event::Discovered{f[0], std::vector<std::string>(f.begin() + 1, f.end())};
            break;
        case kTiming: {
            auto n = number(2), total = number(3), most = number(4), least = number(5);
            if (n && total && most && least && f.size() == 6)
                return event::Timing{f[0], f[1], *n, *total, *most, *least};
            break;
        }
        case kRecorded:
            if (f.size() == 1)
                return event::Recorded{f[0]};
            break;
        case kEnd: {
            auto run = number(0), failed = number(1), lines = number(2), quit = number(3);
            if (run && failed && lines && quit && f.size() == 4)
                return event::End{*run, *failed, *lines, *quit != 0};
            break;
        }
        default:
            break;
    }
    return std::nullopt;
}

void EventReader::feed(std::string_view bytes,
                       const std::function<void(std::optional<Event>)>& take) {
    pending_.append(bytes);
    std::size_t start = 0;
    for (std::size_t end; (end = pending_.find('\n', start)) != std::string::npos;
         start = end + 1) {
        take(decode(std::string_view(pending_).substr(start, end - start)));
    }
    pending_.erase(0, start);
}

}  // namespace tarvel::validate
