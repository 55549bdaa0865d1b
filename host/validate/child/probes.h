#pragma once
// The validator's own console commands and the watch they share (watch.h), in every headless
// tarvel-host (a script, the prompt) and in the validator's children (`tarvel-host validate
// --replay`), so that a reproduction script the validator wrote shows its fault in the plain host
// too. The commands are not listed by `help` or offered by completion. They look at what the
// console cannot show:
//
//   validate watch                       turns the watch on (a child has it on from the start)
//   validate budget CALL MICROS          the reference's time per call of that kind
//   validate verdict                     unloads every plug-in, as a script's end does, then the
//                                        game check and the full reading; fails when any fault
//                                        was found (so --strict exits 1)
//   validate idle MS                     the game idles MS ms: a plug-in's thread that burns
//                                        CPU meanwhile is a warning
//   validate memcheck                    the host runs under memcheck: calls are judged
//                                        neither by their time nor by the resident set
//   validate discover NAME               what NAME registers: variables, hooks, panel items
//   validate entries NAME                the entry functions of plugins/NAME.dll (not loaded)
//                                        called out of order: deleteMe first, getPlugin twice,
//                                        deleteMe twice; the record checked field by field
//   validate reread NAME                 the record of loaded NAME read again; getPlugin again
//   validate closed NAME                 plugins/NAME.dll is no longer mapped
//   validate twin NAME                   loads NAME_twin (the same module under a second name)
//                                        while NAME is loaded; unloads it if the host took it
//   validate leftovers NAME              nothing NAME registered survived its unload
//   validate read NAME                   variable NAME: limits, default, text and reading
//   validate render-set NAME KIND VALUE  sets NAME from another thread (KIND: float, int, text)
//   validate idle-frames N               N frames without input set no variable
//   validate drawing on|off              frames drawn back to back on the render thread while
//                                        the console lines in between run on the game thread
//   validate alloc-frames N              what the panels allocate in N frames without input
//   validate rss mark|report LIMIT_KIB   resident set size growth since the mark
//   validate remember NAME               keeps player NAME's address for `validate message`
//   validate message VAR SENDER CLASS TEXT  sets VAR to the message "[CLASS][ADDRESS]TEXT";
//                                        SENDER: live NAME, gone (the remembered player),
//                                        forged NUMBER, bogus, absent
//   validate run FUNCTION CALLER [HIT]   runs a game function with caller null, bogus or NAME's
//                                        car, and no parameter block (none, the default) or one
//                                        holding HIT's car that is freed after the call
//
// While the watch is on, every step of the game thread (each command, fired timeout, batch of
// posted work) ends with the game check: a car with a non-finite or absurd velocity, or a plug-in
// holding two hooks of one kind on one function, is a fault.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/host.h"
#include "validate/platform/channel.h"

namespace tarvel::sim {
class Game;
}
namespace tarvel::ui {
class SettingsScreen;
}

namespace tarvel::validate {

class Watch;
struct ProbeCommands;

// The second name of a module under test: a link beside it in the host folder, which the
// validator stages and `validate twin` loads.
inline constexpr char kTwinSuffix[] = "_twin";

class Probes {
public:
    // Registers the `validate ...` commands; `screen` may be nullptr. With a sink, the probes
    // are a validation's (its child, or the validator itself with --in-process): the watch is on
    // at once and every event goes to the sink. Without one, the watch waits for `validate watch`
    // and its faults are logged only.
    Probes(host::Host& host, sim::Game& game, ui::SettingsScreen* screen,
           EventSink* sink = nullptr);
    ~Probes();
    Probes(const Probes&) = delete;
    Probes& operator=(const Probes&) = delete;

    Watch& watch();
    // Where the probes' events go.
    EventSink& events();

private:
    std::unique_ptr<ProbeCommands> impl_;
};

// Plays a validation's script: each line echoed as tarvel-host --script does, announced on the
// sink before it runs; it stops at the first fault, at a `quit`, or at its end, then unloads every
// plug-in and sends the script's end. `lineEnded` runs after each line.
// [game thread]
void playScript(host::Host& host, Probes& probes, const std::vector<std::string>& lines,
                const std::function<void()>& lineEnded = {});

}  // namespace tarvel::validate
