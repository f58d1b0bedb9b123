// Counts heap allocations made while counting is on, to show a path takes none.
#pragma once
#include <atomic>

namespace alloc_counter {
extern std::atomic<bool> Counting;
extern std::atomic<int> Allocations;
}  // namespace alloc_counter
