#pragma once
// The world: entities, per-type component storages, resources and the change tick.
// Single-threaded: systems reach it one at a time through the executor.

#include <cstdint>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/ecs/change.hpp"
#include "engine/ecs/entity.hpp"
#include "engine/ecs/hierarchy.hpp"
#include "engine/ecs/storage.hpp"

namespace engine {

struct ScheduleLabel;
template <class... Terms>
class Query;

struct ResourceSlotBase {
  virtual ~ResourceSlotBase() = default;
  ComponentTicks ticks;
};

template <class T>
struct ResourceSlot final : ResourceSlotBase {
  template <class... A>
  explicit ResourceSlot(A&&... a) : value(std::forward<A>(a)...) {}
  T value;
};

class World {
 public:
  World();
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  // ---- entities ----
  Entity spawn() { return entities_.alloc(); }
  template <class... C>
  Entity spawn(C&&... components) {
    Entity e = entities_.alloc();
    // A new id is in no storage (despawn empties them all), so nothing needs looking up or
    // replacing, unless the bundle names a type twice or one of its types brings others along.
    if constexpr (detail::distinct_types<std::remove_cvref_t<C>...>()) {
      if (!requires_any<std::remove_cvref_t<C>...>()) [[likely]] {
        (insert_one<true>(e, std::forward<C>(components)), ...);
        return e;
      }
    }
    (insert_one(e, std::forward<C>(components)), ...);
    return e;
  }
  // Room for `n` more entities, so a known number of spawns does not grow the id tables step by
  // step.
  void reserve_entities(std::size_t n) { entities_.reserve(n); }
  // Room for `n` more components of each type C (for a batch of spawns or of first inserts).
  template <class... C>
  void reserve_components(std::size_t n) {
    const std::size_t bound = entities_.capacity() + n;
    (storage<C>().reserve(n, bound), ...);
  }
  bool alive(Entity e) const { return entities_.alive(e); }
  std::size_t entity_count() const { return entities_.count(); }
  const Entities& entities() const { return entities_; }

  // Despawns the entity and all its descendants and unlinks it from its parent. A dead or
  // stale id is ignored (returns false).
  bool despawn(Entity e);
  // Despawns every descendant, keeping the entity itself.
  void despawn_descendants(Entity e);

  // ---- components ----
  // Inserts or replaces components; false (and nothing done) when the entity is dead.
  template <class... C>
  ENGINE_ECS_INLINE bool insert(Entity e, C&&... components) {
    if (!alive(e)) return false;
    (insert_one(e, std::forward<C>(components)), ...);
    return true;
  }
  template <class T>
  ENGINE_ECS_INLINE bool remove(Entity e) {
    if constexpr (std::is_same_v<T, Parent>) return remove_parent(e);
    auto* s = find_storage<T>();
    return s && s->remove(e);
  }
  template <class T>
  std::optional<T> take(Entity e) {
    auto* s = find_storage<T>();
    T out{};
    if (!s || !s->take(e, out)) return std::nullopt;
    return out;
  }
  template <class T>
  bool has(Entity e) const {
    auto* s = find_storage<T>();
    return s && s->contains(e);
  }
  template <class T>
  const T* get(Entity e) const {
    auto* s = find_storage<T>();
    return s ? s->get(e) : nullptr;
  }
  // Mutable access marks the component changed.
  template <class T>
  T* get_mut(Entity e) {
    auto* s = find_storage<T>();
    if (!s) return nullptr;
    auto i = s->index_of(e);
    if (i == StorageBase::npos) return nullptr;
    s->ticks()[i].changed = tick_;
    return &s->data()[i];
  }
  template <class T>
  std::optional<Ref<T>> get_ref(Entity e, Tick last_run) const {
    auto* s = find_storage<T>();
    if (!s) return std::nullopt;
    auto i = s->index_of(e);
    if (i == StorageBase::npos) return std::nullopt;
    return Ref<T>(&s->data()[i], &s->ticks()[i], last_run);
  }

  template <class T>
  ENGINE_ECS_INLINE Storage<T>& storage() {
    const auto id = type_index<T>();
    if (id < storages_.size())
      if (StorageBase* p = storages_[id].get()) return static_cast<Storage<T>&>(*p);
    return add_storage<T>(id);
  }
  template <class T>
  Storage<T>* find_storage() const {
    auto id = type_index<T>();
    if (id >= storages_.size()) return nullptr;
    return static_cast<Storage<T>*>(storages_[id].get());
  }

  // Whenever T is inserted on an entity without R, R is inserted with its default value.
  template <class T, class R>
  void register_required() {
    auto id = type_index<T>();
    if (id >= required_.size()) required_.resize(id + 1);
    auto fn = &World::insert_default_if_absent<R>;
    for (auto f : required_[id])
      if (f == fn) return;
    required_[id].push_back(fn);
  }

