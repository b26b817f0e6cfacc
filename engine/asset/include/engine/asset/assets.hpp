#pragma once
// Typed asset store: one per asset type. Loaded assets and assets made at run time live side by
// side.

#include <cstdint>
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
  // Stores a new asset under a fresh id.
  Handle<T> add(T asset) {
    Handle<T> h{AssetId::next()};
    insert(h, std::move(asset));
    return h;
  }

  // Stores under a given handle (used by the asset server for handles it gave out before loading).
  // Replacing an existing asset counts as a modification.
  void insert(Handle<T> h, T asset) {
    if (!h.valid()) return;
    auto [it, fresh] = entries_.insert_or_assign(h.id(), Entry{std::move(asset), 0});
    if (!fresh) ++it->second.revision;
    events_.push_back({fresh ? AssetEventKind::Added : AssetEventKind::Modified, h.id()});
  }

  const T* get(Handle<T> h) const { return get(h.id()); }
  const T* get(AssetId id) const {
    auto it = entries_.find(id);
    return it == entries_.end() ? nullptr : &it->second.value;
  }

  // Mutable access always counts as a change, whether or not the caller writes.
  T* get_mut(Handle<T> h) { return get_mut(h.id()); }
  T* get_mut(AssetId id) {
    auto it = entries_.find(id);
    if (it == entries_.end()) return nullptr;
    ++it->second.revision;
    events_.push_back({AssetEventKind::Modified, id});
    return &it->second.value;
  }

  std::optional<T> remove(Handle<T> h) {
    auto it = entries_.find(h.id());
    if (it == entries_.end()) return std::nullopt;
    std::optional<T> out{std::move(it->second.value)};
    entries_.erase(it);
    events_.push_back({AssetEventKind::Removed, h.id()});
    return out;
  }

  bool contains(Handle<T> h) const { return entries_.count(h.id()) != 0; }
  bool contains(AssetId id) const { return entries_.count(id) != 0; }
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }

  // Number of changes since the asset was added; lets a consumer notice edits without events.
  std::uint64_t revision(Handle<T> h) const {
    auto it = entries_.find(h.id());
    return it == entries_.end() ? 0 : it->second.revision;
  }

  template <class F>
  void for_each(F&& f) const {
    for (const auto& [id, e] : entries_) f(Handle<T>{id}, e.value);
  }

  // Events since the last drain, in order. The ECS plug-in turns them into messages once per frame.
  std::vector<AssetEvent<T>> drain_events() { return std::exchange(events_, {}); }
  const std::vector<AssetEvent<T>>& pending_events() const { return events_; }

 private:
  struct Entry {
    T value;
    std::uint64_t revision;
  };
  std::unordered_map<AssetId, Entry, std::hash<AssetId>> entries_;
  std::vector<AssetEvent<T>> events_;
};

}  // namespace engine
