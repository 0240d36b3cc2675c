// platform/block.cpp: large blocks of memory marked for huge pages.
#include "platform/block.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::size_t huge_page = std::size_t{2} << 20;
constexpr int usual_top_pad = 128 * 1024;  // the allocator's own growth step

}  // namespace

void* allocate_block(std::size_t bytes) {
    const std::size_t size = (bytes + huge_page - 1) / huge_page * huge_page;
    void* block = std::aligned_alloc(huge_page, size);
    // Only advice: where huge pages are not to be had the block works all the same.
    if (block != nullptr) ::madvise(block, size, MADV_HUGEPAGE);
    return block;
}

void free_block(void* block) { std::free(block); }

void clear_block(void* data, std::size_t bytes) {
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const std::uintptr_t from = (start + page - 1) & ~(page - 1);
    const std::uintptr_t to = (start + bytes) & ~(page - 1);
    // Private anonymous memory reads as zeros after MADV_DONTNEED; where the
    // advice is refused, or the block holds no whole page, it is cleared by hand.
    if (to <= from || ::madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED) != 0) {
        std::memset(data, 0, bytes);
        return;
    }
    std::memset(data, 0, from - start);
    std::memset(reinterpret_cast<void*>(to), 0, start + bytes - to);
}

void advise_huge_pages(void* data, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t from = (start + huge_page - 1) & ~(std::uintptr_t{huge_page} - 1);
    const std::uintptr_t to = (start + bytes) & ~(std::uintptr_t{huge_page} - 1);
    if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}

heap_growth_advice::heap_growth_advice(std::size_t step) : end_(static_cast<char*>(::sbrk(0))) {
    ::mallopt(M_TOP_PAD, static_cast<int>(step));
}

heap_growth_advice::~heap_growth_advice() { ::mallopt(M_TOP_PAD, usual_top_pad); }

void heap_growth_advice::note() {
    char* end = static_cast<char*>(::sbrk(0));
    if (end == end_) return;
    if (end > end_) advise_huge_pages(end_, static_cast<std::size_t>(end - end_));
    end_ = end;
}
