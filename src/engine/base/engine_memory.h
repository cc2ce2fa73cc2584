// The process's memory as the system sees it.
#pragma once

// Hands the heap's free pages back to the system. Freed blocks otherwise stay with the process
// (the allocator keeps them for later requests), so after big releases (a scene left, a city
// district scrolled away) the resident memory would stay at its peak. Costs a walk over the free
// blocks: call it after releases, not every frame.
void ReturnFreedMemory();

