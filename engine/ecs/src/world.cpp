#include "engine/ecs/world.hpp"

#include <algorithm>
#include <atomic>
#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include <fmt/format.h>

namespace engine {

namespace detail {
std::uint32_t next_type_index() {
  static std::atomic<std::uint32_t> next{0};
  return next.fetch_add(1);
}

void advise_bulk(const void* data, std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr std::uintptr_t kHuge = std::uintptr_t{2} << 20;
  if (bytes < 2 * kHuge) return;
  const auto begin = (reinterpret_cast<std::uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(kHuge - 1);
  // Only a hint: on failure the buffer simply keeps normal pages.
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)data;
  (void)bytes;
#endif
}
}  // namespace detail

std::string to_string(Entity e) {
  if (e.is_null()) return "Entity(null)";
  return fmt::format("{}v{}", e.index, e.generation);
}

void Entities::reserve(std::size_t additional) {
  // Freed slots are reused first; only the rest need new room.
  if (additional <= free_.size()) return;
  const std::size_t n = generations_.size() + additional - free_.size();
  generations_.reserve(n);
  alive_.reserve(n);
  detail::advise_bulk(generations_);
  detail::advise_bulk(alive_);
}

bool Entities::free(Entity e) {
  if (!alive(e)) return false;
  alive_[e.index] = 0;
  ++generations_[e.index];
  free_.push_back(e.index);
  --count_;
  return true;
}

World::World() = default;

World::~World() {
  // Resources may hold handles into storages; drop them first, newest first.
  for (auto it = resource_order_.rbegin(); it != resource_order_.rend(); ++it)
    resources_[*it].reset();
  resources_.clear();
  storages_.clear();
}

void World::unlink_from_parent(Entity child) {
  auto* ps = find_storage<Parent>();
  if (!ps) return;
  Parent* p = ps->get(child);
  if (!p) return;
  Entity parent = p->value;
  ps->remove(child);
  ++hierarchy_version_;
  if (auto* cs = find_storage<Children>()) {
    auto i = cs->index_of(parent);
    if (i != StorageBase::npos) {
      auto& list = cs->data()[i].list;
      std::erase(list, child);
      cs->ticks()[i].changed = tick_;
      if (list.empty()) cs->remove(parent);
    }
  }
}

bool World::is_descendant(Entity e, Entity ancestor) const {
  auto* ps = find_storage<Parent>();
  if (!ps) return false;
  Entity cur = e;
  // Bounded by the entity count so a corrupted link can never loop forever.
  for (std::size_t steps = 0; steps <= entities_.count(); ++steps) {
    const Parent* p = ps->get(cur);
    if (!p) return false;
    if (p->value == ancestor) return true;
    cur = p->value;
  }
  return false;
}

bool World::insert_child(Entity parent, std::size_t index, Entity child) {
  if (!alive(child) || !alive(parent) || child == parent) return false;
  if (is_descendant(parent, child)) return false;
  unlink_from_parent(child);
  ++hierarchy_version_;
  storage<Parent>().insert(child, Parent{parent}, tick_);
  auto& cs = storage<Children>();
  auto i = cs.index_of(parent);
  if (i == StorageBase::npos) {
    cs.insert(parent, Children{{child}}, tick_);
  } else {
    auto& list = cs.data()[i].list;
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(std::min(index, list.size())), child);
    cs.ticks()[i].changed = tick_;
  }
  return true;
}

bool World::set_parent(Entity child, Entity parent) {
  return insert_child(parent, static_cast<std::size_t>(-1), child);
}

bool World::remove_parent(Entity child) {
  if (!has<Parent>(child)) return false;
  unlink_from_parent(child);
  return true;
}

void World::despawn_one(Entity e) {
  for (auto& s : storages_)
    if (s) s->remove(e);
  entities_.free(e);
}

bool World::despawn(Entity e) {
  if (!alive(e)) return false;
  unlink_from_parent(e);
  // Depth-first without recursion: deep trees cannot overflow the stack.
  std::vector<Entity> stack{e};
  auto* cs = find_storage<Children>();
  while (!stack.empty()) {
    Entity cur = stack.back();
    stack.pop_back();
    if (!alive(cur)) continue;
    if (cs)
      if (const Children* c = cs->get(cur))
        stack.insert(stack.end(), c->list.begin(), c->list.end());
    despawn_one(cur);
  }
  return true;
}

void World::despawn_descendants(Entity e) {
  auto* cs = find_storage<Children>();
  if (!alive(e) || !cs) return;
  const Children* c = cs->get(e);
  if (!c) return;
  std::vector<Entity> kids = c->list;
  for (Entity k : kids) despawn(k);
}

}  // namespace engine
