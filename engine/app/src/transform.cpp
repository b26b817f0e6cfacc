#include "engine/app/transform.hpp"

#include <array>
#include <cstdint>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/app/affine.hpp"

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

// The transform tree flattened parents first, with dense indices into the Transform and
// GlobalTransform storages. Kept between runs while the tree and both storages' layouts stay as
// they were, so a frame walks flat arrays instead of every node's children list.
struct PropagationOrder {
  struct Node {
    std::uint32_t local;   // index into the Transform storage
    std::uint32_t global;  // index into the GlobalTransform storage, or npos
    std::int32_t parent;   // slot of the parent node, -1 for a root
  };
  std::vector<Node> nodes;
  std::vector<affine::Affine> mats;
  std::array<std::uint64_t, 5> key{};
  bool built = false;
};

constexpr std::uint64_t kNoStorage = ~std::uint64_t{0};

std::uint64_t layout_of(const StorageBase* s) {
  return s ? s->layout_version() : kNoStorage;
}

void build_order(PropagationOrder& order, const Storage<Transform>& ts,
                 const Storage<GlobalTransform>& gs, const Storage<Children>* cs,
                 const Storage<Parent>* ps) {
  order.nodes.clear();
  struct Item {
    Entity e;
    std::int32_t parent;
  };
  std::vector<Item> stack;
  const auto& ents = ts.entities();
  for (std::size_t i = 0; i < ents.size(); ++i) {
    const Entity root = ents[i];
    if (ps) {
      const Parent* p = ps->get(root);
      if (p && ts.contains(p->value)) continue;  // reached from its parent
    }
    stack.push_back({root, -1});
    while (!stack.empty()) {
      const Item it = stack.back();
      stack.pop_back();
      const auto ti = ts.index_of(it.e);
      if (ti == StorageBase::npos) continue;  // a child without a transform ends the chain
      const auto slot = static_cast<std::int32_t>(order.nodes.size());
      order.nodes.push_back({ti, gs.index_of(it.e), it.parent});
      if (cs)
        if (const Children* c = cs->get(it.e))
          for (auto k = c->list.rbegin(); k != c->list.rend(); ++k) stack.push_back({*k, slot});
    }
  }
  order.mats.resize(order.nodes.size());
  order.built = true;
}

}  // namespace

void propagate_transforms(World& w) {
  auto* ts = w.find_storage<Transform>();
  auto* gs = w.find_storage<GlobalTransform>();
  if (!ts || !gs) return;
  auto* cs = w.find_storage<Children>();
  auto* ps = w.find_storage<Parent>();
  if (!w.contains_resource<PropagationOrder>()) w.insert_resource(PropagationOrder{});
  auto& order = *w.resource_mut<PropagationOrder>();
  const std::array<std::uint64_t, 5> key{w.hierarchy_version(), layout_of(ts), layout_of(gs),
                                         layout_of(cs), layout_of(ps)};
  if (!order.built || order.key != key) {
    build_order(order, *ts, *gs, cs, ps);
    order.key = key;
  }

  const Tick tick = w.change_tick();
  const Transform* locals = ts->data();
  GlobalTransform* globals = gs->data();
  ComponentTicks* global_ticks = gs->ticks();
  affine::Affine* mats = order.mats.data();
  const std::size_t n = order.nodes.size();
  for (std::size_t k = 0; k < n; ++k) {
    const PropagationOrder::Node node = order.nodes[k];
    const affine::Affine local = affine::from_transform(locals[node.local]);
    mats[k] = node.parent < 0 ? local : affine::mul(mats[node.parent], local);
    if (node.global != StorageBase::npos &&
        affine::store_if_changed(mats[k], globals[node.global].matrix))
      global_ticks[node.global].changed = tick;
  }
}

void propagate_visibility(World& w) {
  auto* vs = w.find_storage<Visibility>();
  auto* is = w.find_storage<InheritedVisibility>();
  if (!vs || !is) return;
  auto* cs = w.find_storage<Children>();
  auto* ps = w.find_storage<Parent>();
  const Tick tick = w.change_tick();

  struct Item {
    Entity e;
    bool parent_visible;
  };
  std::vector<Item> stack;
  for (std::size_t i = 0; i < vs->size(); ++i) {
    Entity root = vs->entities()[i];
    if (ps) {
      const Parent* p = ps->get(root);
      if (p && vs->contains(p->value)) continue;
    }
    stack.push_back({root, true});
    while (!stack.empty()) {
      Item it = stack.back();
      stack.pop_back();
      const Visibility* v = vs->get(it.e);
      if (!v) continue;
      bool visible =
          *v == Visibility::Visible || (*v == Visibility::Inherited && it.parent_visible);
      auto k = is->index_of(it.e);
      if (k != StorageBase::npos && is->data()[k].visible != visible) {
        is->data()[k].visible = visible;
        is->ticks()[k].changed = tick;
      }
      if (cs)
        if (const Children* c = cs->get(it.e))
          for (auto ch = c->list.rbegin(); ch != c->list.rend(); ++ch)
            stack.push_back({*ch, visible});
    }
  }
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
