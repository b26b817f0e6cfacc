// Placing a house from a deed: the ghost's spot, its colour, R, cancel and the request.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "client/world/placement.hpp"
#include "quorvel/houses.hpp"
#include "support/actor_fixture.hpp"
#include "support/net_recorder.hpp"

namespace client {
namespace {

using quorvel::HouseFacing;
using quorvel::HouseKind;

// Exercises placing a house from a deed, from the pure functions up to the running system. The
// first tests check how a ground point is snapped to a footprint, where a ray meets the ground and
// when a spot is valid. The fixture then runs placement_system headless: a test points the cursor,
// presses a button for one frame, and reads PlacingDeed, the ghost entities and the recorded
// messages. A free spot found by scanning the island is shared by the camera, the player and the
// cursor, so a test begins over a valid place.
TEST(GhostSpot, SnapsTheFootprintAroundTheCursorWithHalvesAwayFromZero) {
  struct Case {
    glm::vec2 hit;
    HouseKind kind;
    HouseFacing facing;
    // The low corner is the hit minus half the footprint, rounded: for the first case 100.4 - 1 =
    // 99.4 gives 99 and 200.6 - 1.5 = 199.1 gives 199. Facing east swaps width and depth, so the
    // same hit gives 98.9 and 199.6, hence 99 and 200.
    std::int32_t tx, ty, width, depth;
    // The centre is worked back from the rounded corner, not from the cursor: 99 + 2 / 2 = 100 and
    // 199 + 3 / 2 = 200.5.
    float cx, cz;
  };
  // A hit that is not a number must still give a defined corner, here 0, 0, because converting NaN
  // to an integer is undefined in C++.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {
      {{100.4f, 200.6f}, HouseKind::House, HouseFacing::South, 99, 199, 2, 3, 100.0f, 200.5f},
      {{100.4f, 200.6f}, HouseKind::House, HouseFacing::East, 99, 200, 3, 2, 100.5f, 201.0f},
      {{1.5f, 2.5f}, HouseKind::House, HouseFacing::South, 1, 1, 2, 3, 2.0f, 2.5f},
      {{-0.5f, 0.0f}, HouseKind::House, HouseFacing::South, -2, -2, 2, 3, -1.0f, -0.5f},
      {{10.0f, 10.0f}, HouseKind::Tavern, HouseFacing::South, 7, 8, 7, 4, 10.5f, 10.0f},
      {{10.0f, 10.0f}, HouseKind::Chapel, HouseFacing::East, 7, 8, 6, 4, 10.0f, 10.0f},
      {{nan, nan}, HouseKind::House, HouseFacing::South, 0, 0, 2, 3, 1.0f, 1.5f},
  };
  for (const Case& c : cases) {
    const GhostSpot s = ghost_spot(c.hit, c.kind, c.facing);
    SCOPED_TRACE(::testing::Message() << c.hit.x << "," << c.hit.y);
    EXPECT_EQ(s.tx, c.tx);
    EXPECT_EQ(s.ty, c.ty);
    EXPECT_EQ(s.width, c.width);
    EXPECT_EQ(s.depth, c.depth);
    EXPECT_FLOAT_EQ(s.cx, c.cx);
    EXPECT_FLOAT_EQ(s.cz, c.cz);
  }
}

TEST(GhostSpot, OnlyADownwardRayMeetsTheGround) {
  EXPECT_FALSE(placement_ground_hit({{0, 10, 0}, {0, 1, 0}}));
  EXPECT_FALSE(placement_ground_hit({{0, 10, 0}, {1, 0, 0}}));
  // The ray drops as fast as it moves along x, so going from x 4 to 14 lowers it from 10.5 to 0.5,
  // the height of the plane it is tested against. The hit's y holds the world's z.
  const auto hit = placement_ground_hit({{4, 10.5f, 6}, glm::normalize(glm::vec3(1, -1, 0))});
  ASSERT_TRUE(hit);
  EXPECT_NEAR(hit->x, 14.0f, 1e-4f);
  EXPECT_NEAR(hit->y, 6.0f, 1e-4f);
}

// The first south-facing house spot the island allows, scanning from the plaza.
GhostSpot free_spot() {
  // Tries 17 by 17 corners, z in the outer loop, with no other houses in the way. The centre
  // passed to ghost_spot is the corner plus half of 2 by 3, so snapping gives back exactly the
  // corner that was checked.
  for (std::int32_t dz = -8; dz <= 8; ++dz)
    for (std::int32_t dx = -8; dx <= 8; ++dx) {
      const quorvel::Footprint fp{158 + dx, 498 + dz, 2, 3};
      if (quorvel::house_spot_valid(fp, {}))
        return ghost_spot({fp.x + 1.0f, fp.z + 1.5f}, HouseKind::House, HouseFacing::South);
    }
  // ASSERT macros need a void function, so the failure is recorded here and a default spot is
  // returned.
  ADD_FAILURE() << "no house spot near the plaza";
  return {};
}

TEST(GhostValid, NeedsThePlayerNearAndTheIslandsRules) {
  const GhostSpot spot = free_spot();
  const glm::vec2 centre{spot.cx, spot.cz};
  struct Case {
    const char* what;
    std::optional<glm::vec2> player;
    std::vector<quorvel::HouseSnapshot> houses;
    bool valid;
  };
  // The distance limit of 10 is inclusive and measured from the footprint's centre. The neighbour
  // starts at tx + 2, edge to edge with a house 2 wide, so touching without overlapping is already
  // refused.
  const Case cases[] = {
      {"player on the spot", centre, {}, true},
      {"exactly 10 away", centre + glm::vec2(0.0f, 10.0f), {}, true},
      {"10.01 away", centre + glm::vec2(0.0f, 10.01f), {}, false},
      {"no local player", std::nullopt, {}, false},
      {"a house next to it",
       centre,
       {{spot.tx + 2, spot.ty, HouseKind::House, HouseFacing::South, "", ""}},
       false},
  };
  for (const Case& c : cases) EXPECT_EQ(ghost_valid(spot, c.player, c.houses), c.valid) << c.what;
}

// The system as the game runs it, headless: a camera looking straight down and the local player.
class PlacementSystemTest : public testing::ActorWorldTest {
 protected:
  // The base class must set up first, since WorldAssets is fetched below without a check.
  // NetClient likewise has to be inserted before the recorder attaches to it.
  void SetUp() override {
    ActorWorldTest::SetUp();
    auto& w = world();
    w.insert_resource(engine::ButtonInput<engine::MouseButton>{});
    w.insert_resource(engine::ButtonInput<engine::KeyCode>{});
    w.insert_resource(engine::CursorPosition{});
    w.insert_resource(engine::UiViewport{{1280.0f, 720.0f}});
    w.insert_resource(UiHovered{});
    w.insert_resource(PlacingDeed{});
    w.insert_resource(engine::Assets<engine::Mesh>{});
    w.insert_resource(NetClient{});
    WorldAssets& a = *w.resource_mut<WorldAssets>();
    // The colour checks compare these handles, so no real material has to be loaded.
    a.ghost_valid_material = testing::fake_handle<engine::StandardMaterial>();
    a.ghost_invalid_material = testing::fake_handle<engine::StandardMaterial>();
    spot = free_spot();
    // The view runs straight down the y axis, so the up vector has to be another axis; -z is used.
    // The same view is kept in cam to turn ground points into cursor positions.
    cam.world = engine::look_at_transform({spot.cx, 40.0f, spot.cz}, {spot.cx, 0.0f, spot.cz},
                                          {0.0f, 0.0f, -1.0f});
    cam.viewport = {0.0f, 0.0f, 1280.0f, 720.0f};
    w.spawn(GameCamera{}, engine::Camera3d{}, engine::GlobalTransform(cam.world));
    // Two units from the centre is well inside the reach of 10, so the starting spot is green.
    w.spawn(EntityId{EntityId::Player{"ann:hero"}}, RenderTarget{{spot.cx, 0.0f, spot.cz + 2.0f}});
    app.add_systems(engine::Update, engine::system(placement_system));
    recorder.attach(*w.resource_mut<NetClient>());
    point_at({spot.cx, spot.cz});
  }
  void start(HouseKind kind = HouseKind::House) {
    PlacingDeed& p = *world().resource_mut<PlacingDeed>();
    p.active = true;
    p.kind = kind;
    p.facing = HouseFacing::South;
    // Marks the frame in which the deed was used; a cancelling press in that frame is ignored.
    // Tests that want a press to cancel run one frame first.
    p.just_started = true;
  }
  void point_at(glm::vec2 ground) {
    // Projects at height 0.5, the plane placement_ground_hit uses, so the system's ray comes back
    // to the same ground point. The result is dereferenced unchecked, so the point must be one the
    // camera can project.
    world().resource_mut<engine::CursorPosition>()->position =
        *engine::world_to_viewport(cam, {ground.x, 0.5f, ground.y});
  }
  template <class B>
  void press(B b) {
    // The press is seen by exactly one frame. Releasing and clearing afterwards keep it from
    // carrying over into the next one.
    auto& input = *world().resource_mut<engine::ButtonInput<B>>();
    input.press(b);
    frame();
    input.release(b);
    input.clear();
  }
  const PlacingDeed& placing() { return *world().resource<PlacingDeed>(); }
  // The ghost's materials, root first, then its door block.
  std::vector<MaterialHandle> ghost_materials() {
    std::vector<MaterialHandle> out;
    if (!placing().ghost) return out;
    const auto ghost = *placing().ghost;
    if (!world().alive(ghost)) return out;
    out.push_back(world().get<engine::MeshMaterial3d>(ghost)->material);
    for (auto c : *world().get<engine::Children>(ghost))
      out.push_back(world().get<engine::MeshMaterial3d>(c)->material);
    return out;
  }
  std::size_t ghosts() {
    // Counts by the HouseGhost component and not through PlacingDeed, so a ghost left behind after
    // the resource forgot it would still be found.
    std::size_t n = 0;
    for (auto [e, g] : world().query<engine::Entity, const HouseGhost&>()) {
      (void)e;
      (void)g;
      ++n;
    }
    return n;
  }
  GhostSpot spot;
  engine::CameraView cam;
  testing::NetRecorder recorder;
};

TEST_F(PlacementSystemTest, GhostFollowsTheCursorGreenOrRedAndTurnsWithR) {
  start();
  // The right click that used the deed does not cancel.
  press(engine::MouseButton::Right);
  EXPECT_TRUE(placing().active);
  ASSERT_TRUE(placing().ghost);
  ASSERT_TRUE(placing().hint);
  EXPECT_EQ(ghosts(), 1u);
  const MaterialHandle green = assets().ghost_valid_material;
  const MaterialHandle red = assets().ghost_invalid_material;
  EXPECT_EQ(ghost_materials(), (std::vector{green, green}));
  const auto* t = world().get<engine::Transform>(*placing().ghost);
  EXPECT_FLOAT_EQ(t->translation.x, spot.cx);
  EXPECT_FLOAT_EQ(t->translation.z, spot.cz);

  // Far from the player: the same ghost moves and turns red, door block too.
  const auto first = *placing().ghost;
  point_at({spot.cx + 20.0f, spot.cz});
  frame();
  EXPECT_EQ(*placing().ghost, first);
  EXPECT_EQ(ghost_materials(), (std::vector{red, red}));
  // Snapping shifts the centre by at most half a tile, hence the tolerance of 0.51.
  EXPECT_NEAR(world().get<engine::Transform>(first)->translation.x, spot.cx + 20.0f, 0.51f);

  // R: the door faces east and the ghost is built again, turned a quarter.
  point_at({spot.cx, spot.cz});
  press(engine::KeyCode::KeyR);
  EXPECT_EQ(placing().facing, HouseFacing::East);
  EXPECT_FALSE(world().alive(first));
  ASSERT_TRUE(placing().ghost);
  const glm::quat turn = world().get<engine::Transform>(*placing().ghost)->rotation;
  // The unturned door faces +z, so a quarter turn about y must carry (0, 0, 1) to (1, 0, 0).
  const glm::vec3 door = turn * glm::vec3(0.0f, 0.0f, 1.0f);
  EXPECT_NEAR(door.x, 1.0f, 1e-5f) << "the door block marks +x";
  EXPECT_EQ(ghosts(), 1u);
  press(engine::KeyCode::KeyR);
  EXPECT_EQ(placing().facing, HouseFacing::South);
}

TEST_F(PlacementSystemTest, ALeftClickSendsThePlaceEvenWhenRedButNotOverTheDisplay) {
  start();
  // Uses up the starting frame before the clicks.
  frame();
  world().resource_mut<UiHovered>()->hovered = true;
  press(engine::MouseButton::Left);
  EXPECT_TRUE(placing().active);
  world().resource_mut<UiHovered>()->hovered = false;

  point_at({spot.cx + 20.0f, spot.cz});
  press(engine::MouseButton::Left);
  EXPECT_FALSE(placing().active);
  EXPECT_FALSE(placing().ghost);
  EXPECT_FALSE(placing().hint);
  EXPECT_EQ(ghosts(), 0u);
  const auto sent = recorder.take();
  // One message in total also shows that the click made while the display was hovered sent
  // nothing.
  ASSERT_EQ(sent.size(), 1u);
  const auto& msg = std::get<quorvel::ClientMessage::PlaceHouse>(sent[0].value);
  // Runs the same snapping on the moved cursor, so the expected tiles follow from ghost_spot.
  const GhostSpot far =
      ghost_spot({spot.cx + 20.0f, spot.cz}, HouseKind::House, HouseFacing::South);
  EXPECT_EQ(msg, (quorvel::ClientMessage::PlaceHouse{far.tx, far.ty, HouseKind::House,
                                                     HouseFacing::South}));
}

TEST_F(PlacementSystemTest, EscapeOrARightClickCancelsWithoutSending) {
  // Both rounds share one world, so the second also shows that placing can start again after a
  // cancel.
  for (const bool escape : {true, false}) {
    start();
    frame();
    ASSERT_EQ(ghosts(), 1u);
    if (escape)
      press(engine::KeyCode::Escape);
    else
      press(engine::MouseButton::Right);
    EXPECT_FALSE(placing().active);
    EXPECT_FALSE(placing().ghost);
    EXPECT_EQ(ghosts(), 0u);
  }
  // Escape in the starting frame does not cancel.
  start();
  press(engine::KeyCode::Escape);
  EXPECT_TRUE(placing().active);
  EXPECT_TRUE(recorder.take().empty());
}

TEST_F(PlacementSystemTest, WithoutTheLocalPlayerEverySpotIsRedAndWithoutACursorNothingAppears) {
  const auto player = find(EntityId{EntityId::Player{"ann:hero"}});
  ASSERT_TRUE(player);
  world().despawn(*player);
  // SetUp has already put the cursor over the spot, so it must be taken away before placing
  // starts.
  world().resource_mut<engine::CursorPosition>()->position.reset();
  start();
  frame();
  EXPECT_TRUE(placing().active);
  EXPECT_FALSE(placing().ghost);
  EXPECT_FALSE(placing().hint);
  point_at({spot.cx, spot.cz});
  frame();
  const MaterialHandle red = assets().ghost_invalid_material;
  // This spot is green when the player stands near it, so the missing player alone turns it red.
  EXPECT_EQ(ghost_materials(), (std::vector{red, red}));
}

}  // namespace
}  // namespace client
