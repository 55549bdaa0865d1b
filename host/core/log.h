#pragma once
// The host's console log: every line goes to the sink (standard output by default) as it is
// written, and to the transcript that tests read back.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace tarvel::host {

class Log {
public:
    using Sink = std::function<void(std::string_view)>;

    Log();

    // Any thread. Text holding newlines becomes one line per part, so that every line of the
    // transcript is one line of output. The sink runs under the log's lock: lines from two
    // threads never interleave, and a sink must not write to the log itself.
    void write(std::string_view text);

    std::vector<std::string> transcript() const;
    // Lines are numbered from 1 in the order they are written; 0 before the first line. Any
    // thread.
    std::uint64_t lastSeq() const { return lastSeq_.load(std::memory_order_acquire); }
    void clear();
    // nullptr: lines go to the transcript only.
    void setSink(Sink sink);

    // Writes the line and a newline to standard output and flushes, so that a transcript piped
    // into a file or a test keeps the order of lines even when the process dies right after.
    static void writeToStdout(std::string_view line);

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
    Sink sink_;
    std::atomic<std::uint64_t> lastSeq_{0};
};

}  // namespace tarvel::host
