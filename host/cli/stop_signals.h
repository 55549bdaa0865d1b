#pragma once
// The signals that ask a headless tarvel-host to stop: SIGTERM, SIGINT and SIGHUP (SIGINT and
// SIGTERM on Windows). While a StopSignals lives, such a signal only sets a flag: the front end
// stops the script before its next line (reading standard input gives up at once), unloads the
// plug-ins, writes its outputs and exits with 128 + the signal's number, as a shell reports a
// program a signal ended. The window hears the same signals through SDL2 and closes.
//
// A host that does not get there in time is ended by the signal itself, as it would have been
// without the handler: when the same signal comes a second time, or (POSIX) when the line that
// was running has not ended kGraceSeconds after the first (a plug-in that hangs, say) and the
// front end has not reached its stop, so that `timeout` and a second Ctrl-C end any host.
//
// The prompt keeps Ctrl-C for itself (a fresh prompt; an empty line leaves): SIGINT there is
// the prompt's own, and only SIGTERM and SIGHUP stop it.
#include <string>

namespace tarvel::cli {

// [game thread] the handlers run on whichever thread the system picks: they store a number only
class StopSignals {
public:
    static constexpr int kGraceSeconds = 3;

    // Installs the handlers; the dispositions they replace come back at destruction.
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // The front end has stopped its script (or prompt) for the signal that came: from here on
    // no grace runs out (a second signal still ends the host).
    void stopping();

    // The first stop signal that came, or 0.
    // [any thread] async-signal-safe
    static int received();
    // Whether one came (a ScriptRunner::StopCheck).
    static bool requested() { return received() != 0; }
    // "SIGTERM", "SIGINT", "SIGHUP", or "signal N".
    static std::string name(int signal);
    // The exit status for a stop by `signal`: 128 + its number.
    static int exitStatus(int signal) { return 128 + signal; }

private:
    struct Grace;
    Grace* grace_ = nullptr;
};

}  // namespace tarvel::cli
