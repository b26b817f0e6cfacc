// The plates, floating labels, gathering bar and attack slot as the display shows them.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "client/core/server_watch.hpp"
#include "client/core/text.hpp"
#include "client/core/text_field.hpp"
#include "client/hud/labels.hpp"
#include "client/hud/plate_rules.hpp"
#include "client/world/camera.hpp"
#include "client/world/scene.hpp"
#include "client/world/world_labels.hpp"
#include "engine/asset/server.hpp"
#include "engine/time/time.hpp"
#include "hud_fixture.hpp"
#include "quorvel/equipment.hpp"
#include "support/net_recorder.hpp"

namespace client {
namespace {

using quorvel::PropKind;

// Reports a missing prop as a failure but still returns a tile, because GoogleTest's fatal
// assertions can't be used in a function that returns a value.
std::pair<std::int32_t, std::int32_t> first_tile_with(PropKind kind) {
  for (std::int32_t y = 0; y < quorvel::MAP_H; ++y)
    for (std::int32_t x = 0; x < quorvel::MAP_W; ++x)
      if (quorvel::prop_at(x, y) == kind) return {x, y};
  ADD_FAILURE() << "no such prop on the island";
  return {0, 0};
}

// Starts the display in the character screen and enters the game as a player would, so the systems
// that run on entry build the nodes. The helpers below find nodes by marker type and dereference
// without a check: use them for markers that exist in the current state.
class Readouts : public ::testing::Test {
 protected:
  void SetUp() override {
    hud.app.init_resource<GatherProgress>();
    // Half of this viewport is (650, 390), the centre that the label tests reckon with.
    hud.app.insert_resource(engine::UiViewport{{1300.0f, 780.0f}});
    // Engine time moves by exactly 1/60 s a frame, however long the frame really takes, so a test
    // can count time in frames.
    hud.app.insert_resource(
        engine::TimeUpdateStrategy::manual_duration(engine::Duration(1.0 / 60.0)));
    hud.app.add_plugin(engine::TimePlugin{});
    hud.add_hud();
    hud.go(AppState::Game);
    hud.frame();
    Session& s = hud.res<Session>();
    // The name is capitalised here, while the snapshot key is "acc:hero", so finding the local
    // character has to ignore case.
    s.account = "Acc";
    s.character = "Hero";
  }

  // Asking for the snapshot also marks the world as received, so a test that fills it needs no
  // extra step.
  quorvel::WorldSnapshot& snapshot() {
    hud.res<WorldState>().received = true;
    return hud.res<WorldState>().snapshot;
  }
  template <class M>
  engine::Node& node() {
    return *hud.world().get_mut<engine::Node>(hud.first_with<M>());
  }
  template <class M>
  const std::string& text() {
    // The reference points into the component. Compare it at once, since a later frame may change
    // the text or remove the node.
    return hud.world().get<engine::Text>(hud.first_with<M>())->text;
  }
  template <class M>
  bool shown() {
    // Looks at the node's own display setting and not at its parents', so a node inside a hidden
    // plate can still count as shown.
    return node<M>().display != engine::Display::None;
  }
  template <class M>
  float width() {
    return node<M>().width.value;
  }

