// Equipment as the whole client draws it: the local player, T-posed in the character view, takes a
// sword in the right hand, a shield on the left arm and plate boots. Each boot copy is mounted on
// both feet and must show only its own side: a copy left whole would draw a stray boot beside
// each foot.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "client/core/state.hpp"
#include "client/world/actor.hpp"
#include "client/world/camera.hpp"
#include "client/world/entity_id.hpp"
#include "client/world/equipment.hpp"
#include "engine/gltf/scene.hpp"
#include "engine/render/camera_math.hpp"
#include "engine/render/components.hpp"
#include "support/client_render_fixture.hpp"
#include "support/world_view.hpp"

namespace client {
namespace {

using testing::ClientRenderApp;
using testing::count_pixels;
using testing::Picture;
using testing::Rgb;

// Open grass away from the campfire, whose flames and embers would change between pictures, and
// from the water, which moves.
constexpr glm::vec2 SPOT{172.5f, 499.5f};
constexpr const char* KEY = "ann:hero";

struct View {
  engine::CameraView camera;
  std::optional<glm::vec2> at(glm::vec3 p) const { return engine::world_to_viewport(camera, p); }
  // Pixels per world unit at a point, measured along the screen's x.
  float scale(glm::vec3 p) const {
    const auto a = at(p), b = at(p + glm::vec3(0.0f, 0.1f, 0.0f));
    return a && b ? glm::length(*a - *b) * 10.0f : 0.0f;
  }
};

View game_view(engine::World& w) {
  for (auto [cam, global] :
       w.query<const engine::Camera3d&, const engine::GlobalTransform&, engine::With<GameCamera>>())
    return View{engine::camera_view(cam, global.matrix, {1920.0f, 1080.0f})};
  ADD_FAILURE() << "no game camera";
  return {};
}

// The world position of one of the player's bone anchors.
std::optional<glm::vec3> anchor(engine::World& w, const char* bone) {
  for (auto [gear, id] : w.query<const GearAttach&, const EntityId&>()) {
    if (!id.is<EntityId::Player>()) continue;
    const auto it = gear.anchors.find(bone);
    if (it == gear.anchors.end()) return std::nullopt;
    if (const auto* g = w.get<engine::GlobalTransform>(it->second)) return glm::vec3(g->matrix[3]);
  }
  return std::nullopt;
}

bool changed(Rgb a, Rgb b) {
  return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) > 45;
}

// The boots' shin guards are blue; grass, path and the shadows on them never are.
bool blue(Rgb c) {
  return c.b > c.g + 10 && c.b > c.r + 20;
}

struct Circle {
  glm::vec2 c;
  float r;
  bool contains(int x, int y) const { return glm::length(glm::vec2(x, y) - c) <= r; }
};

// Pixels in the circle that changed from `a` to `b` and pass `also`.
template <class F>
int changed_in(const Picture& a, const Picture& b, const Circle& k, F also) {
  return count_pixels(int(k.c.x - k.r), int(k.c.y - k.r), int(k.c.x + k.r) + 1,
                      int(k.c.y + k.r) + 1, [&](int x, int y) {
                        return k.contains(x, y) && changed(a.at(x, y), b.at(x, y)) &&
                               also(b.at(x, y));
                      });
}

TEST(EquipmentRender, SwordRightShieldLeftAndEachBootOnlyOnItsOwnFoot) {
  ClientRenderApp app(AppState::Game);
  ASSERT_TRUE(app.started()) << app.start_error();
  engine::World& w = app.app.world();

  Session& session = app.res<Session>();
  session.account = "Ann";
  session.character = "Hero";
  quorvel::CharacterSnapshot me;
  me.key = KEY;
  me.class_name = "Warrior";
  me.look.body = "m";
  me.position = {SPOT.x, SPOT.y};
  WorldState& ws = app.res<WorldState>();
  ws.snapshot.characters[me.key] = me;
  ws.snapshot.move_run_speed = 8.0f;
  ws.snapshot.move_walk_speed = 4.0f;
  ws.received = true;
  // Close in front of the player and from above, so the shield on the outside of the left fist
  // shows its face; the player stands in the T-pose with the hands far apart.
  CharView& view = app.res<CharView>();
  view.active = true;
  view.tpose = true;
  view.yaw = 0.35f;
  view.pitch = 0.8f;
  view.dist = 3.6f;
  ASSERT_TRUE(app.frames_until([&] {
    for (const GearAttach& g : w.query<const GearAttach&>())
      if (g.walked) return true;
    return false;
  })) << "the player's model did not load";
  app.frames(30);
  const Picture bare = app.capture();
  ASSERT_FALSE(bare.empty());
  app.save_png(bare, "equipment_bare.png");

  ws.snapshot.characters[me.key].equipment = {
      {"MainHand", "Sword_12"}, {"OffHand", "Shield_12"}, {"Feet", "Plate_Feet_12"}};
  ++ws.rev;
  ASSERT_TRUE(app.frames_until([&] {
    auto loaded = [&](engine::Entity e) { return w.get<engine::SceneInstance>(e) != nullptr; };
    int held = 0, pieces = 0;
    for (auto [e, _] : w.query<engine::Entity, const WeaponModel&>()) held += loaded(e);
    for (auto [e, _] : w.query<engine::Entity, const OffhandModel&>()) held += loaded(e);
    for (auto [e, p] : w.query<engine::Entity, const WornPiece&>()) pieces += loaded(e) && p.pruned;
    return held == 2 && pieces == 2;
  })) << "the sword, shield and boots were not put on";
  app.frames(20);
  const Picture dressed = app.capture();
  app.save_png(dressed, "equipment_dressed.png");

  const View v = game_view(w);
  const auto hand_r = anchor(w, "hand_r"), hand_l = anchor(w, "hand_l");
  const auto foot_r = anchor(w, "foot_r"), foot_l = anchor(w, "foot_l");
  ASSERT_TRUE(hand_r && hand_l && foot_r && foot_l);
  const float px = v.scale(*foot_l);
  ASSERT_GT(px, 50.0f) << "the camera is not close";
  auto circle = [&](glm::vec3 p, float r) {
    const auto at = v.at(p);
    EXPECT_TRUE(at) << "behind the camera";
    return Circle{at.value_or(glm::vec2(-1e4f)), r * px};
  };
  auto any = [](Rgb) { return true; };

  // Near the hands only the held models change the picture (their shadows fall on the ground far
  // below): the shield's disc covers most of a circle around the left fist, the sword's hilt and
  // blade only a narrow band of one around the right fist.
  const Circle right = circle(*hand_r, 0.35f), left = circle(*hand_l, 0.35f);
  const float area = 3.14159f * right.r * right.r;
  const float in_right = float(changed_in(bare, dressed, right, any)) / area;
  const float in_left = float(changed_in(bare, dressed, left, any)) / area;
  EXPECT_GT(in_right, 0.03f) << "nothing held in the right hand";
  EXPECT_LT(in_right, 0.35f) << "something broad in the right hand";
  EXPECT_GT(in_left, 0.5f) << "no shield on the left";

  // Boots on both feet, and nothing beside them: a copy that kept the other side's boot would
  // draw it a boot's width or more outside the foot it hangs on.
  const Circle boot_l = circle(*foot_l, 0.35f), boot_r = circle(*foot_r, 0.35f);
  EXPECT_GT(changed_in(bare, dressed, boot_l, blue), 100) << "no boot on the left foot";
  EXPECT_GT(changed_in(bare, dressed, boot_r, blue), 100) << "no boot on the right foot";
  const Circle feet = circle((*foot_l + *foot_r) * 0.5f, 1.0f);
  const int stray = count_pixels(
      int(feet.c.x - feet.r), int(feet.c.y - feet.r), int(feet.c.x + feet.r) + 1,
      int(feet.c.y + feet.r) + 1, [&](int x, int y) {
        return feet.contains(x, y) && !boot_l.contains(x, y) && !boot_r.contains(x, y) &&
               blue(dressed.at(x, y)) && !blue(bare.at(x, y));
      });
  EXPECT_LT(stray, 50) << "armour drawn beside the feet";
}

}  // namespace
}  // namespace client
