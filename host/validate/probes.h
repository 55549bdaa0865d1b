#pragma once
// The validator's own console commands, registered in its child processes (`tarvel-host
// validate --replay`) and in every headless tarvel-host (a script, the prompt), so that a
// reproduction script the validator wrote shows its fault there too. They look at what the console
// cannot show: the registration record as the host read it, the entry functions called out of
// order, what survived an unload, whether a module was really closed, the readings of a plug-in's
// variables, variables set from another thread, frames drawn without input, the resident set size.
// Each writes its findings as marker lines ("validate: FAULT: ...", "validate: WARNING: ...",
// "validate: discovered ...") that the parent reads back from the transcript.
//
//   validate discover NAME               what NAME registers: variables, hooks, panel items
//   validate entries NAME                the entry functions of plugins/NAME.dll (not loaded)
//                                        called out of order: deleteMe first, getPlugin twice,
//                                        deleteMe twice; the record checked field by field
//   validate record NAME                 the record of loaded NAME as read; getPlugin again
//   validate closed NAME                 plugins/NAME.dll is no longer mapped
//   validate leftovers NAME              nothing NAME registered survived its unload
//   validate read NAME                   variable NAME reads finite and within its limits
//   validate render-set NAME KIND VALUE  sets NAME from another thread (KIND: float, int, text)
//   validate idle-frames N               N frames without input set no variable
//   validate drawing on|off              frames drawn back to back on the render thread while
//                                        the console lines in between run on the game thread
//   validate alloc-frames N              what the panels allocate in N frames
//   validate rss mark|report LIMIT_KIB   resident set size growth since the mark
//   validate remember NAME               keeps player NAME's address for `validate message`
//   validate message VAR SENDER CLASS TEXT  sets VAR to the message "[CLASS][ADDRESS]TEXT";
//                                        SENDER: live NAME, gone (the remembered player),
//                                        forged NUMBER, bogus, absent
//   validate run FUNCTION CALLER [HIT]   runs a game function with caller null, bogus or NAME's
//                                        car, and no parameter block (none, the default) or one
//                                        holding HIT's car that is freed after the call
//   validate check-game                  the check below, now (a reproduction script's last line)
//
// After every console line the child also checks the game: a car with a non-finite velocity, or a
// plug-in holding two hooks of one kind on one function, is a fault naming the line that ran.
#include <memory>
#include <string>
#include <string_view>

#include "core/host.h"

namespace tarvel::sim {
class Game;
}
namespace tarvel::ui {
class SettingsScreen;
}

namespace tarvel::validate {

class Probes {
public:
    // Registers the `validate ...` commands. `screen` may be nullptr.
    Probes(host::Host& host, sim::Game& game, ui::SettingsScreen* screen);
    ~Probes();
    Probes(const Probes&) = delete;
    Probes& operator=(const Probes&) = delete;

    // Checks the cars of the current game after `line` ran; logs a fault line for each bad one.
    void checkGame(std::string_view line);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// Runs a script as `tarvel-host --script` does (each command line echoed as "> LINE"), checking
// the game after every line, then unloads every plug-in and writes the end-of-script marker.
// Returns the number of lines that failed.
int runScript(host::Host& host, Probes& probes, std::istream& in);

// Counts allocations made on the calling thread while counting is on (validate alloc-frames).
void setAllocationCounting(bool on);
long long countedAllocations();

}  // namespace tarvel::validate
