// Looks and armour as the whole client draws them: two characters side by side whose looks
// differ in hair colour, skin colour and a beard, and a leather chest piece moved by a tweak.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "client/core/armor_tweaks.hpp"
#include "client/core/state.hpp"
#include "client/world/actor.hpp"
#include "client/world/camera.hpp"
#include "client/world/entity_id.hpp"
#include "client/world/looks.hpp"
#include "engine/render/camera_math.hpp"
#include "engine/render/components.hpp"
#include "quorvel/island.hpp"
#include "support/client_render_fixture.hpp"
#include "support/looks.hpp"
#include "support/world_view.hpp"

namespace client {
namespace {

using testing::ClientRenderApp;
using testing::on_screen;
using testing::Picture;
using testing::Rgb;

// The two actors stand one unit apart along x, so both fit in one picture and their boxes can be
// measured separately.
constexpr glm::vec2 PLAIN{160.0f, 500.0f};
constexpr glm::vec2 DRESSED{161.0f, 500.0f};

// The key set here is also the one show() files the snapshot under, and the one worn() and box()
// use to find the actor again.
quorvel::CharacterSnapshot hero(std::string key, glm::vec2 at, quorvel::CharLook look) {
  quorvel::CharacterSnapshot c;
  c.key = std::move(key);
  c.class_name = "Warrior";
  c.look = std::move(look);
  c.position = {at.x, at.y};
  return c;
}

// Bound parts of the actor with this key, by stem.
std::vector<std::string> worn(engine::World& w, const std::string& key) {
  std::vector<std::string> out;
  for (auto [e, id] : w.query<engine::Entity, const EntityId&>()) {
    const auto* p = id.as<EntityId::Player>();
    if (p == nullptr || p->key != key) continue;
    // Parts are matched by their direct parent, so another actor's parts are left out.
    for (auto [part, outfit, parent] :
         w.query<engine::Entity, const WornOutfit&, const engine::Parent&>())
      if (parent.get() == e) out.push_back(outfit.stem);
  }
  // Query order is not something to rely on; sorting lets the tests compare with a fixed list.
  // Duplicates stay in, so a part bound twice makes the comparison fail.
  std::sort(out.begin(), out.end());
  return out;
}

// Each test gets a fresh fixture and so its own app, which keeps characters and tweaks of one test
// out of the other.
class LooksRender : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs on an app that did
    // not start.
    ASSERT_TRUE(app.started()) << app.start_error();
    app.frames(5);
    Session& session = app.res<Session>();
    session.account = "Ann";
    // Account and character correspond to the key "ann:plain", which both tests give to one of
    // their heroes.
    session.character = "Plain";
    app.res<CameraZoom>().zoom = 0.2f;
  }
  void show(std::vector<quorvel::CharacterSnapshot> heroes) {
    WorldState& ws = app.res<WorldState>();
    // h.key is still intact for the lookup: std::move only casts, and the snapshot is moved by the
    // assignment afterwards. Characters already in the snapshot under other keys stay.
    for (auto& h : heroes) ws.snapshot.characters[h.key] = std::move(h);
    ws.snapshot.move_run_speed = 8.0f;
    ws.snapshot.move_walk_speed = 4.0f;
    ws.received = true;
  }
  engine::World& w() { return app.app.world(); }
  // A box on the screen between two heights above a bone of the actor, widened by `half`.
  std::pair<glm::vec2, glm::vec2> box(const std::string& key, const char* bone, float from,
                                      float to, float half) {
    // The heights `from` and `to` are world units above the bone, while `half` is in screen
    // pixels.
    glm::vec3 at(0.0f);
    for (auto [id, gear] : w().query<const EntityId&, const GearAttach&>()) {
      const auto* p = id.as<EntityId::Player>();
      if (p != nullptr && p->key == key && gear.anchors.contains(bone))
        at = w().get<engine::GlobalTransform>(gear.anchors.at(bone))->translation();
    }
    const auto top = on_screen(w(), at + glm::vec3(0, to, 0));
    const auto bottom = on_screen(w(), at + glm::vec3(0, from, 0));
    // ASSERT cannot be used in a function that returns a value, so a failed projection is recorded
    // here and an empty box returned.
    EXPECT_TRUE(top && bottom);
    if (!top || !bottom) return {};
    // Screen y grows downwards, so the higher world point gives the box's smaller corner. With
    // half = 30 the box is 60 pixels wide when both points share the same x.
    return std::pair{glm::vec2(top->x - half, top->y), glm::vec2(bottom->x + half, bottom->y)};
  }

  ClientRenderApp app{AppState::Game};
};