  testing::HudApp hud{AppState::Characters};
};

TEST_F(Readouts, PlayerPlateFollowsTheLocalCharacter) {
  quorvel::CharacterSnapshot me;
  me.name = "Hero";
  me.level = 2;
  // Level 2 needs 300 experience, so 150 fills half the bar; 45 of 60 health fills three quarters.
  me.xp = 150;
  me.health = 45;
  me.max_health = 60;
  // The countdown rounds up, so the text stays at 11s for the first 0.2 s. That leaves time for
  // the frame to run against the real clock.
  me.food_buff_end = now_secs_f64() + 10.2;
  me.near_campfire = true;
  snapshot().characters.try_emplace("acc:hero", me);
  hud.frame();
  EXPECT_EQ(text<PlayerPlateText>(), "Hero [2]");
  EXPECT_FLOAT_EQ(width<PlayerHpBar>(), 75.0f);
  EXPECT_FLOAT_EQ(width<PlayerXpBar>(), 50.0f);
  EXPECT_EQ(text<PlayerBuffText>(), "11s");
  EXPECT_TRUE(shown<BuffIconBread>());
  EXPECT_TRUE(shown<BuffIconCampfire>());

  auto& later = snapshot().characters.find("acc:hero")->second;
  // An end in the past has to clear the text and the bread icon together, although the value is
  // still set.
  later.food_buff_end = now_secs_f64() - 1.0;
  later.near_campfire = false;
  hud.frame();
  EXPECT_EQ(text<PlayerBuffText>(), "");
  EXPECT_FALSE(shown<BuffIconBread>());
  EXPECT_FALSE(shown<BuffIconCampfire>());

  // Another account's character of the same name is not the local one: the plate keeps its values.
  snapshot().characters.clear();
  // With level 9 the plate would read "Hero [9]" if the lookup went by character name and ignored
  // the account.
  me.level = 9;
  snapshot().characters.try_emplace("other:hero", me);
  hud.frame();
  EXPECT_EQ(text<PlayerPlateText>(), "Hero [2]");
}

TEST_F(Readouts, TargetPlateShowsWhatIsTargetedAndHidesWhatCannotBeFound) {
  quorvel::MobSnapshot rat;
  rat.id = 12;
  rat.name = "Rat";
  rat.health = 10;
  rat.max_health = 40;
  snapshot().mobs.try_emplace(12u, rat);
  const auto tree = first_tile_with(PropKind::Tree);
  const std::string tree_id = std::to_string(tree.first) + "," + std::to_string(tree.second);

  // The cases share one display and their order matters: a target that can't be found hides the
  // plate but leaves title, bar and fill as the case before set them. So the last case expects the
  // bar's own node to be shown although the plate around it is hidden.
  struct Case {
    quorvel::TargetType type;
    std::string id;
    bool plate;
    std::string title;  // kept from the case before when the plate is hidden
    bool bar;
    float fill;
  } cases[] = {
      {quorvel::TargetType::Mob, "+12", true, "Rat", true, 25.0f},
      {quorvel::TargetType::Node, tree_id, true, "Tree", false, 100.0f},
      {quorvel::TargetType::Mob, "12a", false, "Tree", false, 100.0f},
      {quorvel::TargetType::Mob, "12", true, "Rat", true, 25.0f},
      {quorvel::TargetType::None, "", false, "Rat", true, 25.0f},
  };
  for (const auto& c : cases) {
    hud.res<CurrentTarget>() = CurrentTarget{c.type, c.id};
    hud.frame();
    EXPECT_EQ(shown<TargetPlate>(), c.plate) << c.id;
    EXPECT_EQ(text<TargetPlateText>(), c.title) << c.id;
    EXPECT_EQ(shown<TargetHpBarBg>(), c.bar) << c.id;
    EXPECT_FLOAT_EQ(width<TargetHpBar>(), c.fill) << c.id;
  }
}

TEST_F(Readouts, F1CyclesTheFrameRateReadout) {
  EXPECT_EQ(text<FpsText>(), "");
  const char* want[] = {"60 fps", "60 fps | 16.67 ms", ""};
  for (const char* w : want) {
    hud.tap(engine::KeyCode::F1);
    // 130 frames are about 2.17 s, long enough for a window to close after each key press. The
    // third press is back at mode 0, which shows no text.
    hud.frame(130);  // past the first two-second window
    EXPECT_EQ(text<FpsText>(), w);
  }
}

TEST_F(Readouts, GatheringBarShowsTheRunningGathering) {
  const auto tree = first_tile_with(PropKind::Tree);
  EXPECT_FALSE(shown<GatherBar>());
  // The bar measures from the steady clock and not from engine time, so the start is set four real
  // seconds back. The tolerance of 0.5 on an 8 s gathering allows 40 ms for the frame to run.
  hud.res<GatherProgress>() = GatherProgress{
      std::chrono::steady_clock::now() - std::chrono::seconds(4), tree.first, tree.second, 8.0f};
  hud.frame();
  EXPECT_TRUE(shown<GatherBar>());
  EXPECT_NEAR(width<GatherBarFill>(), 50.0f, 0.5f);
  EXPECT_EQ(text<GatherBarLabel>(), "Chopping\u2026 50%");

  // A zero duration is a full bar with a sane label.
  hud.res<GatherProgress>().duration_secs = 0.0f;
  hud.frame();
  EXPECT_FLOAT_EQ(width<GatherBarFill>(), 100.0f);
  EXPECT_EQ(text<GatherBarLabel>(), "Chopping\u2026 100%");

  // An empty start means that nothing is being gathered, whatever tile and duration remain.
  hud.res<GatherProgress>().started.reset();
  hud.frame();
  EXPECT_FALSE(shown<GatherBar>());
}

TEST_F(Readouts, AttackSlotSendsOncePerPress) {
  testing::NetRecorder recorder;
  recorder.attach(hud.res<NetClient>());
  // A fatal assertion inside attach ends only attach itself, so the test must check for it and
  // stop on its own.
  if (HasFatalFailure()) return;
  const engine::Entity slot = hud.first_with<ActionbarAttack>();
  hud.set_interaction(slot, engine::Interaction::Hovered);
  hud.frame();
  // The change to Pressed is what sends the attack. The three frames after it leave the state
  // alone, and a slot that acted on the state instead of the change would send three.
  hud.set_interaction(slot, engine::Interaction::Pressed);
  hud.frame(3);  // held down
  hud.set_interaction(slot, engine::Interaction::None);
  hud.frame();
  // Compares the whole recording, so a message sent on hover or on release would fail the test
  // too.
  EXPECT_EQ(recorder.take(),
            std::vector<quorvel::ClientMessage>{quorvel::ClientMessage::AttackTarget{}});
}

// The slot shows the main-hand weapon, also when the display is built again on coming back from
// the settings screen while the player data stays as it was.
TEST_F(Readouts, AttackSlotShowsTheWeaponAlsoWhenBuiltAgain) {
  namespace fs = std::filesystem;
  hud.app.insert_resource(engine::AssetServer(fs::temp_directory_path(), 1));
  // Finds the icon anew on each call, because the one seen first is gone after the rebuild. An
  // unset image gives an empty path, which can't equal the sword's.
  const auto picture = [&] {
    const auto& image = hud.world().get<engine::ImageNode>(hud.first_with<ActionbarIcon>())->image;
    return image.valid() ? hud.res<engine::AssetServer>().path_of(image.id()) : std::string();
  };
  hud.res<PlayerData>().equipment["MainHand"] = "Sword_04";
  const std::string sword =
      "textures/items/" +
      std::string(quorvel::main_hand_weapon_image(hud.res<PlayerData>().equipment)) + ".png";
  // Were the sword's picture to come out as the fist, the comparisons below would say nothing
  // about the weapon.
  ASSERT_NE(sword, "textures/items/Fist01.png");
  hud.frame();
  EXPECT_EQ(picture(), sword);

  hud.go(AppState::Settings);
  // What the game scene's tear-down does to the display's nodes.
  std::vector<engine::Entity> scene;
  // The entities are gathered first and despawned afterwards, as removing them would change the
  // storage that the query is walking.
  for (engine::Entity e : hud.world().query<engine::Entity, engine::With<GameEntity>>())
    scene.push_back(e);
  for (engine::Entity e : scene) hud.world().despawn(e);
  hud.go(AppState::Game);
  hud.frame();
  // One icon means that the old display is gone, so the picture read next belongs to the new one.
  ASSERT_EQ(hud.count<ActionbarIcon>(), 1u);
  EXPECT_EQ(picture(), sword);
}

// Adds a camera and actors to the display, so that labels can be checked against screen positions
// worked out by hand.
class Labels : public Readouts {
 protected:
  // The camera looks at the point 2.5 above the origin, which the viewport's centre shows.
  void SetUp() override {
    // Runs first because it creates the world's resources and enters the game, which the camera is
    // then added to.
    Readouts::SetUp();
    const auto eye =
        engine::Transform::from_xyz(0.0f, 12.0f, 14.0f).looking_at(glm::vec3(0.0f, 2.5f, 0.0f));
    hud.world().spawn(GameCamera{}, engine::Camera3d{}, engine::GlobalTransform::from(eye));
  }
  engine::Entity actor(EntityId id, glm::vec3 at) {
    return hud.world().spawn(std::move(id), RenderTarget{at});
  }
  const WorldLabels& labels() { return hud.res<WorldLabels>(); }
  engine::Entity label_of(const EntityId& id) {
    const auto it = labels().nodes.find(id);
    return it == labels().nodes.end() ? engine::Entity{} : it->second;
  }
  const engine::Node* style_of(const EntityId& id) {
    return hud.world().get<engine::Node>(label_of(id));
  }
  std::string text_of(const EntityId& id) {
    const auto* t = hud.world().get<engine::Text>(label_of(id));
    return t ? t->text : "<none>";
  }
};

TEST_F(Labels, NamesFloatOverActorsButNotOverThePlayer) {
  quorvel::MobSnapshot rat;
  rat.name = "Rat";
  snapshot().mobs.try_emplace(5u, rat);
  quorvel::CharacterSnapshot bo;
  bo.name = "Bo";
  bo.level = 3;
  snapshot().characters.try_emplace("acc2:bo", bo);
  // The local player gets the same data as Bo, so a missing label can't be put down to a missing
  // name.
  snapshot().characters.try_emplace("acc:hero", bo);
  quorvel::HouseSnapshot chapel;
  chapel.tx = 40;
  chapel.ty = 41;
  chapel.kind = quorvel::HouseKind::Chapel;
  chapel.placed_by = "Ann";
  snapshot().houses.push_back(chapel);

  const EntityId mob{EntityId::Mob{5}};
  const EntityId house{EntityId::House{40, 41}};
  const EntityId other{EntityId::Player{"acc2:bo"}};
  const EntityId me{EntityId::Player{"acc:hero"}};
  const EntityId chest{EntityId::Chest{}};
  // Other actors' labels float 2.5 above them. The rat at height 0 and the house at -0.9 + 3.4
  // therefore both land on the point the camera looks at.
  const engine::Entity rat_actor = actor(mob, {0.0f, 0.0f, 0.0f});
  actor(house, {0.0f, -0.9f, 0.0f});  // a house's label sits 3.4 above it
  actor(other, {4.0f, 0.0f, 0.0f});
  actor(me, {-4.0f, 0.0f, 0.0f});
  actor(chest, {0.0f, 0.0f, 4.0f});
  hud.frame(2);  // made in the first frame, placed and filled in the second

  // Five actors but four labels: the local player has none.
  EXPECT_EQ(labels().nodes.size(), 4u);
  EXPECT_EQ(labels().nodes.count(me), 0u);
  EXPECT_EQ(text_of(mob), "Rat");
  // Drawn on one line even at the screen's edge: blanks do not break.
  EXPECT_EQ(text_of(house), unbreakable("Ann's Chapel"));
  EXPECT_EQ(text_of(other), unbreakable("Bo [3]"));
  EXPECT_EQ(text_of(chest), unbreakable("Trade Chest"));
  // The viewport's centre (650, 390) over the display's scale of 1.3, shifted left by 40.
  for (const EntityId& id : {mob, house}) {
    const engine::Node* s = style_of(id);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->display, engine::Display::Flex);
    // In display units that is 650 / 1.3 - 40 = 460 across and 390 / 1.3 = 300 down.
    EXPECT_NEAR(s->left.value, 650.0f / 1.3f - 40.0f, 0.05f);
    EXPECT_NEAR(s->top.value, 390.0f / 1.3f, 0.05f);
  }

