#pragma once
// `tarvel-host validate`: a plug-in validator. It runs named checks against one plug-in module,
// each check a seeded script of console lines played by a child tarvel-host under a watchdog and
// resource limits, and judges the typed events the child reports on a channel of its own and how
// it ended. A failing check leaves a reproduction script, shrunk to a few lines that still fail
// the same way, and the command that shows it again.
#include <string>
#include <string_view>

#include "core/host.h"

namespace tarvel::validate {

enum class Status { Passed, Warning, Skipped, Failed, Crashed };

// "PASSED", "WARNING", "SKIPPED", "FAILED", "CRASHED".
const char* statusName(Status status);

// The front end's entry: argv[0] is "validate". Returns the process's exit status: 0 when no
// check FAILED or CRASHED, 1 otherwise, 2 for a bad command line or a report that cannot be
// written, 128 + the signal for an interrupt.
int validateMain(int argc, char** argv);

}  // namespace tarvel::validate
