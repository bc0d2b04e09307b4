#pragma once
// Allocations on the calling thread above a size fail (std::bad_alloc) while a FailLargeAllocations
// lives: a server running out of memory in the middle of a request. The test program replaces the global
// operator new for this (AllocationFault.cpp).
#include <atomic>
#include <cstddef>

#include "TestSupport.h"

#define KVX_ALLOCATION_FAULTS (!KVX_TEST_ASAN)

namespace appsrv_test {

// Under the address sanitizer its own allocator stays in place (mixing the two would pair its
// allocations with our frees), and the tests that need failing allocations are skipped.
constexpr bool kAllocationFaults = KVX_ALLOCATION_FAULTS != 0;

extern thread_local size_t tFailAllocationsAbove;

struct FailLargeAllocations {
    explicit FailLargeAllocations(size_t bytes) { tFailAllocationsAbove = bytes; }
    ~FailLargeAllocations() { tFailAllocationsAbove = 0; }
    FailLargeAllocations(const FailLargeAllocations&) = delete;
    FailLargeAllocations& operator=(const FailLargeAllocations&) = delete;
};

// Bytes allocated through operator new and not yet freed, by every thread, and the most at once since
// the last HeapPeak began (counted only where the program's own operator new is in place).
extern std::atomic<size_t> gLiveHeap;
extern std::atomic<size_t> gPeakHeap;

// The growth of the process's heap over its size when this began, at its highest.
class HeapPeak {
public:
    HeapPeak() : FStart(gLiveHeap.load()) { gPeakHeap = FStart; }
    size_t Growth() const { return gPeakHeap.load() - FStart; }

private:
    size_t FStart;
};

} // namespace appsrv_test
