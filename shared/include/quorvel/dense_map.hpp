#pragma once

// A hash map whose entries sit in one vector in insertion order, with a small open-addressing
// index of positions beside it: two allocations for the whole map instead of one per entry, for
// the large maps of the world snapshot. Iteration follows insertion (and so wire) order. Lookups
// accept any type the key converts to for hashing (a string_view or a literal for a string key).
// Erasing moves the last entry into the hole, so it changes the order of what follows.

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <random>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "quorvel/compact_text.hpp"
#include "quorvel/vector_map.hpp"

namespace quorvel {

namespace dense_detail {

// What a key is looked up and hashed as: the text of a string, the value of an integer.
template <class K>
struct KeyView {
  using type = K;
};
template <>
struct KeyView<std::string> {
  using type = std::string_view;
};
template <>
struct KeyView<CompactText> {
  using type = std::string_view;
};

// The index hash is keyed with a secret drawn once per process, so a server cannot choose keys
// that all land in one probe run (every lookup would then walk the whole run).
struct HashSeed {
  std::uint64_t k0, k1, k2;
};

inline HashSeed draw_hash_seed() {
  std::uint64_t r[3] = {};
  try {
    std::random_device rd;
    for (auto& x : r) x = (std::uint64_t{rd()} << 32) ^ rd();
  } catch (...) {
    // No entropy source: the clock and the address layout still differ between runs.
    static int anchor;
    r[0] = reinterpret_cast<std::uintptr_t>(&anchor);
    r[1] = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    r[2] = (r[0] * 0x9E3779B97F4A7C15ull) ^ r[1];
  }
  return {r[0], r[1], r[2]};
}

inline const HashSeed& process_hash_seed() {
  static const HashSeed seed = draw_hash_seed();
  return seed;
}

// 64x64->128 multiply folded to 64 bits: every input bit reaches the high output bits.
inline std::uint64_t fold_mul(std::uint64_t a, std::uint64_t b) {
  __extension__ using u128 = unsigned __int128;
  const u128 p = static_cast<u128>(a) * b;
  return static_cast<std::uint64_t>(p) ^ static_cast<std::uint64_t>(p >> 64);
}

// Dense odd constants keep the products full even for a secret with few bits set.
inline constexpr std::uint64_t kMix0 = 0xa0761d6478bd642full;
inline constexpr std::uint64_t kMix1 = 0xe7037ed1a0b428dbull;
inline constexpr std::uint64_t kMix2 = 0x8ebc6af09c88c6e3ull;

inline std::uint64_t hash_word(std::uint64_t w, const HashSeed& seed) {
  return fold_mul(fold_mul(w ^ seed.k0 ^ kMix0, seed.k1 ^ kMix1) ^ seed.k2, kMix2);
}

inline std::uint64_t hash_bytes(std::string_view s, const HashSeed& seed) {
  std::uint64_t h = seed.k0 ^ kMix0 ^ (s.size() * kMix2);
  const char* p = s.data();
  std::size_t n = s.size();
  for (; n >= 8; p += 8, n -= 8) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    h = fold_mul(w ^ seed.k1 ^ kMix1, h ^ seed.k2 ^ kMix2);
  }
  std::uint64_t tail = 0;
  if (n != 0) std::memcpy(&tail, p, n);
  h = fold_mul(tail ^ seed.k1 ^ kMix1, h ^ seed.k2 ^ kMix2);
  return fold_mul(h ^ kMix0, seed.k1 ^ kMix1);
}

// The 32-bit hash an index stores, for a key under `seed`; its high bits choose the home slot.
template <class V>
std::uint32_t index_hash(const V& v, const HashSeed& seed) {
  std::uint64_t h;
  if constexpr (std::is_integral_v<V>) {
    h = hash_word(static_cast<std::uint64_t>(v), seed);
  } else if constexpr (std::is_convertible_v<const V&, std::string_view>) {
    h = hash_bytes(std::string_view(v), seed);
  } else {
    h = hash_word(std::hash<V>{}(v), seed);
  }
  return static_cast<std::uint32_t>(h >> 32);
}

}  // namespace dense_detail

