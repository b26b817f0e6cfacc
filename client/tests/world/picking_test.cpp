/*
 * Checks how a click becomes a target, in three layers. find_pick takes a camera, a cursor and a
 * scene and returns the closest marked thing within reach; apply_pick turns that hit into a new
 * target, a selected house and perhaps a message to send; pick_system joins both to the buttons,
 * the cursor and the gates that block clicking. The first two are called directly on plain values,
 * the third runs in an app. Cursor positions mostly come from projecting world points through a
 * camera that looks straight down, so a test can aim at a marker by its place in the world.
 */
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "client/world/picking.hpp"
#include "quorvel/island.hpp"
#include "support/actor_fixture.hpp"

namespace client {
namespace {

using quorvel::TargetType;

// A camera high above (x, z) looking straight down, 1280 by 720 logical pixels.
engine::CameraView camera_over(float x, float z) {
  engine::CameraView v;
  // Up is -z because the view runs along -y, and a vector parallel to the view cannot serve as up.
  v.world = engine::look_at_transform({x, 40.0f, z}, {x, 0.0f, z}, {0.0f, 0.0f, -1.0f});
  v.viewport = {0.0f, 0.0f, 1280.0f, 720.0f};
  return v;
}

glm::vec2 screen_of(const engine::CameraView& cam, glm::vec3 p) {
  return *engine::world_to_viewport(cam, p);
}

// The first tree or rock tile found scanning the island from (x0, z0).
quorvel::TilePos node_tile_near(std::int32_t x0, std::int32_t z0) {
  // Each round scans a square one tile larger on every side, so a near node is found before a far
  // one.
  for (std::int32_t r = 0; r < 40; ++r)
    for (std::int32_t z = z0 - r; z <= z0 + r; ++z)
      for (std::int32_t x = x0 - r; x <= x0 + r; ++x)
        if (quorvel::prop_at(x, z)) return {x, z};
  ADD_FAILURE() << "no resource node on the island";
  return {0, 0};
}

struct Scene {
  std::vector<EntityId> ids;
  // Points into ids, whose elements may move when it grows; add therefore rebuilds the whole list
  // after each push.
  std::vector<PickActor> actors;
  DepletedNodes depleted;
  std::vector<quorvel::HouseSnapshot> houses;
  std::optional<glm::vec3> local;

  void add(EntityId id) {
    ids.push_back(std::move(id));
    actors.clear();
    for (std::size_t i = 0; i < ids.size(); ++i) actors.push_back(PickActor{&ids[i], targets[i]});
  }
  std::vector<glm::vec3> targets;
  void add_actor(EntityId id, glm::vec3 target) {
    // Pushed before add, which reads targets[i] for each id, the new one included.
    targets.push_back(target);
    add(std::move(id));
  }
  std::optional<PickHit> pick(const engine::CameraView& cam, glm::vec2 cursor) const {
    return find_pick(PickScene{cam, cursor, actors, local, &depleted, houses});
  }
};

TEST(FindPickTest, RadiusIsStrictAndTheClosestWins) {
  const auto cam = camera_over(100.0f, 100.0f);
  Scene s;
  s.add_actor(EntityId{EntityId::Mob{1}}, {100.0f, 0.0f, 100.0f});
  const glm::vec2 at = screen_of(cam, {100.0f, ACTOR_MARK_HEIGHT, 100.0f});
  EXPECT_FALSE(s.pick(cam, at + glm::vec2(48.0f, 0.0f))) << "exactly 48 misses";
  const auto hit = s.pick(cam, at + glm::vec2(47.9f, 0.0f));
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->id, EntityId{EntityId::Mob{1}});
  EXPECT_EQ(hit->ground, glm::vec2(100.0f, 100.0f));

