#pragma once
// Generational entity ids and per-type ids.

#include <compare>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

// For the few small functions on the hot paths (query loops, spawning) that must not stay calls.
#if defined(__GNUC__) || defined(__clang__)
#define ENGINE_ECS_INLINE [[gnu::always_inline]] inline
#define ENGINE_ECS_NOINLINE [[gnu::noinline]]
#else
#define ENGINE_ECS_INLINE inline
#define ENGINE_ECS_NOINLINE
#endif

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
// Asks the system to back a large, not yet touched buffer with huge pages: filling a big reserved
// storage then costs a few hundred page faults instead of a few hundred thousand.
void advise_bulk(const void* data, std::size_t bytes);
template <class V>
void advise_bulk(const V& v) {
  detail::advise_bulk(v.data(), v.capacity() * sizeof(typename V::value_type));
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

// Slot allocator with generations and a free list.
class Entities {
 public:
  ENGINE_ECS_INLINE Entity alloc() {
    ++count_;
    if (!free_.empty()) {
      std::uint32_t i = free_.back();
      free_.pop_back();
      alive_[i] = 1;
      return Entity{i, generations_[i]};
    }
    auto i = static_cast<std::uint32_t>(generations_.size());
    generations_.push_back(0);
    alive_.push_back(1);
    return Entity{i, 0};
  }
  // Room for `additional` more live entities without growing.
  void reserve(std::size_t additional);
  bool free(Entity e);
  bool alive(Entity e) const {
    return e.index < generations_.size() && alive_[e.index] &&
           generations_[e.index] == e.generation;
  }
  std::size_t count() const { return count_; }
  // Slots ever used; live ids have an index below it.
  std::size_t capacity() const { return generations_.size(); }
  // The live id in a slot, or null.
  Entity at(std::uint32_t index) const {
    if (index >= generations_.size() || !alive_[index]) return Entity::null();
    return Entity{index, generations_[index]};
  }

 private:
  std::vector<std::uint32_t> generations_;
  std::vector<std::uint8_t> alive_;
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
