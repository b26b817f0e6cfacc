// The character list and creation screens in the window: the preview frame shows the stage's
// picture (the camera's background, then the turning body once a character is chosen), and the
// creation screen's chosen and locked buttons carry their colours.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/frontend/characters/characters.hpp"
#include "client/frontend/characters/preview_stage.hpp"
#include "client/frontend/create_character/create_character.hpp"
#include "engine/gltf/scene.hpp"
#include "support/client_render_fixture.hpp"
#include "support/looks.hpp"

namespace client {
namespace {

using testing::ClientRenderApp;
using testing::Picture;
using testing::Rgb;
using testing::palette::BUTTON;
using testing::palette::PRESSED;
using testing::palette::SCREEN_BG;
using testing::palette::STAGE_CLEAR;
using testing::palette::TOL;
using Box = ClientRenderApp::Box;

quorvel::CharacterSummary summary(std::string name, std::string class_name, std::string body) {
  quorvel::CharacterSummary c;
  c.name = std::move(name);
  c.class_name = std::move(class_name);
  c.level = 2;
  c.look = testing::own_colours_look(std::move(body));
  return c;
}

engine::Entity look_button(ClientRenderApp& app, std::uint8_t row, std::size_t index) {
  for (auto [e, b] : app.world().query<engine::Entity, const LookButton&>())
    if (b.row == row && b.index == index) return e;
  ADD_FAILURE() << "no look button";
  return engine::Entity{};
}

// The inner part of the image node, clear of its edges.
Box inner(Box b) {
  return Box{b.min + glm::vec2(6.0f), b.max - glm::vec2(6.0f)};
}

int area(Box b) {
  return int(b.size().x) * int(b.size().y);
}

// Frames until the stage's model has its body instanced (the scene has loaded).
template <class ModelMarker>
bool body_shown(ClientRenderApp& app) {
  return app.frames_until([&] {
    for (engine::Entity e : app.world().query<engine::Entity, engine::With<ModelMarker>>())
      if (app.world().has<engine::SceneInstance>(e)) return true;
    return false;
  });
}

TEST(CharacterScreensDrawn, ListPreviewShowsTheStageAndThenTheChosenBody) {
  ClientRenderApp app(AppState::Characters);
  ASSERT_TRUE(app.started()) << app.start_error();
  Session& session = app.res<Session>();
  session.characters = {summary("Alba", "Warrior", "m"), summary("Bren", "Rogue", "f")};
  session.max_characters = 4;
  session.characters_rev = 1;
  ASSERT_TRUE(app.settle());
  app.frames(3);

  const Box image = inner(app.box_of(app.first_with<CharPreviewImage>()));
  EXPECT_NEAR(app.box_of(app.first_with<CharPreviewImage>()).size().x, 288.0f - 10.0f, 0.5f);
  Picture empty = app.capture();
  ASSERT_FALSE(empty.empty());
  app.save_png(empty, "characters_empty.png");
  // No row chosen: the image shows the stage camera's background all over, no default white box.
  EXPECT_GT(empty.count(image.min, image.max, [](Rgb c) { return c.near(STAGE_CLEAR, TOL); }),
            area(image) * 95 / 100)
      << empty.at(image.center());

  app.click(app.text("Alba  [Warrior]  Lv 2"));
  EXPECT_EQ(app.res<Session>().selected, 0);
  ASSERT_TRUE(body_shown<CharPreviewModel>(app));
  app.frames(5);
  const Picture shown = app.capture();
  ASSERT_FALSE(shown.empty());
  app.save_png(shown, "characters_selected.png");
  const int body = shown.count_unlike(image.min, image.max, STAGE_CLEAR, 24);
  EXPECT_GT(body, area(image) / 50) << "the body covers part of the picture";
  EXPECT_LT(body, area(image) * 9 / 10) << "the background still shows around it";
  // The chosen row is highlighted.
  const Box row = app.box_of(app.button("Alba  [Warrior]  Lv 2"));
  EXPECT_TRUE(shown.near({row.min.x + 4, row.center().y}, PRESSED, TOL))
      << shown.at({row.min.x + 4, row.center().y});

  // Over to creation and back: each visit draws into a stage image of its own.
  ASSERT_TRUE(app.go_to(AppState::CreateCharacter));
  ASSERT_TRUE(body_shown<CreatePreviewModel>(app));
  ASSERT_TRUE(app.go_to(AppState::Characters));
  app.frames(3);
  const Picture back = app.capture();
  ASSERT_FALSE(back.empty());
  const Box again = inner(app.box_of(app.first_with<CharPreviewImage>()));
  EXPECT_GT(back.count(again.min, again.max, [](Rgb c) { return c.near(STAGE_CLEAR, TOL); }),
            area(again) * 95 / 100)
      << back.at(again.center());
}

TEST(CharacterScreensDrawn, CreationScreenShowsTheDefaultBodyAndChoices) {
  ClientRenderApp app(AppState::CreateCharacter);
  ASSERT_TRUE(app.started()) << app.start_error();
  app.res<Session>().max_characters = 4;
  ASSERT_TRUE(app.settle());
  ASSERT_TRUE(body_shown<CreatePreviewModel>(app));
  app.frames(5);
  const Picture pic = app.capture();
  ASSERT_FALSE(pic.empty());
  app.save_png(pic, "create_character.png");

  const Box image = inner(app.box_of(app.first_with<CreatePreviewImage>()));
  EXPECT_NEAR(app.box_of(app.first_with<CreatePreviewImage>()).size().x, 268.0f - 10.0f, 0.5f);
  const int body = pic.count_unlike(image.min, image.max, STAGE_CLEAR, 24);
  EXPECT_GT(body, area(image) / 50);
  EXPECT_LT(body, area(image) * 9 / 10);

  struct Probe {
    const char* label;
    Rgb want;
  };
  // Rogue is locked on a fresh session: its button is drawn at 35 % over the screen.
  const Rgb dimmed{SCREEN_BG.r + (BUTTON.r - SCREEN_BG.r) * 35 / 100,
                   SCREEN_BG.g + (BUTTON.g - SCREEN_BG.g) * 35 / 100,
                   SCREEN_BG.b + (BUTTON.b - SCREEN_BG.b) * 35 / 100};
  for (const Probe& p : {Probe{"Warrior", PRESSED}, Probe{"Rogue", dimmed}, Probe{"Male", PRESSED},
                         Probe{"Bald", PRESSED}}) {
    const Box b = app.box_of(app.button(p.label));
    EXPECT_TRUE(pic.near({b.min.x + 3, b.center().y}, p.want, TOL))
        << p.label << ": " << pic.at({b.min.x + 3, b.center().y});
  }

  const Box female = app.box_of(look_button(app, BODY_ROW, 1));
  EXPECT_TRUE(pic.near({female.min.x + 3, female.center().y}, BUTTON, TOL))
      << pic.at({female.min.x + 3, female.center().y});

  // Choosing the female body builds a new model.
  const engine::Entity before = app.first_with<CreatePreviewModel>();
  app.click(look_button(app, BODY_ROW, 1));
  ASSERT_TRUE(body_shown<CreatePreviewModel>(app));
  EXPECT_NE(app.first_with<CreatePreviewModel>(), before);
  EXPECT_EQ(app.res<Session>().create_look.body, "f");
}

}  // namespace
}  // namespace client
