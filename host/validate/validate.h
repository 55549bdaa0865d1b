#pragma once
// `tarvel-host validate`: a plug-in validator. It runs named checks against one plug-in module,
// each check a seeded script of console lines played by a child tarvel-host under a watchdog and
// resource limits, and judges the typed events the child reports on a channel of its own and how
// it ended. A failing check leaves a reproduction script, shrunk to a few lines that still fail
// the same way, and the command that shows it again.
//
// Its room, by role (each sub-room's CMakeLists.txt says what it may include; none includes one
// above it):
//   parent/     the command line, the checks and their table, the judge, the shrinker, the report,
//               and running a script in a child (this entry's side)
//   child/      the child's replay, the probes in every headless host, and their watch
//   platform/   processes, process-wide state and the channel, per operating system
//   reference/  the reference plug-in the checks are timed against (the SDK only)
namespace tarvel::validate {

// The front end's entry: argv[0] is "validate". Returns the process's exit status: 0 when no
// check FAILED or CRASHED, 1 otherwise, 2 for a bad command line or a report that cannot be
// written, 128 + the signal for an interrupt.
int validateMain(int argc, char** argv);

}  // namespace tarvel::validate