  // An actor that goes away takes its label along in the same frame.
  hud.world().despawn(rat_actor);
  hud.frame();
  EXPECT_EQ(labels().nodes.count(mob), 0u);
  EXPECT_EQ(labels().nodes.size(), 3u);
  // Counts the entities as well as the map, since erasing an id without despawning its node would
  // leave a name on screen.
  EXPECT_EQ(hud.count<WorldLabel>(), 3u);
}

TEST_F(Labels, ALabelIsHiddenWhileItsActorIsNotDrawnOrBehindTheCamera) {
  const EntityId mob{EntityId::Mob{5}};
  const engine::Entity rat = actor(mob, {0.0f, 0.0f, 0.0f});
  // The label is made even while the actor isn't drawn and is merely hidden, so it can appear in
  // the first frame after the marker goes.
  hud.world().insert(rat, Unrevealed{});
  hud.frame(2);
  ASSERT_TRUE(style_of(mob));
  EXPECT_EQ(style_of(mob)->display, engine::Display::None) << "no name over an undressed actor";
  hud.world().remove<Unrevealed>(rat);
  hud.frame();
  ASSERT_TRUE(style_of(mob));
  EXPECT_EQ(style_of(mob)->display, engine::Display::Flex);
  EXPECT_EQ(text_of(mob), "");  // not in the snapshot: an empty label, no error

  // The eye stands at z = 14 and looks towards the origin, so z = 30 is behind it. Projected
  // without a check for depth, such a point could still land inside the viewport.
  hud.world().get_mut<RenderTarget>(rat)->pos = glm::vec3(0.0f, 12.0f, 30.0f);  // behind the eye
  hud.frame();
  EXPECT_EQ(style_of(mob)->display, engine::Display::None);
  hud.world().get_mut<RenderTarget>(rat)->pos = glm::vec3(0.0f);
  hud.frame();
  EXPECT_EQ(style_of(mob)->display, engine::Display::Flex);
  EXPECT_NEAR(style_of(mob)->top.value, 390.0f / 1.3f, 0.05f);
}

TEST_F(Readouts, ServerNoticeShowsWhileTheWatchSaysSo) {
  // The fixture leaves this resource out; in its default state it asks for no notice.
  hud.app.init_resource<ServerWatch>();
  hud.frame();
  EXPECT_FALSE(shown<ServerNotice>());
  hud.res<ServerWatch>().player_missing = true;
  hud.frame();
  EXPECT_TRUE(shown<ServerNotice>());
  EXPECT_EQ(text<ServerNoticeText>(), MISSING_PLAYER_NOTICE);
  // player_missing is still set, so this checks which of the two messages wins.
  hud.res<ServerWatch>().silent = true;
  hud.frame();
  EXPECT_EQ(text<ServerNoticeText>(), SILENT_SERVER_NOTICE) << "silence says more";
  // A watch back in its default state must hide the notice again.
  hud.res<ServerWatch>() = ServerWatch{};
  hud.frame();
  EXPECT_FALSE(shown<ServerNotice>());
}

}  // namespace
}  // namespace client
