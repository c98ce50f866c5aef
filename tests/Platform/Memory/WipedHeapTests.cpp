// The heap's wiping release and resize, scanned as another process would read this one. Part of
// the freed-secret program, which puts no wipe of its own into a resize.

#include "Platform/Memory/WipedHeap.hpp"

#include "TarvelKit/support/FreedBlockWatch.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string_view>

namespace tarvel {
namespace {

using testing::copiesInMemory;

constexpr std::string_view marker = "wh7heapmarker2qx";
// Past the first bytes of a block, which the allocator's own free lists overwrite anyway.
constexpr std::size_t markerAt = 40;

void* blockHoldingMarker(std::size_t size)
{
    auto* block = static_cast<char*>(std::malloc(size));
    std::memset(block, 0, size);
    std::memcpy(block + markerAt, marker.data(), marker.size());
    return block;
}

// A small block from the per-thread cache and one from the shared bins.
constexpr std::size_t blockSizes[] = {96, 4000};

TEST(WipedHeap, AReleasedBlockKeepsNothing)
{
    for (const std::size_t size : blockSizes) {
        void* block = blockHoldingMarker(size);
        ASSERT_EQ(copiesInMemory(marker), 1u) << size;
        WipedHeap::release(block);
        EXPECT_EQ(copiesInMemory(marker), 0u) << size;
    }
}

TEST(WipedHeap, AResizeLeavesOneCopyWhereverTheBlockGoes)
{
    struct Case {
        std::size_t from;
        std::size_t to;
        std::size_t copiesAfter;
    };
    const Case cases[] = {
        {96, 90, 1},       // fits: the block stays
        {96, 20000, 1},    // grows: moved, the old block wiped
        {4000, 100000, 1}, // grows past the point where blocks are mapped on their own
        {4000, 64, 1},     // shrinks far: moved into a small block, the big one wiped
        {4000, 48, 0},     // cut before the marker ends
    };
    for (const Case& c : cases) {
        void* block = WipedHeap::resize(blockHoldingMarker(c.from), c.to);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(copiesInMemory(marker), c.copiesAfter) << c.from << " to " << c.to;
        WipedHeap::release(block);
        EXPECT_EQ(copiesInMemory(marker), 0u) << c.from << " to " << c.to;
    }
}

TEST(WipedHeap, ResizingNothingAllocatesAndResizingToNothingReleases)
{
    void* block = WipedHeap::resize(nullptr, 64);
    ASSERT_NE(block, nullptr);
    std::memcpy(static_cast<char*>(block) + markerAt, marker.data(), marker.size());
    EXPECT_EQ(WipedHeap::resize(block, 0), nullptr);
    EXPECT_EQ(copiesInMemory(marker), 0u);
}

} // namespace
} // namespace tarvel
