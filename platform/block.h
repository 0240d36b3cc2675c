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
// Sets the bytes of heap memory (a block from allocate_block, say) to zero.
// The whole pages among them go back to the system, to be read as zeros and
// mapped afresh only where they are written again, so emptying a large block
// that is then mostly read costs little.
void clear_block(void* data, std::size_t bytes);
// Marks the whole huge pages within [data, data + bytes) of memory that is
// already allocated (a vector's reserve, say) for huge pages: only advice.
void advise_huge_pages(void* data, std::size_t bytes);

// While it lives, the heap grows in steps of at least `step` bytes, and each
// step is marked for huge pages as soon as note() sees it: for a phase that
// allocates megabytes of small records one by one (a derived lexicon's
// entries), which would otherwise fault in page by page. Only advice: the
// records and their release are those of the ordinary heap.
class heap_growth_advice {
public:
    explicit heap_growth_advice(std::size_t step);
    ~heap_growth_advice();
    heap_growth_advice(const heap_growth_advice&) = delete;
    heap_growth_advice& operator=(const heap_growth_advice&) = delete;
    // Call after an allocation: marks the heap grown since the last call.
    void note();

private:
    char* end_;  // the end of the heap when last seen
};
