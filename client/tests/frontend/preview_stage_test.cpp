// The preview stages with a fake asset catalogue: their light, camera and image, which model they
// show for which key, when they rebuild it, how it turns, and what leaving the screen removes.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include <glm/gtc/quaternion.hpp>

#include "client/frontend/characters/preview_stage.hpp"
#include "client/world/actor.hpp"
#include "engine/asset/assets.hpp"
#include "engine/asset/plugin.hpp"
#include "engine/gltf/scene.hpp"
#include "engine/render/components.hpp"
#include "engine/time/time.hpp"
#include "support/fake_assets.hpp"
#include "support/screens_fixture.hpp"

namespace client {
namespace {

using quorvel::CharacterSummary;
using testing::ScreensApp;

// Seconds per frame; at half a radian a second each frame adds 0.05 rad of spin, so the turn
// checks depend on how many frames the helpers run.
constexpr double STEP = 0.1;

// The fixed sword keeps the equipment check from comparing two empty maps.
CharacterSummary summary(std::string name, std::string class_name, std::string body) {
  CharacterSummary c;
  c.name = std::move(name);
  c.class_name = std::move(class_name);
  c.level = 1;
  c.look.body = std::move(body);
  c.look.hair = "hair_long";
  c.look.skin = {0.85f, 0.7f, 0.55f};
  c.equipment.insert_or_assign("MainHand", "Iron Sword");
  return c;
}

// A screens app with an image store and a clock that steps 0.1 s a frame.
struct StageApp {
  // Without a catalogue the WorldAssets resource is absent, and assets(), which dereferences it
  // unchecked, must wait until a test inserts one.
  explicit StageApp(AppState initial, bool with_catalogue = true) : s(initial) {
    engine::init_asset<engine::Image>(s.app);
    s.app.insert_resource(engine::TimeUpdateStrategy::manual_duration(engine::Duration(STEP)));
    s.app.add_plugin(engine::TimePlugin{});
    if (with_catalogue) s.app.insert_resource(testing::fake_character_assets());
  }
  template <class M>
  std::vector<engine::Entity> with() {
    std::vector<engine::Entity> out;
    for (engine::Entity e : s.world().query<engine::Entity, engine::With<M>>()) out.push_back(e);
    return out;
  }
  template <class M>
  engine::Entity model() {
    const auto m = with<M>();
    // None or two matches give the default entity, so a leftover model beside its replacement
    // fails the null checks.
    return m.size() == 1 ? m[0] : engine::Entity{};
  }
  SceneHandle scene_of(engine::Entity e) { return s.world().get<engine::SceneRoot>(e)->scene; }
  const WorldAssets& assets() { return *s.world().resource<WorldAssets>(); }
  float yaw_of(engine::Entity e) {
    const glm::quat q = s.world().get<engine::Transform>(e)->rotation;
    // Holds for rotation about Y alone, where q.y is sin(a/2) and q.w is cos(a/2): for 0.2 rad,
    // twice atan2(sin 0.1, cos 0.1) is 0.2 again.
    return 2.0f * std::atan2(q.y, q.w);
  }
  ScreensApp s;
};

TEST(PreviewStage, RenderTargetIsASquareImageInTheStore) {
  engine::Assets<engine::Image> images;
  const auto h = render_target(images, 280);
  const engine::Image* img = images.get(h);
  ASSERT_NE(img, nullptr);
  EXPECT_EQ(img->width, 280u);
  EXPECT_EQ(img->height, 280u);
  EXPECT_TRUE(img->render_target);
  EXPECT_TRUE(img->srgb);
  EXPECT_NE(render_target(images, 280), h);
}

// Both stages share one layout around their model's spot, (600, 0, -600) or (700, 0, -700): the
// light at +(4, 8, 6), the camera at +(0, 1.8, 3.4).
struct StageCase {
  AppState state;
  std::uint32_t size;
  glm::vec3 light;
  glm::vec3 camera;
};

TEST(PreviewStage, LightCameraAndImageOfEachStage) {
  for (const StageCase& c :
       {StageCase{AppState::Characters, 280, {604, 8, -594}, {600, 1.8f, -596.6f}},
        StageCase{AppState::CreateCharacter, 260, {704, 8, -694}, {700, 1.8f, -696.6f}}}) {
    StageApp a(c.state);
    a.s.frame(3);
    const auto lights = a.s.world().query<const engine::PointLight&, const engine::Transform&>();
    ASSERT_EQ(lights.count(), 1u);
    auto [light, lt] = *lights.begin();
    EXPECT_EQ(light.intensity, 400000.0f);
    EXPECT_EQ(light.range, 80.0f);
    EXPECT_EQ(light.radius, 0.0f);
    EXPECT_FALSE(light.shadows_enabled);
    EXPECT_EQ(lt.translation, c.light);

    const auto cams = a.s.world().query<const engine::Camera3d&, const engine::Transform&>();
    ASSERT_EQ(cams.count(), 1u);
    auto [cam, ct] = *cams.begin();
    ASSERT_TRUE(cam.target.has_value());
    EXPECT_EQ(cam.clear_color, engine::Color::srgb(0.15f, 0.15f, 0.18f));
    EXPECT_EQ(cam.order, 0);
    EXPECT_TRUE(cam.is_active);
    EXPECT_EQ(ct.translation, c.camera);
    // Looks at the model's chest: forward (-Z) points from the camera to the target.
    const glm::vec3 target = c.camera + glm::vec3(0, 0.85f - 1.8f, -3.4f);
    // For the list stage the target is (600, 0.85, -600), straight above the model's origin. Both
    // vectors have unit length, so a dot product of 1 means the same direction.
    const glm::vec3 want = glm::normalize(target - c.camera);
    const glm::vec3 forward = ct.rotation * glm::vec3(0, 0, -1);
    EXPECT_NEAR(glm::dot(forward, want), 1.0f, 1e-5f);

    const engine::Image* img =
        a.s.world().resource<engine::Assets<engine::Image>>()->get(*cam.target);
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(img->width, c.size);
    EXPECT_EQ(img->height, c.size);
    // The screen's image node shows the stage image.
    for (const auto& node : a.s.world().query<const engine::ImageNode&>())
      EXPECT_EQ(node.image, *cam.target);
    // The loop above also passes with no image node, so this count is needed.
    EXPECT_EQ(a.s.world().query<const engine::ImageNode&>().count(), 1u);
  }
}

// Each test starts on the list screen with rows 0 to 2 filled, no row chosen and two frames
// already run.
struct CharStage : ::testing::Test {
  StageApp a{AppState::Characters};
  Session& session() { return a.s.res<Session>(); }
  void SetUp() override {
    session().characters = {summary("Alba", "Warrior", "m"), summary("Bren", "Rogue", "f"),
                            summary("Cato", "Priest", "m")};
    session().characters_rev = 1;
    a.s.frame(2);
  }
  // Takes any row unchecked, so tests can pass -1 or one past the end. Its two frames also advance
  // the spin.
  void select(std::ptrdiff_t row) {
    session().selected = row;
    a.s.frame(2);
  }
  engine::Entity model() { return a.model<CharPreviewModel>(); }
};

TEST_F(CharStage, NoSelectionHasLightAndCameraButNoModel) {
  // Light and camera; a model carries the same marker and would make three.
  EXPECT_EQ(a.with<CharPreviewEntity>().size(), 2u);
  EXPECT_TRUE(a.with<CharPreviewModel>().empty());
  EXPECT_FALSE(a.s.res<CharPreviewStage>().model.has_value());
}

TEST_F(CharStage, SelectedEntryGetsItsBodyLookClipsAndEquipment) {
  select(1);
  const engine::Entity m = model();
  ASSERT_FALSE(m.is_null());
  EXPECT_EQ(a.s.res<CharPreviewStage>().model, m);
  EXPECT_TRUE(a.s.world().has<CharPreviewEntity>(m));
  EXPECT_EQ(a.scene_of(m), a.assets().body_f_rogue);
  EXPECT_EQ(*a.s.world().get<Look>(m), Look::from(session().characters[1].look));
  EXPECT_EQ(a.s.world().get<AnimClips>(m)->clips, a.assets().hero_clips);
  EXPECT_EQ(a.s.world().get<PreviewEquipment>(m)->items, session().characters[1].equipment);
  EXPECT_EQ(a.s.world().get<AnimCtl>(m)->state, AnimState::None);
  EXPECT_FALSE(a.s.world().get<AnimCtl>(m)->player.has_value());
  EXPECT_FALSE(a.s.world().get<Moving>(m)->moving);
  EXPECT_FALSE(a.s.world().get<GearAttach>(m)->walked);
  const auto& t = *a.s.world().get<engine::Transform>(m);
  EXPECT_EQ(t.translation, glm::vec3(600, 0, -600));
  EXPECT_EQ(t.scale, glm::vec3(1.14f));
}

TEST_F(CharStage, ModelKeyIsRowAndRevision) {
  select(0);
  const engine::Entity first = model();
  ASSERT_FALSE(first.is_null());
  a.s.frame(5);
  EXPECT_EQ(model(), first) << "an unchanged key keeps the model";

  session().characters_rev += 1;  // a new list, same entry in the row
  a.s.frame(2);
  const engine::Entity second = model();
  ASSERT_FALSE(second.is_null());
  // The new revision alone forces a rebuild although row 0 holds the same data, and the old entity
  // must be despawned.
  EXPECT_NE(second, first);
  EXPECT_FALSE(a.s.world().alive(first));

  select(2);
  EXPECT_EQ(a.scene_of(model()), a.assets().body_priest);

  select(3);  // beyond the list
  EXPECT_TRUE(a.with<CharPreviewModel>().empty());
  EXPECT_EQ(a.with<CharPreviewEntity>().size(), 2u);
  select(-1);
  EXPECT_TRUE(a.with<CharPreviewModel>().empty());
}

TEST_F(CharStage, ModelTurnsHalfARadianPerSecondAcrossRebuilds) {
  select(0);
  const float spin = a.s.res<CharPreviewStage>().spin;
  // Two frames in SetUp and two in select give 4 x 0.1 x 0.5 = 0.2 rad. The first two had no
  // model, so the stage keeps the spin and turns without one.
  EXPECT_NEAR(spin, 4 * STEP * 0.5, 1e-4);
  a.s.frame(4);
  EXPECT_NEAR(a.s.res<CharPreviewStage>().spin, 8 * STEP * 0.5, 1e-4);
  EXPECT_NEAR(a.yaw_of(model()), a.s.res<CharPreviewStage>().spin, 1e-4);
  select(1);
  // Ten frames in, spin is 0.5 rad. The new model must take that angle at once, so the angle
  // cannot live on the model.
  EXPECT_NEAR(a.yaw_of(model()), a.s.res<CharPreviewStage>().spin, 1e-4) << "the turn goes on";
}

TEST(CharStageCatalogue, ModelWaitsForTheCatalogue) {
  StageApp a(AppState::Characters, false);
  a.s.res<Session>().characters = {summary("Alba", "Warrior", "m")};
  a.s.frame(2);
  a.s.res<Session>().selected = 0;
  a.s.frame(3);
  // The wait must not be recorded as shown: inserting the catalogue changes neither row nor
  // revision, so a stored key would match and the model would never appear.
  EXPECT_TRUE(a.with<CharPreviewModel>().empty());
  a.s.app.insert_resource(testing::fake_character_assets());
  a.s.frame(2);
  ASSERT_EQ(a.with<CharPreviewModel>().size(), 1u);
  EXPECT_EQ(a.scene_of(a.model<CharPreviewModel>()), a.assets().body_warrior);
}

TEST_F(CharStage, LeavingRemovesTheStageAndReentryStartsAfresh) {
  select(0);
  // Kept as an id because leaving empties the stage's image, and the store is still asked for the
  // old one below.
  const engine::AssetId old_image = a.s.res<CharPreviewStage>().image->id();
  a.s.res<engine::NextState<AppState>>().set(AppState::Login);
  a.s.frame(2);
  EXPECT_TRUE(a.with<CharPreviewEntity>().empty());
  const CharPreviewStage& st = a.s.res<CharPreviewStage>();
  // True if any of the three is still set. A stale shown_for could match the same row on return
  // and suppress the rebuild.
  EXPECT_FALSE(st.image || st.model || st.shown_for);
  EXPECT_EQ(st.spin, 0.0f);
  EXPECT_EQ(a.s.world().resource<engine::Assets<engine::Image>>()->get(old_image), nullptr)
      << "the old stage image leaves the store";

  a.s.res<engine::NextState<AppState>>().set(AppState::Characters);
  a.s.frame();
  ASSERT_TRUE(a.s.res<CharPreviewStage>().image.has_value());
  EXPECT_NE(a.s.res<CharPreviewStage>().image->id(), old_image);
  // One frame adds at most 0.05 rad, so this bound shows that the turn restarted from zero instead
  // of going on from 0.2 or more.
  EXPECT_LE(a.s.res<CharPreviewStage>().spin, 0.05f + 1e-6f);
}

struct CreateStageTest : ::testing::Test {
  StageApp a{AppState::CreateCharacter};
  Session& session() { return a.s.res<Session>(); }
  engine::Entity model() { return a.model<CreatePreviewModel>(); }
  void SetUp() override { a.s.frame(2); }
};

TEST_F(CreateStageTest, ShowsTheDefaultsWithoutEquipment) {
  const engine::Entity m = model();
  ASSERT_FALSE(m.is_null());
  EXPECT_EQ(a.scene_of(m), a.assets().body_warrior);
  EXPECT_FALSE(a.s.world().has<PreviewEquipment>(m));
  EXPECT_EQ(a.s.world().get<Look>(m)->body, "m");
  EXPECT_EQ(a.s.world().get<engine::Transform>(m)->translation, glm::vec3(700, 0, -700));
  // No selection is needed here: light, camera and the default model make three.
  EXPECT_EQ(a.with<CreatePreviewEntity>().size(), 3u);
}

TEST_F(CreateStageTest, RebuildsOnlyWhenLookOrClassChanges) {
  std::vector<engine::Entity> seen{model()};
  // Appends only when the model differs from the last one, so seen.size() is one plus the rebuilds
  // so far: 1 at the start, then 2, 3, 3, 4, 5, 6, 7 over the edits below.
  const auto change = [&](auto&& edit) {
    edit(session());
    a.s.frame(2);
    if (model() != seen.back()) seen.push_back(model());
  };
  change([](Session& s) { s.create_look.hair = "hair_long"; });
  change([](Session& s) { s.create_look.hair = ""; });
  EXPECT_EQ(seen.size(), 3u) << "hair one way and back: two rebuilds";
  // Writes the skin the session already has, so the stage must compare values; reacting to every
  // write would rebuild here.
  change([](Session& s) { s.create_look.skin = {1.0f, 1.0f, 1.0f}; });
  EXPECT_EQ(seen.size(), 3u) << "the colour already chosen changes nothing";
  change([](Session& s) { s.create_look.hair_color[2] = 0.95f; });
  EXPECT_EQ(seen.size(), 4u) << "one colour component";
  change([](Session& s) { s.create_class = "Priest"; });
  EXPECT_EQ(seen.size(), 5u);
  EXPECT_EQ(a.scene_of(model()), a.assets().body_priest);
  change([](Session& s) { s.create_look.body = "f"; });
  EXPECT_EQ(a.scene_of(model()), a.assets().body_f_priest);
  change([](Session& s) { s.create_class = ""; });
  EXPECT_EQ(a.scene_of(model()), a.assets().body_f_warrior)
      << "an empty class shows the warrior's body";
  // The last entry is the model on show, so the loop stops before it; the six earlier ones must
  // all be despawned.
  for (std::size_t i = 0; i + 1 < seen.size(); ++i) EXPECT_FALSE(a.s.world().alive(seen[i]));
}

}  // namespace
}  // namespace client
