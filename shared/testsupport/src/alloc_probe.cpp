#include "quorvel/testsupport/alloc_probe.hpp"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<std::uint64_t> g_count{0};
std::atomic<std::uint64_t> g_bytes{0};
std::atomic<bool> g_tracking{false};
std::atomic<std::size_t> g_largest{0};

// Null when out of memory.
void* try_allocate(std::size_t n) noexcept {
  g_count.fetch_add(1, std::memory_order_relaxed);
  g_bytes.fetch_add(n, std::memory_order_relaxed);
  if (g_tracking.load(std::memory_order_relaxed)) {
    std::size_t prev = g_largest.load(std::memory_order_relaxed);
    while (n > prev && !g_largest.compare_exchange_weak(prev, n)) {
    }
  }
  return std::malloc(n ? n : 1);
}

void* allocate(std::size_t n) {
  if (void* p = try_allocate(n)) return p;
  throw std::bad_alloc();
}

}  // namespace

namespace quorvel::testsupport {

std::uint64_t allocation_count() noexcept {
  return g_count.load(std::memory_order_relaxed);
}

std::uint64_t allocated_bytes() noexcept {
  return g_bytes.load(std::memory_order_relaxed);
}

void track_largest_allocation(bool on) noexcept {
  if (on) g_largest = 0;
  g_tracking = on;
}

std::size_t largest_allocation() noexcept {
  return g_largest.load();
}

}  // namespace quorvel::testsupport

void* operator new(std::size_t n) {
  return allocate(n);
}
void* operator new[](std::size_t n) {
  return allocate(n);
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}
// The no-throw forms too (temporary buffers of the standard algorithms use them): left to the
// runtime, they would hand out memory that the replaced delete above frees, which the sanitizer
// build reports as a mismatch.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  return try_allocate(n);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
  return try_allocate(n);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
