#include "core/log.h"

#include <cstdio>

namespace tarvel::host {

Log::Log() : sink_(&Log::writeToStdout) {}

void Log::write(std::string_view text) {
    std::lock_guard lock(mutex_);
    for (;;) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines_.emplace_back(line);
        lastSeq_.fetch_add(1, std::memory_order_acq_rel);
        if (sink_)
            sink_(line);
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
        if (text.empty())
            break;  // a trailing newline ends the last line; it does not start an empty one
    }
}

std::vector<std::string> Log::transcript() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

void Log::clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
}

void Log::setSink(Sink sink) {
    std::lock_guard lock(mutex_);
    sink_ = std::move(sink);
}

void Log::writeToStdout(std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

}  // namespace tarvel::host
