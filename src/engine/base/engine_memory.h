// The process's memory as the system sees it.
#pragma once

#include <cstddef>

// Large blocks (pictures' pixels, their uploads, screen-sized surfaces) are each mapped on their
// own, so that freeing one gives its pages straight back to the system. Left to itself the C
// allocator raises that limit to the largest block freed so far and from then on places every
// picture in its shared heap, where blocks freed between others stay resident and a picture of
// another size rarely fits the hole: the resident memory then climbs by scene changes instead of
// following what is shown. The graphics library's blocks go through the engine's own allocator,
// which maps large ones itself and keeps a block just freed for a moment, so that a buffer made
// and dropped on every frame (a conversion for the screen) is reused instead of mapped again.
// Call once at start, before the graphics library is used.
void KeepLargeBlocksApart();
// The size from which a block is mapped on its own: a 256 x 256 picture.
constexpr std::size_t kLargeBlockBytes = 256 * 1024;

// Hands the heap's free pages back to the system, and the large blocks kept for reuse. Freed
// blocks otherwise stay with the process (the allocator keeps them for later requests), so after
// big releases (a scene left, a city district scrolled away) the resident memory would stay at its
// peak. Costs a walk over the free blocks: call it after releases, not every frame.
void ReturnFreedMemory();

// The large blocks of the engine's allocator: mapped now, and kept for reuse (bytes).
struct LargeBlockFigures {
    std::size_t live_blocks = 0, live_bytes = 0;
    std::size_t spare_blocks = 0, spare_bytes = 0;
};
LargeBlockFigures GetLargeBlockFigures();
