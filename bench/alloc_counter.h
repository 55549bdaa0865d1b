#pragma once
// Heap-allocation counting for the benchmarks.
//
// alloc_counter.cpp replaces the global operator new of the benchmark binary, which exports it
// (ENABLE_EXPORTS), so that the modules the binary loads bind to it too. Every operator new call
// is counted; those whose caller lies in the code of one watched module are counted apart, which
// is how a benchmark tells the plug-in's own allocations from the host's. Dear ImGui allocates
// through malloc, so its buffers are not counted.
#include <cstdint>
#include <string>

namespace tarvel::bench {

struct AllocationCounts {
    std::uint64_t all = 0;     // by anyone in the process
    std::uint64_t module = 0;  // by code of the watched module
};

AllocationCounts Allocations();

// Attributes allocations to the loaded module whose file name ends in `fileName` (its executable
// segments). False when no such module is loaded.
bool WatchModule(const std::string& fileName);
void StopWatching();

}  // namespace tarvel::bench
