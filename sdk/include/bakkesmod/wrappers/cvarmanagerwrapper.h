#pragma once
#include <cstdint>
#include <string>

#include "cvarwrapper.h"
#include "sdk_export.h"

// CVarManagerWrapper: a plug-in's door to the host's console: variables, commands and the log.
//
// Each plug-in gets its own manager, so the host knows what each one registered and discards it
// all when that plug-in is unloaded.
class SDK_API CVarManagerWrapper {
public:
    explicit CVarManagerWrapper(std::uintptr_t mem);

    // [any thread]
    bool IsNull() const { return memory_address == 0; }
    // [any thread]
    explicit operator bool() const { return !IsNull(); }

    // Registers a variable owned by the calling plug-in. The value starts as defaultValue, brought
    // within the limits. searchAble and saveToCfg are kept and shown, and change nothing else in
    // this host. Registering a name that exists gives the existing variable back unchanged.
    // An empty or malformed name is refused with a log line and gives a null handle.
    // [game thread] elsewhere: reported, ignored (a null handle)
    CVarWrapper registerCvar(std::string cvar, std::string defaultValue, std::string desc = "",
                             bool searchAble = true, bool hasMin = false, float min = 0.0f,
                             bool hasMax = false, float max = 0.0f, bool saveToCfg = true);

    // The variable of that name, or a null handle. Takes the name by reference so that a caller
    // that keeps its names as constants allocates nothing per look-up.
    // [game thread] [render thread] elsewhere: reported, ignored (a null handle)
    CVarWrapper getCvar(const std::string& cvar);

    // Runs a console command line as if typed at the console. log: also echo it to the log.
    // [game thread] elsewhere: reported, ignored
    void executeCommand(std::string command, bool log = true);

    // Writes one line to the host's console log.
    // [game thread] [render thread] elsewhere: reported, ignored
    void log(std::string text);

    std::uintptr_t memory_address;
};
