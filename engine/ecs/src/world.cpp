/*
 * Keeps entities, their components and the links between parents and children consistent, and
 * supplies large memory blocks. A link is stored twice, as Parent on the child and in the Children
 * list of the parent, so insert_child and unlink_from_parent change both sides and raise the
 * hierarchy version. Despawning unlinks the top entity, then walks its subtree and clears each
 * entity out of the storages before its slot is freed.
 */
#include "engine/ecs/world.hpp"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include <fmt/format.h>

namespace engine {

namespace detail {
// fetch_add returns the old value, so indices start at 0 and concurrent callers get different
// ones.
std::uint32_t next_type_index() {
  static std::atomic<std::uint32_t> next{0};
  return next.fetch_add(1);
}

namespace {
constexpr std::size_t kHugePage = std::size_t{2} << 20;
// The mask works because kHugePage is a power of two: 1 byte becomes 2 MiB, 2 MiB stays as it is,
// and one byte more becomes 4 MiB.
std::size_t round_to_huge(std::size_t bytes) {
  return (bytes + kHugePage - 1) & ~(kHugePage - 1);
}
}  // namespace

void* bulk_allocate(std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  const std::size_t len = round_to_huge(bytes);
  // Map one huge page more than needed and cut the misaligned ends off.
  void* raw =
      mmap(nullptr, len + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) throw std::bad_alloc();
  const auto base = reinterpret_cast<std::uintptr_t>(raw);
  const auto begin = (base + kHugePage - 1) & ~(kHugePage - 1);
  if (begin > base) munmap(raw, begin - base);
  // Head and tail together make up the extra page: a base 0.5 MiB past a boundary loses 1.5 MiB in
  // front and 0.5 MiB behind.
  if (const std::size_t tail = base + len + kHugePage - (begin + len); tail > 0)
    munmap(reinterpret_cast<void*>(begin + len), tail);
  // Only a hint: where it fails the block simply keeps normal pages.
  madvise(reinterpret_cast<void*>(begin), len, MADV_HUGEPAGE);
  return reinterpret_cast<void*>(begin);
#else
  return ::operator new(bytes);
#endif
}

// bytes must be the size given to bulk_allocate, because the mapped length is worked out from it
// again.
void bulk_free(void* p, std::size_t bytes) noexcept {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  munmap(p, round_to_huge(bytes));
#else
  (void)bytes;
  ::operator delete(p);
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
  // With 10 slots, 3 of them free, asking for 5 more entities reserves room for 12.
  slots_.reserve(slots_.size() + additional - free_.size());
}

bool Entities::free(Entity e) {
  if (!alive(e)) return false;
  // Moving on the generation is what makes the ids handed out so far stale; the mask leaves the
  // slot marked as not live.
  slots_[e.index] = (slots_[e.index] + 1) & ~kLive;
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
  // Copied out first, since p points into the storage that the next line changes.
  Entity parent = p->value;
  ps->remove(child);
  ++hierarchy_version_;
  if (auto* cs = find_storage<Children>()) {
    auto i = cs->index_of(parent);
    if (i != StorageBase::npos) {
      auto& list = cs->data()[i].list;
      std::erase(list, child);
      // The list was edited through the raw array, so the change tick has to be set by hand. An
      // emptied list is then removed, so having Children means having at least one child.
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
  // A parent below the child would close a loop. The test comes before the unlinking, so a refused
  // call leaves the old link untouched.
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
    // The index counts positions after the child was unlinked: moving a to 2 in {a, b, c} gives
    // {b, c, a}. A larger index is clamped to the end, which is how set_parent appends.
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
  // The parent outlives this call, so its list must not keep a dead id. Entities further down need
  // no such step, as their parents go too.
  unlink_from_parent(e);
  // Depth-first without recursion: deep trees cannot overflow the stack.
  std::vector<Entity> stack{e};
  auto* cs = find_storage<Children>();
  while (!stack.empty()) {
    Entity cur = stack.back();
    stack.pop_back();
    if (!alive(cur)) continue;
    // The child ids are copied to the stack before despawn_one drops the list that holds them.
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
  // A copy is needed because each despawn unlinks the child and so shrinks, and in the end
  // removes, the list being walked.
  std::vector<Entity> kids = c->list;
  for (Entity k : kids) despawn(k);
}

}  // namespace engine
