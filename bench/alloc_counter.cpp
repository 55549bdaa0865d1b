/*
 * Replaces the global new and delete with malloc and free, counting each call to new before the
 * memory is requested. The caller's return address is compared with an address range that
 * WatchModule sets and StopWatching empties. Counts only ever grow, so a caller measures by
 * subtracting two Allocations() results.
 */
#include "alloc_counter.h"

#include <link.h>

#include <cstdlib>
#include <new>

namespace {

tarvel::bench::AllocationCounts counts;
std::uintptr_t moduleBegin = 0;
std::uintptr_t moduleEnd = 0;

inline void CountAllocation(void* caller) {
    ++counts.all;
    const auto at = reinterpret_cast<std::uintptr_t>(caller);
    // Half-open range: with both bounds 0 nothing matches, so only the total grows.
    if (at >= moduleBegin && at < moduleEnd)
        ++counts.module;
}

void* Allocate(std::size_t size, void* caller) {
    CountAllocation(caller);
    // malloc(0) may return null, which would look like exhaustion here, so zero becomes one byte.
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) {
    // Read here, not inside Allocate, where the address would point back into this operator.
    return Allocate(size, __builtin_return_address(0));
}
void* operator new[](std::size_t size) {
    return Allocate(size, __builtin_return_address(0));
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    CountAllocation(__builtin_return_address(0));
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    CountAllocation(__builtin_return_address(0));
    return std::malloc(size == 0 ? 1 : size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

namespace tarvel::bench {

AllocationCounts Allocations() {
    return counts;
}

bool WatchModule(const std::string& fileName) {
    struct Query {
        const std::string* name;
        std::uintptr_t begin = 0, end = 0;
    } query{&fileName};
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
            auto* q = static_cast<Query*>(data);
            const std::string path = info->dlpi_name ? info->dlpi_name : "";
            // The length test keeps the subtraction below from wrapping on shorter paths.
            if (path.size() < q->name->size() ||
                path.compare(path.size() - q->name->size(), q->name->size(), *q->name) != 0) {
                return 0;
            }
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                const auto& ph = info->dlpi_phdr[i];
                if (ph.p_type == PT_LOAD && (ph.p_flags & PF_X)) {
                    q->begin = info->dlpi_addr + ph.p_vaddr;
                    q->end = q->begin + ph.p_memsz;
                }
            }
            // Nonzero ends the iteration, so the first matching module wins.
            return 1;
        },
        &query);
    // Without a match these become 0, dropping any earlier watch.
    moduleBegin = query.begin;
    moduleEnd = query.end;
    return moduleBegin != 0;
}

void StopWatching() {
    moduleBegin = moduleEnd = 0;
}

}  // namespace tarvel::bench
