#pragma once
// The probe commands (probes.h): one object holding what they share, its commands spread over
//   probes.cpp         registration, watch, budget, verdict, the script runner
//   probe_record.cpp   discover, entries, reread, closed, leftovers, rss
//   probe_panel.cpp    read, render-set, idle-frames, drawing, alloc-frames
//   probe_game.cpp     remember, message, run, the game check
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "bakkesmod/plugin/bakkesmodplugin.h"
#include "core/host.h"
#include "core/inspect.h"
#include "validate/child/probes.h"
#include "validate/child/watch.h"
#include "validate/platform/process.h"

namespace tarvel::validate {

// A number as the probes' findings show it: nine significant digits, enough for any float.
std::string number(double value);

struct ProbeCommands : host::PluginListener, host::StepListener {
    using Args = std::span<const std::string>;
    using Result = host::CommandResult;

    ProbeCommands(host::Host& h, sim::Game& g, ui::SettingsScreen* s, EventSink* sink);
    ~ProbeCommands() override;

    // --- probes.cpp
    void registerCommands();
    // Starts the watch, and the game check after every step.
    void startWatching();
    Result watchCommand(Args args);
    Result budget(Args args);
    Result verdict(Args args);
    Result idle(Args args);
    Result memcheck(Args args);
    // A probe's error line: in a validation it is a fault too (the script relied on it).
    Result failed(std::string line);
    void pluginLoaded(LoadedPlugin& plugin) override;
    void pluginUnloading(LoadedPlugin&) override {}
    void stepped() override;

    // --- probe_record.cpp
    Result discover(Args args);
    Result entries(Args args);
    Result reread(Args args);
    Result closed(Args args);
    Result twin(Args args);
    Result leftovers(Args args);
    Result rss(Args args);
    // Checks the record's fields one by one; false (after a fault) at the first bad one that makes
    // the rest unsafe to read.
    bool checkRecord(const BakkesMod::Plugin::PluginInfo* info);
    void describeRecord(const BakkesMod::Plugin::PluginInfo* info);
    void compareInstances(std::shared_ptr<BakkesMod::Plugin::BakkesModPlugin>* first,
                          std::shared_ptr<BakkesMod::Plugin::BakkesModPlugin>* second);
    void checkClosed(const std::filesystem::path& file);
    std::filesystem::path moduleFile(const std::string& name) const;

    // --- probe_panel.cpp
    Result read(Args args);
    Result renderSet(Args args);
    Result idleFrames(Args args);
    Result drawing(Args args);
    Result allocFrames(Args args);
    void checkVariable(const std::string& name);
    // Counts the sets of every plug-in's variable, or of one (again after a variable came back
    // to life).
    void watchVariables();
    void watchVariable(const std::string& name);

    // --- probe_game.cpp
    Result remember(Args args);
    Result message(Args args);
    Result run(Args args);
    void checkGame();
    std::optional<std::uintptr_t> car(const std::string& word);

    host::Host& host;
    sim::Game& game;
    ui::SettingsScreen* screen;
    // Where events go: the validation's sink, or a plain host's stand-in for the channel, open
    // once its watch is on, which a plug-in can close or write to as it could the child's
    // (what it did then is a fault of the watch).
    struct StandInSink final : EventSink {
        void send(const Event& event) override;
        // Reads what came on the stand-in; a fault for what was not the host's, once.
        void look();
        process::StandInChannel channel;
        Watch* watch = nullptr;
        bool reported = false;
    } standIn;
    EventSink& sink;
    const bool validating;
    Watch watch;
    std::vector<host::CommandHandle> commands;

    // A plain host's reproduction ends with `validate verdict`; one that ends before it was ended
    // by something that should not have (a plug-in's `quit`).
    bool verdictRan = false;
    std::int64_t rssMark = 0, heapMark = 0;
    int cyclesSinceMark = 0;
    std::uintptr_t remembered = 0;
    // The sets counted per variable (validate idle-frames), alive while its callback is; listed
    // again after a plug-in loaded or the number of variables changed.
    std::map<std::string, std::weak_ptr<int>> watched;
    bool variablesListed = false;
    std::size_t listedVariables = 0;
    // What the game check has reported already: each bad car, each doubled hook once; each car
    // warned of an implausible speed once.
    std::set<const void*> reportedCars, warnedCars;
    std::set<std::string> reportedHooks;
    // Told of steps and plug-ins once the watch has started (startWatching); last, so that they
    // go first.
    host::ListenerRegistration stepping, listening;
};

}  // namespace tarvel::validate
