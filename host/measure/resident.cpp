#include "measure/resident.h"

#if defined(_WIN32)
// windows.h as the tree includes it (header only: measure links nothing of core).
#include "core/windows_api.h"
// After windows.h.
#include <psapi.h>
#else
#include <unistd.h>

#include <cstdio>
#endif
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <cstddef>

namespace tarvel::measure {

std::int64_t residentBytes() {
#if defined(_WIN32)
    PROCESS_MEMORY_COUNTERS counters{};
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters))
        return 0;
    return static_cast<std::int64_t>(counters.WorkingSetSize);
#else
    // statm: total and resident pages, one read.
    long pages = 0, resident = 0;
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm)
        return 0;
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
        resident = 0;
    std::fclose(statm);
    return static_cast<std::int64_t>(resident) * sysconf(_SC_PAGESIZE);
#endif
}

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer's allocator takes malloc's place, and says what it has given out and not had
// back (without what it holds in quarantine).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

std::int64_t heapInUseBytes() {
#if defined(__SANITIZE_ADDRESS__)
    return static_cast<std::int64_t>(__sanitizer_get_current_allocated_bytes());
#elif defined(__GLIBC__)
    const struct mallinfo2 info = mallinfo2();
    return static_cast<std::int64_t>(info.uordblks + info.hblkhd);
#else
    return 0;
#endif
}

}  // namespace tarvel::measure
