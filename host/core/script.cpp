#include "core/script.h"

#include <string>
#include <utility>

#include "core/console.h"
#include "core/internal.h"
#include "core/messages.h"

namespace tarvel::host {

namespace {

std::string_view trimEnd(std::string_view line) {
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r'))
        line.remove_suffix(1);
    return line;
}

}  // namespace

bool ScriptRunner::hasCommand(std::string_view line) {
    std::size_t first = line.find_first_not_of(" \t\r");
    return first != std::string_view::npos && line.substr(first, 2) != "//";
}

int ScriptRunner::runLine(std::string_view line) {
    constexpr std::string_view kByteOrderMark = "\xef\xbb\xbf";
    // The exchange clears first_ even when this line proves blank, so a mark is looked for once
    // per runner.
    if (std::exchange(first_, false) && line.starts_with(kByteOrderMark))
        line.remove_prefix(kByteOrderMark.size());
    if (quit_ || !hasCommand(line))
        return 0;
    ++total_;
    host_.log(std::string(text::kEchoPrefix) + std::string(trimEnd(line)));
    const ExecuteResult result = host_.execute(line);
    if (result.quit)
        quit_ = true;
    if (result.ok)
        return 0;
    ++failed_;
    return 1;
}

ScriptRunner::Read ScriptRunner::readLine(std::istream& in, std::string& line) {
    line.clear();
    std::streambuf* buffer = in.rdbuf();
    if (!in.good() || buffer == nullptr)
        return Read::End;
    using traits = std::char_traits<char>;
    for (;;) {
        const traits::int_type c = buffer->sbumpc();
        if (traits::eq_int_type(c, traits::eof())) {
            in.setstate(std::ios::eofbit);
            return line.empty() ? Read::End : Read::Line;
        }
        if (traits::to_char_type(c) == '\n')
            return Read::Line;
        if (line.size() == kMaxLineBytes)
            return Read::TooLong;
        line.push_back(traits::to_char_type(c));
    }
}

std::string ScriptRunner::readScript(std::istream& in) {
    std::string text;
    std::streambuf* buffer = in.rdbuf();
    if (!in.good() || buffer == nullptr)
        return text;
    char chunk[64 * 1024];
    std::size_t lineBytes = 0;  // of the line being read, so far
    for (;;) {
        const std::streamsize n = buffer->sgetn(chunk, sizeof chunk);
        if (n <= 0)
            break;
        for (std::streamsize i = 0; i < n; ++i) {
            lineBytes = chunk[i] == '\n' ? 0 : lineBytes + 1;
            if (lineBytes > kMaxLineBytes) {
                text.append(chunk, static_cast<std::size_t>(i) + 1);
                return text;  // run() reads this line as too long and stops
            }
        }
        text.append(chunk, static_cast<std::size_t>(n));
    }
    return text;
}

int ScriptRunner::run(std::istream& in, std::string_view name) {
    const int failedBefore = failed_;
    stopped_ = false;
    longLine_ = false;
    std::string line;
    for (std::size_t number = 1; !quit_; ++number) {
        if (stop_ && stop_()) {
            stopped_ = true;
            break;
        }
        const Read read = readLine(in, line);
        // A stop that came while the line was read (waiting for it on a pipe, say) keeps it
        // from running.
        if (stop_ && stop_()) {
            stopped_ = true;
            break;
        }
        if (read == Read::End)
            break;
        if (read == Read::TooLong) {
            longLine_ = true;
            ++total_;
            ++failed_;
            host_.log(fill(text::kScriptLineTooLong, {{"name", name},
                                                      {"number", std::to_string(number)},
                                                      {"max", std::to_string(kMaxLineBytes)}}));
            break;
        }
        runLine(line);
    }
    // A stop that came while the last line was read or ran.
    if (!stopped_ && stop_ && stop_())
        stopped_ = true;
    summarise(name);
    return failed_ - failedBefore;
}

void ScriptRunner::summarise(std::string_view name) {
    if (failed_ == 0)
        return;
    host_.log(fill(
        text::kScriptSummary,
        {{"name", name}, {"failed", std::to_string(failed_)}, {"total", std::to_string(total_)}}));
}

}  // namespace tarvel::host
