// What a stay in the world, an actor, a paper doll or a preview makes goes with it: the client
// core headless with the generated asset set, counting the stores and the renderer's record of
// uploads (an extraction into a sink that keeps what it holds) as the player comes and goes.

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "client/core/display_state.hpp"
#include "client/frontend/info/info.hpp"
#include "client/frontend/model_browser/model_browser.hpp"
#include "engine/anim/plugin.hpp"
#include "engine/asset/plugin.hpp"
#include "engine/gltf/scene.hpp"
#include "engine/render/components.hpp"
#include "engine/render/extract.hpp"
#include "support/client_core_fixture.hpp"
#include "support/headless_engine.hpp"

namespace client {
namespace {

// What the renderer holds, by kind of upload.
struct GpuRecord final : engine::RenderSink {
  // Sets, so uploading the same key again leaves the count unchanged. Standard and custom
  // materials share one set because remove_material serves both.
  std::set<engine::RenderKey> meshes, images, materials;

  std::optional<std::string> set_mesh(engine::RenderKey k, const engine::MeshData&) override {
    meshes.insert(k);
    return std::nullopt;
  }
  void remove_mesh(engine::RenderKey k) override { meshes.erase(k); }
  std::optional<std::string> set_image(engine::RenderKey k, const engine::ImageData&) override {
    images.insert(k);
    return std::nullopt;
  }
  std::optional<std::string> set_render_target(engine::RenderKey k, std::uint32_t,
                                               std::uint32_t) override {
    // Render targets are filed with the images, since remove_image is what takes them away again.
    images.insert(k);
    return std::nullopt;
  }
  void remove_image(engine::RenderKey k) override { images.erase(k); }
  std::optional<std::string> set_standard_material(engine::RenderKey k,
                                                   const engine::StandardMaterialDesc&) override {
    materials.insert(k);
    return std::nullopt;
  }
  std::optional<std::string> set_custom_material(engine::RenderKey k, const std::string&,
                                                 const engine::CustomMaterialParams&) override {
    materials.insert(k);
    return std::nullopt;
  }
  void remove_material(engine::RenderKey k) override { materials.erase(k); }
  // Instances, lights, cameras and debug drawing are accepted and forgotten; the tests count only
  // meshes, images and materials.
  void set_instance(engine::RenderKey, const engine::InstanceDesc&) override {}
  void set_instance_transform(engine::RenderKey, const glm::mat4&) override {}
  void remove_instance(engine::RenderKey) override {}
  void set_directional_light(engine::RenderKey, const engine::DirectionalLightDesc&) override {}
  void set_point_light(engine::RenderKey, const engine::PointLightDesc&) override {}
  void remove_light(engine::RenderKey) override {}
  void set_ambient(const engine::AmbientDesc&) override {}
  void set_camera(engine::RenderKey, const engine::CameraDesc&) override {}
  void remove_camera(engine::RenderKey) override {}
  void debug_line(const engine::DebugLine&) override {}
  void debug_sphere(glm::vec3, float, glm::vec4, int) override {}
  void request_screenshot(const std::string&) override {}
};

// Store sizes.
struct Counts {
  // The order of these fields must match the list in counts(), which fills them by position.
  std::size_t meshes = 0, materials = 0, custom = 0, images = 0, graphs = 0, clips = 0, scenes = 0;
  bool operator==(const Counts&) const = default;
  // Lets a failed comparison print the sizes by name.
  friend std::ostream& operator<<(std::ostream& o, const Counts& c) {
    return o << "meshes " << c.meshes << ", materials " << c.materials << ", custom " << c.custom
             << ", images " << c.images << ", graphs " << c.graphs << ", clips " << c.clips
             << ", scenes " << c.scenes;
  }
};

// The first two numbers in statm are the total and the resident size, both in pages, hence the
// multiplication by the page size. If the file cannot be read the result is 0.
std::size_t resident_bytes() {
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

constexpr std::size_t MB = 1024 * 1024;

// The address sanitizer holds freed memory in quarantine, so resident memory tells nothing there.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool RESIDENT_MEMORY_MEANINGFUL = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// The inner test stands on its own line because a compiler without __has_feature could not parse
// it in the condition above.
constexpr bool RESIDENT_MEMORY_MEANINGFUL = false;
#else
constexpr bool RESIDENT_MEMORY_MEANINGFUL = true;
#endif
#else
constexpr bool RESIDENT_MEMORY_MEANINGFUL = true;
#endif

// Looks vary with i so that tints cannot all share one material. For i = 1 this gives body "f",
// long hair, no beard and a shade of 0.505; for i = 3 the hair is buzzed.
quorvel::CharLook look(int i) {
  quorvel::CharLook l;
  l.body = i % 2 ? "f" : "m";
  l.hair = i % 3 ? "hair_long" : "hair_buzzed";
  l.brows = "brows_regular";
  l.beard = i % 2 ? "" : "beard";
  // Runs from 0.5 to 0.995 in a hundred steps, so a hundred characters in a row all have different
  // skin and hair colours.
  const float shade = 0.5f + 0.005f * static_cast<float>(i % 100);
  l.skin = {shade, 0.7f, 0.6f};
  l.hair_color = {0.3f, shade, 0.2f};
  return l;
}

// Three outfits in turn, matched to the classes in character(): sword and shield for the warrior,
// staff for the priest, dagger for the rogue.
quorvel::EquipmentMap gear(int i) {
  switch (i % 3) {
    case 0:
      return {{"MainHand", "Sword_04"},
              {"OffHand", "Shield_04"},
              {"Chest", "Leather_Chest_04"},
              {"Feet", "Leather_Feet_04"}};
    case 1:
      return {{"MainHand", "Staff_04"}, {"Head", "Plate_Head_04"}, {"Legs", "Chain_Legs_04"}};
    default:
      return {{"MainHand", "Dagger_04"}, {"Hands", "Leather_Hands_04"}};
  }
}

// Look, class and gear all follow from i, so the same number always builds the same character and
// counts can be compared between runs.
quorvel::CharacterSnapshot character(const std::string& key, int i, quorvel::Vec2 at) {
  quorvel::CharacterSnapshot c;
  c.key = key;
  c.name = key;
  c.class_name = i % 3 == 1 ? "Priest" : (i % 3 == 2 ? "Rogue" : "Warrior");
  c.position = at;
  c.health = c.max_health = 50;
  c.look = look(i);
  c.equipment = gear(i);
  return c;
}

class AssetLifetime : public testing::ClientCoreTest {
 protected:
  // The headless engine goes in before the client core. The session then gets an account with one
  // selected character, so the tests can move straight to the list or into the game.
  void SetUp() override {
    testing::add_headless_engine(app, QUORVEL_TEST_ASSET_ROOT);
    add_core();
    extractor.set_source_root(QUORVEL_TEST_ASSET_ROOT);
    // One update lets the startup systems run before the session and the snapshot are filled in.
    frames(1);

    session().account = "Ann";
    session().character = "Hero";
    quorvel::CharacterSummary row;
    row.name = "Hero";
    row.class_name = "Warrior";
    row.look = look(1);
    row.equipment = gear(0);
    session().characters = {row};
    session().selected = 0;
    me = character(session().char_key(), 0, {160.0f, 500.0f});
    // The player's own gear is the same as in the snapshot, so the paper doll and the actor wear
    // the same things.
    player().equipment = me.equipment;
    set_snapshot(0);
  }

  engine::World& w() { return app.world(); }
  PlayerData& player() { return *w().resource_mut<PlayerData>(); }
  template <class T>
  std::size_t size() {
    // A store that does not exist counts as empty.
    const auto* s = w().resource<engine::Assets<T>>();
    return s ? s->size() : 0;
  }
  Counts counts() {
    return {size<engine::Mesh>(),  size<engine::StandardMaterial>(), size<engine::CustomMaterial>(),
            size<engine::Image>(), size<engine::AnimationGraph>(),   size<engine::AnimationClip>(),
            size<engine::Scene>()};
  }
  // Uploads the renderer still holds for assets that left their stores. (It may keep copies of
  // assets that are still stored but drawn by nothing: those go with their assets.)
  std::size_t gpu_copies_of_gone_assets() {
    // Counts the keys that none of the given stores holds; a store that does not exist holds
    // nothing. Materials are checked against two stores because the record keeps both kinds in one
    // set, and a key missing from one may well live in the other.
    auto gone = [&](const std::set<engine::RenderKey>& keys, auto... stores) {
      std::size_t n = 0;
      for (const engine::RenderKey k : keys)
        n += ((!stores || !stores->contains(engine::AssetId{k})) && ...) ? 1 : 0;
      return n;
    };
    return gone(gpu.meshes, w().resource<engine::Assets<engine::Mesh>>()) +
           gone(gpu.images, w().resource<engine::Assets<engine::Image>>()) +
           gone(gpu.materials, w().resource<engine::Assets<engine::StandardMaterial>>(),
                w().resource<engine::Assets<engine::CustomMaterial>>());
  }
  std::size_t gpu_total() const {
    return gpu.meshes.size() + gpu.images.size() + gpu.materials.size();
  }

  // Each update is followed by an extraction, as a real frame would be. Without it the record
  // would never hear of removed assets.
  void frames(int n) {
    for (int i = 0; i < n; ++i) {
      app.update();
      extractor.extract(w(), gpu);
    }
  }
  // Until every load has arrived and the actors are dressed; then the frames after that let go of
  // what nothing holds.
  void settle() {
    // The wait is repeated each round because an update can ask for further files once the first
    // have arrived, such as the gear of an actor that has just appeared.
    for (int i = 0; i < 60; ++i) {
      w().resource<engine::AssetServer>()->wait_idle();
      frames(1);
    }
  }

  // The player, `others` further characters in gear and with tinted looks, monsters, a corpse and
  // a house.
  void set_snapshot(int others, int houses = 1) {
    // The old snapshot is thrown away whole, so actors and houses not listed again disappear from
    // the world.
    WorldState& ws = *w().resource_mut<WorldState>();
    ws.snapshot = {};
    ws.snapshot.characters[me.key] = me;
    for (int i = 0; i < others; ++i) {
      const std::string key = "acc" + std::to_string(i) + ":pc" + std::to_string(i);
      // The others stand in rows of ten: number 23 is at (153, 492). Passing i + 1 starts them at
      // the second outfit, so the first of them differs from the player.
      ws.snapshot.characters[key] = character(
          key, i + 1, {150.0f + static_cast<float>(i % 10), 490.0f + static_cast<float>(i / 10)});
    }
    // One monster for each kind number from 0 to 11, with ids starting at 1.
    for (std::uint32_t i = 0; i < 12; ++i) {
      quorvel::MobSnapshot m;
      m.id = i + 1;
      m.kind = static_cast<quorvel::MobKind>(i);
      m.position = {170.0f + static_cast<float>(i), 505.0f};
      m.health = m.max_health = 30;
      ws.snapshot.mobs[m.id] = m;
    }
    quorvel::CorpseSnapshot corpse;
    corpse.id = 900;
    corpse.position = {165.0f, 495.0f};
    ws.snapshot.corpses[corpse.id] = corpse;
    for (int i = 0; i < houses; ++i) {
      quorvel::HouseSnapshot house;
      // Houses stand four to a row, 12 tiles apart: number 5 goes to (162, 468).
      house.tx = 150 + 12 * (i % 4);
      house.ty = 480 - 12 * (i / 4);
      house.owner = "Ann";
      ws.snapshot.houses.push_back(house);
    }
    ws.received = true;
    // Raised with every change, so the new snapshot can be told from the last one.
    ++ws.rev;
  }

  // Returns only when the world is loaded and dressed, so counts taken afterwards are steady.
  void enter() {
    go_to(AppState::Game);
    settle();
  }
  // Back to the character list, where the player picks the row again (entering the list clears
  // the pick), so the list's preview stands.
  void leave() {
    go_to(AppState::Characters);
    session().selected = 0;
    settle();
  }

  engine::RenderExtractor extractor;
  GpuRecord gpu;
  quorvel::CharacterSnapshot me;
};

// Compares the stores after every leave with their state before the first stay. A leak of even one
// asset per stay would show at the first leave and grow from there.
TEST_F(AssetLifetime, TwentyStaysInTheWorldLeaveTheStoresAsTheyWereBeforeTheFirst) {
  leave();  // the character list, before any stay
  const Counts before = counts();
  std::vector<Counts> in_world, after;
  std::vector<std::size_t> rss, uploads;
  for (int stay = 0; stay < 20; ++stay) {
    enter();
    if (stay % 2 == 1) {  // the pause menu's settings and back make one more entry
      go_to(AppState::Settings);
      settle();
      // Enters the game a second time within the same round, so odd rounds set the world up twice
      // before the count is taken.
      enter();
    }
    w().resource_mut<HudFlags>()->player_open = true;  // the paper doll too
    settle();
    in_world.push_back(counts());
    leave();
    after.push_back(counts());
    uploads.push_back(gpu_total());
    rss.push_back(resident_bytes());
    // Checked within the loop, so a failure names the leave that first left something behind.
    EXPECT_EQ(gpu_copies_of_gone_assets(), 0u) << "after leave " << stay + 1;
  }
  std::printf(
      "before: %s\nin the world: %s\nafter each leave: %s, %zu uploads\nresident after leave 1: "
      "%.1f MB, "
      "20: %.1f MB\n",
      ::testing::PrintToString(before).c_str(), ::testing::PrintToString(in_world.front()).c_str(),
      ::testing::PrintToString(after.front()).c_str(), uploads.front(),
      static_cast<double>(rss.front()) / MB, static_cast<double>(rss.back()) / MB);
  // The stay made something worth checking, and the leave gave all of it back; the list's
  // preview stands.
  EXPECT_GT(in_world.front().meshes, before.meshes + 100);
  // Guards against an empty test: if the stay had created nothing, equal counts afterwards would
  // prove nothing.
  EXPECT_GT(in_world.front().graphs, before.graphs);
  // The one graph belongs to the preview on the character list, which is part of the baseline.
  EXPECT_EQ(before.graphs, 1u);
  // Stores are held against the state before any stay. Uploads are held against the first leave
  // instead, because the renderer may keep copies of assets that are still stored, and the first
  // stay can add some of those.
  for (std::size_t i = 0; i < after.size(); ++i) {
    EXPECT_EQ(after[i], before) << "after leave " << i + 1;
    if (i == 0) continue;
    EXPECT_EQ(uploads[i], uploads.front()) << "after leave " << i + 1;
    EXPECT_EQ(in_world[i], in_world.front()) << "in stay " << i + 1;
  }
  if (RESIDENT_MEMORY_MEANINGFUL) {
    // Measured from the first leave, when one-time allocations have been made. The 10 MB leave
    // room for the allocator, while a steady loss over nineteen more stays would exceed it.
    EXPECT_LT(rss.back(), rss.front() + 10 * MB);
  }
}

TEST_F(AssetLifetime, ActorsHousesPaperDollsAndPreviewsGiveBackWhatTheyMade) {
  enter();
  // The baseline for the three parts below that happen in the world: the player, the monsters, a
  // corpse and one house.
  const Counts start = counts();

  // A hundred actors appear, get dressed and tinted, and vanish again.
  set_snapshot(100);
  settle();
  const Counts crowd = counts();
  std::printf("in the world: %s\nwith a hundred tinted actors: %s\n",
              ::testing::PrintToString(start).c_str(), ::testing::PrintToString(crowd).c_str());
  // More than one new material per actor is expected, as the tints differ from one to the next.
  EXPECT_GT(crowd.materials, start.materials + 100) << "tinted copies";
  // Nearly every actor needs an animation graph of its own; the margin of ten keeps the check from
  // depending on the exact number.
  EXPECT_GT(crowd.graphs, start.graphs + 90);
  set_snapshot(0);
  settle();
  EXPECT_EQ(counts(), start) << "after the crowd left";
  EXPECT_EQ(gpu_copies_of_gone_assets(), 0u);

  // Houses built and demolished twenty times: the ground is paved and the props baked again.
  for (int i = 0; i < 20; ++i) {
    // The number of houses climbs from 1 to 8 and drops back to 1, so both building and demolition
    // occur. Three frames between changes do not wait for loads, so a change can arrive while the
    // last one is still being worked on.
    set_snapshot(0, 1 + i % 8);
    frames(3);
  }
  // Back to one house, as in the baseline; any other number would make the counts differ for good
  // reason.
  set_snapshot(0);
  settle();
  EXPECT_EQ(counts(), start) << "after the houses changed";
  EXPECT_EQ(gpu_copies_of_gone_assets(), 0u);

  // Fifty openings and closings of the Player window.
  for (int i = 0; i < 50; ++i) {
    // Opened and closed without settling, so a doll may be taken down before it is complete.
    w().resource_mut<HudFlags>()->player_open = true;
    frames(3);
    w().resource_mut<HudFlags>()->player_open = false;
    frames(3);
  }
  settle();
  EXPECT_EQ(counts(), start) << "after the paper doll";
  EXPECT_EQ(gpu_copies_of_gone_assets(), 0u);

  // A hundred rebuilds of the character list's preview.
  leave();
  // A new baseline, because the list holds different assets from the world.
  const Counts list = counts();
  for (int i = 0; i < 100; ++i) {
    // The higher revision makes the list build its preview again although the characters are the
    // same.
    ++session().characters_rev;
    frames(2);
  }
  settle();
  EXPECT_EQ(counts(), list) << "after the previews";
  EXPECT_EQ(gpu_copies_of_gone_assets(), 0u);
}

// Walks through the model browser and checks that a model's assets go when the next one is picked
// and when the screen is left. Showing one model first and again last gives two states that must
// match exactly.
TEST_F(AssetLifetime, ModelsBrowsedOnTheInfoScreenGoWhenAnotherIsPickedAndOnLeaving) {
  go_to(AppState::Intro);
  settle();
  const Counts start = counts();
  go_to(AppState::Info);
  settle();
  // Lists the models of the test asset folder, so the files found do not depend on where the test
  // is started.
  rescan_models_in(*w().resource_mut<ModelBrowser>(),
                   std::filesystem::path(QUORVEL_TEST_ASSET_ROOT) / "models");
  const std::size_t files = w().resource<ModelBrowser>()->models.size();
  ASSERT_GT(files, 20u);
  w().resource_mut<InfoState>()->tab = INFO_TAB_MODELS;
  auto show = [&](std::size_t i) {
    // Two frames let the pick start its loads, the wait lets them arrive, and three more put the
    // model on the stage and release the one before it.
    w().resource_mut<InfoState>()->pick = InfoPick::models(i);
    frames(2);
    w().resource<engine::AssetServer>()->wait_idle();
    frames(3);
  };
  const auto& models = w().resource<ModelBrowser>()->models;
  const std::size_t bot = static_cast<std::size_t>(
      std::find_if(models.begin(), models.end(),
                   [](const ModelEntry& m) { return m.path == "ybot.glb"; }) -
      models.begin());
  // If the model is not found, the search gives the end of the list and bot equals files. The test
  // then stops here instead of picking an entry that does not exist.
  ASSERT_LT(bot, files);
  show(bot);
  settle();
  const Counts first = counts();
  EXPECT_GT(first.meshes, start.meshes) << "the stage shows a model";
  EXPECT_GT(first.images, start.images) << "and its picture";
  // Every third model, starting with the second entry, gives variety without loading the whole
  // folder.
  for (std::size_t i = 1; i < files; i += 3) show(i);
  show(bot);
  settle();
  EXPECT_EQ(counts(), first) << "the first model shown again";
  EXPECT_EQ(gpu_copies_of_gone_assets(), 0u);

  // Leaving must release the model still on the stage, not only those replaced by a later pick, so
  // the counts have to match the ones taken before the screen was opened.
  go_to(AppState::Intro);
  settle();
  EXPECT_EQ(counts(), start) << "after leaving the info screen";
  EXPECT_EQ(gpu_copies_of_gone_assets(), 0u);
}

}  // namespace
}  // namespace client
