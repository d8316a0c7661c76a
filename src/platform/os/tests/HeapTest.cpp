// The heap tuning calls: after MergeSmallFreedBlocks, freed small blocks are
// merged at once and none waits in the allocator's per-size lists; without
// it (the allocator's default) they do.
#include <plexa_os/SysCalls.h>

#include <gtest/gtest.h>

#include <malloc.h>

#include <cstdlib>
#include <vector>

namespace {

// Small blocks parked in the per-size lists after freeing `count` blocks of
// 48 bytes (more than the per-thread cache of each size holds).
std::size_t ParkedAfterFreeing(std::size_t count)
{
    std::vector<void *> blocks;
    blocks.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        auto *b = static_cast<volatile char *>(std::malloc(48));
        b[0] = static_cast<char>(i);
        blocks.push_back(const_cast<char *>(b));
    }
    // Every other block: the freed ones have blocks in use on both sides.
    for (std::size_t i = 0; i < count; i += 2)
        std::free(blocks[i]);
    const std::size_t parked = mallinfo2().smblks;
    for (std::size_t i = 1; i < count; i += 2)
        std::free(blocks[i]);
    return parked;
}

class Heap : public ::testing::Test {
protected:
    // The allocator's default bound of the per-size lists, back for the
    // rest of the process.
    void TearDown() override { mallopt(M_MXFAST, static_cast<int>(64 * sizeof(std::size_t) / 4)); }
};

TEST_F(Heap, SmallFreedBlocksAreMergedAtOnce)
{
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the thread sanitizer's allocator replaces glibc's, whose per-size lists this reads";
#endif
    mallopt(M_MXFAST, static_cast<int>(64 * sizeof(std::size_t) / 4));
    EXPECT_GT(ParkedAfterFreeing(2000), 0u);
    plexa::os::MergeSmallFreedBlocks();
    EXPECT_EQ(ParkedAfterFreeing(2000), 0u);
}

} // namespace