  // A second actor at the same place does not replace the first; a closer one does.
  s.add_actor(EntityId{EntityId::Mob{2}}, {100.0f, 5.0f, 100.0f});
  // Mob 2 has its target at height 5, but both markers are placed at ACTOR_MARK_HEIGHT and so fall
  // on one pixel; on a tie the earlier actor stays.
  EXPECT_EQ(s.pick(cam, at)->id, EntityId{EntityId::Mob{1}})
      << "the marker height is fixed, not the actor's";
  s.add_actor(EntityId{EntityId::Corpse{3}}, {100.3f, 0.0f, 100.0f});
  const glm::vec2 corpse_at = screen_of(cam, {100.3f, ACTOR_MARK_HEIGHT, 100.0f});
  EXPECT_EQ(s.pick(cam, corpse_at + glm::vec2(1.0f, 0.0f))->id, EntityId{EntityId::Corpse{3}});
}

TEST(FindPickTest, NodesNearTheLocalPlayerOnly) {
  const quorvel::TilePos node = node_tile_near(160, 480);
  const glm::vec3 node_mark{node.x + 0.5f, NODE_MARK_HEIGHT, node.z + 0.5f};
  const auto cam = camera_over(node_mark.x, node_mark.z);
  const glm::vec2 cursor = screen_of(cam, node_mark);

  Scene s;
  EXPECT_FALSE(s.pick(cam, cursor)) << "no local player actor: only actors can be picked";
  // Positions are rounded down to tiles: +26.9 is 26 tiles away and -25.5 is 26 the other way, the
  // last distance that still counts on both axes. Below, +27.0 gives 27 and -26.01 rounds down to
  // -27, so both miss.
  s.local = glm::vec3(node.x + 26.9f, 0.0f, node.z - 25.5f);  // player tile 26 and 26 away
  const auto hit = s.pick(cam, cursor);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->id, (EntityId{EntityId::Node{node.x, node.z}}));
  EXPECT_EQ(hit->ground, glm::vec2(node.x + 0.5f, node.z + 0.5f));

  struct Case {
    const char* name;
    std::function<void(Scene&)> change;
  };
  const Case misses[] = {
      {"27 tiles along x", [&](Scene& c) { c.local = glm::vec3(node.x + 27.0f, 0.0f, node.z); }},
      {"27 tiles along z", [&](Scene& c) { c.local = glm::vec3(node.x, 0.0f, node.z - 26.01f); }},
      {"depleted",
       [&](Scene& c) {
         c.depleted.tiles.insert({node.x, node.z});
       }},
      {"in a house's ring",
       [&](Scene& c) {
         // Counted from the node, the house covers x+1..x+2 and z-3..z-1. Grown by one tile, its
         // ring reaches x and z, so the node lies in its corner.
         c.houses.push_back({node.x + 1, node.z - 3, quorvel::HouseKind::House,
                             quorvel::HouseFacing::South, "", ""});
       }},
      {"in an east-facing chapel's ring (6 wide)",
       [&](Scene& c) {
         // Six wide from x-6 ends at x-1, and the ring adds x; likewise z+1 grows back to z.
         // Facing south it is 4 wide and the ring ends at x-2.
         c.houses.push_back({node.x - 6, node.z + 1, quorvel::HouseKind::Chapel,
                             quorvel::HouseFacing::East, "", ""});
       }},
  };
  for (const Case& k : misses) {
    Scene c = s;
    // Copied actors would still point at the ids of s.
    c.actors.clear();
    k.change(c);
    const auto h = c.pick(cam, cursor);
    // Only this node must be missed: another one close enough to the cursor may still be hit.
    EXPECT_FALSE(h && h->id == (EntityId{EntityId::Node{node.x, node.z}})) << k.name;
  }
  // The chapel facing south is 4 wide, so the same corner leaves the node free.
  Scene south = s;
  south.houses.push_back(
      {node.x - 6, node.z + 1, quorvel::HouseKind::Chapel, quorvel::HouseFacing::South, "", ""});
  EXPECT_TRUE(south.pick(cam, cursor));
}

TEST(FindPickTest, PlayersFarOutDoNotWrapTheNodeWindow) {
  const auto cam = camera_over(0.0f, 0.0f);
  Scene s;
  // The first two do not fit a 32-bit tile number. 2147483520 is the largest float below 2^31, so
  // it fits with little room left for the window around it.
  for (float far : {3.0e9f, -3.0e9f, 2147483520.0f}) {
    s.local = glm::vec3(far, 0.0f, far);
    EXPECT_FALSE(s.pick(cam, {640.0f, 360.0f})) << far;
  }
}

