#pragma once
// The platform's side of the validator: child processes (started with their output in a file, a
// report channel of their own and resource limits, ended with everything they started), the
// interrupt that ends a validation, temporary folders. process_posix.cpp implements it with fork,
// exec, a packet socket pair whose every message names its sender (SO_PASSCRED), a pidfd,
// setrlimit and process groups; process_windows.cpp with CreateProcessW, a named pipe in message
// mode whose client's process id is checked, and a job object.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "validate/platform/channel.h"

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
    // The largest file it may write, its transcript among them: a backstop for output that
    // passes the watch's log cap (written straight to standard output, say).
    std::uint64_t fileMiB = 0;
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
    // Its arguments; each kChannelWord among them is replaced by what names the channel to the
    // child (its descriptor, its pipe's name).
    std::vector<std::string> arguments;
    // The run's channel key (channel.h), which the child reads from the channel first; empty for
    // a child without a channel (a plain host playing a reproduction).
    std::string channelKey;
    // Standard output and standard error, together, in order.
    std::filesystem::path output;
    Limits limits;
    // "NAME=VALUE" entries set in its environment (replacing the validator's own of that name).
    std::vector<std::string> environment;
    // Its working folder; empty: the validator's own.
    std::filesystem::path folder;
};
inline constexpr char kChannelWord[] = "{channel}";

// The exit statuses of a child whose channel failed it (ChannelWriter::write).
inline constexpr int kChannelLostStatus = 3;    // closed or replaced under it
inline constexpr int kChannelFailedStatus = 4;  // a write failed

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
    // The descriptor (or handle) the child had its channel on, for a report.
    long long channel = 0;
};

// One message of the channel, with the process that sent it (0 when the platform cannot tell)
// and the child's own.
struct Received {
    std::string_view bytes;
    long long sender = 0;
    long long child = 0;
};
// How long the parent may wait before it asks again whether to go on; nullopt: stop now.
using KeepGoing = std::function<std::optional<std::chrono::milliseconds>()>;

// Runs a child to its end. `channel` is given each message as it arrives; `keepGoing` is asked
// at the start, after each message and when the time it gave has passed (the wait is on the
// channel and the child's end together, not a tick), and when it says stop the child and
// everything it started are ended (Exit::How::Stopped). An interrupt (below) ends it the same way.
Exit run(const Spawn& spawn, const std::function<void(const Received&)>& channel,
         const KeepGoing& keepGoing);

// The command of process `pid` ("sleep"), or "unknown" when it cannot be read.
std::string commandOf(long long pid);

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
// How many cores this process may run on (its affinity), at least 1.
unsigned cores();

// Held around a file the validator writes while children may start beside it (a run's copy of
// the host folder, a script). On Windows a child inherits every inheritable handle open when it
// starts, the C runtime's files among them: one that held another run's copy of the module open
// for writing would keep that run from loading it. Children start only while no Writing is held
// there. Nothing on POSIX, where a child closes every descriptor of the validator's.
class Writing {
public:
    Writing();
    ~Writing();
    Writing(const Writing&) = delete;
    Writing& operator=(const Writing&) = delete;
};

// The child's side: the channel as the parent named it, as a writer of sealed messages.
class ChannelWriter {
public:
    // `word` is what replaced kChannelWord; false when it names no usable channel or the run's
    // key cannot be read from it.
    bool open(std::string_view word);
    // Writes encoded events as one sealed message. Before each write the channel must still be
    // the one opened (its device and inode; on Windows, where the handle is kept from being
    // closed, its pipe's server, every few messages): if a plug-in closed or replaced
    // it, or the write fails, this says so on standard error and ends the process
    // (kChannelLostStatus, kChannelFailedStatus). Nothing is ever dropped.
    // [any thread]
    void write(std::string_view events);
    bool isOpen() const { return descriptor_ >= 0; }
    long long descriptor() const { return descriptor_; }

private:
    friend class StandInChannel;
    [[noreturn]] void fail(int status, const std::string& why);
    long long descriptor_ = -1;
    std::string key_;
    std::uint64_t sequence_ = 0;
    std::uint64_t identity_[2] = {0, 0};
#ifdef _WIN32
    // The handle cannot be closed (open), so its identity is checked now and then only.
    bool guarded_ = false;
#endif
};

// A plain host's stand-in for the channel (`validate watch`): the same writer on a socket pair
// whose other end this process reads and checks as the validator would, so that a reproduction
// shows what a plug-in did to its channel (the writer's descriptor is the child's, 3, where it is
// free).
class StandInChannel {
public:
    StandInChannel();
    ~StandInChannel();
    StandInChannel(const StandInChannel&) = delete;
    StandInChannel& operator=(const StandInChannel&) = delete;
    // False where the platform has none (Windows).
    bool open();
    ChannelWriter& writer() { return writer_; }
    // Reads what arrived and checks it (ChannelCheck).
    // [any thread]
    void drain();
    const ChannelCheck& check() const { return *check_; }

private:
    ChannelWriter writer_;
    long long reader_ = -1;
    std::unique_ptr<ChannelCheck> check_;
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
