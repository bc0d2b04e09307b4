// The global operator new of the test program, failing on request (AllocationFault.h). A unit of its
// own, so that no caller sees it inlined.
#include "AllocationFault.h"

#include <cstdlib>
#include <new>

namespace appsrv_test {
thread_local size_t tFailAllocationsAbove = 0;
std::atomic<size_t> gLiveHeap{0};
std::atomic<size_t> gPeakHeap{0};
} // namespace appsrv_test

#if KVX_ALLOCATION_FAULTS
#include <malloc.h>

void* operator new(size_t size) {
    if (appsrv_test::tFailAllocationsAbove && size > appsrv_test::tFailAllocationsAbove)
        throw std::bad_alloc();
    void* p = std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    const size_t live = appsrv_test::gLiveHeap += ::malloc_usable_size(p);
    size_t peak = appsrv_test::gPeakHeap.load(std::memory_order_relaxed);
    while (live > peak &&
           !appsrv_test::gPeakHeap.compare_exchange_weak(peak, live, std::memory_order_relaxed)) {
    }
    return p;
}

void operator delete(void* p) noexcept {
    if (p) appsrv_test::gLiveHeap -= ::malloc_usable_size(p);
    std::free(p);
}

void operator delete(void* p, size_t) noexcept {
    operator delete(p);
}
#endif
