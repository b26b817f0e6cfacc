// Entering and leaving the world: the scene it builds, and what leaving removes and resets.

#include <gtest/gtest.h>

#include "client/core/net.hpp"
#include "client/core/state.hpp"
#include "client/world/camera.hpp"
#include "client/world/campfire.hpp"
#include "client/world/movement.hpp"
#include "client/world/scene.hpp"
#include "client/world/skybox.hpp"
#include "client/world/terrain.hpp"
#include "client/world/world_plugin.hpp"
#include "engine/app/app.hpp"
#include "engine/app/transform.hpp"
#include "engine/asset/mesh_instance.hpp"
#include "engine/asset/plugin.hpp"
#include "engine/input/input.hpp"
#include "engine/render/components.hpp"
#include "support/temp_dir.hpp"
#include "support/world_app.hpp"

namespace client {
namespace {

// The world plug-in with the engine pieces it needs, headless, after start-up.
struct WorldApp : HeadlessWorld {
  // Counts the entities that pass all the given filters together; With<Mesh3d> and
  // With<GameEntity>, for example, count only the meshes that belong to the scene.
  template <class... F>
  std::size_t count() {
    return app.world().query<engine::Entity, F...>().count();
  }
  // Dereferences without a check, so the resource must exist; tests that remove one must not ask
  // for it here.
  template <class T>
  T& res() {
    return *app.world().resource_mut<T>();
  }
};

std::size_t count_lights(WorldApp& w, bool shadowed) {
  std::size_t n = 0;
  for (auto [e, light] :
       w.app.world()
           .query<engine::Entity, const engine::DirectionalLight&, engine::With<GameEntity>>())
    n += light.shadows_enabled == shadowed;
  return n;
}

TEST(WorldScene, EachEntryBuildsOneFreshScene) {
  WorldApp w;
  EXPECT_EQ(w.count<engine::With<GameEntity>>(), 0u);
  // The second stay catches both leftovers and things built only once: a scene not fully removed
  // would double the counts, and one not rebuilt would leave them at zero.
  for (int stay = 0; stay < 2; ++stay) {
    w.go_to(AppState::Game);
    EXPECT_EQ(count_lights(w, true), 1u) << "sun, stay " << stay;
    EXPECT_EQ(count_lights(w, false), 1u) << "fill, stay " << stay;
    EXPECT_EQ(w.count<engine::With<WaterSurface>>(), 1u);
    // The chunks, the water, the sea floor and the campfire's two flames and embers are the
    // scene's meshes.
    const std::size_t chunks = w.count<engine::With<TerrainChunk>>();
    EXPECT_GE(chunks, 45u);
    EXPECT_LE(chunks, 540u);
    const std::size_t meshes = w.count<engine::With<engine::Mesh3d>, engine::With<GameEntity>>();
    // The number of chunks is only bounded above, so the sum uses the measured value. With 45
    // chunks it would be 49 plus the embers.
    EXPECT_EQ(meshes, chunks + 2 + 2 + EMBER_COUNT);
    EXPECT_EQ(w.count<engine::With<FireLight>>(), 1u) << "one campfire, stay " << stay;
    w.go_to(AppState::Characters);
    EXPECT_EQ(w.count<engine::With<GameEntity>>(), 0u) << "stay " << stay;
  }
  // The camera is not part of the scene: it lives for the whole run.
  EXPECT_EQ(w.count<engine::With<GameCamera>>(), 1u);
}

TEST(WorldScene, EntrySetsTheGameAmbientLightAndLeavingKeepsIt) {
  WorldApp w;
  w.go_to(AppState::Game);
  w.go_to(AppState::Characters);
  // Read only after leaving, so one look proves both that entry set the light and that leaving did
  // not undo it.
  const auto* ambient = w.app.world().resource<engine::AmbientLight>();
  ASSERT_NE(ambient, nullptr);
  EXPECT_EQ(ambient->color, engine::Color::srgb(0.3f, 0.36f, 0.48f));
  EXPECT_EQ(ambient->brightness, 70.0f);
}

TEST(WorldScene, SunShinesAlongItsGivenDirection) {
  WorldApp w;
  w.go_to(AppState::Game);
  for (auto [light, t] :
       w.app.world().query<const engine::DirectionalLight&, const engine::Transform&>()) {
    // The shadow flag tells the sun from the fill light. Both vectors have unit length to three
    // decimals, which is why the tolerance is 1e-3.
    const glm::vec3 expected = light.shadows_enabled ? glm::vec3(0.351f, -0.783f, -0.513f)
                                                     : glm::vec3(-0.593f, -0.479f, 0.647f);
    const glm::vec3 f = t.forward();
    EXPECT_NEAR(f.x, expected.x, 1e-3f);
    EXPECT_NEAR(f.y, expected.y, 1e-3f);
    EXPECT_NEAR(f.z, expected.z, 1e-3f);
  }
}

TEST(WorldScene, LeavingResetsOneStaysState) {
  WorldApp w;
  w.go_to(AppState::Game);
  // Spawned without GameEntity, so it is not part of the scene, and the focus has to be cleared by
  // the reset itself.
  engine::Entity focused = w.app.world().spawn();
  w.res<CameraZoom>().zoom = 0.5f;
  // Running is set to false and must still be false afterwards, so the reset may clear the
  // direction but not replace the whole resource with a new one.
  w.res<MoveInput>() = MoveInput{{1.0f, 0.0f}, false};
  w.res<PavedTiles>().tiles = {{3, 4}};
  w.res<PlacingDeed>().active = true;
  w.res<PlacingDeed>().kind = quorvel::HouseKind::Tavern;
  w.res<SelectedHouse>().tile = Tile{10, 20};
  // Both fields get 2, so the checks after leaving can tell the one that is reset from the one
  // that is kept.
  w.res<AdminState>() = AdminState{2, 2};
  w.res<TextFocus>().entity = focused;
  w.res<CharView>() = CharView{1.0f, 0.5f, 12.0f, true, true};

  w.go_to(AppState::Characters);
  EXPECT_EQ(w.res<CameraZoom>().zoom, 1.0f);
  EXPECT_EQ(w.res<MoveInput>().direction, (quorvel::Vec2{0.0f, 0.0f}));
  EXPECT_FALSE(w.res<MoveInput>().running) << "the running mode is the player's choice and stays";
  EXPECT_TRUE(w.res<PavedTiles>().tiles.empty());
  EXPECT_FALSE(w.res<PlacingDeed>().active);
  EXPECT_EQ(w.res<PlacingDeed>().kind, quorvel::HouseKind::House);
  EXPECT_FALSE(w.res<SelectedHouse>().tile);
  EXPECT_EQ(w.res<AdminState>().built, AdminState::NOTHING_BUILT);
  EXPECT_EQ(w.res<AdminState>().tab, 2) << "only the built tab is forgotten";
  EXPECT_FALSE(w.res<TextFocus>().entity);
  const CharView& view = w.res<CharView>();
  EXPECT_TRUE(view.active && view.tpose && view.dist == 12.0f)
      << "the character view survives leaving";
}

TEST(WorldScene, LeavingWithoutTheDisplaysResourcesStillRemovesTheScene) {
  WorldApp w;
  // Removed before entry, so both building and leaving the scene have to cope without them. A
  // leave step that insisted on either could stop before the entities are removed.
  w.app.world().remove_resource<WorldLabels>();
  w.app.world().remove_resource<AdminState>();
  w.go_to(AppState::Game);
  w.go_to(AppState::Characters);
  EXPECT_EQ(w.count<engine::With<GameEntity>>(), 0u);
}

TEST(WorldScene, ResourcesAnEarlierPluginPutThereSurvive) {
  engine::App app;
  // Inserted before the plugin with recognisable values, and checked without any update, so the
  // test covers just what adding the plugin does. CharView is not inserted here, so its presence
  // at the end shows that the plugin fills in what is missing.
  app.insert_resource(CameraZoom{1.5f});
  app.insert_resource(MoveInput{{0.0f, 0.0f}, false});
  app.insert_resource(SkyboxFaces{{}, true});
  app.add_plugin(WorldPlugin{});
  EXPECT_TRUE(app.world().resource<SkyboxFaces>()->done);
  EXPECT_EQ(app.world().resource<CameraZoom>()->zoom, 1.5f);
  EXPECT_FALSE(app.world().resource<MoveInput>()->running);
  EXPECT_TRUE(app.world().resource<CharView>() != nullptr);
}

TEST(WorldScene, WalkingKeysAreReadOnlyInTheWorld) {
  WorldApp w;
  // The key is pressed once and not released, so the same held key serves both halves and only the
  // state differs.
  w.res<engine::ButtonInput<engine::KeyCode>>().press(engine::KeyCode::KeyW);
  w.app.update();
  EXPECT_EQ(w.res<MoveInput>().direction, (quorvel::Vec2{0, 0})) << "not in the world yet";
  w.go_to(AppState::Game);
  w.app.update();
  EXPECT_NE(w.res<MoveInput>().direction, (quorvel::Vec2{0, 0}));
}

TEST(WorldScene, TileToWorldStandsOnTheGround) {
  for (const auto& [x, z] : {std::pair{160.5f, 500.5f}, {0.0f, 0.0f}, {-5.0f, 1000.0f}}) {
    const glm::vec3 p = tile_to_world(x, z);
    // Exact equality works because the height comes from the same function with the same inputs.
    // The points include a negative coordinate, and x and z must pass through unchanged.
    EXPECT_EQ(p, glm::vec3(x, quorvel::ground_height(x, z), z));
  }
}

}  // namespace
}  // namespace client
