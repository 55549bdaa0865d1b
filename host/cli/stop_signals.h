#pragma once
// The signals that ask a headless tarvel-host to stop: SIGTERM, SIGINT and SIGHUP (SIGINT and
// SIGTERM on Windows). While a StopSignals lives, such a signal only sets a flag: the front end
// stops the script before its next line (reading standard input gives up at once), unloads the
// plug-ins, writes its outputs and exits with 128 + the signal's number, as a shell reports a
// program a signal ended. The window hears the same signals through SDL2 and closes.
//
// The prompt keeps Ctrl-C for itself (a fresh prompt; an empty line leaves): SIGINT there is
// the prompt's own, and only SIGTERM and SIGHUP stop it.
#include <string>

namespace tarvel::cli {

// [game thread] the handlers run on whichever thread the system picks: they store a number only
class StopSignals {
public:
    // Installs the handlers; the dispositions they replace come back at destruction.
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // The first stop signal that came, or 0.
    // [any thread] async-signal-safe
    static int received();
    // Whether one came (a ScriptRunner::StopCheck).
    static bool requested() { return received() != 0; }
    // "SIGTERM", "SIGINT", "SIGHUP", or "signal N".
    static std::string name(int signal);
    // The exit status for a stop by `signal`: 128 + its number.
    static int exitStatus(int signal) { return 128 + signal; }
};

}  // namespace tarvel::cli
