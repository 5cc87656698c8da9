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

// Read-write memory of `size` bytes that reads as zero, like
// AllocateCommitted, but taken from the few ranges of that size given back
// lately when there is one: page buffers come and go at the same few sizes,
// and a range used again costs no page faults. Null on failure.
void* AllocateReusable(size_t size);
// Gives a range from AllocateReusable back: kept for the next request of
// its size while the store keeps ranges and has room, released otherwise.
void ReleaseReusable(void* base, size_t size);
// Whether ranges given back are kept (while pages are processed); false
// releases what the store holds.
void KeepReusable(bool keep);
// Ranges the store holds now, and their bytes.
size_t ReusableRanges();
size_t ReusableBytes();

}  // namespace classlib
