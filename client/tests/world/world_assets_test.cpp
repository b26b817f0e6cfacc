// The world asset catalogue: which file and label each handle asks for, the materials it builds,
// the samplers its textures load with, and the hero and monster lookups.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "client/world/world_assets.hpp"
#include "client/world/world_plugin.hpp"
#include "engine/app/app.hpp"
#include "engine/asset/plugin.hpp"
#include "engine/asset/png.hpp"
#include "support/temp_dir.hpp"

namespace client {
namespace {

using quorvel::MobKind;

// An app with the asset server rooted at a temporary folder and the world plug-in, after start-up.
struct CatalogueApp {
  // Files have to be on disk before the plugins start asking for them. Without textures the folder
  // stays empty, which is enough for tests that only compare requested paths. The single update
  // runs start-up, which creates WorldAssets.
  explicit CatalogueApp(bool with_textures = false) {
    if (with_textures) write_textures();
    app.add_plugin(engine::AssetPlugin{dir.path()});
    app.add_plugin(WorldPlugin{});
    app.update();
  }

  void write_textures() {
    // The terrain names include "beach" as well, so that file is written twice with the same
    // bytes, which does no harm.
    std::vector<std::string> names = {"water", "beach"};
    for (auto n : TERRAIN_TEXTURE_NAMES) names.emplace_back(n);
    // An ofstream does not create missing folders, so without this step the writes below would
    // fail silently.
    std::filesystem::create_directories(dir / "textures");
    for (const auto& n : names) {
      // The images are all the same, because the tests using them look at samplers and not at
      // pixels.
      const auto bytes = engine::encode_png(engine::Image::solid(2, 2, 10, 20, 30));
      // Binary mode keeps PNG bytes that look like line ends from being translated on some
      // platforms. The stream is a temporary, so the file is flushed and closed at the end of the
      // statement.
      std::ofstream(dir / "textures" / (n + ".png"), std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()),
                 static_cast<std::streamsize>(bytes.size()));
    }
  }

  const WorldAssets& assets() { return *app.world().resource<WorldAssets>(); }
  engine::AssetServer& server() { return *app.world().resource_mut<engine::AssetServer>(); }
  std::string path(engine::AssetId id) { return server().path_of(id).value_or("<none>"); }
  // Dereferences the lookup unchecked, so the handle must belong to a material already in the
  // store. Those built at start-up qualify.
  const engine::StandardMaterial& material(MaterialHandle h) {
    return *app.world().resource<engine::Assets<engine::StandardMaterial>>()->get(h);
  }