TEST(ApplyPickTest, TargetsRequestsAndTheSelectedHouse) {
  struct Case {
    const char* name;
    std::optional<EntityId> id;
    bool right;
    TargetType type;  // None: the target stays as it was
    const char* text;
    bool sends;
    bool attack;
  };
  const Case cases[] = {
      {"right click on a monster attacks", EntityId{EntityId::Mob{42}}, true, TargetType::Mob, "42",
       true, true},
      {"left click on a monster", EntityId{EntityId::Mob{42}}, false, TargetType::Mob, "42", true,
       false},
      {"right click on a player", EntityId{EntityId::Player{"ann:hero"}}, true, TargetType::Player,
       "ann:hero", true, false},
      {"npc", EntityId{EntityId::Npc{"smith"}}, true, TargetType::Npc, "smith", true, false},
      {"corpse", EntityId{EntityId::Corpse{7}}, true, TargetType::Corpse, "7", true, false},
      {"node", EntityId{EntityId::Node{12, 34}}, true, TargetType::Node, "12,34", true, false},
      {"negative node", EntityId{EntityId::Node{-3, 7}}, false, TargetType::Node, "-3,7", true,
       false},
      {"house", EntityId{EntityId::House{5, 6}}, false, TargetType::None, "", false, false},
      {"chest", EntityId{EntityId::Chest{}}, true, TargetType::None, "", false, false},
      {"nothing", std::nullopt, false, TargetType::None, "", false, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Target and house start with old values, so a target left alone and a house that was closed
    // can both be seen afterwards.
    CurrentTarget target{TargetType::Npc, "old"};
    SelectedHouse house{Tile{1, 1}};
    PickResult result;
    std::optional<PickHit> hit;
    if (k.id) hit = PickHit{*k.id, {3.0f, 4.0f}};
    // Target, house and result are changed in place; the return value is the message to send,
    // empty for houses, chests and no hit. In these rows attack is set only for a right click on a
    // monster.
    const auto msg = apply_pick(hit, k.right, target, house, result);
    EXPECT_EQ(msg.has_value(), k.sends);
    if (msg) {
      EXPECT_EQ(msg->target_type, k.type);
      EXPECT_EQ(msg->target_id, k.text);
      EXPECT_EQ(msg->attack, k.attack);
    }
    if (k.type != TargetType::None) {
      EXPECT_EQ(target.target_type, k.type);
      EXPECT_EQ(target.target_id, k.text);
    } else {
      EXPECT_EQ(target.target_type, TargetType::Npc);
      EXPECT_EQ(target.target_id, "old");
    }
    const auto* h = k.id ? k.id->as<EntityId::House>() : nullptr;
    // A pick of anything but a house closes the selected one.
    EXPECT_EQ(house.tile, h ? std::optional<Tile>(Tile{h->tx, h->ty}) : std::nullopt);
    EXPECT_EQ(result.entity, k.id);
    if (k.id) {
      EXPECT_EQ(result.pos, (quorvel::Vec2{3.0f, 4.0f}));
    }
  }
}

// The system as the game runs it, headless: a camera entity, buttons, cursor and the gates.
class PickSystemTest : public testing::ActorWorldTest {
 protected:
  void SetUp() override {
    ActorWorldTest::SetUp();
    auto& w = world();
    w.insert_resource(engine::ButtonInput<engine::MouseButton>{});
    w.insert_resource(engine::CursorPosition{});
    // Same size as the viewport in camera_over, so positions from screen_of are valid cursor
    // positions for the system too.
    w.insert_resource(engine::UiViewport{{1280.0f, 720.0f}});
    w.insert_resource(UiHovered{});
    w.insert_resource(PlacingDeed{});
    w.insert_resource(CharView{});
    w.insert_resource(PickResult{});
    w.insert_resource(CurrentTarget{});
    w.insert_resource(SelectedHouse{});
    w.insert_resource(DepletedNodes{});
    w.insert_resource(NetClient{});
    const auto view = camera_over(100.0f, 100.0f);
    w.spawn(GameCamera{}, engine::Camera3d{}, engine::GlobalTransform(view.world));
    cam = view;
    w.spawn(EntityId{EntityId::Mob{5}}, RenderTarget{{100.0f, 0.0f, 100.0f}});
    w.spawn(EntityId{EntityId::House{90, 90}}, RenderTarget{{103.0f, 0.0f, 100.0f}});
    app.add_systems(engine::Update, engine::system(pick_system));
  }
  // The height in at is ignored, as markers sit at ACTOR_MARK_HEIGHT. The button is released and
  // its state cleared after the frame, so that the next frame does not see the same press again.
  void click(glm::vec3 at, engine::MouseButton b = engine::MouseButton::Left) {
    world().resource_mut<engine::CursorPosition>()->position =
        screen_of(cam, {at.x, ACTOR_MARK_HEIGHT, at.z});
    auto& buttons = *world().resource_mut<engine::ButtonInput<engine::MouseButton>>();
    buttons.press(b);
    frame();
    buttons.release(b);
    buttons.clear();
  }
  const CurrentTarget& target() { return *world().resource<CurrentTarget>(); }
  const PickResult& result() { return *world().resource<PickResult>(); }
  const SelectedHouse& house() { return *world().resource<SelectedHouse>(); }
  engine::CameraView cam;
};

TEST_F(PickSystemTest, AClickPicksForOneFrame) {
  click({100.0f, 0.0f, 100.0f}, engine::MouseButton::Right);
  EXPECT_EQ(target().target_type, TargetType::Mob);
  EXPECT_EQ(target().target_id, "5");
  EXPECT_EQ(result().entity, EntityId{EntityId::Mob{5}});
  // No button is pressed for this frame, so the result is emptied while the target stays.
  frame();
  EXPECT_FALSE(result().entity) << "held for exactly one frame";

  click({103.0f, 0.0f, 100.0f});
  EXPECT_EQ(house().tile, (Tile{90, 90}));
  EXPECT_EQ(target().target_id, "5") << "a house is no target";
  click({130.0f, 0.0f, 100.0f});
  EXPECT_FALSE(house().tile) << "a click on nothing closes the house";
  EXPECT_EQ(target().target_id, "5");
}

TEST_F(PickSystemTest, GatesLeaveEverythingAsItWas) {
  // A click that got through would clear this tile, as the monster under the cursor is no house;
  // its survival shows the click was ignored.
  world().resource_mut<SelectedHouse>()->tile = Tile{1, 2};
  struct Case {
    const char* name;
    std::function<void(engine::World&, bool)> set;
  };
  const Case gates[] = {
      {"pointer over the display",
       [](engine::World& w, bool on) { w.resource_mut<UiHovered>()->hovered = on; }},
      {"placing a house",
       [](engine::World& w, bool on) { w.resource_mut<PlacingDeed>()->active = on; }},
      {"character view",
       [](engine::World& w, bool on) { w.resource_mut<CharView>()->active = on; }},
      {"no camera",
       [](engine::World& w, bool on) {
         for (auto [e, c] : w.query<engine::Entity, const GameCamera&>()) {
           (void)c;
           if (on) w.remove<GameCamera>(e);
         }
         if (!on)
           w.spawn(GameCamera{}, engine::Camera3d{},
                   engine::GlobalTransform(camera_over(100, 100).world));
       }},
  };
  for (const Case& g : gates) {
    g.set(world(), true);
    click({100.0f, 0.0f, 100.0f});
    EXPECT_EQ(target().target_type, TargetType::None) << g.name;
    EXPECT_EQ(house().tile, (Tile{1, 2})) << g.name;
    EXPECT_FALSE(result().entity) << g.name;
    // Opened again so the next row tests its own gate alone.
    g.set(world(), false);
  }
  world().resource_mut<engine::CursorPosition>()->position.reset();
  // Pressed by hand, because click() would set a cursor position again. The gates are open by now,
  // so only the absent cursor can stop the pick.
  auto& buttons = *world().resource_mut<engine::ButtonInput<engine::MouseButton>>();
  buttons.press(engine::MouseButton::Left);
  frame();
  EXPECT_EQ(house().tile, (Tile{1, 2})) << "cursor outside the window";
}

}  // namespace
}  // namespace client
