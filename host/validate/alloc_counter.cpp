// Counting allocations for `validate alloc-frames`: the process's operator new, counting while
// counting is on. Only tarvel-host links this (through the validator), and the modules it loads
// allocate through the same operator new, so what a panel allocates in a frame is counted too.
#include <atomic>
#include <cstdlib>
#include <new>

#include "validate/probes.h"

namespace {
std::atomic<bool> counting{false};
std::atomic<long long> allocations{0};

void* allocate(std::size_t size) {
    if (counting.load(std::memory_order_relaxed))
        allocations.fetch_add(1, std::memory_order_relaxed);
    if (size == 0)
        size = 1;
    for (;;) {
        if (void* p = std::malloc(size))
            return p;
        std::new_handler handler = std::get_new_handler();
        if (!handler)
            throw std::bad_alloc();
        handler();
    }
}
}  // namespace

namespace tarvel::validate {
void setAllocationCounting(bool on) {
    counting.store(on, std::memory_order_relaxed);
}
long long countedAllocations() {
    return allocations.load(std::memory_order_relaxed);
}
}  // namespace tarvel::validate

void* operator new(std::size_t size) {
    return allocate(size);
}
void* operator new[](std::size_t size) {
    return allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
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