TEST_F(LooksRender, TwoLooksSideBySideDiffer) {
  show({hero("ann:plain", PLAIN, testing::plain_look()),
        hero("bob:dressed", DRESSED,
             testing::bearded_look({0.45f, 0.3f, 0.22f}, {1.6f, 0.25f, 0.2f}))});

  // Parts are bound some frames after the snapshot arrives. Two for the plain look and three for
  // the bearded one mean both are complete.
  ASSERT_TRUE(app.frames_until([&] {
    return worn(w(), "ann:plain").size() == 2 && worn(w(), "bob:dressed").size() == 3;
  })) << "the hair parts were not bound";
  EXPECT_EQ(worn(w(), "bob:dressed"),
            (std::vector<std::string>{"hair/beard", "hair/brows_regular", "hair/hair_long"}));
  app.frames(20);
  const Picture pic = app.capture();
  app.save_png(pic, "two_looks.png");

  const auto count = [&](std::pair<glm::vec2, glm::vec2> b, const std::function<bool(Rgb)>& f) {
    return pic.count(b.first, b.second, f);
  };
  // Red must be more than double each other channel: (130, 60, 60) passes, (130, 70, 60) does not
  // because 2 * 70 is 140.
  const auto red = [](Rgb c) { return c.r > 120 && c.r > 2 * c.g && c.r > 2 * c.b; };
  // The last condition keeps strongly red pixels out: (200, 150, 120) passes, while (200, 115,
  // 100) fails as 200 is not below 195.
  const auto light_skin = [](Rgb c) {
    return c.r > 150 && c.g > 110 && c.b > 80 && c.r > c.b + 30 && c.r < c.g + 80;
  };
  // From just above the neck to 0.4 units over it, which takes in the head and its hair. The same
  // box on both actors makes their counts comparable.
  const auto plain_head = box("ann:plain", "neck", 0.05f, 0.4f, 30.0f);
  const auto dressed_head = box("bob:dressed", "neck", 0.05f, 0.4f, 30.0f);
  EXPECT_GT(count(dressed_head, red), 500) << "red hair";
  EXPECT_LT(count(plain_head, red), 100) << "the model's own hair colour";
  EXPECT_GT(count(box("ann:plain", "hips", -0.6f, 0.9f, 70.0f), light_skin), 500)
      << "the model's own skin";
  EXPECT_LT(count(box("bob:dressed", "hips", -0.6f, 0.9f, 70.0f), light_skin), 100)
      << "darker skin";
  // The beard is the dressed one's own part; both wear brows and a hair part.
  EXPECT_EQ(worn(w(), "ann:plain"),
            (std::vector<std::string>{"hair/brows_regular", "hair/hair_buzzed"}));
}

TEST_F(LooksRender, ATweakMovesTheWornArmour) {
  auto me = hero("ann:plain", PLAIN, testing::own_colours_look());
  me.equipment = {{"Chest", "Leather_Chest_04"}};
  show({me});
  // Comparing the whole list also requires that no hair part is bound, so the leather is the
  // actor's only part.
  ASSERT_TRUE(app.frames_until([&] {
    return worn(w(), "ann:plain") == std::vector<std::string>{"armor/leather_chest_m"};
  })) << "the leather chest was not bound";
  app.frames(20);
  const Picture before = app.capture();
  app.save_png(before, "armour_untweaked.png");

  // Tweaks are keyed by the part's stem, the same string worn() reports, and not by the item name
  // in the equipment. The offset lifts the piece by 0.45.
  app.res<ArmorTweaks>().tweaks["armor/leather_chest_m"].offset = {0.0f, 0.45f, 0.0f};
  app.frames(5);
  const Picture after = app.capture();
  app.save_png(after, "armour_tweaked.png");

  // A mid-dark brown with the channels falling from red to blue: (110, 75, 45) passes, and the
  // upper limits shut out bright ground.
  const auto leather = [](Rgb c) {
    return c.r > 50 && c.r > c.g + 15 && c.g > c.b + 10 && c.r < 170 && c.b < 80;
  };
  // Both boxes are measured once and used on both pictures, so the counts differ only by what
  // changed on the screen.
  const auto chest = box("ann:plain", "spine_pivot", -0.1f, 0.35f, 45.0f);
  const auto above = box("ann:plain", "neck", 0.3f, 0.8f, 45.0f);
  const int chest_before = before.count(chest.first, chest.second, leather);
  const int chest_after = after.count(chest.first, chest.second, leather);
  const int above_before = before.count(above.first, above.second, leather);
  const int above_after = after.count(above.first, above.second, leather);
  // Each count is compared with its own value before the tweak, so background pixels that happen
  // to pass as leather do not decide the result.
  EXPECT_LT(chest_after, chest_before) << "the leather left the chest";
  EXPECT_GT(above_after, above_before + 200) << "and shows above the head";
}

}  // namespace
}  // namespace client
