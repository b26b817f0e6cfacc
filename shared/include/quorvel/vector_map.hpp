#pragma once

// What the protocol's vector-backed maps (FlatMap, DenseMap) have in common: entries as pairs in
// one vector, iteration over it, and the lookups and updates that follow from a map's own `find`,
// `try_emplace` and `erase(const_iterator)`.

#include <cstddef>
#include <stdexcept>
#include <utility>
#include <vector>

namespace quorvel {

template <class Derived, class K, class V>
class VectorMap {
 public:
  using key_type = K;
  using mapped_type = V;
  using value_type = std::pair<K, V>;
  using size_type = std::size_t;
  using iterator = typename std::vector<value_type>::iterator;
  using const_iterator = typename std::vector<value_type>::const_iterator;

  iterator begin() noexcept { return items_.begin(); }
  iterator end() noexcept { return items_.end(); }
  const_iterator begin() const noexcept { return items_.begin(); }
  const_iterator end() const noexcept { return items_.end(); }
  const_iterator cbegin() const noexcept { return items_.begin(); }
  const_iterator cend() const noexcept { return items_.end(); }
  size_type size() const noexcept { return items_.size(); }
  bool empty() const noexcept { return items_.empty(); }

  template <class Q>
  const_iterator find(const Q& key) const {
    return const_cast<Derived&>(self()).find(key);
  }
  template <class Q>
  bool contains(const Q& key) const {
    return find(key) != end();
  }
  template <class Q>
  size_type count(const Q& key) const {
    return contains(key) ? 1 : 0;
  }
  template <class Q>
  V& at(const Q& key) {
    auto it = self().find(key);
    if (it == end()) throw std::out_of_range("map::at");
    return it->second;
  }
  template <class Q>
  const V& at(const Q& key) const {
    return const_cast<Derived&>(self()).at(key);
  }

  template <class KK>
  V& operator[](KK&& key) {
    return self().try_emplace(std::forward<KK>(key)).first->second;
  }
  template <class KK, class VV>
  std::pair<iterator, bool> insert_or_assign(KK&& key, VV&& value) {
    auto r = self().try_emplace(std::forward<KK>(key));
    r.first->second = std::forward<VV>(value);
    return r;
  }
  std::pair<iterator, bool> insert(value_type entry) {
    return self().try_emplace(std::move(entry.first), std::move(entry.second));
  }
  iterator erase(iterator it) { return self().erase(const_iterator(it)); }
  template <class Q>
  size_type erase(const Q& key) {
    auto it = self().find(key);
    if (it == end()) return 0;
    self().erase(const_iterator(it));
    return 1;
  }

  // For decoders, which read an entry in place: adds a default entry at the end for its key to be
  // filled in; the map's `settle_last` then files it and names it.
  value_type& append_entry() { return items_.emplace_back(); }

 protected:
  Derived& self() { return static_cast<Derived&>(*this); }
  const Derived& self() const { return static_cast<const Derived&>(*this); }

  std::vector<value_type> items_;
};

}  // namespace quorvel
