// The global operator new of the test program, failing on request (AllocationFault.h). A unit of its
// own, so that no caller sees it inlined.
#include "AllocationFault.h"

#include <cstdlib>
#include <new>

namespace appsrv_test {
thread_local size_t tFailAllocationsAbove = 0;
} // namespace appsrv_test

#if KVX_ALLOCATION_FAULTS
void* operator new(size_t size) {
    if (appsrv_test::tFailAllocationsAbove && size > appsrv_test::tFailAllocationsAbove)
        throw std::bad_alloc();
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept {
    std::free(p);
}

void operator delete(void* p, size_t) noexcept {
    std::free(p);
}
#endif
