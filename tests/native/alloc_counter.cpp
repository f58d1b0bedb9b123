// Replaces the global allocation functions of the test program; kept in a
// file of its own so the compiler sees no mismatch at the call sites.
#include "alloc_counter.h"

#include <cstdlib>
#include <new>

namespace alloc_counter {
std::atomic<bool> Counting{false};
std::atomic<int> Allocations{0};
}  // namespace alloc_counter

void* operator new(std::size_t n) {
  if (alloc_counter::Counting) ++alloc_counter::Allocations;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
