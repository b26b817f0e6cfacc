// The skinning step works a skin again only when its mesh or a joint moved: every kind of move
// must show in that frame's matrices, and a skin at rest keeps them without being marked changed.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/anim/plugin.hpp"
#include "engine/app/app.hpp"
#include "engine/app/transform.hpp"
#include "engine/asset/mesh_instance.hpp"

namespace {

using namespace engine;

struct SkinFrames : ::testing::Test {
  App app;
  World& w = app.world();
  Entity root, mesh, hip, knee, other_mesh;
  void SetUp() override {
    app.add_plugin(TransformPlugin{});
    app.add_systems(PostUpdate, system(&compute_skin_joints).after(TransformSystems::Propagate));
    root = w.spawn(Transform::from_xyz(1, 0, 0));
    mesh = w.spawn(Transform{});
    hip = w.spawn(Transform::from_xyz(0, 1, 0));
    knee = w.spawn(Transform::from_xyz(0, -0.5f, 0));
    w.set_parent(mesh, root);
    w.set_parent(hip, root);
    w.set_parent(knee, hip);
    const auto ibms = std::make_shared<const std::vector<glm::mat4>>(
        std::vector<glm::mat4>{glm::inverse(Transform::from_xyz(0, 1, 0).compute_matrix()),
                               glm::inverse(Transform::from_xyz(0, 0.5f, 0).compute_matrix())});
    w.insert(mesh, SkinnedMesh{ibms, {hip, knee}});
    // A second skin on its own, which nothing moves.
    other_mesh = w.spawn(Transform::from_xyz(5, 0, 0), SkinnedMesh{ibms, {hip}});
    app.init_resource<int>();
    app.add_systems(Last, [](Query<Entity, Changed<SkinJointMatrices>> q, ResMut<int> n) {
      *n = int(q.count());
    });
    app.update();
  }
  // mesh global^-1 * joint global * inverse bind, from the globals as they stand.
  glm::mat4 expected(Entity m, std::size_t j) const {
    const SkinnedMesh& s = *w.get<SkinnedMesh>(m);
    const GlobalTransform* jg = w.get<GlobalTransform>(s.joints[j]);
    const glm::mat4 mg = w.get<GlobalTransform>(m)->matrix;
    const glm::mat4 joint = jg ? jg->matrix : mg * glm::inverse((*s.inverse_bindposes)[j]);
    return glm::inverse(mg) * joint * (*s.inverse_bindposes)[j];
  }
  void expect_current(const std::string& what) {
    for (Entity m : {mesh, other_mesh}) {
      const auto& got = w.get<SkinJointMatrices>(m)->matrices;
      ASSERT_EQ(got.size(), w.get<SkinnedMesh>(m)->joints.size()) << what;
      for (std::size_t j = 0; j < got.size(); ++j)
        for (int c = 0; c < 4; ++c)
          for (int r = 0; r < 4; ++r)
            EXPECT_NEAR(got[j][c][r], expected(m, j)[c][r], 1e-5f)
                << what << ": joint " << j << " column " << c << " row " << r;
    }
  }
};

TEST_F(SkinFrames, EveryMoveShowsAndARestingSkinStaysUnmarked) {
  struct Step {
    const char* what;
    std::function<void()> change;
    int marked;  // skins whose matrices were marked changed that frame
  } steps[] = {
      {"nothing moves", [] {}, 0},
      {"the whole body moves", [&] { w.get_mut<Transform>(root)->translation.z = 3; }, 2},
      {"a lower joint bends alone",
       [&] { w.get_mut<Transform>(knee)->rotation = glm::angleAxis(0.4f, glm::vec3(1, 0, 0)); }, 1},
      {"an upper joint bends", [&] { w.get_mut<Transform>(hip)->translation.x = 0.2f; }, 2},
      {"the mesh moves under its joints", [&] { w.get_mut<Transform>(mesh)->translation.y = 0.1f; },
       1},
      {"a joint goes", [&] { w.despawn(knee); }, 2},
      {"still again", [] {}, 0},
  };
  for (const Step& s : steps) {
    s.change();
    app.update();
    expect_current(s.what);
    EXPECT_EQ(*w.resource<int>(), s.marked) << s.what;
  }
}

}  // namespace
