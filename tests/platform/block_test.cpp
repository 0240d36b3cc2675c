// Clearing heap memory: the bytes asked for become zeros, whole pages or
// not, and the bytes around them stay as they were.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <unistd.h>

#include "platform/block.h"

namespace {

TEST(ClearBlock, ZerosExactlyTheRangeAskedFor) {
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::size_t size = 8 * page;
    struct range_case {
        const char* what;
        std::size_t from, bytes;
    };
    const range_case cases[] = {
        {"whole pages", page, 3 * page},
        {"pages and ragged edges", 3, 3 * page + 5},
        {"within one page", 10, 100},
        {"across one page boundary only", page - 7, 20},
        {"the whole block", 0, size},
        {"nothing", 5, 0},
    };
    for (const auto& c : cases) {
        auto* block = static_cast<unsigned char*>(allocate_block(size));
        ASSERT_NE(block, nullptr);
        std::memset(block, 0xAB, size);
        clear_block(block + c.from, c.bytes);
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < size; ++i) {
            const bool inside = i >= c.from && i < c.from + c.bytes;
            if (block[i] != (inside ? 0 : 0xAB)) ++wrong;
        }
        EXPECT_EQ(wrong, 0u) << c.what;
        // Cleared pages take writes again like any other memory.
        std::memset(block, 0x5A, size);
        EXPECT_EQ(block[c.from + c.bytes / 2], 0x5A) << c.what;
        free_block(block);
    }
}

}  // namespace
