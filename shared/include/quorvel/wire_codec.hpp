#pragma once

// The field walk of the codec, shared by the library's own readers and writers and by the test
// support's mirror codec. `encode` and `decode` handle the protocol's primitive types, optional
// values, lists, maps, fixed arrays, pairs, the enumerations of types.hpp, message variants and any
// record with a static `fields` that ties its members in wire order.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "quorvel/compact_text.hpp"
#include "quorvel/dense_map.hpp"
#include "quorvel/flat_map.hpp"
#include "quorvel/types.hpp"
#include "quorvel/wire.hpp"

namespace quorvel::wire {

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};
template <class T>
struct is_vector : std::false_type {};
template <class T, class A>
struct is_vector<std::vector<T, A>> : std::true_type {};
template <class T>
struct is_map : std::false_type {};
template <class K, class V, class H, class E, class A>
struct is_map<std::unordered_map<K, V, H, E, A>> : std::true_type {};
template <class K, class V, class C, class A>
struct is_map<std::map<K, V, C, A>> : std::true_type {};
template <class K, class V>
struct is_map<FlatMap<K, V>> : std::true_type {};
template <class K, class V>
struct is_map<DenseMap<K, V>> : std::true_type {};
template <class T>
struct is_ordered_map : std::false_type {};
template <class K, class V, class C, class A>
struct is_ordered_map<std::map<K, V, C, A>> : std::true_type {};
template <class T>
struct is_array : std::false_type {};
template <class T, std::size_t N>
struct is_array<std::array<T, N>> : std::true_type {};
template <class T>
struct is_pair : std::false_type {};
template <class A, class B>
struct is_pair<std::pair<A, B>> : std::true_type {};
template <class T>
struct is_variant : std::false_type {};
template <class... T>
struct is_variant<std::variant<T...>> : std::true_type {};

template <class T>
inline constexpr bool is_compact_text = false;
template <std::size_t Bytes>
inline constexpr bool is_compact_text<BasicCompactText<Bytes>> = true;

template <class T>
inline constexpr bool is_text = std::is_same_v<T, std::string> || is_compact_text<T>;

template <class T>
concept WireEnumType = std::is_enum_v<T> && requires {
  WireEnum<T>::count;
};

// The fewest bytes any encoding of a T takes: a count of elements cannot ask for more of them
// than the remaining bytes could hold at this size each.
template <class T>
constexpr std::size_t min_wire_size() {
  if constexpr (std::is_same_v<T, float>) {
    return 4;
  } else if constexpr (std::is_same_v<T, double>) {
    return 8;
  } else if constexpr (std::is_arithmetic_v<T> || is_text<T> || WireEnumType<T> ||
                       is_optional<T>::value || is_vector<T>::value || is_map<T>::value ||
                       is_variant<T>::value) {
    return 1;  // one byte: the value, length, count, tag or variant index
  } else if constexpr (is_array<T>::value) {
    return std::tuple_size_v<T> * min_wire_size<typename T::value_type>();
  } else if constexpr (is_pair<T>::value) {
    return min_wire_size<typename T::first_type>() + min_wire_size<typename T::second_type>();
  } else {
    using Fields = decltype(T::fields(std::declval<T&>()));
    return []<std::size_t... I>(std::index_sequence<I...>) {
      return (std::size_t{0} + ... +
              min_wire_size<std::remove_reference_t<std::tuple_element_t<I, Fields>>>());
    }
    (std::make_index_sequence<std::tuple_size_v<Fields>>{});
  }
}

// A declared count is not trusted for memory: reserve no more than 1 MiB of elements (each
// `sizeof(Elem)` plus `extra` bytes that the container keeps per element beside it), and no more
// elements than the remaining bytes could hold at `min_wire` bytes each.
template <class Elem>
std::size_t reserve_bound(std::uint64_t count, std::size_t remaining, std::size_t min_wire = 1,
                          std::size_t extra = 0) {
  const std::uint64_t by_size = std::max<std::uint64_t>(1, (1u << 20) / (sizeof(Elem) + extra));
  return static_cast<std::size_t>(
      std::min({count, std::uint64_t{remaining / std::max<std::size_t>(1, min_wire)}, by_size}));
}

// Bytes a map keeps per entry besides the entry itself (a hash map's index).
template <class M>
constexpr std::size_t index_bytes_per_entry() {
  if constexpr (requires { M::index_bytes_per_entry; }) {
    return M::index_bytes_per_entry;
  } else {
    return 0;
  }
}

