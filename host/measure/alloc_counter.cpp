#include "measure/alloc_counter.h"

#include <atomic>
#include <cstdlib>
#include <new>

#if !defined(_WIN32)
#include <link.h>
#endif

namespace {

// Per thread, plain increments: every allocation of the process pays for the counting, and an
// atomic add (a locked instruction) would cost more than many a small allocation itself.
thread_local tarvel::measure::AllocationCounts threadCounts;
std::atomic<std::uintptr_t> moduleBegin{0};
std::atomic<std::uintptr_t> moduleEnd{0};

inline void count(void* caller) {
    tarvel::measure::AllocationCounts& counts = threadCounts;
    ++counts.all;
    const auto at = reinterpret_cast<std::uintptr_t>(caller);
    if (at >= moduleBegin.load(std::memory_order_relaxed) &&
        at < moduleEnd.load(std::memory_order_relaxed)) {
        ++counts.module;
    }
}

// operator new's contract: retry through the new-handler, else throw.
void* allocate(std::size_t size) {
    // malloc(0) may return null, which would pass for exhaustion here.
    if (size == 0)
        size = 1;
    for (;;) {
        if (void* p = std::malloc(size))
            return p;
        std::new_handler handler = std::get_new_handler();
        if (!handler)
            throw std::bad_alloc();
        // The handler may free memory, install another handler or throw; if it returns, the
        // allocation is tried again.
        handler();
    }
}

void* allocateNothrow(std::size_t size) noexcept {
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}

}  // namespace

void* operator new(std::size_t size) {
    // The address must be taken in the operator itself: read inside a helper, it could point into
    // this code instead of the caller's.
    count(__builtin_return_address(0));
    return allocate(size);
}
void* operator new[](std::size_t size) {
    count(__builtin_return_address(0));
    return allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    count(__builtin_return_address(0));
    return allocateNothrow(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    count(__builtin_return_address(0));
    return allocateNothrow(size);
}
// Replaced along with operator new, because memory from malloc must go back through free.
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

namespace tarvel::measure {

AllocationCounts allocations() {
    return threadCounts;
}

std::uint64_t threadAllocations() {
    return threadCounts.all;
}

bool watchModule(const std::string& fileName) {
#if defined(_WIN32)
    (void)fileName;
    return false;
#else
    struct Query {
        const std::string* name;
        std::uintptr_t begin = 0, end = 0;
    } query{&fileName};
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
            auto* q = static_cast<Query*>(data);
            const std::string path = info->dlpi_name ? info->dlpi_name : "";
            // The length test comes first, as the subtraction would wrap for a path shorter than
            // the name.
            if (path.size() < q->name->size() ||
                path.compare(path.size() - q->name->size(), q->name->size(), *q->name) != 0) {
                // Zero moves on to the next module; the 1 below ends the walk at the first match.
                return 0;
            }
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                const auto& ph = info->dlpi_phdr[i];
                if (ph.p_type == PT_LOAD && (ph.p_flags & PF_X)) {
                    q->begin = info->dlpi_addr + ph.p_vaddr;
                    q->end = q->begin + ph.p_memsz;
                }
            }
            return 1;
        },
        &query);
    // Stored even when nothing matched, so a failed call also ends any earlier watch.
    moduleBegin.store(query.begin, std::memory_order_relaxed);
    moduleEnd.store(query.end, std::memory_order_relaxed);
    return query.begin != 0;
#endif
}

void stopWatching() {
    moduleBegin.store(0, std::memory_order_relaxed);
    moduleEnd.store(0, std::memory_order_relaxed);
}

}  // namespace tarvel::measure
