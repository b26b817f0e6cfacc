#pragma once
// Generational entity ids and per-type ids.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/ecs/bulk_array.hpp"

namespace engine {

// Increases once per system run and once per command application; never wraps in practice.
using Tick = std::uint64_t;

// An entity id: a slot index and the generation of that slot. A stale id (its slot freed and
// possibly reused) is detectably dead.
struct Entity {
  std::uint32_t index = std::numeric_limits<std::uint32_t>::max();
  std::uint32_t generation = 0;

  static constexpr Entity null() { return Entity{}; }
  constexpr bool is_null() const { return index == std::numeric_limits<std::uint32_t>::max(); }
  constexpr std::uint64_t bits() const {
    return (static_cast<std::uint64_t>(generation) << 32) | index;
  }
  static constexpr Entity from_bits(std::uint64_t b) {
    return Entity{static_cast<std::uint32_t>(b), static_cast<std::uint32_t>(b >> 32)};
  }
  constexpr auto operator<=>(const Entity&) const = default;
};

std::string to_string(Entity e);

namespace detail {
std::uint32_t next_type_index();

template <class... T>
constexpr bool distinct_types() {
  if constexpr (sizeof...(T) < 2) {
    return true;
  } else {
    return []<class H, class... R>(std::type_identity<H>, std::type_identity<R>...) {
      return !(std::is_same_v<H, R> || ...) && distinct_types<R...>();
    }(std::type_identity<T>{}...);
  }
}

template <class T>
constexpr std::string_view raw_type_name() {
#if defined(_MSC_VER) && !defined(__clang__)
  std::string_view p = __FUNCSIG__;
  auto start = p.find("raw_type_name<") + 14;
  auto end = p.rfind(">(void)");
#else
  std::string_view p = __PRETTY_FUNCTION__;
  auto start = p.find("T = ") + 4;
  auto end = p.find_first_of(";]", start);
#endif
  return p.substr(start, end - start);
}
}  // namespace detail

// A dense id per type, assigned on first use; the same in every translation unit.
template <class T>
ENGINE_ECS_INLINE std::uint32_t type_index() {
  static const std::uint32_t id = detail::next_type_index();
  return id;
}

template <class T>
constexpr std::string_view type_name() {
  return detail::raw_type_name<T>();
}

// Slot allocator with generations and a free list. One word per slot holds its generation and,
// in the top bit, whether it is in use: spawning writes one table and a liveness check reads one.
class Entities {
 public:
  ENGINE_ECS_INLINE Entity alloc() {
    ++count_;
    if (!free_.empty()) {
      std::uint32_t i = free_.back();
      free_.pop_back();
      slots_[i] |= kLive;
      return Entity{i, slots_[i] & ~kLive};
    }
    auto i = static_cast<std::uint32_t>(slots_.size());
    slots_.push_back(kLive);
    return Entity{i, 0};
  }
  // Room for `additional` more live entities without growing.
  void reserve(std::size_t additional);
  bool free(Entity e);
  ENGINE_ECS_INLINE bool alive(Entity e) const {
    return e.index < slots_.size() && e.generation < kLive &&
           slots_[e.index] == (e.generation | kLive);
  }
  std::size_t count() const { return count_; }
  // Slots ever used; live ids have an index below it.
  std::size_t capacity() const { return slots_.size(); }
  // The live id in a slot, or null.
  Entity at(std::uint32_t index) const {
    if (index >= slots_.size() || !(slots_[index] & kLive)) return Entity::null();
    return Entity{index, slots_[index] & ~kLive};
  }

 private:
  // Generations count in the low 31 bits and wrap there.
  static constexpr std::uint32_t kLive = 0x80000000u;

  detail::BulkArray<std::uint32_t> slots_;
  std::vector<std::uint32_t> free_;
  std::size_t count_ = 0;
};

}  // namespace engine

template <>
struct std::hash<engine::Entity> {
  std::size_t operator()(engine::Entity e) const noexcept {
    return std::hash<std::uint64_t>{}(e.bits());
  }
};
