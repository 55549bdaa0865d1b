#pragma once
// Running one script of a check: in a child process of its own (a fresh copy of the staged host
// folder, a report channel, resource limits, a watchdog), or, for a debugger, in this process.
// The child's own side is child/replay.h.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/host.h"
#include "validate/parent/memcheck.h"
#include "validate/platform/channel.h"
#include "validate/platform/process.h"

namespace tarvel::validate {

// Where and how children run.
struct ChildSetup {
    std::filesystem::path executable;     // this very tarvel-host
    std::filesystem::path stagedFolder;   // a host folder holding only the module under test
    std::filesystem::path packageFolder;  // what bpm_install copies from
    std::filesystem::path workFolder;     // scratch space: one folder per run, removed after it
    bool inProcess = false;
    process::Limits limits;
    // --memcheck: Valgrind and the suppression file it reads; empty: children run as they are.
    std::filesystem::path valgrind, suppressions;
};

// When the parent gives up on a child.
struct Watchdog {
    int lineMs = 10000;      // one line running longer is a hang
    int checkSeconds = 600;  // the whole script running longer is out of its time
};

// A file a run created, changed or removed outside the plug-ins' data folder.
struct FileTouched {
    std::string change;  // text::kFileCreated, kFileChanged, kFileRemoved
    std::string file;    // where, as a plug-in sees it: ".settings in $HOME"
};

struct RunResult {
    process::Exit exit;
    enum class Stop { None, Hang, OutOfTime, Interrupted };
    Stop stop = Stop::None;
    double seconds = 0;
    std::vector<Event> events;
    // What the channel showed besides the host's own events: a message from another process, and
    // messages of the host's process that were not the host's (ChannelCheck).
    std::optional<ChannelCheck::Foreign> foreign;
    std::size_t forged = 0;
    // What a sanitizer reported, line by line (sanitizer builds only). The transcript (standard
    // output and standard error) stays in its file: it is for people, not for the verdict.
    std::vector<std::string> sanitizer;
    // What the child's host said a crash was, where it knew ("stack overflow on the game thread,
    // in ..."); empty otherwise.
    std::string crashCause;
    // Files written outside the data folder, in the order found (see runScript).
    std::vector<FileTouched> filesTouched;
    // The transcript, when runScript was asked to keep it.
    std::filesystem::path transcriptFile;
    // Under memcheck: the plug-ins' memory errors it found, in the order found.
    std::vector<memcheck::Error> memoryErrors;
};

// Runs `script` against a fresh copy of the staged host folder. The child's working folder,
// HOME and TMPDIR are fresh empty folders of the run's own; what it leaves in them, and in the
// host folder outside data/ and plugins/ (the host's own: its installs, the probes' links), is
// the run's filesTouched.
// With `keepTranscript`, the child's transcript is kept there (RunResult::transcriptFile), for
// the caller to read and remove.
RunResult runScript(const ChildSetup& setup, const std::vector<std::string>& script,
                    const Watchdog& watchdog, const std::filesystem::path& keepTranscript = {});

// Writes `script` to `file`, a line each. False when it cannot be written whole.
bool writeScript(const std::filesystem::path& file, const std::vector<std::string>& script);

}  // namespace tarvel::validate
