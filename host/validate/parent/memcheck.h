#pragma once
// `--memcheck`: each check's child runs under Valgrind's memcheck, which writes what it finds as
// XML; this reads that file with an XML parser (never by matching its text) into the errors whose
// stack holds a frame of a plug-in's module: those are the plug-in's. What memcheck finds in the
// host's own code and in the libraries it loads is not, and the known noise of those is
// suppressed by memcheck.supp (beside the reference plug-in, <bin>/../lib/tarvel-host/).
//
// A run under memcheck takes many times as long as a plain one: it is asked for, never implied.
// It needs Valgrind, which runs the host's Linux build only (neither a sanitizer build, whose
// sanitizers find these errors themselves, nor the Windows build).
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tarvel::validate::memcheck {

// One error memcheck found in a plug-in's code: memcheck's own words for it ("Invalid read of
// size 4", "16 bytes in 1 blocks are definitely lost", without memcheck's number of its loss
// record), its kind ("InvalidRead", "Leak_DefinitelyLost"), and the plug-in's innermost frame.
struct Error {
    std::string kind;
    std::string what;
    std::string plugin;    // the module's name (its file without .dll)
    std::string function;  // "MemoryBreaker::OnHit()"; "??" where memcheck could not say
    std::string file;      // "memory_breaker.cpp", empty without debug information
    int line = 0;
    // Found at the process's end (a leak), not while a line ran.
    bool atExit = false;
    // The script's line that ran (as the child told memcheck), if it said.
    std::optional<std::size_t> scriptLine;
};

// Whether this build can run memcheck at all; nullopt when it can, else why not (for one line).
std::optional<std::string> unavailable();

// The words before a program's that run it under memcheck: its findings as XML in `xml`, or
// (empty) as text on standard error for people. `exitCodeOnError`: memcheck's exit status when it
// found an error, for a plain host's reproduction (0: the program's own status).
std::vector<std::string> command(const std::filesystem::path& valgrind,
                                 const std::filesystem::path& suppressions,
                                 const std::filesystem::path& xml, int exitCodeOnError = 0);

// Valgrind's program, found on PATH; empty when there is none.
std::filesystem::path findValgrind();
// The suppression file beside the reference plug-in.
std::filesystem::path suppressionFile(const std::filesystem::path& executable);

// The plug-ins' errors in memcheck's XML file, in the order found: those with a frame in a module
// of `pluginsFolder` (the run's host/plugins). Nothing when the file is missing or unreadable.
std::vector<Error> pluginErrors(const std::filesystem::path& xml,
                                const std::filesystem::path& pluginsFolder);

}  // namespace tarvel::validate::memcheck
