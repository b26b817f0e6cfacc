/*
 * Runs the two systems for the test model in an app updated by hand. The spawn system waits until
 * there is exactly one local player and then places a single model next to it. The wire system
 * waits for an animation player to turn up below a model and starts a looping clip on it. Both
 * keep a mark of work done, one in the YBotState resource and one on the model's root, so later
 * updates do nothing more.
 */
#include <string>

#include <gtest/gtest.h>

#include "client/dev/ybot.hpp"
#include "client/world/actors.hpp"
#include "engine/app/app.hpp"
#include "engine/asset/plugin.hpp"
#include "engine/gltf/scene.hpp"
#include "support/log_capture.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace client {
namespace {

class YBotTestModel : public ::testing::Test {
 protected:
  void SetUp() override {
    app.add_plugin(engine::AssetPlugin{dir.path()});
    app.init_resource<engine::Assets<engine::AnimationGraph>>();
    app.insert_resource(YBotState{});
    app.add_systems(engine::Update, engine::systems(ybot_test_spawn, ybot_test_wire));
    env.set("QUORVEL_YBOT", "");  // an empty value counts as set
  }

  std::size_t models() {
    return app.world().query<engine::Entity, engine::With<YBotTest>>().count();
  }
  // Puts a local player at p, the position the model's place is worked out from.
  engine::Entity local_at(glm::vec3 p) {
    return app.world().spawn(LocalPlayer{}, engine::Transform::from_translation(p));
  }

  testing::ScopedEnv env;
  testing::TempDir dir;
  engine::App app;
};

// The model stands 1.4 further along x and 0.4 back along z from the player: (10, 0, 5) gives
// (11.4, 0, 4.6). With no player or with two there is no single place to choose, so the spawn is
// put off and tried again on the next update.
TEST_F(YBotTestModel, SpawnsOnceBesideTheOnlyLocalPlayer) {
  testing::LogCapture log;
  app.update();
  EXPECT_EQ(models(), 0u) << "no local player yet";
  const engine::Entity a = local_at({10, 0, 5});
  const engine::Entity b = local_at({0, 0, 0});
  app.update();
  EXPECT_EQ(models(), 0u) << "two local players in one frame";
  // Leaves only the player at (10, 0, 5), so the next update can spawn.
  app.world().despawn(b);
  app.update();
  ASSERT_EQ(models(), 1u);
  for (auto [t, root] :
       app.world()
           .query<const engine::Transform&, const engine::SceneRoot&, engine::With<YBotTest>>()) {
    EXPECT_NEAR(t.translation.x, 11.4f, 1e-5f);
    EXPECT_EQ(t.translation.y, 0.0f);
    EXPECT_NEAR(t.translation.z, 4.6f, 1e-5f);
    EXPECT_TRUE(root.scene.valid());
  }
  EXPECT_EQ(log.with("[dev] ybot test-spawn at [11.4, 0, 4.6]").size(), 1u);
  // Moving the player must not bring a second model.
  app.world().get_mut<engine::Transform>(a)->translation.x = 50.0f;
  app.update();
  EXPECT_EQ(models(), 1u) << "spawned once per run";
}

TEST_F(YBotTestModel, NothingWithoutTheSwitch) {
  // Undoes the value from SetUp; the local player below then meets every other condition for a
  // spawn.
  env.set("QUORVEL_YBOT", std::nullopt);
  local_at({0, 0, 0});
  app.update();
  EXPECT_EQ(models(), 0u);
  EXPECT_FALSE(app.world().resource<YBotState>()->spawned);
}

// The root is made by hand, so wiring is tested without loading a scene. No local player exists,
// so the spawn system adds no second model.
TEST_F(YBotTestModel, WiresTheFirstPlayerOnceTheSceneIsThere) {
  testing::LogCapture log;
  auto& w = app.world();
  const engine::Entity root = w.spawn(YBotTest{});
  app.update();
  EXPECT_FALSE(w.has<YBotWired>(root)) << "no animation player yet";
  const engine::Entity armature = w.spawn(engine::Name("Armature"));
  w.set_parent(armature, root);
  // Sits two levels below the root, so looking only at the root's direct children would miss it.
  const engine::Entity player = w.spawn(engine::AnimationPlayer{});
  w.set_parent(player, armature);
  app.update();
  ASSERT_TRUE(w.has<YBotWired>(root));
  EXPECT_TRUE(w.has<engine::AnimationGraphHandle>(player));
  const auto& playing = w.get<engine::AnimationPlayer>(player)->playing_animations();
  ASSERT_EQ(playing.size(), 1u);
  EXPECT_EQ(playing.begin()->second.repeat_mode(), engine::RepeatAnimation::forever());
  EXPECT_EQ(log.with("[dev] ybot wired: player=" + engine::to_string(player) + " clip=walk").size(),
            1u);
  // The root is already marked as wired, so another update must not log or start the clip again.
  app.update();
  EXPECT_EQ(log.with("[dev] ybot wired").size(), 1u);
}

}  // namespace
}  // namespace client
