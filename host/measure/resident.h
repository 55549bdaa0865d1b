#pragma once
// How much memory the process holds, for the benchmarks and the validator.
#include <cstdint>

namespace tarvel::measure {

// Bytes of the process resident in memory now; 0 where the platform does not say.
std::int64_t residentBytes();
// Bytes of heap the process has allocated and not freed (malloc's own count, to the byte where
// the resident set moves by whole pages; AddressSanitizer's in its builds, without the freed
// blocks it holds in quarantine); 0 where the C library does not say.
std::int64_t heapInUseBytes();

}  // namespace tarvel::measure
