#pragma once
// The platform's side of the validator: child processes (started with their output in a file, a
// report channel of their own and resource limits, ended with everything they started), the
// interrupt that ends a validation, temporary folders. process_posix.cpp implements it with fork,
// exec, a pipe, setrlimit and process groups; process_windows.cpp with CreateProcessW, an
// inherited pipe handle and a job object.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvel::validate::process {

// A sanitizer build reserves terabytes of address space and runs several times slower.
inline constexpr bool kSanitized =
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    true;
#else
    false;
#endif

// What a child may use. 0: no limit.
struct Limits {
    std::uint64_t addressSpaceMiB = 0;
    std::uint64_t cpuSeconds = 0;
    std::uint64_t openFiles = 0;
};

// What a validation's child may use: room for any plug-in of this host, and a ceiling that a leak
// reaches soon. No address-space limit in a sanitizer build, which reserves terabytes of it. The
// CPU time, which depends on the check, is the caller's.
Limits childLimits();
// This process's address-space limit in MiB; 0 for none.
std::uint64_t addressSpaceMiB();
// Takes `limits` for this very process (what `validate watch` does in a plain host, so that a
// reproduction meets the child's limits). A limit already lower stays.
void limitThisProcess(const Limits& limits);

struct Spawn {
    std::filesystem::path executable;
    // Its arguments; each kChannelWord among them is replaced by the channel's descriptor.
    std::vector<std::string> arguments;
    // Standard output and standard error, together, in order.
    std::filesystem::path output;
    Limits limits;
    // "NAME=VALUE" entries set in its environment (replacing the validator's own of that name).
    std::vector<std::string> environment;
    // Its working folder; empty: the validator's own.
    std::filesystem::path folder;
};
inline constexpr char kChannelWord[] = "{channel}";

struct Exit {
    enum class How {
        Exited,      // by itself, with `code`
        Signalled,   // by signal `code`
        Stopped,     // by the parent (the watchdog, or enough seen)
        NotStarted,  // `error` says why
    };
    How how = How::NotStarted;
    int code = 0;
    // The resource limit the child reached, when that is what ended it ("CPU time").
    std::string limit;
    std::string error;
};

// Runs a child to its end. `channel` is given the channel's bytes as they arrive; `keepGoing` is
// asked every few milliseconds, and when it says false the child and everything it started are
// ended (Exit::How::Stopped). An interrupt (below) ends it the same way.
Exit run(const Spawn& spawn, const std::function<void(std::string_view)>& channel,
         const std::function<bool()>& keepGoing);

// A signal's name for a report ("SIGSEGV (segmentation fault)").
std::string signalName(int signal);

// From now on Ctrl-C (SIGINT), SIGTERM, SIGHUP and SIGQUIT end the running child and everything
// it started at once, and are remembered: the validation ends at its next step.
void catchInterrupts();
// The signal that interrupted the validation, or 0.
int interrupted();

// A fresh, private folder in the system's temporary folder, holding only a file that names this
// process as its owner (kOwnerFile); empty path when none can be made.
std::filesystem::path makeTemporaryFolder(std::string_view prefix);
inline constexpr char kOwnerFile[] = "owner";
// Removes the folders of the system's temporary folder whose names start with `prefix` and whose
// owner is no longer running: what a validator killed outright (SIGKILL, a power cut) left behind.
void removeAbandonedFolders(std::string_view prefix);
// Whether standard output is a terminal.
bool outputIsTerminal();

// The child's side: the channel's descriptor as the parent named it, as a writer.
class ChannelWriter {
public:
    // `word` is what replaced kChannelWord; false when it names no usable descriptor.
    bool open(std::string_view word);
    // Writes one encoded event whole.
    // [any thread]
    void write(std::string_view bytes);

private:
    long long descriptor_ = -1;
};

// The child's side: under Valgrind, tells it that line `index` of the script starts, so that its
// report places what it finds (kMemcheckLineMark and the index, in a client message). Costs a
// few instructions without Valgrind.
void tellValgrindLine(std::size_t index);
inline constexpr char kMemcheckLineMark[] = "validate line ";

// The child's side: from now on, a crash of a cause the host knows (core/crash.h) is said in
// `file`, one line, from the crash handler itself. False when the file cannot be made.
bool sayCrashesIn(const std::filesystem::path& file);

}  // namespace tarvel::validate::process
