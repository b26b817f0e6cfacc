#pragma once
// Typed asset store: one per asset type. Loaded assets and assets made at run time live side by
// side. An asset stays while a strong handle holds it: `drop_unused`, once a frame, removes those
// whose last handle went since the frame before.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/asset/handle.hpp"

namespace engine {

enum class AssetEventKind : std::uint8_t { Added, Modified, Removed };

template <class T>
struct AssetEvent {
  AssetEventKind kind;
  AssetId id;
  friend bool operator==(const AssetEvent&, const AssetEvent&) = default;
};

template <class T>
class Assets {
 public:
  Assets() : Assets(std::make_shared<detail::HandleTracker>()) {}
  // Collects the holders counted by `tracker` (the asset server makes its handles of T with it).
  explicit Assets(std::shared_ptr<detail::HandleTracker> tracker) { attach_tracker(tracker); }
  Assets(const Assets&) = delete;
  Assets& operator=(const Assets&) = delete;
  Assets(Assets&& o) noexcept
      : entries_(std::move(o.entries_)),
        events_(std::move(o.events_)),
        trackers_(std::move(o.trackers_)) {
    o.trackers_.clear();
  }
  Assets& operator=(Assets&& o) noexcept {
    if (this != &o) {
      detach_all();
      entries_ = std::move(o.entries_);
      events_ = std::move(o.events_);
      trackers_ = std::move(o.trackers_);
      o.trackers_.clear();
    }
    return *this;
  }
  ~Assets() { detach_all(); }

  // Stores a new asset under a fresh id; the returned handle is its first holder.
  Handle<T> add(T asset) {
    Handle<T> h = reserve_handle();
    insert(h, std::move(asset));
    return h;
  }

  // A holder of a fresh id whose asset comes later through `insert`.
  Handle<T> reserve_handle() {
    return Handle<T>(detail::UntypedHandle(trackers_.front()->make(AssetId::next())));
  }

  // Stores under a given handle (the asset server's, given out before loading). Replacing an
  // existing asset counts as a modification.
  void insert(const Handle<T>& h, T asset) {
    if (!h.valid()) return;
    auto [it, fresh] = entries_.insert_or_assign(h.id(), Entry{std::move(asset), 0});
    if (!fresh) ++it->second.revision;
    events_.push_back({fresh ? AssetEventKind::Added : AssetEventKind::Modified, h.id()});
  }

  const T* get(const Handle<T>& h) const { return get(h.id()); }
  const T* get(AssetId id) const {
    auto it = entries_.find(id);
    return it == entries_.end() ? nullptr : &it->second.value;
  }

  // Mutable access always counts as a change, whether or not the caller writes.
  T* get_mut(const Handle<T>& h) { return get_mut(h.id()); }
  T* get_mut(AssetId id) {
    auto it = entries_.find(id);
    if (it == entries_.end()) return nullptr;
    ++it->second.revision;
    events_.push_back({AssetEventKind::Modified, id});
    return &it->second.value;
  }

  // Another holder of an asset that is still here; none once it went.
  Handle<T> get_strong_handle(AssetId id) const {
    if (!contains(id)) return {};
    for (const auto& t : trackers_) {
      if (auto* ref = t->upgrade(id)) return Handle<T>(detail::UntypedHandle(ref));
    }
    return {};
  }

  // Takes the asset out now, whatever holds it; its handles then name nothing.
  std::optional<T> remove(const Handle<T>& h) { return remove(h.id()); }
  std::optional<T> remove(AssetId id) {
    auto it = entries_.find(id);
    if (it == entries_.end()) return std::nullopt;
    std::optional<T> out{std::move(it->second.value)};
    entries_.erase(it);
    events_.push_back({AssetEventKind::Removed, id});
    return out;
  }

  // Removes every asset whose last strong handle went before this call and was not taken up
  // again, with its Removed event, and returns the ids that lost their last holder (also those
  // that never reached the store). Assets freed here may hold handles of their own: those of this
  // store go in the same call, others at their store's next call.
  std::vector<AssetId> drop_unused() {
    std::vector<AssetId> gone;
    for (;;) {
      std::size_t before = gone.size();
      for (const auto& t : trackers_) {
        auto ids = t->collect_unused();
        gone.insert(gone.end(), ids.begin(), ids.end());
      }
      if (gone.size() == before) break;
      for (std::size_t i = before; i < gone.size(); ++i) remove(gone[i]);
    }
    return gone;
  }

  bool contains(const Handle<T>& h) const { return contains(h.id()); }
  bool contains(AssetId id) const { return entries_.count(id) != 0; }
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }

  // Number of changes since the asset was added; lets a consumer notice edits without events.
  std::uint64_t revision(const Handle<T>& h) const { return revision(h.id()); }
  std::uint64_t revision(AssetId id) const {
    auto it = entries_.find(id);
    return it == entries_.end() ? 0 : it->second.revision;
  }

  // How many strong handles hold the asset now (0 for one that is not tracked here).
  std::uint32_t holders(AssetId id) const {
    for (const auto& t : trackers_) {
      if (auto n = t->holders(id)) return n;
    }
    return 0;
  }

  template <class F>
  void for_each(F&& f) const {
    for (const auto& [id, e] : entries_) f(id, e.value);
  }

  // Events since the last drain, in order. The ECS plug-in turns them into messages once per frame.
  std::vector<AssetEvent<T>> drain_events() { return std::exchange(events_, {}); }
  const std::vector<AssetEvent<T>>& pending_events() const { return events_; }

  // The tracker this store makes handles with.
  const std::shared_ptr<detail::HandleTracker>& tracker() const { return trackers_.front(); }
  // Also collect the holders counted by another tracker (one the asset server made before this
  // store was known to it).
  void attach_tracker(const std::shared_ptr<detail::HandleTracker>& t) {
    if (!t || std::find(trackers_.begin(), trackers_.end(), t) != trackers_.end()) return;
    t->attach_collector();
    trackers_.push_back(t);
  }

 private:
  struct Entry {
    T value;
    std::uint64_t revision;
  };
  void detach_all() {
    // Assets may hold handles of this very store: free them while it still collects.
    entries_.clear();
    for (const auto& t : trackers_) t->detach_collector();
    trackers_.clear();
  }
  std::unordered_map<AssetId, Entry, std::hash<AssetId>> entries_;
  std::vector<AssetEvent<T>> events_;
  std::vector<std::shared_ptr<detail::HandleTracker>> trackers_;
};

}  // namespace engine
