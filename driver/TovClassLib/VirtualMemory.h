// Address space that is reserved first and backed by memory page by page.
#pragma once

#include <cstddef>

namespace classlib {

size_t PageSize();

// Reserves `size` bytes of address space without access rights and without
// backing memory. Null on failure.
void* ReserveRange(size_t size);

// Makes the pages covering [base + begin, base + end) of a reserved range
// readable and writable. Pages committed for the first time read as zero.
bool CommitPages(void* base, size_t begin, size_t end);

// Gives the memory of a reserved range back and makes its pages
// inaccessible again; the reservation itself stays.
void DecommitRange(void* base, size_t size);

// Releases a range from ReserveRange or AllocateCommitted.
void ReleaseRange(void* base, size_t size);

// Reserves and commits `size` bytes as read-write memory in one call.
// Null on failure.
void* AllocateCommitted(size_t size);

}  // namespace classlib