template <class T>
void encode(WireWriter& w, const T& v) {
  if constexpr (std::is_same_v<T, bool>) {
    w.put_bool(v);
  } else if constexpr (std::is_same_v<T, std::uint32_t>) {
    w.put_u32(v);
  } else if constexpr (std::is_same_v<T, std::uint64_t>) {
    w.put_u64(v);
  } else if constexpr (std::is_same_v<T, std::int32_t>) {
    w.put_i32(v);
  } else if constexpr (std::is_same_v<T, std::int64_t>) {
    w.put_i64(v);
  } else if constexpr (std::is_same_v<T, float>) {
    w.put_f32(v);
  } else if constexpr (std::is_same_v<T, double>) {
    w.put_f64(v);
  } else if constexpr (is_text<T>) {
    w.put_text(v);
  } else if constexpr (WireEnumType<T>) {
    w.put_u32(static_cast<std::uint32_t>(v));
  } else if constexpr (is_optional<T>::value) {
    w.put_bool(v.has_value());
    if (v) encode(w, *v);
  } else if constexpr (is_vector<T>::value) {
    w.put_u64(v.size());
    for (const auto& e : v) encode(w, e);
  } else if constexpr (is_map<T>::value) {
    w.put_u64(v.size());
    for (const auto& [key, value] : v) {
      encode(w, key);
      encode(w, value);
    }
  } else if constexpr (is_array<T>::value) {
    for (const auto& e : v) encode(w, e);
  } else if constexpr (is_pair<T>::value) {
    encode(w, v.first);
    encode(w, v.second);
  } else if constexpr (is_variant<T>::value) {
    w.put_u32(static_cast<std::uint32_t>(v.index()));
    std::visit([&w](const auto& alt) { encode(w, alt); }, v);
  } else {
    std::apply([&w](const auto&... f) { (encode(w, f), ...); }, T::fields(v));
  }
}

template <class T>
bool decode(WireReader& r, T& v);

// Sorted maps up to this many entries file each as it arrives (the equipment map has twelve slots).
inline constexpr std::uint64_t kFileEachEntryUpTo = 32;

// Values the reader takes in one step: numbers, texts and enumerations.
template <class T>
concept WireLeaf = std::is_same_v<T, bool> || std::is_same_v<T, std::uint32_t> ||
    std::is_same_v<T, std::uint64_t> || std::is_same_v<T, std::int32_t> ||
    std::is_same_v<T, std::int64_t> || std::is_same_v<T, float> || std::is_same_v<T, double> ||
    is_text<T> || WireEnumType<T>;

template <WireLeaf T>
QUORVEL_HOT bool decode_leaf(WireReader& r, T& v) {
  if constexpr (std::is_same_v<T, bool>) {
    return r.read_bool(v);
  } else if constexpr (std::is_same_v<T, std::uint32_t>) {
    return r.read_u32(v);
  } else if constexpr (std::is_same_v<T, std::uint64_t>) {
    return r.read_u64(v);
  } else if constexpr (std::is_same_v<T, std::int32_t>) {
    return r.read_i32(v);
  } else if constexpr (std::is_same_v<T, std::int64_t>) {
    return r.read_i64(v);
  } else if constexpr (std::is_same_v<T, float>) {
    return r.read_f32(v);
  } else if constexpr (std::is_same_v<T, double>) {
    return r.read_f64(v);
  } else if constexpr (is_text<T>) {
    return r.read_text(v);
  } else {
    std::uint32_t index;
    if (!r.read_variant(WireEnum<T>::count, index)) return false;
    v = static_cast<T>(index);
    return true;
  }
}

// Fixed arrays and records made of leaves only (positions, colours): a few fixed reads, too small
// to be worth a call.
template <class T>
constexpr bool is_flat() {
  if constexpr (WireLeaf<T>) {
    return !is_text<T>;
  } else if constexpr (is_array<T>::value) {
    return is_flat<typename T::value_type>();
  } else if constexpr (requires(T & t) { T::fields(t); }) {
    using Fields = decltype(T::fields(std::declval<T&>()));
    return []<std::size_t... I>(std::index_sequence<I...>) {
      return (is_flat<std::remove_reference_t<std::tuple_element_t<I, Fields>>>() && ...);
    }
    (std::make_index_sequence<std::tuple_size_v<Fields>>{});
  } else {
    return false;
  }
}

template <class T>
QUORVEL_HOT bool decode_member(WireReader& r, T& v);

template <class Tuple, std::size_t... I>
QUORVEL_HOT bool decode_fields(WireReader& r, Tuple& fields, std::index_sequence<I...>) {
  return (decode_member(r, std::get<I>(fields)) && ...);
}

// A member of a record, list or map: leaves and flat records are read in place, anything larger by
// its own function.
template <class T>
QUORVEL_HOT bool decode_member(WireReader& r, T& v) {
  if constexpr (WireLeaf<T>) {
    return decode_leaf(r, v);
  } else if constexpr (is_flat<T>()) {
    if constexpr (is_array<T>::value) {
      for (auto& e : v) {
        if (!decode_member(r, e)) return false;
      }
      return true;
    } else {
      auto fields = T::fields(v);
      return decode_fields(r, fields,
                           std::make_index_sequence<std::tuple_size_v<decltype(fields)>>{});
    }
  } else {
    return decode(r, v);
  }
}

