#include "engine/base/engine_memory.h"

#include <cstdlib>   // names the C library (__GLIBC__)
#if defined(__GLIBC__)
#include <malloc.h>
#endif

void KeepLargeBlocksApart()
{
#if defined(__GLIBC__)
    // A fixed threshold also keeps the allocator from raising it on its own.
    ::mallopt(M_MMAP_THRESHOLD, int(kLargeBlockBytes));
#endif
}

void ReturnFreedMemory()
{
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
}
