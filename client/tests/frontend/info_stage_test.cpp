// The info screen's stage in a headless app: built once the world asset catalogue exists, the
// pick's scene and camera pose, the model replaced on a new pick, everything removed on leaving.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/frontend/info/info.hpp"
#include "client/frontend/info/info_stage.hpp"
#include "engine/asset/plugin.hpp"
#include "engine/gltf/scene.hpp"
#include "engine/render/components.hpp"
#include "support/fake_assets.hpp"
#include "support/screens_fixture.hpp"
#include "support/temp_dir.hpp"

namespace client {
namespace {

using quorvel::HouseKind;
using quorvel::MobKind;
using testing::fake_handle;
using testing::ScreensApp;

SceneHandle fake_scene() {
  return fake_handle<engine::Scene>();
}

// The tests compare handles, so showing a wrong scene is noticed only where the handles differ;
// each slot therefore gets its own call.
WorldAssets fake_assets() {
  WorldAssets a;
  a.player_model = fake_scene();
  a.rogue_model = fake_scene();
  a.priest_model = fake_scene();
  a.house_scene = fake_scene();
  a.chapel_scene = fake_scene();
  a.tavern_scene = fake_scene();
  for (auto& s : a.mob_scenes) s = fake_scene();
  return a;
}

// Poses come out of float arithmetic, so each axis gets a tolerance of 0.0001 instead of an exact
// comparison.
void expect_near(glm::vec3 got, glm::vec3 want, const std::string& what) {
  EXPECT_NEAR(got.x, want.x, 1e-4f) << what;
  EXPECT_NEAR(got.y, want.y, 1e-4f) << what;
  EXPECT_NEAR(got.z, want.z, 1e-4f) << what;
}

TEST(StageScene, EachPickShowsItsScene) {
  testing::TempDir root;
  engine::AssetServer server(root.path(), 1);
  const WorldAssets a = fake_assets();
  ModelBrowser b;
  b.models = {{"a.glb", 1}, {"weapons/sword.glb", 2}};
  // An offset, a rotation and a scale. The same browser is passed for the other picks below, whose
  // scenes must stay at the plain stage centre in spite of it.
  b.grip = Grip{{0.5f, 0.1f, 0}, {0, 0, 0}, 2.0f};
  struct Case {
    const char* name;
    InfoPick pick;
    SceneHandle want;
  };
  const std::vector<Case> cases = {
      {"warrior", InfoPick::cls("Warrior"), a.player_model},
      {"rogue", InfoPick::cls("Rogue"), a.rogue_model},
      {"priest", InfoPick::cls("Priest"), a.priest_model},
      {"lich", InfoPick::mob(MobKind::Lich), a.mob_scene_for(MobKind::Lich)},
      {"house", InfoPick::house(HouseKind::House), a.house_scene},
      {"chapel", InfoPick::house(HouseKind::Chapel), a.chapel_scene},
      {"tavern", InfoPick::house(HouseKind::Tavern), a.tavern_scene},
  };
  for (const Case& c : cases) {
    const auto shown = stage_scene_for(c.pick, a, server, b);
    ASSERT_TRUE(shown) << c.name;
    EXPECT_EQ(shown->scene, c.want) << c.name;
    EXPECT_EQ(shown->transform, engine::Transform::from_translation(STAGE_CENTRE)) << c.name;
  }

  const auto model = stage_scene_for(InfoPick::models(1), a, server, b);
  ASSERT_TRUE(model);
  // Index 1 selects the second file. Its path is placed below "models/", subfolder included, and
  // "#Scene0" picks the first scene in it.
  EXPECT_EQ(model->scene, server.get_handle<engine::Scene>("models/weapons/sword.glb#Scene0"));
  // The grip offset is added to the stage centre: 600 + 0.5 gives x 600.5, and 0 + 0.1 gives y
  // 0.1.
  expect_near(model->transform.translation, {600.5f, 0.1f, 600.0f}, "model placement");
  EXPECT_EQ(model->transform.scale, glm::vec3(2.0f));
  // With two models listed, index 2 is one past the end and yields no scene.
  EXPECT_FALSE(stage_scene_for(InfoPick::models(2), a, server, b));
}

TEST(StageScene, CameraPosesByPick) {
  ModelBrowser b;
  const auto eye = [](const engine::Transform& t) { return t.translation; };
  expect_near(eye(info_camera_first_pose(std::nullopt)), {600, 1.8f, 603.4f}, "none");
  expect_near(eye(info_camera_first_pose(InfoPick::models(0))), {600, 2.0f, 604}, "model first");
  expect_near(eye(info_camera_first_pose(InfoPick::house(HouseKind::Tavern))), {600, 6, 612},
              "house first");
  expect_near(eye(info_camera_pose(InfoPick::mob(MobKind::Orc), b)), {600, 1.8f, 603.4f}, "mob");
  // Models use the browser's orbit instead of a fixed pose. At distance 3.6 the eye is 3.6 behind
  // the centre and 0.9 + 3.6 / 4 = 1.8 high.
  expect_near(eye(info_camera_pose(InfoPick::models(0), b)), {600, 0.9f + 0.9f, 603.6f},
              "model orbit");
  // The eye is 6 high and 12 behind the centre and aims at a point 0.6 above it, hence the
  // direction (0, 0.6 - 6, -12).
  expect_near(info_camera_pose(InfoPick::house(HouseKind::House), b).forward(),
              glm::normalize(glm::vec3(0, 0.6f - 6, -12)), "house looks at the stage");
}

struct StageApp : ::testing::Test {
  // Declared before the app, so the folder exists before the asset server is given its path and is
  // removed only after the app is gone.
  testing::TempDir root;
  ScreensApp s{AppState::Info};
  void SetUp() override {
    // The asset server and image storage are present but WorldAssets is left out on purpose: the
    // two frames pass without a stage, and each test adds the catalogue itself.
    s.app.insert_resource(engine::AssetServer(root.path(), 1));
    engine::init_asset<engine::Image>(s.app);
    s.frame(2);
  }
  std::size_t stage_entities() { return s.count_with<InfoStageEntity>(); }
  InfoStage& stage() { return s.res<InfoStage>(); }
};

TEST_F(StageApp, WaitsForTheCatalogueThenBuildsOnce) {
  EXPECT_EQ(stage_entities(), 0u);
  EXPECT_FALSE(stage().image);
  s.app.insert_resource(fake_assets());
  s.frame(2);
  ASSERT_TRUE(stage().image);
  ASSERT_TRUE(stage().model);
  EXPECT_EQ(stage_entities(), 3u);  // light, camera, model
  EXPECT_EQ(s.count_with<engine::Camera3d>(), 1u);
  // The test makes no pick, so this is the scene of the default one, the Skeleton.
  EXPECT_EQ(s.world().get<engine::SceneRoot>(*stage().model)->scene,
            s.res<WorldAssets>().mob_scene_for(MobKind::Skeleton));
  // The page was rebuilt to show the image.
  bool shown = false;
  for (const auto& img : s.world().query<const engine::ImageNode&>())
    shown |= img.image == *stage().image;
  EXPECT_TRUE(shown);
  const auto image = *stage().image;
  // Further frames must keep the same image and the same three entities; a stage rebuilt each
  // frame would show a new image or a growing count.
  s.frame(5);
  EXPECT_EQ(*stage().image, image);
  EXPECT_EQ(stage_entities(), 3u);
}

TEST_F(StageApp, NewPickReplacesTheModelAndTurnsIt) {
  s.app.insert_resource(fake_assets());
  s.frame(2);
  const engine::Entity first = *stage().model;
  s.res<InfoState>().pick = InfoPick::cls("Priest");
  s.frame(2);
  ASSERT_TRUE(stage().model);
  EXPECT_NE(*stage().model, first);
  EXPECT_FALSE(s.world().alive(first));
  // Still three: the light and camera stay and the old model is removed, not merely hidden.
  EXPECT_EQ(stage_entities(), 3u);
  EXPECT_EQ(s.world().get<engine::SceneRoot>(*stage().model)->scene,
            s.res<WorldAssets>().priest_model);

  s.res<InfoState>().yaw = 1.0f;
  s.frame();
  // The yaw is read back after the frame instead of using 1.0, so the check still holds if that
  // frame turned the model further.
  const glm::quat want = glm::angleAxis(s.res<InfoState>().yaw, glm::vec3(0, 1, 0));
  const glm::quat got = s.world().get<engine::Transform>(*stage().model)->rotation;
  // A quaternion and its negative describe the same rotation, so the absolute dot product is
  // compared with 1.
  EXPECT_NEAR(std::abs(glm::dot(got, want)), 1.0f, 1e-5f);
}

TEST_F(StageApp, LeavingRemovesTheStageAndReturningBuildsANewOne) {
  s.app.insert_resource(fake_assets());
  s.frame(2);
  // Only the id is kept. A copy of the handle would itself keep the image alive and make the check
  // for its removal fail.
  const engine::AssetId image = stage().image->id();
  s.world().resource_mut<engine::NextState<AppState>>()->set(AppState::Intro);
  s.frame(2);
  EXPECT_EQ(stage_entities(), 0u);
  EXPECT_FALSE(stage().image);
  EXPECT_FALSE(stage().model);
  EXPECT_FALSE(s.res<engine::Assets<engine::Image>>().contains(image))
      << "the render target goes with its holders";
  s.world().resource_mut<engine::NextState<AppState>>()->set(AppState::Info);
  s.frame(2);
  ASSERT_TRUE(stage().image);
  EXPECT_NE(stage().image->id(), image);
  EXPECT_EQ(stage_entities(), 3u);
}

TEST_F(StageApp, ModelsTabPlacesModelAndCameraFromTheBrowser) {
  s.app.insert_resource(fake_assets());
  s.frame(2);
  s.res<InfoState>().tab = INFO_TAB_MODELS;
  // With no pick and one listed model, the stage still has to find a model to show.
  s.res<InfoState>().pick.reset();
  s.res<ModelBrowser>().models = {{"x.glb", 10}};
  s.frame(2);
  ASSERT_TRUE(stage().model);
  ModelBrowser& b = s.res<ModelBrowser>();
  // Spinning is stopped so that the yaw stays at 0 and the expected positions are exact.
  b.spin = false;
  b.grip = Grip{{0.25f, 0, 0}, {0, 0, 0}, 1.5f};
  b.yaw = 0.0f;
  b.distance = 5.0f;
  s.frame(2);
  const auto* t = s.world().get<engine::Transform>(*stage().model);
  expect_near(t->translation, {600.25f, 0, 600}, "model");
  EXPECT_EQ(t->scale, glm::vec3(1.5f));
  // At distance 5 and yaw 0 the eye is 600 + 5 = 605 along z and 0.9 + 5 / 4 = 2.15 high. It stays
  // at x 600, so the grip offset moves the model but not the camera.
  for (auto [e, cam] : s.world().query<engine::Entity, const engine::Camera3d&>())
    expect_near(s.world().get<engine::Transform>(e)->translation, {600, 0.9f + 1.25f, 605},
                "camera");
}

}  // namespace
}  // namespace client
