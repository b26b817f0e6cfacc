#include "driver_limits.hpp"

#include <dlfcn.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>

// The engine library calls these three functions of its driver layer through the dynamic linker,
// so the program's own definitions come first: each calls the library's and changes only sizes.
// The engine's defaults (a command ring of 3 MiB, of which a flush keeps 1 MiB free, and 2 MiB of
// handle space: 10,240 medium slots, one per drawn primitive, skinned part and material) are too
// small for a crowd, and overrunning either corrupts memory instead of failing. The layouts read
// here are checked against what the library is known to do; anything else is left as it was.

namespace {

using namespace engine::detail;

constexpr std::size_t kMiB = std::size_t{1} << 20;
constexpr std::size_t kDefaultReserve = 1 * kMiB, kDefaultRing = 3 * kMiB;
// A crowd of 500 players, 1,500 monsters and 100 corpses puts some 16,000 objects and 62,000
// instances in and around the view: half the ring less two reserves carries 21,845 drawn objects,
// and the handle space holds 163,840 medium slots.
constexpr std::size_t kReserve = 8 * kMiB, kRing = 32 * kMiB;
constexpr std::size_t kDefaultHandleSpace = 2 * kMiB, kHandleSpace = 32 * kMiB;

// The command queue: the reserve at 0, then its ring: data at 8, size at 24, the start of the
// commands not handed over yet at 32 and the end of the written ones at 40.
constexpr std::size_t kQueueReserve = 0, kRingData = 8, kRingSize = 24, kRingTail = 32,
                      kRingHead = 40;

std::atomic<std::size_t> g_ring{kDefaultRing}, g_reserve{kDefaultReserve};
std::atomic<bool> g_ring_enlarged{false};
std::atomic<void*> g_queue{nullptr};  // the queue whose layout was recognised
std::atomic<std::size_t> g_largest{0}, g_slices{0};

std::atomic<std::size_t> g_handle_space{kDefaultHandleSpace};
std::atomic<bool> g_handles_enlarged{false};

template <class T>
T& field(void* object, std::size_t offset) {
  return *reinterpret_cast<T*>(static_cast<char*>(object) + offset);
}

template <class Fn>
Fn next(const char* symbol) {
  return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, symbol));
}

struct HeapArea {
  void* begin;
  void* end;
};

}  // namespace

extern "C" {

void quorvel_command_queue_init(void* self, std::size_t reserve, std::size_t ring) __asm__(
    "_ZN8filament7backend18CommandBufferQueueC1Emm");
void quorvel_command_queue_flush(void* self) __asm__(
    "_ZN8filament7backend18CommandBufferQueue5flushEv");
void quorvel_handle_allocator_init(void* self, HeapArea* area) __asm__(
    "_ZN8filament12OpenGLDriver15HandleAllocatorC1ERKN5utils8HeapAreaE");

void quorvel_command_queue_init(void* self, std::size_t reserve, std::size_t ring) {
  using Fn = void (*)(void*, std::size_t, std::size_t);
  static const Fn real = next<Fn>("_ZN8filament7backend18CommandBufferQueueC1Emm");
  const bool ours = reserve == kDefaultReserve && ring == kDefaultRing;
  if (ours) {
    reserve = kReserve;
    ring = kRing;
  }
  real(self, reserve, ring);
  char* data = field<char*>(self, kRingData);
  const bool known = field<std::size_t>(self, kQueueReserve) == reserve &&
                     field<std::size_t>(self, kRingSize) == ring &&
                     field<char*>(self, kRingTail) == data && field<char*>(self, kRingHead) == data;
  g_queue.store(known ? self : nullptr);
  g_ring.store(ring);
  g_reserve.store(reserve);
  g_ring_enlarged.store(ours);
}

void quorvel_command_queue_flush(void* self) {
  using Fn = void (*)(void*);
  static const Fn real = next<Fn>("_ZN8filament7backend18CommandBufferQueue5flushEv");
  if (self == g_queue.load(std::memory_order_relaxed)) {
    const auto used =
        static_cast<std::size_t>(field<char*>(self, kRingHead) - field<char*>(self, kRingTail));
    std::size_t seen = g_largest.load(std::memory_order_relaxed);
    while (used > seen && !g_largest.compare_exchange_weak(seen, used)) {
    }
    g_slices.fetch_add(1, std::memory_order_relaxed);
  }
  real(self);
}

void quorvel_handle_allocator_init(void* self, HeapArea* area) {
  using Fn = void (*)(void*, HeapArea*);
  static const Fn real =
      next<Fn>("_ZN8filament12OpenGLDriver15HandleAllocatorC1ERKN5utils8HeapAreaE");
  // The area is the driver's own, which it frees on destruction and counts handle ids from.
  bool enlarged = false;
  const auto size =
      static_cast<std::size_t>(static_cast<char*>(area->end) - static_cast<char*>(area->begin));
  if (size == kDefaultHandleSpace) {
    if (void* bigger = std::malloc(kHandleSpace)) {
      std::free(area->begin);
      area->begin = bigger;
      area->end = static_cast<char*>(bigger) + kHandleSpace;
      enlarged = true;
    }
  }
  real(self, area);
  g_handle_space.store(
      static_cast<std::size_t>(static_cast<char*>(area->end) - static_cast<char*>(area->begin)));
  g_handles_enlarged.store(enlarged);
}

}  // extern "C"

namespace engine::detail {

DriverLimits driver_limits() {
  DriverLimits l;
  l.command_ring = g_ring.load();
  l.command_reserve = g_reserve.load();
  l.enlarged_ring = g_ring_enlarged.load();
  // The driver splits its space: a sixteenth for 16-byte slots, five for 64-byte ones and the
  // rest for 208-byte ones.
  const std::size_t space = g_handle_space.load();
  l.handles = {space / 16 / 16, space * 5 / 16 / 64, space * 10 / 16 / 208};
  l.enlarged_handles = g_handles_enlarged.load();
  return l;
}

CommandSlices take_command_slices() {
  return {g_largest.exchange(0), g_slices.exchange(0)};
}

}  // namespace engine::detail
