// Heap allocations made so far by the program (operator new and new[] of every size), for the
// benchmarks that report allocations a frame: link alloc_count.cpp into the program.
#pragma once

#include <cstdint>

namespace zfbench {

uint64_t Allocations();

} // namespace zfbench
