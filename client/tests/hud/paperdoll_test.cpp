// The paper doll: camera placement, drag and wheel maths with their clamps, and the stage's
// life with a fake asset catalogue: built on opening the Player window, model rebuilt only on a
// class or look change, equipment handed over in place, taken down on closing.

#include <cmath>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "client/hud/paperdoll.hpp"
#include "client/world/scene.hpp"
#include "engine/asset/plugin.hpp"
#include "engine/gltf/scene.hpp"
#include "engine/render/components.hpp"
#include "hud_fixture.hpp"
#include "support/fake_assets.hpp"
#include "support/looks.hpp"

namespace client {
namespace {

using testing::HudApp;

// Floats near 600, where the stage stands, are about 0.00006 apart, so a much smaller tolerance
// would demand bit-exact positions.
constexpr float EPS = 1e-4f;

// Compares axis by axis, so a failure shows which coordinate is off.
void expect_near(glm::vec3 a, glm::vec3 b) {
  EXPECT_NEAR(a.x, b.x, EPS);
  EXPECT_NEAR(a.y, b.y, EPS);
  EXPECT_NEAR(a.z, b.z, EPS);
}

// The expected values follow from aim height = 0.95 + height, and from an eye that sits distance *
// (sin yaw, 0.22, cos yaw) away from the aim. For the second row that is x = -600 + 2, y = 1.45 +
// 0.44 = 1.89, and z unchanged.
TEST(PaperdollCamera, StandsAtDistanceAroundTheModelLookingAtTheRaisedAim) {
  struct Case {
    float yaw, distance, height;
    glm::vec3 eye, aim;
  };
  const float half_pi = 1.5707964f;
  const std::vector<Case> cases = {
      // The default view: in front of the model, looking along +Z.
      {3.1415927f, 3.6f, 0.0f, {-600.0f, 1.742f, -603.6f}, {-600.0f, 0.95f, -600.0f}},
      {half_pi, 2.0f, 0.5f, {-598.0f, 1.89f, -600.0f}, {-600.0f, 1.45f, -600.0f}},
      {0.0f, 6.0f, -0.6f, {-600.0f, 1.67f, -594.0f}, {-600.0f, 0.35f, -600.0f}},
  };
  for (const Case& c : cases) {
    expect_near(paperdoll_eye(c.yaw, c.distance, c.height), c.eye);
    expect_near(paperdoll_aim(c.height), c.aim);
  }
}

// A stage that exists, as the drag step needs one.
PaperdollStage live_stage() {
  PaperdollStage s;
  s.image = testing::fake_handle<engine::Image>();
  return s;
}

// Each call starts from a fresh pointer with no button held, so a test that continues a drag must
// set the button again for every frame.
DollPointer at(float x, float y) {
  DollPointer p;
  p.pos = glm::vec2(x, y);
  return p;
}

TEST(PaperdollDrag, LeftDragTurnsAndRaisesFromItsSecondFrameOnAndFollowsOffThePicture) {
  PaperdollStage s = live_stage();
  DollPointer p = at(100, 100);
  // A left drag starts from a press on the picture; the frames after it need only the held button.
  p.pointed = p.pressed = p.left_down = true;
  paperdoll_drag_step(s, p);
  EXPECT_FLOAT_EQ(s.yaw, 3.1415927f) << "the first frame only records";
  EXPECT_TRUE(s.left_drag.on);

  // 50 pixels right turns one radian; 100 down lowers the aim by 0.5.
  p = at(150, 200);
  p.left_down = true;  // off the picture, no longer pressed there: the drag goes on
  paperdoll_drag_step(s, p);
  // The rates are 0.02 radians and 0.005 height units per pixel, so 50 pixels give 1 radian and
  // 100 pixels give 0.5.
  EXPECT_NEAR(s.yaw, 3.1415927f + 1.0f, EPS);
  EXPECT_NEAR(s.height, -0.5f, EPS);

  // Another 200 pixels down would take the height from -0.5 to -1.5, past the lower limit; the
  // 1400 pixels up that follow overshoot the upper one.
  p = at(150, 400);
  p.left_down = true;
  paperdoll_drag_step(s, p);
  EXPECT_FLOAT_EQ(s.height, PAPERDOLL_MIN_HEIGHT);
  p = at(150, -1000);
  p.left_down = true;
  paperdoll_drag_step(s, p);
  EXPECT_FLOAT_EQ(s.height, PAPERDOLL_MAX_HEIGHT);

  // Released: the track ends, and a later hold without a press on the picture does not restart.
  p = at(150, -1000);
  paperdoll_drag_step(s, p);
  EXPECT_FALSE(s.left_drag.on);
  const float yaw = s.yaw;
  // Two held frames are needed to prove this: a restarted track would only record on the first and
  // would turn the model by 2 radians on the second.
  p = at(500, -1000);
  p.left_down = true;
  paperdoll_drag_step(s, p);
  p = at(600, -1000);
  p.left_down = true;
  paperdoll_drag_step(s, p);
  EXPECT_FLOAT_EQ(s.yaw, yaw);
}

TEST(PaperdollDrag, PointerLeavingTheWindowRestartsTheTrack) {
  PaperdollStage s = live_stage();
  DollPointer p = at(100, 100);
  p.pressed = p.pointed = p.left_down = true;
  paperdoll_drag_step(s, p);
  // A pointer without a position stands for one outside the window. The button is still held, so
  // it is the missing position alone that ends the track.
  DollPointer gone;
  gone.left_down = true;
  paperdoll_drag_step(s, gone);
  EXPECT_FALSE(s.left_drag.on);
  // Back inside with the picture still pressed: one recording frame, no jump.
  paperdoll_drag_step(
      s, p = [] {
        DollPointer q = at(400, 100);
        q.pressed = q.left_down = true;
        return q;
      }());
  // Had the old track survived, the 300 pixels from x 100 to x 400 would have turned the model by
  // 6 radians.
  EXPECT_FLOAT_EQ(s.yaw, 3.1415927f);
}

TEST(PaperdollDrag, RightDragOnlyRaisesAndStartsOnAPressOverThePicture) {
  PaperdollStage s = live_stage();
  // Held down before reaching the picture: no start.
  DollPointer p = at(100, 100);
  p.right_down = true;
  p.pointed = true;
  paperdoll_drag_step(s, p);
  EXPECT_FALSE(s.right_drag.on);

  // The button going down in this very frame, together with the pointer being over the picture, is
  // what starts the right track.
  p.right_just_down = true;
  paperdoll_drag_step(s, p);
  EXPECT_TRUE(s.right_drag.on);
  p = at(300, 140);
  p.right_down = true;
  paperdoll_drag_step(s, p);
  // The pointer also moved 200 pixels sideways, which a right drag must ignore; the 40 pixels down
  // lower the aim by 0.2.
  EXPECT_FLOAT_EQ(s.yaw, 3.1415927f);
  EXPECT_NEAR(s.height, -0.2f, EPS);

  // Both tracks in one frame both move the height.
  s.left_drag = {true, {300, 140}};
  // The left track was set by hand to the same last position as the right one. Each then sees 20
  // pixels down and takes off 0.1, so the height goes from -0.2 to -0.4.
  p = at(300, 160);
  p.left_down = p.right_down = true;
  paperdoll_drag_step(s, p);
  EXPECT_NEAR(s.height, -0.4f, EPS);

  p = at(300, 400);
  paperdoll_drag_step(s, p);
  EXPECT_FALSE(s.right_drag.on);
  EXPECT_FALSE(s.left_drag.on);
}

// One wheel step changes the distance by 0.2, and several messages in a frame add up: 1 - 3 = -2
// steps move the camera from 3.6 out to 4.0. Twenty steps either way would reach -0.4 or 7.6, so
// the clamps must hold.
TEST(PaperdollDrag, WheelZoomsOnlyOverThePictureWithinItsClamps) {
  struct Case {
    const char* name;
    bool pointed;
    std::vector<float> wheel;
    float want;
  };
  const std::vector<Case> cases = {
      {"one step up", true, {1.0f}, 3.4f},
      {"two messages", true, {1.0f, -3.0f}, 4.0f},
      {"near clamp", true, {20.0f}, PAPERDOLL_MIN_DISTANCE},
      {"far clamp", true, {-20.0f}, PAPERDOLL_MAX_DISTANCE},
      {"elsewhere", false, {1.0f}, 3.6f},
  };
  for (const Case& c : cases) {
    PaperdollStage s = live_stage();
    DollPointer p = at(10, 10);
    p.pointed = c.pointed;
    p.wheel = c.wheel;
    paperdoll_drag_step(s, p);
    EXPECT_NEAR(s.distance, c.want, EPS) << c.name;
  }
  // Left without an image, which is how the drag step sees that there is no stage.
  PaperdollStage none;
  DollPointer p = at(10, 10);
  const std::vector<float> up{1.0f};
  p.pointed = true;
  p.wheel = up;
  paperdoll_drag_step(none, p);
  EXPECT_FLOAT_EQ(none.distance, 3.6f) << "no stage, no zoom";
}

// Runs the stage inside a whole HUD app. The image store and the fake catalogue go in before the
// HUD is added and the game state entered; no character snapshot exists until a test calls
// show_character.
struct DollStage : ::testing::Test {
  HudApp h;
  void SetUp() override {
    engine::init_asset<engine::Image>(h.app);
    h.app.insert_resource(testing::fake_character_assets());
    h.add_hud();
    h.go(AppState::Game);
    h.res<Session>().account = "Acc";
    h.res<Session>().character = "Hero";
    // The only item worn at the start; the equipment test counts on it.
    h.res<PlayerData>().equipment.insert_or_assign("MainHand", "Iron Sword");
  }
  PaperdollStage& stage() { return h.res<PaperdollStage>(); }
  // Dereferences the resource, so it must not be called once a test has removed the catalogue.
  const WorldAssets& assets() { return *h.world().resource<WorldAssets>(); }
  SceneHandle scene_of(engine::Entity e) { return h.world().get<engine::SceneRoot>(e)->scene; }
  // Flips the window flag and runs two frames, after which the stage is expected to be fully built
  // or fully gone.
  void open(bool on = true) {
    h.res<HudFlags>().player_open = on;
    h.frame(2);
  }
  void show_character(const std::string& class_name, const std::string& body) {
    quorvel::CharacterSnapshot c;
    // Stored under the session's own key, since that is how the stage finds the player's character
    // among the others.
    c.key = h.res<Session>().char_key();
    c.class_name = class_name;
    c.look = testing::own_colours_look(body);
    h.res<WorldState>().snapshot.characters.insert_or_assign(c.key, c);
  }
};

TEST_F(DollStage, OpeningBuildsLightCameraTargetAndADressedWarriorBeforeAnySnapshot) {
  EXPECT_EQ(h.count<PaperdollEntity>(), 0u);
  open();
  // Camera, model and light; the target image is an asset and not an entity.
  ASSERT_EQ(h.count<PaperdollEntity>(), 3u);
  ASSERT_TRUE(stage().image && stage().camera && stage().model && stage().light);
  const engine::Image* img = h.res<engine::Assets<engine::Image>>().get(*stage().image);
  ASSERT_NE(img, nullptr);
  EXPECT_EQ(img->width, PAPERDOLL_IMAGE_W);
  EXPECT_EQ(img->height, PAPERDOLL_IMAGE_H);
  const auto* cam = h.world().get<engine::Camera3d>(*stage().camera);
  ASSERT_NE(cam, nullptr);
  EXPECT_EQ(cam->target, stage().image);
  EXPECT_EQ(cam->order, -1);
  // The default view, yaw pi at distance 3.6 and height 0, as in the first row of the camera
  // table.
  expect_near(h.world().get<engine::Transform>(*stage().camera)->translation,
              {-600.0f, 1.742f, -603.6f});
  EXPECT_TRUE(h.world().has<engine::PointLight>(*stage().light));
  const engine::Entity model = *stage().model;
  // With no snapshot to give a class or look, the stage falls back to the warrior body.
  EXPECT_EQ(scene_of(model), assets().body_warrior);
  EXPECT_EQ(h.world().get<PreviewEquipment>(model)->items, h.res<PlayerData>().equipment);
  for (engine::Entity e : {*stage().camera, *stage().model, *stage().light})
    EXPECT_TRUE(h.world().has<GameEntity>(e));
  // The Player window's picture, built with the window, shows the target from the next frame.
  h.frame();
  ASSERT_EQ(h.count<PaperdollImage>(), 1u);
  EXPECT_EQ(h.world().get<engine::ImageNode>(h.first_with<PaperdollImage>())->image,
            *stage().image);
}

TEST_F(DollStage, ModelIsReplacedOnlyWhenClassOrLookChanges) {
  open();
  const engine::Entity first = *stage().model;
  show_character("Rogue", "f");
  h.frame(2);
  const engine::Entity rogue = *stage().model;
  EXPECT_NE(rogue, first);
  EXPECT_FALSE(h.world().alive(first));
  EXPECT_EQ(scene_of(rogue), assets().body_f_rogue);
  h.frame(3);
  EXPECT_EQ(*stage().model, rogue) << "an unchanged snapshot keeps the model";

  // Only the hair colour changes here; the class and the rest of the look stay, and that alone
  // must cause a rebuild. The map holds just this one character, so begin() is the player.
  h.res<WorldState>().snapshot.characters.begin()->second.look.hair_color = {0.5f, 0.2f, 0.1f};
  h.frame(2);
  EXPECT_NE(*stage().model, rogue);
  // Still three, so the replaced model was removed and the camera and light were not duplicated.
  EXPECT_EQ(h.count<PaperdollEntity>(), 3u);

  // A colour that is not a number is the same look on every frame: one rebuild, not one a frame.
  h.res<WorldState>().snapshot.characters.begin()->second.look.skin[0] = NAN;
  // NaN is unequal to itself, so a plain float comparison would report a new look on every frame.
  // These frames allow the one rebuild, and the later ones must not bring another.
  h.frame(2);
  const engine::Entity nan_once = *stage().model;
  h.frame(3);
  EXPECT_EQ(*stage().model, nan_once);
}

TEST_F(DollStage, EquippingReplacesThePreviewEquipmentOfTheSameModel) {
  open();
  const engine::Entity model = *stage().model;
  h.res<PlayerData>().equipment.insert_or_assign("Head", "Leather Cap");
  h.frame(2);
  EXPECT_EQ(*stage().model, model);
  // The sword from SetUp plus the cap.
  EXPECT_EQ(h.world().get<PreviewEquipment>(model)->items.size(), 2u);
  EXPECT_EQ(stage().equipment, h.res<PlayerData>().equipment);
}

TEST_F(DollStage, ClosingTakesTheStageDownAndReopeningKeepsTheView) {
  open();
  // Taken before closing, because the stage drops its handle then and the id is needed to look the
  // image up afterwards.
  const engine::AssetId image = stage().image->id();
  const engine::Entity model = *stage().model;
  stage().yaw = 1.0f;
  stage().distance = 2.0f;
  stage().height = 0.3f;
  open(false);
  EXPECT_EQ(h.count<PaperdollEntity>(), 0u);
  EXPECT_FALSE(stage().image || stage().camera || stage().model || stage().light ||
               stage().equipment);
  EXPECT_EQ(h.res<engine::Assets<engine::Image>>().get(image), nullptr) << "the target is freed";

  open();
  EXPECT_EQ(h.count<PaperdollEntity>(), 3u);
  EXPECT_NE(*stage().model, model);
  // The view values live on in the stage resource while its entities and image are replaced.
  EXPECT_FLOAT_EQ(stage().yaw, 1.0f);
  EXPECT_FLOAT_EQ(stage().distance, 2.0f);
  // Height is checked through the new camera, which must be placed from the kept view and not from
  // the defaults: its y is 0.95 + 0.3 + 0.22 * 2 = 1.69.
  expect_near(h.world().get<engine::Transform>(*stage().camera)->translation,
              paperdoll_eye(1.0f, 2.0f, 0.3f));
}

TEST_F(DollStage, NothingIsBuiltWithoutTheAssetCatalogue) {
  // Removed after SetUp has already entered the game, so opening the window is the first moment
  // the stage would need it.
  h.world().remove_resource<WorldAssets>();
  open();
  EXPECT_EQ(h.count<PaperdollEntity>(), 0u);
  EXPECT_FALSE(stage().image);
}

}  // namespace
}  // namespace client
