// The widget systems in a headless app: focus, typing through key messages, field display,
// button colours, menu actions and the notice line.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/frontend/intro/intro.hpp"
#include "client/frontend/join/join_server.hpp"
#include "client/frontend/login/login.hpp"
#include "client/frontend/widgets/menu_actions.hpp"
#include "engine/ui/font.hpp"
#include "engine/ui/plugin.hpp"
#include "support/screens_fixture.hpp"

namespace client {
namespace {

using engine::Interaction;
using engine::KeyCode;
using engine::NamedKey;
using testing::ScreensApp;

engine::Color border_of(ScreensApp& s, engine::Entity e) {
  return s.world().get<engine::NodeBorderColor>(e)->color;
}
engine::Color label_colour(ScreensApp& s, engine::Entity field) {
  for (engine::Entity c : *s.world().get<engine::Children>(field))
    if (s.world().has<TextFieldLabel>(c)) return s.world().get<engine::Text>(c)->color;
  return {};
}

// The login screen has two plain/password fields and plain buttons: a good bench for the widgets.
struct LoginScreen : ::testing::Test {
  ScreensApp s{AppState::Login};
  engine::Entity account, password;
  void SetUp() override {
    s.frame();
    account = s.first_with<AccountField>();
    password = s.first_with<PasswordField>();
    ASSERT_FALSE(account.is_null());
    ASSERT_FALSE(password.is_null());
  }
};

TEST_F(LoginScreen, FieldsStartUnfocusedWithDimmedPlaceholder) {
  EXPECT_FALSE(s.res<TextFocus>().entity.has_value());
  EXPECT_EQ(s.label_of(account), "account name");
  EXPECT_FLOAT_EQ(label_colour(s, account).a, 0.4f);
  EXPECT_EQ(border_of(s, account), TRANSPARENT);
}

TEST_F(LoginScreen, PressFocusesAndTypingShowsCursor) {
  s.click(account);
  EXPECT_EQ(s.res<TextFocus>().entity, account);
  // Focused and empty: placeholder, dimmed, no cursor mark; focus border.
  EXPECT_EQ(s.label_of(account), "account name");
  EXPECT_FLOAT_EQ(label_colour(s, account).a, 0.4f);
  EXPECT_EQ(border_of(s, account), FOCUS_BORDER);

  s.type("a");
  s.frame();
  EXPECT_EQ(s.field(account).value, "a");
  EXPECT_EQ(s.label_of(account), "a_");
  EXPECT_FLOAT_EQ(label_colour(s, account).a, 1.0f);
  // Keys go only to the focused field.
  EXPECT_EQ(s.field(password).value, "");
}

TEST_F(LoginScreen, KeyMessagesTable) {
  struct Step {
    enum Kind { Text, Backspace, Space, Released, Other } kind;
    std::string text;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"characters in order", {{Step::Text, "a"}, {Step::Text, "b"}}, "ab"},
      {"several in one message", {{Step::Text, "xyz"}}, "xyz"},
      {"backspace removes a whole character", {{Step::Text, "a€"}, {Step::Backspace, ""}}, "a"},
      {"backspace on empty", {{Step::Backspace, ""}}, ""},
      {"released messages ignored", {{Step::Released, "q"}}, ""},
      {"the space bar types a space",
       {{Step::Text, "a"}, {Step::Space, ""}, {Step::Text, "b"}},
       "a b"},
      {"enter, tab, arrows ignored", {{Step::Other, ""}}, ""},
      {"24-byte limit",
       {{Step::Text, std::string(23, 'n')}, {Step::Text, "é"}, {Step::Text, "z"}},
       std::string(23, 'n') + "é"},
  };
  for (const auto& c : cases) {
    ScreensApp t{AppState::Login};
    t.frame();
    const engine::Entity f = t.first_with<AccountField>();
    t.click(f);
    for (const auto& st : c.steps) {
      switch (st.kind) {
        case Step::Text:
          t.type(st.text);
          break;
        case Step::Backspace:
          t.key(KeyCode::Backspace, NamedKey::Backspace);
          break;
        case Step::Space:
          t.key(KeyCode::Space, NamedKey::Space);
          break;
        case Step::Released:
          t.app.write_message(engine::KeyboardInput{KeyCode::KeyQ, engine::Key::character(st.text),
                                                    engine::ButtonState::Released, false});
          break;
        case Step::Other:
          for (auto [code, named] : {std::pair{KeyCode::Enter, NamedKey::Enter},
                                     {KeyCode::Tab, NamedKey::Tab},
                                     {KeyCode::ArrowLeft, NamedKey::ArrowLeft},
                                     {KeyCode::Delete, NamedKey::Delete},
                                     {KeyCode::Home, NamedKey::Home}})
            t.key(code, named);
          break;
      }
      t.frame();
    }
    EXPECT_EQ(t.field(f).value, c.want) << c.name;
  }
}

TEST_F(LoginScreen, PasswordShowsOneStarPerCharacter) {
  s.type_into(password, "");
  s.type("passwörd");  // eight characters, nine bytes
  s.frame();
  EXPECT_EQ(s.field(password).value, "passwörd");
  EXPECT_EQ(s.label_of(password), "********_");
  // Unfocused it loses only the cursor mark.
  s.click(account);
  EXPECT_EQ(s.label_of(password), "********");
}

// A text wider than its field is clipped to the field and shifted so that its end and the caret
// stay inside; a text that fits keeps its place.
TEST_F(LoginScreen, ALongTextKeepsItsEndAndCaretInsideTheField) {
  s.app.insert_resource(engine::UiDrawOutput{});  // the fonts the shift is measured with
  const engine::World& w = s.world();
  auto label_node = [&](engine::Entity field) -> const engine::Node& {
    for (engine::Entity c : *w.get<engine::Children>(field))
      if (w.has<TextFieldLabel>(c)) return *w.get<engine::Node>(c);
    ADD_FAILURE() << "no label";
    return *w.get<engine::Node>(field);
  };
  EXPECT_FALSE(w.get<engine::Node>(password)->overflow.is_visible()) << "the field clips its text";

  s.type_into(password, "");
  s.type(std::string(32, 'x'));
  s.frame();
  const std::string shown = std::string(32, '*') + "_";
  ASSERT_EQ(s.label_of(password), shown);
  const float room = 300.0f - 2 * 10.0f - 2 * 2.0f;  // width less padding and border
  const float width = s.res<engine::UiDrawOutput>().fonts().measure(shown, 18.0f).x;
  ASSERT_GT(width, room) << "the test needs a text wider than the field";
  EXPECT_FLOAT_EQ(label_node(password).margin.left.value, room - width)
      << "the end sits at the right edge";
  EXPECT_EQ(label_node(password).flex_shrink, 0.0f) << "the text keeps its width";

  s.click(account);
  s.type("abc");
  s.frame();
  EXPECT_EQ(label_node(account).margin.left.value, 0.0f);
  EXPECT_NE(label_node(password).margin.left.value, 0.0f) << "unfocused, the end stays in view too";
}

TEST_F(LoginScreen, FocusMovesToTheLastPressedField) {
  s.click(account);
  s.click(password);
  EXPECT_EQ(s.res<TextFocus>().entity, password);
  EXPECT_EQ(border_of(s, account), TRANSPARENT);
  EXPECT_EQ(border_of(s, password), FOCUS_BORDER);
}

// Keys that arrive in the frame of a press elsewhere were typed while the field had the focus: they
// land in that field, and nothing is left over for the next field clicked.
TEST_F(LoginScreen, LeftPressElsewhereKeepsThatFramesKeysInTheOldField) {
  s.click(account);
  s.left_mouse(engine::ButtonState::Pressed);
  s.set_interaction(s.button("Back"),
                    Interaction::Hovered);  // pressed would act; hovered keeps us here
  s.type("k");
  s.frame();
  EXPECT_FALSE(s.res<TextFocus>().entity.has_value());
  EXPECT_EQ(s.field(account).value, "k");
  s.left_mouse(engine::ButtonState::Released);
  s.frame();
  s.click(password);
  s.frame();
  EXPECT_EQ(s.field(account).value, "k");
  EXPECT_EQ(s.field(password).value, "");
}

TEST_F(LoginScreen, KeysWithoutAFocusedFieldReachNoLaterField) {
  s.type("x");  // nothing has the focus
  s.frame();
  s.click(account);
  s.frame();
  EXPECT_EQ(s.field(account).value, "");
}

TEST_F(LoginScreen, LeftPressOnAFieldKeepsTypingIntoIt) {
  s.click(account);
  // The press that lands on a field is a click on it, not a click elsewhere.
  s.left_mouse(engine::ButtonState::Pressed);
  s.set_interaction(account, Interaction::Pressed);
  s.type("m");
  s.frame();
  EXPECT_EQ(s.res<TextFocus>().entity, account);
  EXPECT_EQ(s.field(account).value, "m");
}

TEST_F(LoginScreen, DespawnedFocusTypesNowhere) {
  s.click(account);
  s.world().despawn(account);
  s.type("z");
  s.frame();
  EXPECT_EQ(s.res<TextFocus>().entity, account);  // still names it until the next click
  EXPECT_EQ(s.field(password).value, "");
}

TEST_F(LoginScreen, FieldWithoutLabelIsStillTyped) {
  s.world().despawn_descendants(account);
  s.click(account);
  s.type("q");
  s.frame();
  EXPECT_EQ(s.field(account).value, "q");
}

// The display is worked out every frame but written only when it differs: an unchanged label or
// border would make the UI lay the screen out again each frame.
TEST_F(LoginScreen, IdleFramesLeaveLabelsAndBordersUnchanged) {
  s.click(account);
  s.type("ab");
  s.frame(2);
  const engine::World& w = s.world();
  engine::Entity label;
  for (engine::Entity c : *w.get<engine::Children>(account))
    if (w.has<TextFieldLabel>(c)) label = c;
  ASSERT_FALSE(label.is_null());
  const engine::Tick before = w.change_tick();
  s.frame(3);
  for (engine::Entity field : {account, password}) {
    for (engine::Entity c : *w.get<engine::Children>(field)) {
      if (w.has<TextFieldLabel>(c)) {
        EXPECT_FALSE(w.get_ref<engine::Text>(c, before)->is_changed());
      }
    }
    EXPECT_FALSE(w.get_ref<engine::NodeBorderColor>(field, before)->is_changed());
  }
  // A real change is still written.
  s.type("c");
  s.frame();
  EXPECT_TRUE(w.get_ref<engine::Text>(label, before)->is_changed());
  EXPECT_EQ(s.label_of(account), "abc_");
}

TEST(ButtonHover, ColoursFollowPressHoverAndLeave) {
  // "Login" with an empty name does nothing, so the screen stays while the button is pressed.
  ScreensApp s{AppState::Login};
  s.frame();
  const engine::Entity b = s.button("Login");
  auto bg = [&] { return s.world().get<engine::BackgroundColor>(b)->color; };
  EXPECT_EQ(bg(), engine::Color::srgb(0.25f, 0.28f, 0.30f));
  struct Step {
    Interaction state;
    engine::Color want;
  };
  const std::vector<Step> steps = {
      {Interaction::Pressed, engine::Color::srgb(0.20f, 0.60f, 0.70f)},
      {Interaction::Hovered, engine::Color::srgb(0.35f, 0.40f, 0.42f)},
      {Interaction::None, engine::Color::srgb(0.25f, 0.28f, 0.30f)},
      {Interaction::Hovered, engine::Color::srgb(0.35f, 0.40f, 0.42f)},
  };
  for (const auto& st : steps) {
    s.set_interaction(b, st.state);
    s.frame();
    EXPECT_EQ(bg(), st.want) << static_cast<int>(st.state);
  }
  EXPECT_EQ(s.state(), AppState::Login);
}

TEST(ButtonHover, RememberRowStartsTransparentThenFollows) {
  ScreensApp s{AppState::Login};
  s.frame();
  engine::Entity remember;
  for (auto [e, a] : s.world().query<engine::Entity, const MenuAction&>())
    if (a == MenuAction::ToggleRemember) remember = e;
  ASSERT_FALSE(remember.is_null());
  EXPECT_EQ(s.world().get<engine::BackgroundColor>(remember)->color.a, 0.0f);
  s.set_interaction(remember, Interaction::Hovered);
  s.frame();
  EXPECT_EQ(s.world().get<engine::BackgroundColor>(remember)->color,
            engine::Color::srgb(0.35f, 0.40f, 0.42f));
}

// A probe system that records what `actions` returns each frame.
struct ActionLog {
  std::vector<std::vector<MenuAction>> frames;
};
void record_actions(MenuActionQuery buttons, engine::ResMut<ActionLog> log) {
  log->frames.push_back(actions(buttons));
}

TEST(MenuActions, OnlyOnTheFrameABecomesPressed) {
  engine::App app;
  app.init_resource<ActionLog>();
  app.add_systems(engine::Update, engine::system(record_actions));
  engine::World& w = app.world();
  const engine::Entity a = w.spawn(Interaction::None, MenuAction::Back);
  const engine::Entity b = w.spawn(Interaction::None, MenuAction::SubmitLogin);
  w.spawn(MenuAction::Play);  // no interaction state: never reported
  auto set = [&](engine::Entity e, Interaction i) { *w.get_mut<Interaction>(e) = i; };

  app.update();  // first run: both "changed", neither pressed
  set(a, Interaction::Pressed);
  app.update();  // a pressed
  app.update();  // a held: nothing
  set(a, Interaction::Pressed);
  app.update();  // re-written without a change of value still counts as a change
  set(a, Interaction::Hovered);
  app.update();  // released: nothing
  set(a, Interaction::Pressed);
  set(b, Interaction::Pressed);
  app.update();  // two in one frame
  set(a, Interaction::None);
  set(b, Interaction::Hovered);
  app.update();

  const auto& f = w.resource<ActionLog>()->frames;
  ASSERT_EQ(f.size(), 7u);
  EXPECT_TRUE(f[0].empty());
  EXPECT_EQ(f[1], std::vector<MenuAction>{MenuAction::Back});
  EXPECT_TRUE(f[2].empty());
  EXPECT_EQ(f[3], std::vector<MenuAction>{MenuAction::Back});
  EXPECT_TRUE(f[4].empty());
  ASSERT_EQ(f[5].size(), 2u);
  EXPECT_TRUE(f[6].empty());
}

TEST(Notice, ShownFromTheFirstFrameAndFollowsTheSession) {
  ScreensApp s;
  s.res<Session>().notice = "Disconnected: reset";
  s.frame();
  auto notice = [&] { return s.world().get<engine::Text>(s.first_with<NoticeText>())->text; };
  EXPECT_EQ(notice(), "Disconnected: reset");
  s.res<Session>().notice = "x";
  s.frame();
  EXPECT_EQ(notice(), "x");
}

TEST(Widgets, ScreenRootLayoutAndPalette) {
  ScreensApp s;
  s.frame();
  const engine::Entity root = s.first_with<MenuRoot>();
  const auto& n = *s.world().get<engine::Node>(root);
  EXPECT_EQ(n.width, engine::Val::percent(100));
  EXPECT_EQ(n.height, engine::Val::percent(100));
  EXPECT_EQ(n.flex_direction, engine::FlexDirection::Column);
  EXPECT_EQ(n.row_gap, engine::Val::px(14));
  EXPECT_EQ(s.world().get<engine::BackgroundColor>(root)->color,
            engine::Color::srgb(0.10f, 0.10f, 0.15f));
  EXPECT_EQ(s.world().get<engine::Parent>(root), nullptr);
}

}  // namespace
}  // namespace client
