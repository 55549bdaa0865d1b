#pragma once
// Counting heap allocations, for the benchmarks and the validator.
//
// alloc_counter.cpp replaces the process's global operator new. Linked into an executable, it is
// the operator new of every module the executable loads too (modules bind to the executable's
// definition), so what a plug-in allocates is counted. Every call is counted on the thread that
// makes it, and apart when its caller lies in the code of the one watched module; the counts are
// per thread so that counting costs no atomic operation (tarvel-host links this too, for its
// validator). Dear ImGui allocates through malloc, so its own buffers are not counted.
//
// On Windows a module keeps the C++ runtime's operator new: only the executable's own
// allocations are counted there.
#include <cstdint>
#include <string>

namespace tarvel::measure {

struct AllocationCounts {
    std::uint64_t all = 0;     // by anyone
    std::uint64_t module = 0;  // by code of the watched module
};

// The allocations made on the calling thread so far.
// [any thread]
AllocationCounts allocations();
// [any thread]
std::uint64_t threadAllocations();

// Attributes allocations to the loaded module whose file name ends in `fileName` (its executable
// segments). False when no such module is loaded (or on Windows).
bool watchModule(const std::string& fileName);
void stopWatching();

}  // namespace tarvel::measure