  // Declared before app and so destroyed after it: the folder outlives the asset server that is
  // rooted there.
  testing::TempDir dir;
  engine::App app;
};

TEST(WorldAssets, ExistsFromTheEndOfStartUp) {
  CatalogueApp c;
  EXPECT_NE(c.app.world().resource<WorldAssets>(), nullptr);
}

TEST(WorldAssets, ScenesAndDocumentsNameTheirFiles) {
  CatalogueApp c;
  const WorldAssets& w = c.assets();
  // Holds untyped ids because the rows mix scenes, whole documents and clips, whose handle types
  // differ.
  struct Case {
    engine::AssetId id;
    const char* want;
  };
  // A label after '#' picks one part of a glTF file; the tree and the rock have none because the
  // whole document is requested. Clip slots do not follow the file's numbering: hero slot 0 is
  // Animation9, and a monster's slots 0, 1 and 2 are Animation2, 0 and 1. Reordering the slots
  // would make bodies play the wrong motion without any load error.
  const std::vector<Case> cases = {
      {w.player_model.id(), "models/player.glb#Scene0"},
      {w.body_warrior.id(), "models/body_warrior.glb#Scene0"},
      {w.body_rogue.id(), "models/body_rogue.glb#Scene0"},
      {w.body_priest.id(), "models/body_priest.glb#Scene0"},
      {w.body_f_warrior.id(), "models/body_f_warrior.glb#Scene0"},
      {w.body_f_rogue.id(), "models/body_f_rogue.glb#Scene0"},
      {w.body_f_priest.id(), "models/body_f_priest.glb#Scene0"},
      {w.campfire_scene.id(), "models/campfire.glb#Scene0"},
      {w.house_scene.id(), "models/house_small.glb#Scene0"},
      {w.chapel_scene.id(), "models/chapel.glb#Scene0"},
      {w.tavern_scene.id(), "models/tavern.glb#Scene0"},
      {w.rogue_model.id(), "models/rogue.glb#Scene0"},
      {w.priest_model.id(), "models/priest.glb#Scene0"},
      {w.tree_gltf.id(), "models/tree.glb"},
      {w.rock_gltf.id(), "models/rock.glb"},
      {w.hero_clips[0].id(), "models/anims.glb#Animation9"},
      {w.hero_clips[1].id(), "models/anims.glb#Animation3"},
      {w.hero_clips[2].id(), "models/anims.glb#Animation7"},
      {w.hero_clips[3].id(), "models/anims.glb#Animation2"},
      {w.hero_clips[4].id(), "models/anims.glb#Animation4"},
      {w.hero_clips[5].id(), "models/anims.glb#Animation5"},
      {w.hero_clips[6].id(), "models/anims.glb#Animation6"},
      {w.hero_clips[7].id(), "models/anims.glb#Animation8"},
      {w.mob_clips[0][0].id(), "models/skeleton.glb#Animation2"},
      {w.mob_clips[0][1].id(), "models/skeleton.glb#Animation0"},
      {w.mob_clips[0][2].id(), "models/skeleton.glb#Animation1"},
      {w.mob_clips[11][0].id(), "models/lich.glb#Animation2"},
      {w.mob_clips[7][2].id(), "models/shadowstalker.glb#Animation1"},
  };
  for (const Case& k : cases) EXPECT_EQ(c.path(k.id), k.want);
}

TEST(WorldAssets, MaterialsTable) {
  CatalogueApp c;
  const WorldAssets& w = c.assets();
  using engine::AlphaMode;
  struct Case {
    const char* name;
    MaterialHandle h;
    engine::Color colour;
    const char* texture;  // "" for none
    AlphaMode alpha;
  };
  const engine::Color white = engine::Color::white();
  // Index 0 is the water bed, which borrows the beach image under a tint. From index 1 on,
  // material k uses texture name k - 1, so wood at 5 is the name at 4. The two ghosts are the
  // blended rows, with an opacity of 0.35.
  const std::vector<Case> cases = {
      {"water bed", w.terrain_materials[0], engine::Color::srgb(0.55f, 0.62f, 0.55f),
       "textures/beach.png", AlphaMode::opaque()},
      {"grass", w.terrain_materials[1], white, "textures/grass.png", AlphaMode::opaque()},
      {"wood", w.terrain_materials[5], white, "textures/wood.png", AlphaMode::opaque()},
      {"crypt", w.terrain_materials[11], white, "textures/crypt.png", AlphaMode::opaque()},
      {"sea floor", w.sea_floor_material, engine::Color::srgb(0.16f, 0.32f, 0.42f), "",
       AlphaMode::opaque()},
      {"ghost allowed", w.ghost_valid_material, engine::Color::srgb(0.2f, 0.9f, 0.3f, 0.35f), "",
       AlphaMode::blend()},
      {"ghost refused", w.ghost_invalid_material, engine::Color::srgb(0.95f, 0.2f, 0.15f, 0.35f),
       "", AlphaMode::blend()},
  };
  for (const Case& k : cases) {
    const engine::StandardMaterial& m = c.material(k.h);
    EXPECT_EQ(m.base_color, k.colour) << k.name;
    EXPECT_EQ(m.perceptual_roughness, 1.0f) << k.name;
    EXPECT_EQ(m.alpha_mode, k.alpha) << k.name;
    // An empty name means the material must have no texture at all, so the handle itself is tested
    // and not its path.
    if (*k.texture == '\0')
      EXPECT_FALSE(m.base_color_texture.valid()) << k.name;
    else
      EXPECT_EQ(c.path(m.base_color_texture.id()), k.texture) << k.name;
  }
  // Every tile kind has its own material, textured with its own image.
  for (std::size_t k = 1; k < TILE_KIND_COUNT; ++k)
    EXPECT_EQ(c.path(c.material(w.terrain_materials[k]).base_color_texture.id()),
              "textures/" + std::string(TERRAIN_TEXTURE_NAMES[k - 1]) + ".png");
  // The beach image is loaded once and shared by the water bed and the beach tiles.
  EXPECT_EQ(c.material(w.terrain_materials[0]).base_color_texture,
            c.material(w.terrain_materials[4]).base_color_texture);

  // The water is a CustomMaterial kept in another store, so it cannot be a row of the table above.
  const auto* water =
      c.app.world().resource<engine::Assets<engine::CustomMaterial>>()->get(w.water_material);
  ASSERT_NE(water, nullptr);
  EXPECT_EQ(water->source, WATER_SHADER);
  ASSERT_EQ(water->uniforms.size(), 1u);
  EXPECT_EQ(water->uniforms[0], glm::vec4(0.55f, 0.8f, 1.0f, 0.42f));
  ASSERT_EQ(water->textures.size(), 1u);
  EXPECT_EQ(c.path(water->textures[0].id()), "textures/water.png");
  EXPECT_EQ(water->alpha_mode, AlphaMode::blend());
}

TEST(WorldAssets, OnlyWaterAndPlanksRepeat) {
  CatalogueApp c(true);
  // Loading runs apart from the app's updates: the test first waits for the server to finish, then
  // runs one update before it looks for the images in the store.
  c.server().wait_idle();
  c.app.update();
  const auto& images = *c.app.world().resource<engine::Assets<engine::Image>>();
  // A missing image is reported here and then answered with a default sampler, so the test goes on
  // without reading through null.
  const auto sampler_of = [&](std::string_view name) {
    const auto h = c.server().get_handle<engine::Image>("textures/" + std::string(name) + ".png");
    const engine::Image* img = images.get(h);
    EXPECT_NE(img, nullptr) << name;
    return img ? img->sampler : engine::ImageSampler{};
  };
  // The descriptor is checked field by field first, because the loaded images are then compared
  // with this same value; otherwise a wrong sampler could match itself.
  const engine::ImageSampler repeat = repeating_sampler();
  ASSERT_TRUE(repeat.descriptor.has_value());
  const auto& d = *repeat.descriptor;
  EXPECT_EQ(d.address_mode_u, engine::AddressMode::Repeat);
  EXPECT_EQ(d.address_mode_v, engine::AddressMode::Repeat);
  // Repeating is wanted along u and v only; a flat image has no depth to repeat in.
  EXPECT_EQ(d.address_mode_w, engine::AddressMode::ClampToEdge);
  EXPECT_EQ(d.mag_filter, engine::FilterMode::Nearest);
  EXPECT_EQ(d.min_filter, engine::FilterMode::Nearest);
  EXPECT_EQ(d.mipmap_filter, engine::FilterMode::Nearest);
  EXPECT_FALSE(d.compare.has_value());
  EXPECT_FALSE(d.border_color.has_value());
  EXPECT_FALSE(d.label.has_value());

  EXPECT_EQ(sampler_of("water"), repeat);
  EXPECT_EQ(sampler_of("wood"), repeat);
  for (auto name : {"beach", "grass", "path", "snow", "crypt"})
    EXPECT_TRUE(sampler_of(name).is_default()) << name;
}

TEST(WorldAssets, HeroForPicksBodyByExactClassAndBodyText) {
  CatalogueApp c;
  const WorldAssets& w = c.assets();
  struct Case {
    const char* class_name;
    const char* body;
    SceneHandle want;
  };
  // Class and body are matched separately and exactly. An unknown class falls back to the warrior
  // but keeps the body, so "PRIEST" with "f" gives the female warrior. Any body text other than
  // "f" means the male one, so "F" and "female" do too. A trailing space is enough to miss a
  // class.
  const std::vector<Case> cases = {
      {"Warrior", "m", w.body_warrior}, {"Warrior", "f", w.body_f_warrior},
      {"Rogue", "m", w.body_rogue},     {"Rogue", "f", w.body_f_rogue},
      {"Priest", "m", w.body_priest},   {"Priest", "f", w.body_f_priest},
      {"rogue", "m", w.body_warrior},   {"PRIEST", "f", w.body_f_warrior},
      {"", "", w.body_warrior},         {"Mage", "f", w.body_f_warrior},
      {"Rogue", "F", w.body_rogue},     {"Priest", "female", w.body_priest},
      {"Priest ", "m", w.body_warrior}, {"Rogue", "", w.body_rogue},
  };
  for (const Case& k : cases) {
    const auto [scene, clips] = w.hero_for(k.class_name, k.body);
    EXPECT_EQ(scene, k.want) << k.class_name << "/" << k.body;
    // The clips do not depend on class or body: one set drives all six models.
    EXPECT_EQ(clips, w.hero_clips) << k.class_name << "/" << k.body;
  }
  // All six bodies are distinct assets.
  const std::vector<SceneHandle> bodies = {w.body_warrior,   w.body_rogue,   w.body_priest,
                                           w.body_f_warrior, w.body_f_rogue, w.body_f_priest};
  // Compares all 15 pairs. If two fields held the same scene, the table above could pass while
  // showing the wrong body.
  for (std::size_t i = 0; i < bodies.size(); ++i)
    for (std::size_t j = i + 1; j < bodies.size(); ++j) EXPECT_NE(bodies[i], bodies[j]);
}

TEST(WorldAssets, MobSceneForEveryKindAndOutOfRange) {
  CatalogueApp c;
  const WorldAssets& w = c.assets();
  // Expected paths come from the name table, so this loop proves that scenes and names agree but
  // not that the names are in enum order. The two named kinds below pin that order down.
  for (std::size_t k = 0; k < MOB_KIND_COUNT; ++k)
    EXPECT_EQ(c.path(w.mob_scene_for(static_cast<MobKind>(k)).id()),
              "models/" + std::string(MOB_MODEL_NAMES[k]) + ".glb#Scene0");
  EXPECT_EQ(c.path(w.mob_scene_for(MobKind::Lich).id()), "models/lich.glb#Scene0");
  EXPECT_EQ(c.path(w.mob_scene_for(MobKind::ShadowStalker).id()),
            "models/shadowstalker.glb#Scene0");
  // Lich is the last kind, at 11, so 12 is the first value out of range and must fall back to
  // scene 0.
  EXPECT_EQ(w.mob_scene_for(static_cast<MobKind>(12)), w.mob_scenes[0]);
  // Read as a signed 32-bit number this value would be -1, so a signed upper-bound check would let
  // it through and index outside the array.
  EXPECT_EQ(w.mob_scene_for(static_cast<MobKind>(0xFFFFFFFFu)), w.mob_scenes[0]);
}

}  // namespace
}  // namespace client
