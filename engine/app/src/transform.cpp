#include "engine/app/transform.hpp"

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/app/affine.hpp"
#include "engine/app/parallel.hpp"

namespace engine {

Transform Transform::from_matrix(const glm::mat4& m) {
  Transform t;
  t.translation = glm::vec3(m[3]);
  glm::vec3 c0(m[0]), c1(m[1]), c2(m[2]);
  t.scale = {glm::length(c0), glm::length(c1), glm::length(c2)};
  // A mirrored basis keeps its handedness in the x scale.
  if (glm::dot(glm::cross(c0, c1), c2) < 0.0f) t.scale.x = -t.scale.x;
  glm::mat3 r(t.scale.x != 0 ? c0 / t.scale.x : glm::vec3(1, 0, 0),
              t.scale.y != 0 ? c1 / t.scale.y : glm::vec3(0, 1, 0),
              t.scale.z != 0 ? c2 / t.scale.z : glm::vec3(0, 0, 1));
  t.rotation = glm::normalize(glm::quat_cast(r));
  return t;
}

glm::mat4 Transform::compute_matrix() const {
  glm::mat4 m = glm::mat4_cast(rotation);
  m[0] *= scale.x;
  m[1] *= scale.y;
  m[2] *= scale.z;
  m[3] = glm::vec4(translation, 1.0f);
  return m;
}

Transform Transform::looking_at(glm::vec3 target, glm::vec3 up_dir) const {
  glm::vec3 fwd = target - translation;
  if (glm::dot(fwd, fwd) < 1e-12f) return *this;
  fwd = glm::normalize(fwd);
  glm::vec3 right_dir = glm::cross(fwd, up_dir);
  if (glm::dot(right_dir, right_dir) < 1e-12f) {
    // Looking along `up`: any perpendicular axis will do.
    right_dir = glm::cross(fwd, std::abs(fwd.x) < 0.9f ? glm::vec3(1, 0, 0) : glm::vec3(0, 0, 1));
  }
  right_dir = glm::normalize(right_dir);
  glm::vec3 new_up = glm::cross(right_dir, fwd);
  glm::mat3 basis(right_dir, new_up, -fwd);
  Transform r = *this;
  r.rotation = glm::normalize(glm::quat_cast(basis));
  return r;
}

void Transform::rotate_y(float radians) {
  rotate(glm::angleAxis(radians, glm::vec3(0, 1, 0)));
}

Transform Transform::mul_transform(const Transform& child) const {
  Transform r;
  r.translation = transform_point(child.translation);
  r.rotation = rotation * child.rotation;
  r.scale = scale * child.scale;
  return r;
}

namespace {

// A tree flattened parents first, with dense indices into the storage that drives the walk and
// the one it writes. Kept between runs while the tree and the storages' layouts stay as they were,
// so a frame walks flat arrays instead of every node's children list.
struct FlatNode {
  std::uint32_t own;    // index into the driving storage
  std::uint32_t out;    // index into the written storage, or npos
  std::int32_t parent;  // slot of the parent node, -1 for a root
};

using TreeKey = std::array<std::uint64_t, 5>;

constexpr std::uint64_t kNoStorage = ~std::uint64_t{0};

std::uint64_t layout_of(const StorageBase* s) {
  return s ? s->layout_version() : kNoStorage;
}

TreeKey tree_key(const World& w, const StorageBase& own, const StorageBase& out,
                 const StorageBase* cs, const StorageBase* ps) {
  return {w.hierarchy_version(), layout_of(&own), layout_of(&out), layout_of(cs), layout_of(ps)};
}

// Roots are the driving storage's entities whose parent is not in it; a child outside it ends
// its chain.
void flatten(std::vector<FlatNode>& nodes, const StorageBase& own, const StorageBase& out,
             const Storage<Children>* cs, const Storage<Parent>* ps) {
  nodes.clear();
  struct Item {
    Entity e;
    std::int32_t parent;
  };
  std::vector<Item> stack;
  const auto& ents = own.entities();
  for (std::size_t i = 0; i < ents.size(); ++i) {
    const Entity root = ents[i];
    if (ps) {
      const Parent* p = ps->get(root);
      if (p && own.contains(p->value)) continue;  // reached from its parent
    }
    stack.push_back({root, -1});
    while (!stack.empty()) {
      const Item it = stack.back();
      stack.pop_back();
      const auto oi = own.index_of(it.e);
      if (oi == StorageBase::npos) continue;
      const auto slot = static_cast<std::int32_t>(nodes.size());
      nodes.push_back({oi, out.index_of(it.e), it.parent});
      if (cs)
        if (const Children* c = cs->get(it.e))
          for (auto k = c->list.rbegin(); k != c->list.rend(); ++k) stack.push_back({*k, slot});
    }
  }
}

// Trees are split among threads in pieces of about this many nodes.
constexpr std::size_t PIECE_NODES = 4096;

// What a propagation keeps between runs: the flattened tree, each node's last result, and the
// tick of its last run. A node is worked again only when its own input changed since then, or
// its parent's result did.
template <class Result>
struct Propagation {
  std::vector<FlatNode> nodes;
  std::vector<Result> results;
  std::vector<std::uint8_t> moved;  // the node's result differs from the last run's
  std::vector<std::size_t> pieces;  // whole trees of about PIECE_NODES nodes: [pieces[i], [i+1])
  TreeKey key{};
  bool built = false;
  Tick seen = 0;