// The same per-process keyed hash, for the other tables that are keyed by what the server sends.
inline std::uint64_t keyed_hash(std::string_view s) {
  return dense_detail::hash_bytes(s, dense_detail::process_hash_seed());
}
inline std::uint64_t keyed_hash(std::uint64_t w) {
  return dense_detail::hash_word(w, dense_detail::process_hash_seed());
}

template <class K, class V>
class DenseMap : public VectorMap<DenseMap<K, V>, K, V> {
  using view_type = typename dense_detail::KeyView<K>::type;
  using Base = VectorMap<DenseMap<K, V>, K, V>;
  using Base::items_;

 public:
  using Base::end;
  using Base::erase;
  using Base::find;
  using typename Base::const_iterator;
  using typename Base::iterator;
  using typename Base::size_type;
  using typename Base::value_type;

  // Upper bound of the index's bytes per entry once more than a handful are reserved: the slot
  // count is twice the entries rounded up to a power of two, so under four slots each.
  static constexpr std::size_t index_bytes_per_entry = 4 * 8;

  DenseMap() = default;
  // Like std::unordered_map, the first of repeated keys is kept.
  DenseMap(std::initializer_list<value_type> entries) {
    reserve(entries.size());
    for (const auto& e : entries) try_emplace(e.first, e.second);
  }

  void clear() noexcept {
    items_.clear();
    std::fill(slots_.begin(), slots_.end(), Slot{});
  }
  void reserve(size_type n) {
    items_.reserve(n);
    if (slot_count_for(n) > slots_.size()) rehash(slot_count_for(n), items_.size());
  }

  template <class Q>
  iterator find(const Q& key) {
    const view_type k = key;
    if (slots_.empty()) return items_.begin() + static_cast<std::ptrdiff_t>(scan(k, items_.size()));
    const std::uint32_t pos = slots_[probe(k, hash_of(k))].pos;
    return pos != 0 ? items_.begin() + (pos - 1) : items_.end();
  }

  // Inserts a value made of `args` under a missing key; the iterator names the entry either way.
  template <class KK, class... Args>
  std::pair<iterator, bool> try_emplace(KK&& key, Args&&... args) {
    if (slot_count_for(items_.size() + 1) > slots_.size()) {
      rehash(slot_count_for(std::max<size_type>(items_.size() + 1, 2 * items_.size())),
             items_.size());
    }
    const view_type k = key;
    if (slots_.empty()) {
      const std::size_t at = scan(k, items_.size());
      if (at != items_.size()) return {items_.begin() + static_cast<std::ptrdiff_t>(at), false};
      items_.emplace_back(std::piecewise_construct, std::forward_as_tuple(std::forward<KK>(key)),
                          std::forward_as_tuple(std::forward<Args>(args)...));
      return {items_.end() - 1, true};
    }
    const std::uint32_t h = hash_of(k);
    const std::size_t i = probe(k, h);
    if (slots_[i].pos != 0) return {items_.begin() + (slots_[i].pos - 1), false};
    items_.emplace_back(std::piecewise_construct, std::forward_as_tuple(std::forward<KK>(key)),
                        std::forward_as_tuple(std::forward<Args>(args)...));
    slots_[i] = Slot{static_cast<std::uint32_t>(items_.size()), h};
    return {items_.end() - 1, true};
  }

  // After `append_entry`: indexes the new entry and names it. If the key was present already, the
  // new entry goes and the old one is named, for its value to be read over (the later of repeated
  // keys wins).
  iterator settle_last() {
    const std::size_t last = items_.size() - 1;
    if (slot_count_for(items_.size()) > slots_.size()) {
      rehash(slot_count_for(std::max<size_type>(items_.size(), 2 * last)), last);
    }
    const view_type k = items_[last].first;
    if (slots_.empty()) {
      const std::size_t at = scan(k, last);
      if (at == last) return items_.begin() + static_cast<std::ptrdiff_t>(last);
      items_.pop_back();
      return items_.begin() + static_cast<std::ptrdiff_t>(at);
    }
    const std::uint32_t h = hash_of(k);
    const std::size_t i = probe(k, h);
    if (slots_[i].pos != 0) {
      items_.pop_back();
      return items_.begin() + (slots_[i].pos - 1);
    }
    slots_[i] = Slot{static_cast<std::uint32_t>(last + 1), h};
    return items_.begin() + static_cast<std::ptrdiff_t>(last);
  }

