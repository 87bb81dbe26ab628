// A running tick allocates nothing on the heap, even at the heaviest settings.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "engine_rig.h"

namespace {
std::atomic<long> g_allocations{0};
}  // namespace

// The replacement pair below is malloc and free on both sides; the compiler cannot see that
// through the library's inlined allocators.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
// The library's temporary buffers (std::stable_sort) take the no-throw form; it must come from
// the same pair, or the sanitizers see memory from their own new released by this free.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size ? size : 1);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace cirrel::test {

TEST(Allocation, HeaviestTickAllocatesNothing) {
  EngineRig rig({{"CellSize", Dword(0)},
                 {"Scrolling", Dword(9)},
                 {"Tracers", Dword(5)},
                 {"Erasers", Dword(5)},
                 {"Shocks", Dword(9)},
                 {"Density", Dword(9)},
                 {"TextA4", Dword(1)},
                 {"TextA7", Dword(1)},
                 {"CustomOften", Dword(9)},
                 {"FontMirror", Dword(1)}},
                1600, 1200);
  for (int i = 0; i < 300; ++i)
    rig.form->Tick();  // every glyph met once
  const long before = g_allocations.load();
  for (int i = 0; i < 200; ++i)
    rig.form->Tick();
  EXPECT_EQ(g_allocations.load() - before, 0);
  EXPECT_EQ(rig.form->rain().State().col_max, 200);
  EXPECT_TRUE(rig.form->rain().State().custom_now);
}

}  // namespace cirrel::test
