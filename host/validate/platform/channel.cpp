// The channel's wire form: a tag and tab-separated, escaped fields per line.
#include "validate/platform/channel.h"

#include <cstdio>
#include <limits>
#include <random>
#include <type_traits>

#include "core/numbers.h"
#include "validate/platform/process.h"

namespace tarvel::validate {

namespace {

constexpr char kLine = 'L', kLoaded = 'O', kRefused = 'R', kFault = 'F', kNote = 'N',
               kDiscovered = 'D', kTiming = 'T', kRecorded = 'M', kEnd = 'E';
constexpr char kHeader = 'K';
constexpr long long kMax = std::numeric_limits<long long>::max();
// The most of one text an event carries: a message holds several such events whole.
constexpr std::size_t kMaxText = 8 * 1024;
constexpr char kCut[] = " [cut]";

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

namespace {

void clip(std::string& text) {
    if (text.size() <= kMaxText)
        return;
    std::size_t end = kMaxText;
    // Not inside a UTF-8 sequence.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    text.resize(end);
    text += kCut;
}

}  // namespace

Event clipped(Event e) {
    std::visit(
        [](auto& event) {
            using T = std::decay_t<decltype(event)>;
            if constexpr (std::is_same_v<T, event::Fault>) {
                clip(event.message);
                clip(event.kind);
            } else if constexpr (std::is_same_v<T, event::Refused>) {
                clip(event.reason);
                clip(event.plugin);
            } else if constexpr (std::is_same_v<T, event::Note>) {
                clip(event.value);
            } else if constexpr (std::is_same_v<T, event::Discovered>) {
                for (std::string& value : event.values)
                    clip(value);
            } else if constexpr (std::is_same_v<T, event::Loaded>) {
                clip(event.plugin);
            } else if constexpr (std::is_same_v<T, event::Timing>) {
                clip(event.plugin);
                clip(event.call);
            }
        },
        e);
    return e;
}

std::string newChannelKey() {
    std::random_device random;
    std::string key;
    for (int i = 0; i < 4; ++i) {
        char part[9];
        std::snprintf(part, sizeof part, "%08x", static_cast<unsigned>(random()));
        key += part;
    }
    return key;
}

std::string seal(std::string_view key, std::uint64_t sequence, std::string_view events) {
    std::string out(1, kHeader);
    field(out, key);
    field(out, sequence);
    out += '\n';
    out += events;
    return out;
}

ChannelCheck::ChannelCheck(std::string key, long long host) : key_(std::move(key)), host_(host) {}

void ChannelCheck::message(std::string_view bytes, long long sender,
                           const std::function<void(Event)>& take) {
    if (sender != 0 && host_ != 0 && sender != host_) {
        if (!foreign_)
            foreign_ = Foreign{sender, process::commandOf(sender)};
        return;
    }
    // The header: the run's key and the next sequence number.
    const std::size_t headerEnd = bytes.find('\n');
    const std::string_view header = bytes.substr(0, headerEnd);
    const std::vector<std::string> f =
        header.size() > 2 && header[0] == kHeader && header[1] == '\t' ? fields(header.substr(2))
                                                                       : std::vector<std::string>();
    if (f.size() != 2 || f[0] != key_ || count(f[1]) != sequence_ + 1 ||
        headerEnd == std::string_view::npos) {
        ++forged_;
        return;
    }
    // Every event whole, or none of them.
    std::vector<Event> events;
    std::string_view rest = bytes.substr(headerEnd + 1);
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        std::optional<Event> event =
            end == std::string_view::npos ? std::nullopt : decode(rest.substr(0, end));
        if (!event) {
            ++forged_;
            return;
        }
        events.push_back(std::move(*event));
        rest.remove_prefix(end + 1);
    }
    if (events.empty()) {
        ++forged_;
        return;
    }
    ++sequence_;
    for (Event& e : events)
        take(std::move(e));
}

}  // namespace tarvel::validate