  // ---- hierarchy ----
  // Makes `child` the last child of `parent`, unlinking it from a former parent. Refused (false)
  // when either is dead, when they are the same, or when `parent` is a descendant of `child`.
  bool set_parent(Entity child, Entity parent);
  // Inserts `child` at position `index` (clamped) among `parent`'s children.
  bool insert_child(Entity parent, std::size_t index, Entity child);
  bool remove_parent(Entity child);
  Entity parent_of(Entity e) const {
    auto* p = get<Parent>(e);
    return p ? p->value : Entity::null();
  }
  bool is_descendant(Entity e, Entity ancestor) const;
  // Moves on with every link made or undone (with the Parent and Children storages' layout
  // versions, it tells whether the tree is the one seen before).
  std::uint64_t hierarchy_version() const { return hierarchy_version_; }

  // ---- resources ----
  template <class T>
  T& insert_resource(T value) {
    auto id = type_index<T>();
    if (id >= resources_.size()) resources_.resize(id + 1);
    auto& p = resources_[id];
    if (p) {
      auto& slot = static_cast<ResourceSlot<T>&>(*p);
      slot.value = std::move(value);
      slot.ticks.changed = tick_;
      return slot.value;
    }
    auto slot = std::make_unique<ResourceSlot<T>>(std::move(value));
    slot->ticks = {tick_, tick_};
    T& ref = slot->value;
    p = std::move(slot);
    resource_order_.push_back(id);
    return ref;
  }
  // Creates the resource with its default value unless it exists; returns it either way.
  template <class T>
  T& init_resource() {
    if (auto* s = resource_slot<T>()) return s->value;
    return insert_resource<T>(T{});
  }
  template <class T>
  bool contains_resource() const {
    return resource_slot<T>() != nullptr;
  }
  template <class T>
  const T* resource() const {
    auto* s = resource_slot<T>();
    return s ? &s->value : nullptr;
  }
  // Mutable access marks the resource changed.
  template <class T>
  T* resource_mut() {
    auto* s = resource_slot<T>();
    if (!s) return nullptr;
    s->ticks.changed = tick_;
    return &s->value;
  }
  template <class T>
  std::optional<T> remove_resource() {
    auto id = type_index<T>();
    if (id >= resources_.size() || !resources_[id]) return std::nullopt;
    std::optional<T> out(std::move(static_cast<ResourceSlot<T>&>(*resources_[id]).value));
    resources_[id].reset();
    std::erase(resource_order_, id);
    return out;
  }
  template <class T>
  ResourceSlot<T>* resource_slot() const {
    auto id = type_index<T>();
    if (id >= resources_.size()) return nullptr;
    return static_cast<ResourceSlot<T>*>(resources_[id].get());
  }

  // ---- queries (defined in query.hpp) ----
  // A query outside any system: every component counts as added and changed.
  template <class... Terms>
  Query<Terms...> query();

  // ---- ticks ----
  // The tick that writes are stamped with now. Always greater than every system's last run
  // outside a system, so writes made between frames are seen as changes.
  Tick change_tick() const { return tick_; }
  Tick increment_change_tick() { return ++tick_; }

  // ---- schedules (defined in schedule.cpp) ----
  // Runs a schedule stored in the Schedules resource; false when there is none with that label
  // or when it is already running.
  bool run_schedule(const ScheduleLabel& label);

  // Storage of each component type, for diagnostics and despawn.
  const std::vector<std::unique_ptr<StorageBase>>& storages() const { return storages_; }

 private:
  template <bool Fresh = false, class C>
  ENGINE_ECS_INLINE void insert_one(Entity e, C&& c) {
    using T = std::remove_cvref_t<C>;
    static_assert(!std::is_same_v<T, Parent> && !std::is_same_v<T, Children>,
                  "use set_parent/add_child to build the hierarchy");
    if constexpr (Fresh) {
      storage<T>().insert_new(e, std::forward<C>(c), tick_);
      return;  // the caller checked that T brings nothing along
    } else {
      storage<T>().insert(e, std::forward<C>(c), tick_);
    }
    auto id = type_index<T>();
    if (id < required_.size())
      for (auto f : required_[id]) (this->*f)(e);
  }
  template <class T>
  ENGINE_ECS_NOINLINE Storage<T>& add_storage(std::uint32_t id) {
    if (id >= storages_.size()) storages_.resize(id + 1);
    auto& p = storages_[id];
    if (!p) p = std::make_unique<Storage<T>>();
    return static_cast<Storage<T>&>(*p);
  }
  template <class... T>
  ENGINE_ECS_INLINE bool requires_any() const {
    if (required_.empty()) return false;
    return ((type_index<T>() < required_.size() && !required_[type_index<T>()].empty()) || ...);
  }
  template <class R>
  void insert_default_if_absent(Entity e) {
    if (!has<R>(e)) insert_one(e, R{});
  }
  void unlink_from_parent(Entity child);
  void despawn_one(Entity e);

  Entities entities_;
  std::vector<std::unique_ptr<StorageBase>> storages_;
  std::vector<std::unique_ptr<ResourceSlotBase>> resources_;
  // Insertion order of resources; the world drops them newest first, so a resource built on an
  // older one (a renderer on its window) goes before it.
  std::vector<std::size_t> resource_order_;
  std::vector<std::vector<void (World::*)(Entity)>> required_;
  Tick tick_ = 1;
  std::uint64_t hierarchy_version_ = 0;
};

}  // namespace engine
