// Freed heap goes back to the system: many small blocks freed below one that is kept (so the
// allocator cannot simply shorten its heap) leave the resident memory high until it is handed back.
#include "engine/base/engine_memory.h"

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
