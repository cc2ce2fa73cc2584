// Freed heap goes back to the system: many small blocks freed below one that is kept (so the
// allocator cannot simply shorten its heap) leave the resident memory high until it is handed back.
// The graphics library's large blocks are mapped apart, reused while fresh, and given back.
#include "engine/base/engine_memory.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

long ResidentKiB()
{
    long size = 0, resident = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &size, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

} // namespace

TEST(Memory, FreedSmallBlocksGoBackToTheSystem)
{
#if defined(__SANITIZE_ADDRESS__) || !defined(__GLIBC__)
    GTEST_SKIP() << "only the system's own allocator keeps freed blocks this way";
#else
    constexpr size_t kBlock = 4000, kCount = 16000;   // 64 MB in blocks the heap serves itself
    std::vector<std::unique_ptr<char[]>> blocks;
    blocks.reserve(kCount);
    for (size_t i = 0; i < kCount; ++i) {
        blocks.emplace_back(new char[kBlock]);
        std::memset(blocks.back().get(), int(i), kBlock);
    }
    auto kept = std::make_unique<char[]>(kBlock);
    std::memset(kept.get(), 1, kBlock);
    for (size_t i = 0; i < kCount; ++i) blocks[i].reset();
    const long before = ResidentKiB();
    ReturnFreedMemory();
    const long after = ResidentKiB();
    EXPECT_LT(after, before - 40 * 1024) << "resident " << before << " KiB before, " << after << " KiB after";
#endif
}

TEST(Memory, TheGraphicsLibrarysLargeBlocksAreMappedApartReusedWhileFreshAndGivenBack)
{
    // Blocks the C library gave before the allocator was installed still go back to it.
    void* earlier = SDL_malloc(64);
    KeepLargeBlocksApart();
    SDL_free(earlier);
    ReturnFreedMemory();
    const LargeBlockFigures start = GetLargeBlockFigures();

    const size_t big = kLargeBlockBytes * 3;
    auto* a = static_cast<unsigned char*>(SDL_malloc(big));
    ASSERT_NE(a, nullptr);
    std::memset(a, 0xAB, big);
    EXPECT_EQ(GetLargeBlockFigures().live_blocks, start.live_blocks + 1);
    void* small = SDL_malloc(kLargeBlockBytes - 1);
    EXPECT_EQ(GetLargeBlockFigures().live_blocks, start.live_blocks + 1) << "a small block stays with the C library";
    SDL_free(small);

    // Freed, the block waits for a request of its size (a buffer made on every frame) ...
    SDL_free(a);
    EXPECT_EQ(GetLargeBlockFigures().spare_blocks, start.spare_blocks + 1);
    auto* b = static_cast<unsigned char*>(SDL_calloc(1, big));
    ASSERT_EQ(b, a) << "the spare block is reused";
    EXPECT_EQ(b[0] | b[big / 2] | b[big - 1], 0) << "and zeroed for calloc";

    // ... grows by moving with its contents, and shrinks in place.
    std::memset(b, 0x5C, big);
    auto* c = static_cast<unsigned char*>(SDL_realloc(b, big * 2));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c[0], 0x5C);
    EXPECT_EQ(c[big - 1], 0x5C);
    EXPECT_EQ(SDL_realloc(c, big), c);
    // A small block grown large stays the C library's.
    auto* d = static_cast<unsigned char*>(SDL_malloc(16));
    std::memset(d, 7, 16);
    d = static_cast<unsigned char*>(SDL_realloc(d, big));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d[15], 7);
    SDL_free(d);
    SDL_free(c);

    // Given back when memory is returned.
    EXPECT_GT(GetLargeBlockFigures().spare_blocks, 0u);
    ReturnFreedMemory();
    const LargeBlockFigures end = GetLargeBlockFigures();
    EXPECT_EQ(end.spare_blocks, 0u);
    EXPECT_EQ(end.spare_bytes, 0u);
    EXPECT_EQ(end.live_blocks, start.live_blocks);
}
