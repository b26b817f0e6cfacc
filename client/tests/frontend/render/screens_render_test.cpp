// The intro, join-server and login screens as the window shows them: palette colours at known
// places, text where the layout puts it, pointer and focus states, probed with a tolerance.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/core/net.hpp"
#include "client/frontend/intro/intro.hpp"
#include "client/frontend/join/join_server.hpp"
#include "client/frontend/login/login.hpp"
#include "client/frontend/widgets/widgets.hpp"
#include "support/client_render_fixture.hpp"

namespace client {
namespace {

using namespace std::chrono_literals;
using testing::ClientRenderApp;
using testing::Picture;
using testing::Rgb;
using testing::palette::BUTTON;
using testing::palette::FIELD_BG;
using testing::palette::FOCUS_BORDER;
using testing::palette::FRAME_BORDER;
using testing::palette::HOVERED;
using testing::palette::PRESSED;
using testing::palette::SCREEN_BG;
using testing::palette::TEXT;
using testing::palette::TOL;
using Box = ClientRenderApp::Box;

int lightness(Rgb c) {
  return (c.r + c.g + c.b) / 3;
}

// The lightest pixel inside the box: the core of drawn glyphs.
Rgb lightest(const Picture& pic, Box box) {
  Rgb best{0, 0, 0};
  for (int y = int(box.min.y); y < int(box.max.y); ++y)
    for (int x = int(box.min.x); x < int(box.max.x); ++x)
      if (pic.inside(x, y) && lightness(pic.at(x, y)) > lightness(best)) best = pic.at(x, y);
  return best;
}

// A face probe: inside the box, clear of its rounded corners, left of a centred label.
glm::vec2 face(Box b) {
  return {b.min.x + 8, b.center().y};
}

// Text drawn where the layout put the text node: glyph pixels differ from the background inside
// its box, and the lightest of them is close to the wanted colour.
void expect_text(ClientRenderApp& app, const Picture& pic, engine::Entity text_node, Rgb background,
                 Rgb colour, int tolerance, const std::string& what) {
  const Box box = app.box_of(text_node);
  ASSERT_GT(box.size().x, 0.0f) << what;
  EXPECT_GT(pic.count_unlike(box.min, box.max, background, 24), 10) << what << ": nothing drawn";
  EXPECT_TRUE(lightest(pic, box).near(colour, tolerance)) << what << ": " << lightest(pic, box);
}

// A screen's title: the first child of its root.
engine::Entity title_of(ClientRenderApp& app) {
  return app.world().get<engine::Children>(app.first_with<MenuRoot>())->list.front();
}

engine::Entity label_of(ClientRenderApp& app, engine::Entity parent) {
  for (engine::Entity c : *app.world().get<engine::Children>(parent))
    if (app.world().has<engine::Text>(c)) return c;
  ADD_FAILURE() << "no text child";
  return engine::Entity{};
}

TEST(ScreensDrawn, IntroShowsItsTitleAndFourButtonsInOrder) {
  ClientRenderApp app;
  ASSERT_TRUE(app.started()) << app.start_error();
  ASSERT_TRUE(app.settle());
  const Picture pic = app.capture();
  ASSERT_FALSE(pic.empty());
  app.save_png(pic, "intro.png");

  EXPECT_TRUE(pic.near({960, 10}, SCREEN_BG, 4)) << pic.at({960, 10});
  const engine::Entity title = title_of(app);
  EXPECT_EQ(app.world().get<engine::Text>(title)->text, "QuorvelGame");
  expect_text(app, pic, title, SCREEN_BG, TEXT, 14, "title");
  // A 64 px title: one line about that tall.
  EXPECT_GE(app.box_of(title).size().y, 60.0f);
  EXPECT_LE(app.box_of(title).size().y, 96.0f);

  float last_bottom = app.box_of(title).max.y;
  float first_top = 0.0f;
  const char* labels[] = {"Join Server", "Info", "Settings", "Quit Game"};
  for (const char* label : labels) {
    const engine::Entity b = app.button(label);
    const Box box = app.box_of(b);
    EXPECT_EQ(box.size(), glm::vec2(240, 64)) << label;
    EXPECT_NEAR(box.center().x, 960.0f, 1.0f) << label;  // centred
    EXPECT_GT(box.min.y, last_bottom) << label << " is below what comes before it";
    if (first_top == 0.0f) first_top = box.min.y;
    last_bottom = box.max.y;
    EXPECT_TRUE(pic.near(face(box), BUTTON, TOL)) << label << " " << pic.at(face(box));
    // Rounded corners: the very corner pixel shows the screen behind.
    EXPECT_TRUE(pic.near(box.min + glm::vec2(0.5f), SCREEN_BG, 16))
        << label << " corner " << pic.at(box.min);
    // Just outside the button, the screen again.
    EXPECT_TRUE(pic.near({box.max.x + 3, box.center().y}, SCREEN_BG, 4)) << label;
    expect_text(app, pic, label_of(app, b), BUTTON, TEXT, 20, label);
  }
  // The column is centred vertically (title, buttons, empty notice): rows 14 px apart.
  EXPECT_NEAR(app.box_of(app.button("Info")).min.y - app.box_of(app.button("Join Server")).max.y,
              14.0f, 0.5f);
  // No notice yet: no red pixels anywhere on the screen.
  EXPECT_EQ(pic.count({0, 0}, {1920, 1080}, [](Rgb c) { return c.r > 150 && c.g < 120; }), 0);
}

TEST(ScreensDrawn, MenuButtonsShowHoverAndPressColours) {
  ClientRenderApp app;
  ASSERT_TRUE(app.started()) << app.start_error();
  ASSERT_TRUE(app.settle());
  const engine::Entity settings = app.button("Settings");
  const Box box = app.box_of(settings);

  app.pointer(box.center());
  ASSERT_TRUE(app.settle());
  Picture pic = app.capture();
  EXPECT_TRUE(pic.near(face(box), HOVERED, TOL)) << "hovered " << pic.at(face(box));
  const Box info = app.box_of(app.button("Info"));
  EXPECT_TRUE(pic.near(face(info), BUTTON, TOL)) << "the neighbour stays " << pic.at(face(info));

  // The pointer leaves: back to the plain face.
  app.pointer(std::nullopt);
  ASSERT_TRUE(app.settle());
  pic = app.capture();
  EXPECT_TRUE(pic.near(face(box), BUTTON, TOL)) << "left " << pic.at(face(box));

  app.pointer(box.center());
  app.frames();
  app.mouse_left(engine::ButtonState::Pressed);
  app.frames();  // the press acts at once, so the screen is left in the next frame
  pic = app.capture();
  EXPECT_TRUE(pic.near(face(box), PRESSED, TOL)) << "pressed " << pic.at(face(box));
  app.save_png(pic, "intro_pressed.png");
  // The press already acted: the settings screen is requested (it is not built yet).
  app.mouse_left(engine::ButtonState::Released);
  app.frames();
  EXPECT_EQ(app.state(), AppState::Settings);
}

TEST(ScreensDrawn, JoinServerFieldShowsPlaceholderDimmedAndFocusBorder) {
  ClientRenderApp app(AppState::JoinServer);
  ASSERT_TRUE(app.started()) << app.start_error();
  ASSERT_TRUE(app.settle());
  const engine::Entity field = app.first_with<IpField>();
  const Box box = app.box_of(field);
  EXPECT_EQ(box.size(), glm::vec2(300, 40));
  Picture pic = app.capture();
  app.save_png(pic, "join_server.png");
  expect_text(app, pic, title_of(app), SCREEN_BG, TEXT, 14, "title");
  EXPECT_TRUE(pic.near({box.max.x - 4, box.center().y}, FIELD_BG, TOL))
      << pic.at({box.max.x - 4, box.center().y});
  // No border colour while unfocused: the 2 px frame shows the field's own background.
  EXPECT_TRUE(pic.near({box.center().x, box.min.y + 1}, FIELD_BG, TOL))
      << pic.at({box.center().x, box.min.y + 1});
  // The placeholder at alpha 0.4 over the field: glyph cores at most 0.4 of the way to the text
  // colour.
  const Box placeholder = app.box_of(label_of(app, field));
  const int dim = lightness(lightest(pic, placeholder));
  const int field_l = lightness(FIELD_BG), text_l = lightness(TEXT);
  EXPECT_GT(dim, field_l + (text_l - field_l) * 25 / 100) << dim;
  EXPECT_LT(dim, field_l + (text_l - field_l) * 50 / 100) << dim;
  for (const char* label : {"Local Server", "Connect", "Back"})
    EXPECT_TRUE(pic.near(face(app.box_of(app.button(label))), BUTTON, TOL)) << label;

  app.click(field);
  app.type("10.0.0.7");
  ASSERT_TRUE(app.settle());
  pic = app.capture();
  app.save_png(pic, "join_server_typed.png");
  const glm::vec2 top_edge{box.center().x, box.min.y + 1};
  EXPECT_TRUE(pic.near(top_edge, FOCUS_BORDER, TOL)) << "focus border " << pic.at(top_edge);
  EXPECT_EQ(app.world().get<engine::Text>(label_of(app, field))->text, "10.0.0.7_");
  // Typed text is drawn at full opacity.
  expect_text(app, pic, label_of(app, field), FIELD_BG, TEXT, 20, "typed address");
}

struct LoginCase {
  std::string name;
  bool remember;
  std::string saved;
  bool creation_open;
  friend void PrintTo(const LoginCase& c, std::ostream* os) { *os << c.name; }
};

class LoginDrawn : public ::testing::TestWithParam<LoginCase> {};

TEST_P(LoginDrawn, ShowsTheLayoutForItsOptionsAndServer) {
  const LoginCase& c = GetParam();
  Options options = ClientRenderApp::test_options();
  options.remember_name = c.remember;
  options.saved_name = c.saved;
  ClientRenderApp app(AppState::Login, options);
  ASSERT_TRUE(app.started()) << app.start_error();
  app.res<Session>().server_addr = "127.0.0.1:25000";
  app.res<Session>().account_creation_open = c.creation_open;
  // A closed server's "Create Account" is hidden before the screen is first drawn.
  app.frames();
  if (!c.creation_open) {
    EXPECT_EQ(app.box_of(app.first_with<CreateAccountButton>()).size(), glm::vec2(0, 0));
  }
  ASSERT_TRUE(app.settle());
  const Picture pic = app.capture();
  ASSERT_FALSE(pic.empty());
  app.save_png(pic, "login_" + c.name + ".png");

  const engine::Entity title = title_of(app);
  EXPECT_EQ(app.world().get<engine::Text>(title)->text, "Login");
  expect_text(app, pic, title, SCREEN_BG, TEXT, 14, "title");
  // The server line at alpha 0.6: visibly dimmer than full text, clearly drawn.
  const engine::Entity server = app.text("Server: 127.0.0.1:25000");
  const int server_l = lightness(lightest(pic, app.box_of(server)));
  EXPECT_GT(server_l, 110);
  EXPECT_LT(server_l, 200);

  const engine::Entity account = app.first_with<AccountField>();
  const engine::Entity password = app.first_with<PasswordField>();
  const Box account_box = app.box_of(account);
  const Box password_box = app.box_of(password);
  EXPECT_TRUE(pic.near({account_box.max.x - 4, account_box.center().y}, FIELD_BG, TOL));
  EXPECT_TRUE(pic.near({password_box.max.x - 4, password_box.center().y}, FIELD_BG, TOL));
  const bool filled = c.remember && !c.saved.empty();
  const int account_l = lightness(lightest(pic, app.box_of(label_of(app, account))));
  if (filled) {
    EXPECT_EQ(app.world().get<engine::Text>(label_of(app, account))->text, c.saved);
    EXPECT_GT(account_l, lightness(TEXT) - 30) << "a saved name is shown at full opacity";
  } else {
    EXPECT_LT(account_l, lightness(TEXT) - 60) << "the placeholder is dimmed";
  }

  // The remember row: a framed box, the dot inside only when remembering, the label beside it.
  const engine::Entity dot = app.first_with<RememberDot>();
  const engine::Entity frame = app.world().get<engine::Parent>(dot)->value;
  const Box frame_box = app.box_of(frame);
  EXPECT_EQ(frame_box.size(), glm::vec2(20, 20));
  EXPECT_TRUE(pic.near({frame_box.min.x + 1, frame_box.center().y}, FRAME_BORDER, TOL))
      << pic.at({frame_box.min.x + 1, frame_box.center().y});
  const glm::vec2 middle = frame_box.center();
  if (c.remember)
    EXPECT_TRUE(pic.near(middle, TEXT, TOL)) << "dot " << pic.at(middle);
  else
    EXPECT_TRUE(pic.near(middle, FIELD_BG, TOL)) << "no dot " << pic.at(middle);
  const engine::Entity row = app.world().get<engine::Parent>(frame)->value;
  EXPECT_TRUE(pic.near({app.box_of(row).min.x + 1, app.box_of(row).center().y}, SCREEN_BG, 4))
      << "the row itself is transparent";
  const engine::Entity remember_text = app.text("Remember Name");
  EXPECT_GT(app.box_of(remember_text).min.x, frame_box.max.x);
  expect_text(app, pic, remember_text, SCREEN_BG, Rgb::srgb(0.78, 0.78, 0.79), 20,
              "remember label");

  // Buttons, and "Create Account" only while the server takes new accounts.
  std::vector<std::string> shown = {"Login", "Back"};
  if (c.creation_open) shown.push_back("Create Account");
  for (const auto& label : shown) {
    engine::Entity b = engine::Entity{};
    for (auto [e, children] :
         app.world()
             .query<engine::Entity, const engine::Children&, engine::With<engine::Interaction>>())
      for (engine::Entity ch : children)
        if (const auto* t = app.world().get<engine::Text>(ch); t && t->text == label) b = e;
    ASSERT_NE(b, engine::Entity{}) << label;
    EXPECT_TRUE(pic.near(face(app.box_of(b)), BUTTON, TOL))
        << label << " " << pic.at(face(app.box_of(b)));
  }
  const Box create = app.box_of(app.first_with<CreateAccountButton>());
  if (!c.creation_open) {
    EXPECT_EQ(create.size(), glm::vec2(0, 0));
    // "Back" follows "Login" directly.
    const Box login = app.box_of(app.button("Login"));
    EXPECT_NEAR(app.box_of(app.button("Back")).min.y - login.max.y, 14.0f, 0.5f);
  }
  // Order top to bottom: title, server line, account, remember row, password, buttons.
  EXPECT_LT(app.box_of(title).max.y, app.box_of(server).min.y);
  EXPECT_LT(app.box_of(server).max.y, account_box.min.y);
  EXPECT_LT(account_box.max.y, app.box_of(row).min.y);
  EXPECT_LT(app.box_of(row).max.y, password_box.min.y);
  EXPECT_LT(password_box.max.y, app.box_of(app.button("Login")).min.y);
}

INSTANTIATE_TEST_SUITE_P(Options, LoginDrawn,
                         ::testing::Values(LoginCase{"fresh", false, "", false},
                                           LoginCase{"remembered", true, "ada", true},
                                           LoginCase{"remember_empty", true, "", true}),
                         [](const auto& info) { return info.param.name; });

TEST(ScreensDrawn, LoginPasswordIsMaskedAndTheNoticeIsRed) {
  ClientRenderApp app(AppState::Login);
  ASSERT_TRUE(app.started()) << app.start_error();
  app.res<Session>().server_addr = "127.0.0.1:25000";
  ASSERT_TRUE(app.settle());
  const engine::Entity password = app.first_with<PasswordField>();
  app.click(password);
  app.type("s\xC3\xA9same");  // six characters, seven bytes
  app.res<Session>().notice = "Login failed: wrong password";
  ASSERT_TRUE(app.settle());
  const Picture pic = app.capture();
  app.save_png(pic, "login_notice.png");

  EXPECT_EQ(app.world().get<engine::Text>(label_of(app, password))->text, "******_");
  expect_text(app, pic, label_of(app, password), FIELD_BG, TEXT, 20, "masked password");
  const engine::Entity notice = app.first_with<NoticeText>();
  const Box box = app.box_of(notice);
  EXPECT_GT(box.min.y, app.box_of(app.button("Back")).max.y) << "the notice is the last row";
  int red = pic.count(box.min, box.max, [](Rgb c) { return c.r > 170 && c.g < 110 && c.b < 110; });
  EXPECT_GT(red, 10);
  // Its strongest glyph pixels carry the notice colour.
  Rgb reddest{0, 0, 0};
  for (int y = int(box.min.y); y < int(box.max.y); ++y)
    for (int x = int(box.min.x); x < int(box.max.x); ++x)
      if (pic.at(x, y).r > reddest.r) reddest = pic.at(x, y);
  EXPECT_TRUE(reddest.near(Rgb::srgb(0.9, 0.3, 0.3), 24)) << reddest;
}

}  // namespace
}  // namespace client
