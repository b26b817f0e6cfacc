#pragma once
// Typed asset handles: a cheap value naming one asset in its typed store.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace engine {

// Ids are unique across every asset type of the process, so an id alone can key a GPU resource or a
// UI texture without knowing the type. 0 is never a live asset.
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

template <class T>
class Handle {
 public:
  constexpr Handle() = default;
  constexpr explicit Handle(AssetId id) : id_(id) {}

  constexpr AssetId id() const { return id_; }
  constexpr bool valid() const { return id_.valid(); }
  constexpr explicit operator bool() const { return valid(); }

  friend constexpr bool operator==(const Handle&, const Handle&) = default;
  friend constexpr auto operator<=>(const Handle&, const Handle&) = default;

 private:
  AssetId id_{};
};

}  // namespace engine

template <>
struct std::hash<engine::AssetId> {
  std::size_t operator()(engine::AssetId id) const noexcept {
    return std::hash<std::uint64_t>{}(id.value);
  }
};

template <class T>
struct std::hash<engine::Handle<T>> {
  std::size_t operator()(const engine::Handle<T>& h) const noexcept {
    return std::hash<engine::AssetId>{}(h.id());
  }
};
