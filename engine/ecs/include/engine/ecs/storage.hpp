#pragma once
// Dense per-type component storage (sparse set) with added and changed ticks per component.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "engine/ecs/entity.hpp"

namespace engine {

// The entities of a storage, in dense order.
using EntityList = detail::BulkArray<Entity>;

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
  const EntityList& entities() const { return dense_; }
  // The entity index -> dense index table, for inline lookups in query loops.
  const std::uint32_t* sparse_data() const { return sparse_.data(); }
  std::size_t sparse_size() const { return sparse_.size(); }
  ComponentTicks* ticks() { return ticks_; }
  const ComponentTicks* ticks() const { return ticks_; }
  // Moves on whenever an entity joins or leaves, i.e. whenever dense indices may change; lets a
  // system keep indices into the storage between runs.
  std::uint64_t layout_version() const { return layout_version_; }

 protected:
  ENGINE_ECS_INLINE void link(Entity e, std::uint32_t i) {
    if (e.index < sparse_.size()) [[likely]] {
      sparse_[e.index] = i;
    } else if (e.index == sparse_.size()) {
      // Fresh ids come in order: the table grows by one without filling a gap first.
      sparse_.push_back(i);
    } else {
      grow_sparse(e, i);
    }
  }
  ENGINE_ECS_NOINLINE void grow_sparse(Entity e, std::uint32_t i) {
    sparse_.resize(e.index + std::size_t{1}, npos);
    sparse_[e.index] = i;
  }

  detail::BulkArray<std::uint32_t> sparse_;
  EntityList dense_;
  // Parallel to dense_, sized and grown with the values by Storage<T>: one size for all three.
  ComponentTicks* ticks_ = nullptr;
  std::uint64_t layout_version_ = 0;
};

template <class T>
class Storage final : public StorageBase {
 public:
  Storage() = default;
  Storage(const Storage&) = delete;
  Storage& operator=(const Storage&) = delete;
  ~Storage() override {
    std::destroy(data_, data_ + dense_.size());
    detail::bulk_delete(data_, cap_);
    detail::bulk_delete(ticks_, cap_);
  }

  // Inserts or replaces. A replaced value counts as changed, not as added.
  template <class U>
  ENGINE_ECS_INLINE T& insert(Entity e, U&& value, Tick tick) {
    std::uint32_t i = index_of(e);
    if (i != npos) {
      data_[i] = std::forward<U>(value);
      ticks_[i].changed = tick;
      return data_[i];
    }
    return insert_new(e, std::forward<U>(value), tick);
  }

  // Adds a component to an entity that has none of this type (a freshly spawned one).
  template <class U>
  ENGINE_ECS_INLINE T& insert_new(Entity e, U&& value, Tick tick) {
    const std::size_t n = dense_.size();
    T* out;
    if (n == cap_) [[unlikely]] {
      out = grow_with(std::forward<U>(value));
    } else {
      out = ::new (static_cast<void*>(data_ + n)) T(std::forward<U>(value));
    }
    ticks_[n] = {tick, tick};
    dense_.push_back(e);
    link(e, static_cast<std::uint32_t>(n));
    ++layout_version_;
    return *out;
  }

  // Room for `additional` more components on entities with an index below `index_bound`.
  void reserve(std::size_t additional, std::size_t index_bound) {
    if (dense_.size() + additional > cap_) grow(dense_.size() + additional);
    sparse_.reserve(index_bound);
  }

  ENGINE_ECS_INLINE bool remove(Entity e) override {
    std::uint32_t i = index_of(e);
    if (i == npos) return false;
    const auto last = static_cast<std::uint32_t>(dense_.size() - 1);
    if (i != last) {
      data_[i] = std::move(data_[last]);
      const Entity moved = dense_[last];
      dense_[i] = moved;
      ticks_[i] = ticks_[last];
      sparse_[moved.index] = i;
    }
    data_[last].~T();
    dense_.pop_back();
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
  T* data() { return data_; }
  const T* data() const { return data_; }

 private:
  // Builds the next value in the grown block before the old values move: it may be a copy of one.
  template <class U>
  ENGINE_ECS_NOINLINE T* grow_with(U&& value) {
    const std::size_t size = dense_.size();
    T* data = detail::bulk_new<T>(std::max<std::size_t>(cap_ * 2, 8));
    T* out = ::new (static_cast<void*>(data + size)) T(std::forward<U>(value));
    grow(std::max<std::size_t>(cap_ * 2, 8), data);
    return out;
  }

  // Moves everything into blocks of n (data given or allocated here).
  ENGINE_ECS_NOINLINE void grow(std::size_t n, T* data = nullptr) {
    const std::size_t size = dense_.size();
    if (!data) data = detail::bulk_new<T>(n);
    ComponentTicks* ticks = detail::bulk_new<ComponentTicks>(n);
    std::uninitialized_move(data_, data_ + size, data);
    std::destroy(data_, data_ + size);
    std::uninitialized_copy(ticks_, ticks_ + size, ticks);
    detail::bulk_delete(data_, cap_);
    detail::bulk_delete(ticks_, cap_);
    data_ = data;
    ticks_ = ticks;
    cap_ = n;
    dense_.reserve(n);
  }

  T* data_ = nullptr;
  std::size_t cap_ = 0;
};

}  // namespace engine
