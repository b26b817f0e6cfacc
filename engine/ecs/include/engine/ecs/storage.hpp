#pragma once
// Dense per-type component storage (sparse set) with added and changed ticks per component.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "engine/ecs/entity.hpp"

namespace engine {

struct ComponentTicks {
  Tick added = 0;
  Tick changed = 0;
};

class StorageBase {
 public:
  static constexpr std::uint32_t npos = std::numeric_limits<std::uint32_t>::max();

  virtual ~StorageBase() = default;
  virtual bool remove(Entity e) = 0;
  virtual std::string_view component_name() const = 0;

  std::uint32_t index_of(Entity e) const {
    if (e.index >= sparse_.size()) return npos;
    std::uint32_t i = sparse_[e.index];
    if (i == npos || dense_[i] != e) return npos;
    return i;
  }
  bool contains(Entity e) const { return index_of(e) != npos; }
  std::size_t size() const { return dense_.size(); }
  bool empty() const { return dense_.empty(); }
  const std::vector<Entity>& entities() const { return dense_; }
  // The entity index -> dense index table, for inline lookups in query loops.
  const std::uint32_t* sparse_data() const { return sparse_.data(); }
  std::size_t sparse_size() const { return sparse_.size(); }
  ComponentTicks* ticks() { return ticks_.data(); }
  const ComponentTicks* ticks() const { return ticks_.data(); }
  // Moves on whenever an entity joins or leaves, i.e. whenever dense indices may change; lets a
  // system keep indices into the storage between runs.
  std::uint64_t layout_version() const { return layout_version_; }

 protected:
  void link(Entity e, std::uint32_t i) {
    if (e.index >= sparse_.size())
      sparse_.resize(std::max<std::size_t>(e.index + 1, sparse_.size() * 2), npos);
    sparse_[e.index] = i;
  }

  std::vector<std::uint32_t> sparse_;
  std::vector<Entity> dense_;
  std::vector<ComponentTicks> ticks_;
  std::uint64_t layout_version_ = 0;
};

template <class T>
class Storage final : public StorageBase {
 public:
  // Inserts or replaces. A replaced value counts as changed, not as added.
  template <class U>
  T& insert(Entity e, U&& value, Tick tick) {
    std::uint32_t i = index_of(e);
    if (i != npos) {
      data_[i] = std::forward<U>(value);
      ticks_[i].changed = tick;
      return data_[i];
    }
    i = static_cast<std::uint32_t>(dense_.size());
    data_.push_back(std::forward<U>(value));
    dense_.push_back(e);
    ticks_.push_back({tick, tick});
    link(e, i);
    ++layout_version_;
    return data_.back();
  }

  // Room for `additional` more components on entities with an index below `index_bound`.
  void reserve(std::size_t additional, std::size_t index_bound) {
    const std::size_t n = dense_.size() + additional;
    data_.reserve(n);
    dense_.reserve(n);
    ticks_.reserve(n);
    detail::advise_bulk(data_);
    detail::advise_bulk(dense_);
    detail::advise_bulk(ticks_);
    if (index_bound > sparse_.capacity()) {
      sparse_.reserve(index_bound);
      detail::advise_bulk(sparse_);
    }
    if (index_bound > sparse_.size()) sparse_.resize(index_bound, npos);
  }

  bool remove(Entity e) override {
    std::uint32_t i = index_of(e);
    if (i == npos) return false;
    std::uint32_t last = static_cast<std::uint32_t>(dense_.size() - 1);
    if (i != last) {
      data_[i] = std::move(data_[last]);
      dense_[i] = dense_[last];
      ticks_[i] = ticks_[last];
      sparse_[dense_[i].index] = i;
    }
    data_.pop_back();
    dense_.pop_back();
    ticks_.pop_back();
    sparse_[e.index] = npos;
    ++layout_version_;
    return true;
  }

  // Takes a component out, for commands that move it elsewhere.
  bool take(Entity e, T& out) {
    std::uint32_t i = index_of(e);
    if (i == npos) return false;
    out = std::move(data_[i]);
    remove(e);
    return true;
  }

  std::string_view component_name() const override { return type_name<T>(); }

  T* get(Entity e) {
    std::uint32_t i = index_of(e);
    return i == npos ? nullptr : &data_[i];
  }
  const T* get(Entity e) const {
    std::uint32_t i = index_of(e);
    return i == npos ? nullptr : &data_[i];
  }
  T* data() { return data_.data(); }
  const T* data() const { return data_.data(); }

 private:
  std::vector<T> data_;
};

}  // namespace engine
