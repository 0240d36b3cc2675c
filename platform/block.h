// platform/block.h: large blocks of memory, such as the transition matrix.
//
// A fresh block of megabytes is mapped page by page as it is first touched,
// and on this platform each fault is dear; a block asked for here is aligned
// and marked for huge pages, so filling it takes a handful of faults instead
// of thousands. Its contents are not set.
#pragma once

#include <cstddef>

// A block of at least `bytes`; null when memory is exhausted.
void* allocate_block(std::size_t bytes);
// Releases a block from allocate_block (null is allowed).
void free_block(void* block);
// Marks the whole huge pages within [data, data + bytes) of memory that is
// already allocated (a vector's reserve, say) for huge pages: only advice.
void advise_huge_pages(void* data, std::size_t bytes);
