// The process's memory as the system sees it.
#pragma once

#include <cstddef>

// Large blocks (pictures' pixels, sound buffers, screen-sized surfaces) are each mapped on their own,
// so that freeing one gives its pages straight back to the system. Left to itself the allocator
// raises that limit to the largest block freed so far, and from then on places every picture in its
// shared heap, where blocks freed between others stay resident and a picture of another size
// rarely fits the hole: the resident memory then grows by scene changes instead of following what
// is shown. Call once at start, before the first allocation that matters.
void KeepLargeBlocksApart();
// The size from which a block is mapped on its own: a 256 x 256 picture.
constexpr std::size_t kLargeBlockBytes = 256 * 1024;

// Hands the heap's free pages back to the system. Freed blocks otherwise stay with the process
// (the allocator keeps them for later requests), so after big releases (a scene left, a city
// district scrolled away) the resident memory would stay at its peak. Costs a walk over the free
// blocks: call it after releases, not every frame.
void ReturnFreedMemory();
