/*
 * Counts strong holders per asset id in a heap-allocated ref that the map points to. Drops above
 * the last one stay lock-free; the last takes the mutex and either queues the id for a collector
 * or frees the ref at once. Collecting rechecks the count, since an upgrade may have revived a
 * queued id.
 */
#include "engine/asset/handle.hpp"

namespace engine::detail {

// Each ref in the map shares ownership of the tracker, so none can be left here.
HandleTracker::~HandleTracker() = default;

HandleRef* HandleTracker::make(AssetId id) {
  auto* ref = new HandleRef{};
  ref->id = id;
  // Throws unless a shared_ptr already owns this tracker.
  ref->tracker = shared_from_this();
  std::lock_guard lock(mutex_);
  refs_[id] = ref;
  return ref;
}

HandleRef* HandleTracker::upgrade(AssetId id) {
  std::lock_guard lock(mutex_);
  auto it = refs_.find(id);
  if (it == refs_.end()) return nullptr;
  it->second->count.fetch_add(1, std::memory_order_relaxed);
  return it->second;
}

void HandleTracker::release(HandleRef* ref) {
  std::uint32_t c = ref->count.load(std::memory_order_relaxed);
  while (c > 1) {
    if (ref->count.compare_exchange_weak(c, c - 1, std::memory_order_acq_rel,
                                         std::memory_order_relaxed))
      return;
  }
  // Declared before the lock: deleting the ref may let go of this tracker, after the unlock.
  std::shared_ptr<HandleTracker> keep;
  std::lock_guard lock(mutex_);
  // An upgrade may have added a holder before the lock was taken, so 2 drops to 1 here and the ref
  // stays.
  if (ref->count.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  if (collectors_ > 0) {
    released_.push_back(ref->id);
    return;
  }
  refs_.erase(ref->id);
  keep = std::move(ref->tracker);
  delete ref;
}

std::vector<AssetId> HandleTracker::collect_unused() {
  std::vector<AssetId> gone;
  std::vector<HandleRef*> dead;
  {
    std::lock_guard lock(mutex_);
    for (AssetId id : released_) {
      auto it = refs_.find(id);
      // An id released, upgraded and released again is queued twice; its second entry finds no ref
      // and is skipped.
      if (it == refs_.end() || it->second->count.load(std::memory_order_acquire) != 0) continue;
      dead.push_back(it->second);
      refs_.erase(it);
      gone.push_back(id);
    }
    released_.clear();
  }
  // The caller holds this tracker, so dropping the refs' share of it frees nothing here.
  for (HandleRef* ref : dead) delete ref;
  return gone;
}

void HandleTracker::attach_collector() {
  std::lock_guard lock(mutex_);
  ++collectors_;
}

void HandleTracker::detach_collector() {
  std::vector<HandleRef*> dead;
  {
    std::lock_guard lock(mutex_);
    if (collectors_ > 0) --collectors_;
    // Remaining collectors still pick up the queue; only the last one to detach empties it.
    if (collectors_ > 0) return;
    for (AssetId id : released_) {
      auto it = refs_.find(id);
      if (it == refs_.end() || it->second->count.load(std::memory_order_acquire) != 0) continue;
      dead.push_back(it->second);
      refs_.erase(it);
    }
    released_.clear();
  }
  for (HandleRef* ref : dead) delete ref;
}

bool HandleTracker::tracked(AssetId id) const {
  std::lock_guard lock(mutex_);
  // Stays true at zero holders until the id is collected.
  return refs_.count(id) != 0;
}

std::uint32_t HandleTracker::holders(AssetId id) const {
  std::lock_guard lock(mutex_);
  auto it = refs_.find(id);
  return it == refs_.end() ? 0 : it->second->count.load(std::memory_order_relaxed);
}

}  // namespace engine::detail
