#pragma once
// The interactive prompt: console lines typed at a terminal, with history and Tab completion of
// command and variable names (GNU readline). With the wall clock on, the host clock follows the
// wall clock while the user reads and types: timeouts fall due as they would in the game (an
// install finishes, a boost lands), and work posted from other threads runs.
#include "core/host.h"

namespace tarvel::cli {

struct PromptOptions {
    bool wallClock = true;
    // Asked at every turn: true ends the prompt as `quit` would (SIGTERM or SIGHUP came).
    bool (*stop)() = nullptr;
};

// Whether the prompt can run here: standard input is a terminal and readline is built in.
bool promptAvailable();

// Runs until `quit` or the end of input (Ctrl-D). Returns the number of lines that failed.
// [game thread]
int runPrompt(host::Host& host, PromptOptions options);

}  // namespace tarvel::cli
