// The character list's turning preview wears the chosen character's equipment: a sword and a
// shield whose blue trim no bare body shows.

#include <gtest/gtest.h>

#include <string>

#include "client/frontend/characters/characters.hpp"
#include "client/frontend/characters/preview_stage.hpp"
#include "client/world/equipment.hpp"
#include "engine/gltf/scene.hpp"
#include "support/client_render_fixture.hpp"
#include "support/looks.hpp"

namespace client {
namespace {

using testing::ClientRenderApp;
using testing::Picture;
using testing::Rgb;
using Box = ClientRenderApp::Box;

// Class, level and look are fixed, so two entries differ only in name and equipment, and extra
// blue in the picture must come from what is held.
quorvel::CharacterSummary summary(std::string name, quorvel::EquipmentMap equipment) {
  quorvel::CharacterSummary c;
  c.name = std::move(name);
  c.class_name = "Warrior";
  c.level = 3;
  c.equipment = std::move(equipment);
  c.look = testing::own_colours_look();
  return c;
}

// Both margins must hold: (60, 70, 90) counts, while the stage background, about (38, 38, 46),
// fails because 46 is not above 38 + 10.
bool blue(Rgb c) {
  return c.b > c.g + 10 && c.b > c.r + 20;
}

// Blue pixels in the preview picture once the chosen character's body and held models are drawn.
int blue_in_preview(ClientRenderApp& app, const std::string& row, int held) {
  app.click(app.text(row));
  engine::World& w = app.world();
  EXPECT_TRUE(app.frames_until([&] {
    // Counted afresh on each poll. A body from the row chosen before can already satisfy bodies ==
    // 1, so after a switch the held count does the waiting; with held 0 it also demands that no
    // item is left.
    int bodies = 0, items = 0;
    for (engine::Entity e : w.query<engine::Entity, engine::With<CharPreviewModel>>())
      bodies += w.has<engine::SceneInstance>(e);
    for (engine::Entity e : w.query<engine::Entity, engine::With<WeaponModel>>())
      items += w.has<engine::SceneInstance>(e);
    for (engine::Entity e : w.query<engine::Entity, engine::With<OffhandModel>>())
      items += w.has<engine::SceneInstance>(e);
    return bodies == 1 && items == held;
  })) << row
      << ": the preview was not dressed";
  app.frames(10);
  const Picture pic = app.capture();
  app.save_png(pic, "preview_" + std::to_string(held) + ".png");
  const Box image = app.box_of(app.first_with<CharPreviewImage>());
  // The 6 px inset keeps the frame's edges out of the count.
  return pic.count(image.min + glm::vec2(6.0f), image.max - glm::vec2(6.0f), blue);
}

TEST(PreviewEquipmentDrawn, TheListPreviewHoldsTheChosenCharactersSwordAndShield) {
  ClientRenderApp app(AppState::Characters);
  ASSERT_TRUE(app.started()) << app.start_error();
  Session& session = app.res<Session>();
  session.characters = {summary("Alba", {}),
                        summary("Cato", {{"MainHand", "Sword_12"}, {"OffHand", "Shield_12"}})};
  session.max_characters = 4;
  session.characters_rev = 1;
  ASSERT_TRUE(app.settle());

  // The bare body goes first as a baseline: its limit of 10 stray pixels lies well under the 40
  // that the sword and shield must exceed.
  EXPECT_LT(blue_in_preview(app, "Alba  [Warrior]  Lv 3", 0), 10) << "blue on a bare body";
  EXPECT_GT(blue_in_preview(app, "Cato  [Warrior]  Lv 3", 2), 40) << "no sword or shield drawn";
}

}  // namespace
}  // namespace client
