// Replaces the global operator new and delete with ones that count each allocation.
#include "alloc_count.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<uint64_t> g_allocations {0};

void* Counted(std::size_t size)
{
    // Relaxed order is enough because only the total matters, not its order against other memory
    // operations; every call counts, including ones that then fail.
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    // A zero-byte request asks malloc for one byte, so new(0) gets a usable pointer instead of a
    // null that would throw.
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}

} // namespace

namespace zfbench {

uint64_t Allocations() { return g_allocations.load(std::memory_order_relaxed); }

} // namespace zfbench

void* operator new(std::size_t size) { return Counted(size); }
void* operator new[](std::size_t size) { return Counted(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
// The sized forms ignore the size, since free needs none.
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
