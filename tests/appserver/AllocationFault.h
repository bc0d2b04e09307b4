#pragma once
// Allocations on the calling thread above a size fail (std::bad_alloc) while a FailLargeAllocations
// lives: a server running out of memory in the middle of a request. The test program replaces the global
// operator new for this (AllocationFault.cpp).
#include <cstddef>

namespace appsrv_test {

extern thread_local size_t tFailAllocationsAbove;

struct FailLargeAllocations {
    explicit FailLargeAllocations(size_t bytes) { tFailAllocationsAbove = bytes; }
    ~FailLargeAllocations() { tFailAllocationsAbove = 0; }
    FailLargeAllocations(const FailLargeAllocations&) = delete;
    FailLargeAllocations& operator=(const FailLargeAllocations&) = delete;
};

} // namespace appsrv_test
