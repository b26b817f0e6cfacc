// Propagation keeps a flattened tree between runs: every kind of change to the tree or to who
// has a transform must show in the next frame's globals.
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
    app.add_plugin(TransformPlugin{});
    Entity* nodes[] = {&a, &b, &c, &d, &e};
    for (int i = 0; i < 5; ++i)
      *nodes[i] = w.spawn(Transform::from_xyz(float(i + 1), float(i) * 0.5f, -1.0f)
                              .with_rotation(glm::angleAxis(0.3f * float(i), glm::vec3(0, 1, 0)))
                              .with_scale(glm::vec3(1.0f + 0.1f * float(i))));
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
  void expect_all_propagated(const std::string& what) {
    for (auto [x, t, g] : w.query<Entity, const Transform&, const GlobalTransform&>())
      EXPECT_EQ(g.matrix, expected(x)) << what << ": entity " << x.index;
  }
};

TEST_F(TreeChanges, EveryChangeShowsInTheNextFrame) {
  expect_all_propagated("first frame");
  struct Step {
    const char* what;
    std::function<void()> change;
  } steps[] = {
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

}  // namespace
