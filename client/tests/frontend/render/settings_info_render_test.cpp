// The settings screen and the game info screen as the window shows them: palette colours, the
// window mode switched at run time, and a model drawn on the info screen's stage.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "client/frontend/info/info.hpp"
#include "client/frontend/settings/settings.hpp"
#include "client/frontend/widgets/widgets.hpp"
#include "engine/gltf/scene.hpp"
#include "support/client_render_fixture.hpp"
#include "support/temp_dir.hpp"

namespace client {
namespace {

using testing::ClientRenderApp;
using testing::InTempDir;
using testing::Picture;
using testing::Rgb;
using testing::palette::BUTTON;
using testing::palette::PRESSED;
using testing::palette::SCREEN_BG;
using testing::palette::STAGE_CLEAR;
using testing::palette::TOL;
using Box = ClientRenderApp::Box;

engine::Entity action_button(ClientRenderApp& app, MenuAction action) {
  for (auto [e, a] : app.world().query<engine::Entity, const MenuAction&>())
    if (a == action) return e;
  ADD_FAILURE() << "no button with that action";
  return {};
}

TEST(SettingsDrawn, ButtonsValueAndRunTimeWindowMode) {
  InTempDir here;
  ClientRenderApp app(AppState::Settings);
  ASSERT_TRUE(app.started()) << app.start_error();
  ASSERT_TRUE(app.settle());
  Picture pic = app.capture();
  ASSERT_FALSE(pic.empty());
  app.save_png(pic, "settings.png");

  EXPECT_TRUE(pic.near({960, 10}, SCREEN_BG, 4)) << pic.at({960, 10});
  const Box minus = app.box_of(action_button(app, MenuAction::FrameLimitDown));
  EXPECT_NEAR(minus.size().x, 48.0f, 0.5f);
  EXPECT_TRUE(pic.near({minus.min.x + 4, minus.min.y + 4}, BUTTON, TOL))
      << pic.at({minus.min.x + 4, minus.min.y + 4});
  const Box value = app.box_of(app.first_with<SettingsValuesText>());
  EXPECT_GT(pic.count_unlike(value.min, value.max, SCREEN_BG, 24), 10);
  EXPECT_GT(value.min.x, minus.max.x);  // the value sits between "-" and "+"

  const auto mode = [&] { return app.res<engine::PrimaryWindow>().window->mode(); };
  EXPECT_EQ(mode(), engine::WindowMode::Windowed);
  app.click(action_button(app, MenuAction::ToggleFullscreen));
  EXPECT_TRUE(app.res<Options>().fullscreen);
  EXPECT_EQ(mode(), engine::WindowMode::BorderlessFullscreen);
  EXPECT_TRUE(Options::load().fullscreen);
  app.pointer(std::nullopt);
  ASSERT_TRUE(app.settle());
  EXPECT_EQ(app.world().get<engine::Text>(app.text("Fullscreen: On"))->text, "Fullscreen: On");

  app.click(action_button(app, MenuAction::ToggleFullscreen));
  EXPECT_EQ(mode(), engine::WindowMode::Windowed);

  // Vertical sync reaches the running window's presentation mode, and back.
  const auto present = [&] { return app.res<engine::PrimaryWindow>().window->present_mode(); };
  EXPECT_EQ(present(), engine::PresentMode::AutoNoVsync);
  app.click(action_button(app, MenuAction::ToggleVsync));
  EXPECT_EQ(present(), engine::PresentMode::AutoVsync);
  EXPECT_EQ(mode(), engine::WindowMode::Windowed);
  app.click(action_button(app, MenuAction::ToggleVsync));
  EXPECT_EQ(present(), engine::PresentMode::AutoNoVsync);
  app.click(action_button(app, MenuAction::FrameLimitUp));
  EXPECT_EQ(app.world().get<engine::Text>(app.first_with<SettingsValuesText>())->text,
            "Frame Limit: 360");
  app.click(action_button(app, MenuAction::Back));
  EXPECT_EQ(app.state(), AppState::Intro);
}

// The image node that shows the stage on the Mobs, Classes and Buildings tabs.
engine::Entity stage_image_node(ClientRenderApp& app) {
  for (auto [e, img] : app.world().query<engine::Entity, const engine::ImageNode&>())
    if (app.res<InfoStage>().image && img.image == *app.res<InfoStage>().image) return e;
  return {};
}

bool stage_model_shown(ClientRenderApp& app) {
  const auto& stage = app.res<InfoStage>();
  return stage.image && stage.model && app.world().has<engine::SceneInstance>(*stage.model) &&
         app.world().alive(stage_image_node(app));
}

TEST(InfoDrawn, StageShowsTheModelOfThePick) {
  ClientRenderApp app(AppState::Info);
  ASSERT_TRUE(app.started()) << app.start_error();
  ASSERT_TRUE(app.frames_until([&] { return stage_model_shown(app); }));
  ASSERT_TRUE(app.settle());
  Picture pic = app.capture();
  ASSERT_FALSE(pic.empty());
  app.save_png(pic, "info_mobs.png");

  // The Mobs tab is chosen and the skeleton's entry is selected.
  const Box mobs = app.box_of(app.button("Mobs"));
  EXPECT_TRUE(pic.near({mobs.min.x + 4, mobs.center().y}, PRESSED, TOL))
      << pic.at({mobs.min.x + 4, mobs.center().y});
  const Box classes = app.box_of(app.button("Classes"));
  EXPECT_TRUE(pic.near({classes.min.x + 4, classes.center().y}, BUTTON, TOL));

  // The stage picture: its clear colour at the corners and a model drawn in the middle.
  const Box img = app.box_of(stage_image_node(app));
  EXPECT_NEAR(img.size().x, 240.0f, 0.5f);
  EXPECT_TRUE(pic.near({img.min.x + 3, img.min.y + 3}, STAGE_CLEAR, TOL))
      << pic.at({img.min.x + 3, img.min.y + 3});
  const glm::vec2 quarter = img.size() * 0.25f;
  EXPECT_GT(pic.count_unlike(img.min + quarter, img.max - quarter, STAGE_CLEAR, 20), 200);

  // Another tab's pick replaces the model; a building is seen from further away.
  const engine::Entity before = *app.res<InfoStage>().model;
  app.click(app.button("Buildings"));
  app.pointer(std::nullopt);
  ASSERT_TRUE(app.frames_until(
      [&] { return stage_model_shown(app) && *app.res<InfoStage>().model != before; }));
  ASSERT_TRUE(app.settle());
  pic = app.capture();
  app.save_png(pic, "info_buildings.png");
  const Box img2 = app.box_of(stage_image_node(app));
  EXPECT_GT(pic.count_unlike(img2.min + quarter, img2.max - quarter, STAGE_CLEAR, 20), 200);
}

// The tallest pictures stay whole inside the stage picture (nothing drawn along its top edge), the
// tab row keeps its place whatever page is shown, and a long value keeps a gap to its label.
TEST(InfoDrawn, TallModelsFitTheStageAndTheTabsStayPut) {
  ClientRenderApp app(AppState::Info);
  ASSERT_TRUE(app.started()) << app.start_error();
  ASSERT_TRUE(app.frames_until([&] { return stage_model_shown(app); }));
  ASSERT_TRUE(app.settle());
  const float tabs_y = app.box_of(app.button("Mobs")).min.y;

  struct Pick {
    const char* tab;
    const char* entry;
  };
  const Pick picks[] = {{"Mobs", "Troll"},        {"Mobs", "Stone Golem"}, {"Mobs", "Minotaur"},
                        {"Mobs", "Death Knight"}, {"Mobs", "Frost Giant"}, {"Classes", "Warrior"},
                        {"Buildings", "Chapel"},  {"Buildings", "Tavern"}};
  for (const Pick& p : picks) {
    SCOPED_TRACE(p.entry);
    const engine::Entity before = *app.res<InfoStage>().model;
    app.click(app.button(p.tab));
    app.pointer(std::nullopt);
    ASSERT_TRUE(app.settle());
    app.click(app.button(p.entry));
    app.pointer(std::nullopt);
    ASSERT_TRUE(app.frames_until(
        [&] { return stage_model_shown(app) && *app.res<InfoStage>().model != before; }));
    ASSERT_TRUE(app.settle());
    const Picture pic = app.capture();
    const Box img = app.box_of(stage_image_node(app));
    EXPECT_EQ(pic.count_unlike(img.min, {img.max.x, img.min.y + 3}, STAGE_CLEAR, TOL), 0)
        << "cut at the top";
    EXPECT_GT(pic.count_unlike(img.min + img.size() * 0.25f, img.max - img.size() * 0.25f,
                               STAGE_CLEAR, 20),
              200);
    EXPECT_FLOAT_EQ(app.box_of(app.button("Mobs")).min.y, tabs_y) << "the tab row moved";
    if (std::string(p.entry) == "Chapel") {
      app.save_png(pic, "info_chapel.png");
      const Box label = app.box_of(app.text("Benefit"));
      const Box value = app.box_of(app.text("Unlocks the Priest class for the whole server"));
      EXPECT_GE(value.min.x - label.max.x, 8.0f) << "label and value run together";
    }
  }
  app.click(app.button("Models"));
  app.pointer(std::nullopt);
  ASSERT_TRUE(app.settle());
  EXPECT_FLOAT_EQ(app.box_of(app.button("Mobs")).min.y, tabs_y) << "the tab row moved";
}

TEST(InfoDrawn, ModelsTabLoadsTheChosenFileIntoTheView) {
  ClientRenderApp app(AppState::Info);
  ASSERT_TRUE(app.started()) << app.start_error();
  {
    // The scan looks for "assets/models" under the working folder when the test program's own
    // folder has none; the screen scans on entering, in the first frame.
    const auto old = std::filesystem::current_path();
    std::filesystem::current_path(std::filesystem::path(QUORVEL_TEST_ASSET_ROOT).parent_path());
    app.frames();
    std::filesystem::current_path(old);
  }
  ASSERT_TRUE(app.frames_until([&] { return stage_model_shown(app); }));
  app.click(app.button("Models"));
  app.pointer(std::nullopt);
  ASSERT_FALSE(app.res<ModelBrowser>().models.empty()) << "the build's asset folder has models";
  ASSERT_EQ(app.res<InfoState>().pick, InfoPick::models(0));
  // Filter down to one file and choose it; it is loaded through the asset server by its path.
  app.click(app.first_with<ModelFilter>());
  app.type("house_sm");
  app.frames(2);
  app.pointer(std::nullopt);
  ASSERT_TRUE(app.settle());
  const auto& models = app.res<ModelBrowser>().models;
  std::size_t house = models.size();
  for (std::size_t i = 0; i < models.size(); ++i)
    if (models[i].path == "house_small.glb") house = i;
  ASSERT_LT(house, models.size());
  engine::Entity entry{};
  for (auto [e, b] : app.world().query<engine::Entity, const InfoEntryButton&>()) entry = e;
  app.click(entry);
  app.pointer(std::nullopt);
  ASSERT_EQ(app.res<InfoState>().pick, InfoPick::models(house));
  ASSERT_TRUE(app.frames_until([&] {
    const auto& stage = app.res<InfoStage>();
    return stage.model && app.world().has<engine::SceneInstance>(*stage.model);
  }));
  ASSERT_TRUE(app.settle());
  const Picture pic = app.capture();
  ASSERT_FALSE(pic.empty());
  app.save_png(pic, "info_models.png");

  const Box view = app.box_of(app.first_with<ModelViewImage>());
  EXPECT_NEAR(view.size().x, 240.0f, 0.5f);
  // The house seen from the orbit's default distance fills most of the view.
  EXPECT_GT(pic.count_unlike(view.min, view.max, STAGE_CLEAR, 20), 240 * 240 / 4);
  // The filter row shows on this tab.
  const Box filter = app.box_of(app.first_with<ModelFilter>());
  EXPECT_NEAR(filter.size().x, 220.0f, 0.5f);
}

}  // namespace
}  // namespace client