  // Returns the iterator at the erased position, which now holds what was the last entry.
  iterator erase(const_iterator it) {
    const auto pos = static_cast<std::size_t>(it - items_.cbegin());
    const bool indexed = !slots_.empty();
    if (indexed) unlink(slot_of(pos));
    const std::size_t last = items_.size() - 1;
    if (pos != last) {
      if (indexed) slots_[slot_of(last)].pos = static_cast<std::uint32_t>(pos + 1);
      items_[pos] = std::move(items_[last]);
    }
    items_.pop_back();
    return items_.begin() + static_cast<std::ptrdiff_t>(pos);
  }

  // Equal when both hold the same keys with equal values, in any order, as unordered maps compare.
  friend bool operator==(const DenseMap& a, const DenseMap& b) {
    if (a.size() != b.size()) return false;
    for (const auto& [k, v] : a) {
      auto it = b.find(view_type(k));
      if (it == b.end() || !(it->second == v)) return false;
    }
    return true;
  }

 private:
  // `pos` is the entry's index plus one, 0 for a free slot; `hash` saves most key comparisons.
  struct Slot {
    std::uint32_t pos = 0;
    std::uint32_t hash = 0;
  };

  // A map of up to this many entries has no index: comparing a few keys costs less than hashing,
  // and the map takes one allocation instead of two.
  static constexpr size_type kScanUpTo = 8;

  // At most half the slots are used, so probe runs stay short.
  static size_type slot_count_for(size_type n) { return n <= kScanUpTo ? 0 : std::bit_ceil(2 * n); }
  // The position of `k` among the first `n` entries, or `n`.
  std::size_t scan(const view_type& k, std::size_t n) const {
    for (std::size_t p = 0; p < n; ++p)
      if (view_type(items_[p].first) == k) return p;
    return n;
  }
  static std::uint32_t hash_of(const view_type& k) {
    return dense_detail::index_hash(k, dense_detail::process_hash_seed());
  }
  std::size_t home(std::uint32_t h) const {
    return static_cast<std::size_t>(h >> (32 - std::countr_zero(slots_.size())));
  }
  // The slot that holds `k`, or else the free slot where the probe for it ends.
  std::size_t probe(const view_type& k, std::uint32_t h) const {
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = home(h);
    while (slots_[i].pos != 0 &&
           !(slots_[i].hash == h && view_type(items_[slots_[i].pos - 1].first) == k)) {
      i = (i + 1) & mask;
    }
    return i;
  }
  std::size_t slot_of(std::size_t pos) const {
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = home(hash_of(view_type(items_[pos].first)));
    while (slots_[i].pos != pos + 1) i = (i + 1) & mask;
    return i;
  }
  // Frees slot `i` and shifts later members of its probe run back, so no lookup stops early.
  void unlink(std::size_t i) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t j = i;
    for (;;) {
      j = (j + 1) & mask;
      if (slots_[j].pos == 0) break;
      const std::size_t k = home(slots_[j].hash);
      // The entry at j may move to i unless its home lies cyclically in (i, j].
      const bool stays = i <= j ? (i < k && k <= j) : (i < k || k <= j);
      if (!stays) {
        slots_[i] = slots_[j];
        i = j;
      }
    }
    slots_[i] = Slot{};
  }
  // Indexes the first `indexed` entries afresh in `count` slots.
  void rehash(size_type count, size_type indexed) {
    slots_.assign(count, Slot{});
    const std::size_t mask = count - 1;
    for (std::size_t p = 0; p < indexed; ++p) {
      const std::uint32_t h = hash_of(view_type(items_[p].first));
      std::size_t i = home(h);
      while (slots_[i].pos != 0) i = (i + 1) & mask;
      slots_[i] = Slot{static_cast<std::uint32_t>(p + 1), h};
    }
  }

  std::vector<Slot> slots_;
  static_assert(index_bytes_per_entry == 4 * sizeof(Slot));
};

}  // namespace quorvel