template <class V, std::size_t... I>
bool decode_alternative(WireReader& r, V& v, std::uint32_t index, std::index_sequence<I...>) {
  bool ok = false;
  (void)((index == I ? (ok = decode(r, v.template emplace<I>()), true) : false) || ...);
  return ok;
}

// Reads into `v`, overwriting every member; on failure returns false with the reader's error set.
template <class T>
bool decode(WireReader& r, T& v) {
  if constexpr (WireLeaf<T>) {
    return decode_leaf(r, v);
  } else if constexpr (is_optional<T>::value) {
    bool present = false;
    if (!r.read_option_tag(present)) return false;
    if (!present) {
      v.reset();
      return true;
    }
    if (!v) v.emplace();
    return decode_member(r, *v);
  } else if constexpr (is_vector<T>::value) {
    std::uint64_t n;
    if (!r.read_count(n)) return false;
    v.clear();
    v.reserve(reserve_bound<typename T::value_type>(n, r.remaining(),
                                                    min_wire_size<typename T::value_type>()));
    for (std::uint64_t i = 0; i < n; ++i) {
      if (!decode_member(r, v.emplace_back())) {
        v.clear();
        return false;
      }
    }
    return true;
  } else if constexpr (is_map<T>::value) {
    std::uint64_t n;
    if (!r.read_count(n)) return false;
    v.clear();
    if constexpr (requires { v.reserve(n); }) {
      v.reserve(reserve_bound<typename T::value_type>(
          n, r.remaining(),
          min_wire_size<typename T::key_type>() + min_wire_size<typename T::mapped_type>(),
          index_bytes_per_entry<T>()));
    }
    if constexpr (requires { v.settle_last(); }) {
      // Flat maps take each entry in place: no key is read into a temporary and moved.
      if constexpr (requires { v.settle_all(); }) {
        // Filing entry by entry is quadratic in the worst order: long maps are sorted once.
        if (n > kFileEachEntryUpTo) {
          for (std::uint64_t i = 0; i < n; ++i) {
            auto& entry = v.append_entry();
            if (!decode_member(r, entry.first) || !decode_member(r, entry.second)) {
              v.clear();
              return false;
            }
          }
          v.settle_all();
          return true;
        }
      }
      for (std::uint64_t i = 0; i < n; ++i) {
        if (!decode_member(r, v.append_entry().first)) {
          v.clear();
          return false;
        }
        if (!decode_member(r, v.settle_last()->second)) {
          v.clear();
          return false;
        }
      }
      return true;
    }
    typename T::key_type key{};
    for (std::uint64_t i = 0; i < n; ++i) {
      if (!decode_member(r, key)) {
        v.clear();
        return false;
      }
      // A key that comes again is decoded over the stored value: the later value wins. Ordered
      // maps arrive mostly in order, so the end is the hint.
      typename T::iterator it;
      if constexpr (is_ordered_map<T>::value) {
        it = v.try_emplace(v.end(), std::move(key));
      } else {
        it = v.try_emplace(std::move(key)).first;
      }
      if (!decode_member(r, it->second)) {
        v.clear();
        return false;
      }
    }
    return true;
  } else if constexpr (is_array<T>::value) {
    for (auto& e : v) {
      if (!decode_member(r, e)) return false;
    }
    return true;
  } else if constexpr (is_pair<T>::value) {
    return decode_member(r, v.first) && decode_member(r, v.second);
  } else if constexpr (is_variant<T>::value) {
    std::uint32_t index;
    if (!r.read_variant(static_cast<std::uint32_t>(std::variant_size_v<T>), index)) return false;
    return decode_alternative(r, v, index, std::make_index_sequence<std::variant_size_v<T>>{});
  } else {
    return std::apply([&r](auto&... f) { return (decode_member(r, f) && ...); }, T::fields(v));
  }
}

// Reads one value of type T from the reader's position.
template <class T>
WireResult<T> read_value(WireReader& r) {
  // Decoded in place: a snapshot is not moved on its way out.
  WireResult<T> out(std::in_place);
  if (!decode(r, out.value())) out = WireResult<T>(r.error());
  return out;
}

// Reads one value of type T from the front of `bytes`; trailing bytes are ignored.
template <class T>
WireResult<T> decode_bytes(std::span<const std::uint8_t> bytes) {
  WireReader r(bytes);
  return read_value<T>(r);
}

template <class T>
std::vector<std::uint8_t> encode_bytes(const T& v) {
  std::vector<std::uint8_t> out;
  WireWriter w(out);
  encode(w, v);
  return out;
}

}  // namespace quorvel::wire
