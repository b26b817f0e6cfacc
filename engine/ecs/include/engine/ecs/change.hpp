#pragma once
// Access handles with change detection. A write handle marks its value changed on any non-const
// access, even when the value stays equal; read through `read()` (or a const handle) where only
// real changes may count, or use `set_if_neq`.

#include <utility>

#include "engine/ecs/storage.hpp"

namespace engine {

// Read view with the value's change state relative to the running system's last run.
template <class T>
class Ref {
 public:
  Ref(const T* v, const ComponentTicks* t, Tick last_run)
      : value_(v), ticks_(t), last_run_(last_run) {}
  const T& operator*() const { return *value_; }
  const T* operator->() const { return value_; }
  const T& get() const { return *value_; }
  bool is_added() const { return ticks_->added > last_run_; }
  bool is_changed() const { return ticks_->changed > last_run_; }

 private:
  const T* value_;
  const ComponentTicks* ticks_;
  Tick last_run_;
};

// Write view: `->`, `*` and `get_mut()` on a non-const handle mark the value changed.
template <class T>
class Mut {
 public:
  Mut(T* v, ComponentTicks* t, Tick last_run, Tick this_run)
      : value_(v), ticks_(t), last_run_(last_run), this_run_(this_run) {}

  T* operator->() {
    mark();
    return value_;
  }
  T& operator*() {
    mark();
    return *value_;
  }
  T& get_mut() {
    mark();
    return *value_;
  }
  const T* operator->() const { return value_; }
  const T& operator*() const { return *value_; }
  const T& read() const { return *value_; }
  const T& get() const { return *value_; }

  // Writes without marking a change.
  T& bypass_change_detection() { return *value_; }
  void set_changed() { mark(); }
  bool is_added() const { return ticks_->added > last_run_; }
  bool is_changed() const { return ticks_->changed > last_run_; }

  // Assigns and marks only when the new value differs.
  template <class U>
  bool set_if_neq(U&& v) {
    if (*value_ == v) return false;
    *value_ = std::forward<U>(v);
    mark();
    return true;
  }

 private:
  void mark() { ticks_->changed = this_run_; }

  T* value_;
  ComponentTicks* ticks_;
  Tick last_run_;
  Tick this_run_;
};

// Shared read access to a resource (a system parameter).
template <class T>
class Res : public Ref<T> {
 public:
  using Ref<T>::Ref;
};

// Exclusive write access to a resource (a system parameter).
template <class T>
class ResMut : public Mut<T> {
 public:
  using Mut<T>::Mut;
};

}  // namespace engine
