#pragma once
// Asset handles. A strong `Handle<T>` is one holder of its asset: copies count, and the store that
// keeps the asset drops it once no strong handle is left. An `AssetId` names an asset without
// holding it: the weak id for look-ups, keys and GPU copies.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace engine {

// Ids are unique across every asset type of the process and never reused, so an id alone can key
// a GPU resource or a UI texture without knowing the type. 0 is never a live asset.
struct AssetId {
  std::uint64_t value = 0;

  constexpr bool valid() const { return value != 0; }
  friend constexpr bool operator==(AssetId, AssetId) = default;
  friend constexpr auto operator<=>(AssetId, AssetId) = default;

  static AssetId next() {
    static std::atomic<std::uint64_t> counter{0};
    return AssetId{counter.fetch_add(1, std::memory_order_relaxed) + 1};
  }
};

}  // namespace engine

template <>
struct std::hash<engine::AssetId> {
  std::size_t operator()(engine::AssetId id) const noexcept {
    return std::hash<std::uint64_t>{}(id.value);
  }
};

namespace engine {

template <class T>
class Assets;
class AssetServer;
class LoadContext;

namespace detail {

class HandleTracker;

// Shared by every strong handle of one id.
struct HandleRef {
  std::atomic<std::uint32_t> count{1};
  AssetId id;
  std::shared_ptr<HandleTracker> tracker;
};

// Counts the holders of the ids of one store. Handles are copied and dropped on any thread (the
// asset server makes them on its workers); the store asks once a frame which ids lost their last
// holder. A count only reaches zero under the lock, so an id found at zero there has no holder and
// no drop still on its way.
class HandleTracker : public std::enable_shared_from_this<HandleTracker> {
 public:
  HandleTracker() = default;
  HandleTracker(const HandleTracker&) = delete;
  HandleTracker& operator=(const HandleTracker&) = delete;
  ~HandleTracker();

  // The first holder of a new id.
  HandleRef* make(AssetId id);
  // Another holder of an id that still has one, or had one since the last collect; null when the
  // id is not (or no longer) tracked.
  HandleRef* upgrade(AssetId id);
  // Drops one holder.
  void release(HandleRef* ref);

  // Ids whose last holder went since the last call and that nobody took up again; they are
  // forgotten. Main thread, once a frame.
  std::vector<AssetId> collect_unused();
  // Stores that collect this tracker. Without one, an id is forgotten as soon as its last holder
  // goes (nothing would ever collect it).
  void attach_collector();
  void detach_collector();

  bool tracked(AssetId id) const;
  std::uint32_t holders(AssetId id) const;

 private:
  mutable std::mutex mutex_;
  std::unordered_map<AssetId, HandleRef*> refs_;
  std::vector<AssetId> released_;
  std::uint32_t collectors_ = 0;
};

// A strong handle without its type; the typed Handle<T> wraps it.
class UntypedHandle {
 public:
  UntypedHandle() = default;
  // Takes over one count of `ref`.
  explicit UntypedHandle(HandleRef* ref) : ref_(ref), id_(ref ? ref->id : AssetId{}) {}
  UntypedHandle(const UntypedHandle& o) : ref_(o.ref_), id_(o.id_) {
    if (ref_) ref_->count.fetch_add(1, std::memory_order_relaxed);
  }
  UntypedHandle(UntypedHandle&& o) noexcept
      : ref_(std::exchange(o.ref_, nullptr)), id_(std::exchange(o.id_, AssetId{})) {}
  UntypedHandle& operator=(const UntypedHandle& o) {
    if (this != &o) {
      UntypedHandle copy(o);
      swap(copy);
    }
    return *this;
  }
  UntypedHandle& operator=(UntypedHandle&& o) noexcept {
    if (this != &o) {
      UntypedHandle dying(std::move(*this));
      swap(o);
    }
    return *this;
  }
  ~UntypedHandle() { reset(); }

  AssetId id() const { return id_; }
  void reset() {
    if (ref_) ref_->tracker->release(std::exchange(ref_, nullptr));
    id_ = AssetId{};
  }
  void swap(UntypedHandle& o) noexcept {
    std::swap(ref_, o.ref_);
    std::swap(id_, o.id_);
  }

 private:
  HandleRef* ref_ = nullptr;
  AssetId id_{};
};

}  // namespace detail

// A strong, typed handle: holds its asset in its store for as long as it (or a copy) lives. Cheap
// to move; a copy is one atomic increment. Compared and hashed by id.
template <class T>
class Handle {
 public:
  Handle() = default;

  AssetId id() const { return h_.id(); }
  bool valid() const { return h_.id().valid(); }
  explicit operator bool() const { return valid(); }
  // Lets go of the asset now (as destroying the handle would).
  void reset() { h_.reset(); }

  friend bool operator==(const Handle& a, const Handle& b) { return a.id() == b.id(); }
  friend auto operator<=>(const Handle& a, const Handle& b) { return a.id() <=> b.id(); }

 private:
  template <class U>
  friend class Assets;
  friend class AssetServer;
  friend class LoadContext;
  explicit Handle(detail::UntypedHandle h) : h_(std::move(h)) {}
  detail::UntypedHandle h_;
};

}  // namespace engine

template <class T>
struct std::hash<engine::Handle<T>> {
  std::size_t operator()(const engine::Handle<T>& h) const noexcept {
    return std::hash<engine::AssetId>{}(h.id());
  }
};
