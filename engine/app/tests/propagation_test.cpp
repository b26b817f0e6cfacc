// Propagation keeps a flattened tree between runs and works only the nodes whose input or
// parent changed: every kind of change to the tree, to who has a transform or visibility, or to
// a single node's values must show in the next frame's results.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <glm/gtc/quaternion.hpp>

#include "engine/app/app.hpp"
#include "engine/app/transform.hpp"

namespace {

using namespace engine;

struct TreeChanges : ::testing::Test {
  App app;
  World& w = app.world();
  // a - b - c, a - d, and e on its own; every node moved and turned a little.
  Entity a, b, c, d, e;
  void SetUp() override {
    app.add_plugin(TransformPlugin{}).add_plugin(VisibilityPlugin{});
    Entity* nodes[] = {&a, &b, &c, &d, &e};
    for (int i = 0; i < 5; ++i)
      *nodes[i] = w.spawn(Transform::from_xyz(float(i + 1), float(i) * 0.5f, -1.0f)
                              .with_rotation(glm::angleAxis(0.3f * float(i), glm::vec3(0, 1, 0)))
                              .with_scale(glm::vec3(1.0f + 0.1f * float(i))),
                          Visibility::Inherited);
    w.set_parent(b, a);
    w.set_parent(c, b);
    w.set_parent(d, a);
    app.update();
  }
  // The global every entity should have: its ancestors' locals times its own, from the first
  // ancestor with a transform down, multiplied in that order.
  glm::mat4 expected(Entity x) const {
    std::vector<Entity> chain{x};
    for (Entity p = w.parent_of(x); !p.is_null() && w.has<Transform>(p); p = w.parent_of(p))
      chain.push_back(p);
    glm::mat4 m(1.0f);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
      m = m * w.get<Transform>(*it)->compute_matrix();
    return m;
  }
  // Hidden anywhere up the chain of ancestors with a visibility, unless a nearer one is Visible.
  bool expected_visible(Entity x) const {
    for (Entity p = x; !p.is_null() && w.has<Visibility>(p); p = w.parent_of(p)) {
      const Visibility v = *w.get<Visibility>(p);
      if (v != Visibility::Inherited) return v == Visibility::Visible;
    }
    return true;
  }
  void expect_all_propagated(const std::string& what) {
    for (auto [x, t, g] : w.query<Entity, const Transform&, const GlobalTransform&>())
      EXPECT_EQ(g.matrix, expected(x)) << what << ": entity " << x.index;
    for (auto [x, v, iv] : w.query<Entity, const Visibility&, const InheritedVisibility&>())
      EXPECT_EQ(iv.visible, expected_visible(x)) << what << ": entity " << x.index;
  }
  void move(Entity x, float dx) { w.get_mut<Transform>(x)->translation.x += dx; }
  void show(Entity x, Visibility v) { *w.get_mut<Visibility>(x) = v; }
};

TEST_F(TreeChanges, EveryChangeShowsInTheNextFrame) {
  expect_all_propagated("first frame");
  struct Step {
    const char* what;
    std::function<void()> change;
  } steps[] = {
      {"nothing changes", [] {}},
      {"move a leaf alone", [&] { move(c, 0.5f); }},
      {"move a middle node under an unmoved parent", [&] { move(b, 0.25f); }},
      {"move a root", [&] { move(a, -1.0f); }},
      {"touch a transform without changing it", [&] { w.get_mut<Transform>(b); }},
      {"overwrite a global by hand", [&] { w.get_mut<GlobalTransform>(c)->matrix[3].y = 42; }},
      {"hide a subtree", [&] { show(b, Visibility::Hidden); }},
      {"show a leaf inside the hidden subtree", [&] { show(c, Visibility::Visible); }},
      {"let the leaf inherit again", [&] { show(c, Visibility::Inherited); }},
      {"show the hidden subtree again", [&] { show(b, Visibility::Inherited); }},
      {"hide the root", [&] { show(a, Visibility::Hidden); }},
      {"move a node under the hidden root", [&] { w.set_parent(e, b); }},
      {"show the root", [&] { show(a, Visibility::Visible); }},
      {"hide a node and move it in one frame",
       [&] {
         show(e, Visibility::Hidden);
         move(e, 2.0f);
       }},
      {"take the node out again", [&] { w.remove_parent(e); }},
      {"drop a visibility in the middle", [&] { w.remove<Visibility>(b); }},
      {"give it back hidden", [&] { w.insert(b, Visibility::Hidden); }},
      {"reparent a subtree", [&] { w.set_parent(b, e); }},
      {"move a node under a new parent", [&] { w.get_mut<Transform>(e)->translation.x = 9; }},
      {"detach a child", [&] { w.remove_parent(c); }},
      {"reorder children", [&] { w.insert_child(a, 0, c); }},
      {"drop a middle transform", [&] { w.remove<Transform>(a); }},
      {"give it back", [&] { w.insert(a, Transform::from_xyz(0, 4, 0)); }},
      {"drop a global and give it back",
       [&] {
         w.remove<GlobalTransform>(d);
         app.update();
         w.insert(d, GlobalTransform{});
       }},
      {"spawn a child", [&] { w.set_parent(w.spawn(Transform::from_xyz(0, 0, 2)), d); }},
      {"despawn a subtree", [&] { w.despawn(e); }},
      {"spawn in a freed slot", [&] { w.set_parent(w.spawn(Transform::from_xyz(1, 1, 1)), a); }},
  };
  for (const auto& s : steps) {
    s.change();
    app.update();
    expect_all_propagated(s.what);
  }
}

// A crowd's worth of small trees is split among the workers: every tree comes out as a lone one
// would, in the first frame and after some of them moved.
TEST(ManyTrees, SplitAmongThreadsEachTreeComesOutWhole) {
  App app;
  World& w = app.world();
  app.add_plugin(TransformPlugin{});
  std::vector<Entity> roots, leaves;
  for (int i = 0; i < 5000; ++i) {
    const Entity root = w.spawn(Transform::from_xyz(float(i), 0, 0));
    const Entity mid = w.spawn(Transform::from_xyz(0, 1, 0).with_scale(glm::vec3(2)));
    const Entity leaf = w.spawn(Transform::from_xyz(0, 0, 1));
    w.set_parent(mid, root);
    w.set_parent(leaf, mid);
    roots.push_back(root);
    leaves.push_back(leaf);
  }
  auto check = [&](const char* when) {
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < roots.size(); ++i) {
      const glm::vec3 root = w.get<Transform>(roots[i])->translation;
      wrong += w.get<GlobalTransform>(leaves[i])->translation() != root + glm::vec3(0, 1, 2);
    }
    EXPECT_EQ(wrong, 0u) << when;
  };
  app.update();
  check("first frame");
  for (std::size_t i = 0; i < roots.size(); i += 7)
    w.get_mut<Transform>(roots[i])->translation.y = 5;
  app.update();
  check("after every seventh tree moved");
}

}  // namespace