  // True when the flattened tree had to be made again (every node is then worked).
  bool refresh(const World& w, const StorageBase& own, const StorageBase& out,
               const Storage<Children>* cs, const Storage<Parent>* ps) {
    const TreeKey now = tree_key(w, own, out, cs, ps);
    if (built && key == now) return false;
    flatten(nodes, own, out, cs, ps);
    pieces.assign(1, 0);
    for (std::size_t k = 0; k < nodes.size(); ++k)
      if (nodes[k].parent < 0 && k - pieces.back() >= PIECE_NODES) pieces.push_back(k);
    pieces.push_back(nodes.size());
    results.resize(nodes.size());
    moved.assign(nodes.size(), 0);
    key = now;
    built = true;
    return true;
  }
  // Whether the node's input changed since the last run, or its written value was changed by
  // someone else. The input is also taken at the last run's own tick, for callers that run the
  // propagation twice without the world's tick moving on.
  bool touched(const FlatNode& n, const ComponentTicks* own, const ComponentTicks* out) const {
    return own[n.own].changed >= seen || (n.out != StorageBase::npos && out[n.out].changed > seen);
  }
};

struct TransformPropagation : Propagation<affine::Affine> {};
struct VisibilityPropagation : Propagation<std::uint8_t> {};

}  // namespace

void propagate_transforms(World& w) {
  auto* ts = w.find_storage<Transform>();
  auto* gs = w.find_storage<GlobalTransform>();
  if (!ts || !gs) return;
  if (!w.contains_resource<TransformPropagation>()) w.insert_resource(TransformPropagation{});
  auto& p = *w.resource_mut<TransformPropagation>();
  const bool all = p.refresh(w, *ts, *gs, w.find_storage<Children>(), w.find_storage<Parent>());

  const Tick tick = w.change_tick();
  const Transform* locals = ts->data();
  const ComponentTicks* local_ticks = ts->ticks();
  GlobalTransform* globals = gs->data();
  ComponentTicks* global_ticks = gs->ticks();
  affine::Affine* mats = p.results.data();
  std::uint8_t* moved = p.moved.data();
  const FlatNode* nodes = p.nodes.data();
  // Each piece holds whole trees, so pieces write disjoint nodes and read no other piece's.
  parallel_for(p.pieces.size() - 1, [&](std::size_t piece) {
    const std::size_t end = p.pieces[piece + 1];
    constexpr std::size_t AHEAD = 8;  // the storages are not in tree order: fetch ahead
    for (std::size_t k = p.pieces[piece]; k < end; ++k) {
      if (k + AHEAD < end) {
        const FlatNode next = nodes[k + AHEAD];
        __builtin_prefetch(&locals[next.own]);
        __builtin_prefetch(&local_ticks[next.own]);
        if (next.out != StorageBase::npos) {
          __builtin_prefetch(&globals[next.out]);
          __builtin_prefetch(&global_ticks[next.out]);
        }
      }
      const FlatNode node = nodes[k];
      const bool parent_moved = node.parent >= 0 && moved[node.parent];
      if (!all && !parent_moved && !p.touched(node, local_ticks, global_ticks)) {
        moved[k] = 0;
        continue;
      }
      const affine::Affine local = affine::from_transform(locals[node.own]);
      const affine::Affine m = node.parent < 0 ? local : affine::mul(mats[node.parent], local);
      moved[k] = all || std::memcmp(&m, &mats[k], sizeof m) != 0;
      mats[k] = m;
      if (node.out != StorageBase::npos && affine::store_if_changed(m, globals[node.out].matrix))
        global_ticks[node.out].changed = tick;
    }
  });
  p.seen = tick;
}

void propagate_visibility(World& w) {
  auto* vs = w.find_storage<Visibility>();
  auto* is = w.find_storage<InheritedVisibility>();
  if (!vs || !is) return;
  if (!w.contains_resource<VisibilityPropagation>()) w.insert_resource(VisibilityPropagation{});
  auto& p = *w.resource_mut<VisibilityPropagation>();
  const bool all = p.refresh(w, *vs, *is, w.find_storage<Children>(), w.find_storage<Parent>());
  const Tick tick = w.change_tick();
  const ComponentTicks* own_ticks = vs->ticks();
  ComponentTicks* out_ticks = is->ticks();

  // Visibility seldom changes: a scan of the change ticks tells whether there is anything to do.
  if (!all) {
    bool any = false;
    for (std::size_t i = 0, n = vs->size(); i < n && !any; ++i)
      any = own_ticks[i].changed >= p.seen;
    for (std::size_t i = 0, n = is->size(); i < n && !any; ++i) any = out_ticks[i].changed > p.seen;
    if (!any) {
      p.seen = tick;
      return;
    }
  }

  const Visibility* own = vs->data();
  InheritedVisibility* out = is->data();
  std::uint8_t* shown = p.results.data();
  std::uint8_t* moved = p.moved.data();
  for (std::size_t k = 0, n = p.nodes.size(); k < n; ++k) {
    const FlatNode node = p.nodes[k];
    const bool parent_moved = node.parent >= 0 && moved[node.parent];
    if (!all && !parent_moved && !p.touched(node, own_ticks, out_ticks)) {
      moved[k] = 0;
      continue;
    }
    const bool parent_visible = node.parent < 0 || shown[node.parent];
    const Visibility v = own[node.own];
    const bool visible = v == Visibility::Visible || (v == Visibility::Inherited && parent_visible);
    moved[k] = all || shown[k] != visible;
    shown[k] = visible;
    if (node.out != StorageBase::npos && out[node.out].visible != visible) {
      out[node.out].visible = visible;
      out_ticks[node.out].changed = tick;
    }
  }
  p.seen = tick;
}

void TransformPlugin::build(App& app) {
  app.world().register_required<Transform, GlobalTransform>();
  app.add_systems(PostUpdate, system(&propagate_transforms)
                                  .named("propagate_transforms")
                                  .in_set(TransformSystems::Propagate));
}

void VisibilityPlugin::build(App& app) {
  app.world().register_required<Visibility, InheritedVisibility>();
  app.add_systems(PostUpdate, system(&propagate_visibility)
                                  .named("propagate_visibility")
                                  .in_set(VisibilitySystems::Propagate));
}

}  // namespace engine
