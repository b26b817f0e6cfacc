#pragma once

// A small ordered map kept as one sorted vector: one allocation instead of one per entry, for the
// short maps of the protocol (equipment: at most twelve slots). Keys are unique; lookups accept any
// type comparable with the key (a string_view for a string key).

#include <algorithm>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "quorvel/vector_map.hpp"

namespace quorvel {

template <class K, class V>
class FlatMap : public VectorMap<FlatMap<K, V>, K, V> {
  using Base = VectorMap<FlatMap<K, V>, K, V>;
  using Base::items_;

 public:
  using Base::end;
  using Base::erase;
  using Base::find;
  using typename Base::const_iterator;
  using typename Base::iterator;
  using typename Base::size_type;
  using typename Base::value_type;

  FlatMap() = default;
  // Like std::map, the first of repeated keys is kept.
  FlatMap(std::initializer_list<value_type> entries) {
    items_.reserve(entries.size());
    for (const auto& e : entries) try_emplace(e.first, e.second);
  }

  void clear() noexcept { items_.clear(); }
  void reserve(size_type n) { items_.reserve(n); }

  template <class Q>
  iterator find(const Q& key) {
    auto it = lower(key);
    return it != items_.end() && !key_less(key, it->first) ? it : items_.end();
  }

  // Inserts a default value under a missing key; the iterator names the entry either way.
  template <class KK, class... Args>
  std::pair<iterator, bool> try_emplace(KK&& key, Args&&... args) {
    // Entries usually arrive in order: appending needs one comparison.
    if (items_.empty() || key_less(items_.back().first, key)) {
      items_.emplace_back(std::piecewise_construct, std::forward_as_tuple(std::forward<KK>(key)),
                          std::forward_as_tuple(std::forward<Args>(args)...));
      return {items_.end() - 1, true};
    }
    auto it = lower(key);
    if (it != items_.end() && !key_less(key, it->first)) return {it, false};
    it = items_.emplace(it, std::piecewise_construct, std::forward_as_tuple(std::forward<KK>(key)),
                        std::forward_as_tuple(std::forward<Args>(args)...));
    return {it, true};
  }
  iterator erase(const_iterator it) { return items_.erase(it); }

  // After `append_entry`: moves the new entry to its sorted place and names it. If the key was
  // present already, the new entry goes and the old one is named, for its value to be read over
  // (the later of repeated keys wins).
  iterator settle_last() {
    const auto last = items_.end() - 1;
    if (last == items_.begin() || key_less((last - 1)->first, last->first)) [[likely]]
      return last;
    return settle_out_of_order();
  }

  // For decoders of long maps, which append every entry with `append_entry` first: sorts them all
  // at once instead of filing each in turn, which moves all entries after its place and so costs
  // quadratic time for keys in reverse order. Of repeated keys the later one stays.
  void settle_all() {
    std::stable_sort(items_.begin(), items_.end(), [](const value_type& a, const value_type& b) {
      return key_less(a.first, b.first);
    });
    auto out = items_.begin();
    for (auto it = items_.begin(); it != items_.end(); ++it) {
      const auto next = it + 1;
      if (next != items_.end() && !key_less(it->first, next->first)) continue;  // not the last
      if (out != it) *out = std::move(*it);
      ++out;
    }
    items_.erase(out, items_.end());
  }

  friend bool operator==(const FlatMap& a, const FlatMap& b) { return a.items_ == b.items_; }

 private:
  [[gnu::noinline]] iterator settle_out_of_order() {
    const auto last = items_.end() - 1;
    const auto it =
        std::lower_bound(items_.begin(), last, last->first,
                         [](const value_type& e, const K& k) { return key_less(e.first, k); });
    if (!key_less(last->first, it->first)) {
      items_.pop_back();
      return it;
    }
    std::rotate(it, last, items_.end());
    return it;
  }

  template <class A, class B>
  static bool key_less(const A& a, const B& b) {
    if constexpr (std::is_convertible_v<const A&, std::string_view> &&
                  std::is_convertible_v<const B&, std::string_view>) {
      // Keys are short and usually differ in the first bytes: a byte loop beats a call to memcmp.
      const std::string_view x = a, y = b;
      const std::size_t n = std::min(x.size(), y.size());
      for (std::size_t i = 0; i < n; ++i) {
        if (x[i] != y[i])
          return static_cast<unsigned char>(x[i]) < static_cast<unsigned char>(y[i]);
      }
      return x.size() < y.size();
    } else {
      return std::less<>()(a, b);
    }
  }
  template <class Q>
  iterator lower(const Q& key) {
    return std::lower_bound(items_.begin(), items_.end(), key,
                            [](const value_type& e, const Q& k) { return key_less(e.first, k); });
  }
};

}  // namespace quorvel
