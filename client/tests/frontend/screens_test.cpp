// Each screen's flow in a headless app: state changes, connection attempts, requests sent to a
// scripted loopback peer, the options file, and the password-change overlay.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "client/frontend/intro/intro.hpp"
#include "client/frontend/join/address.hpp"
#include "client/frontend/join/join_server.hpp"
#include "client/frontend/login/login.hpp"
#include "client/frontend/pw_change/pw_change.hpp"
#include "client/world/scene.hpp"
#include "client/world/ui_hovered.hpp"
#include "quorvel/testsupport/mirror.hpp"
#include "support/screens_fixture.hpp"
#include "support/temp_dir.hpp"

namespace client {
namespace {

using engine::Interaction;
using engine::KeyCode;
using engine::NamedKey;
using quorvel::ClientMessage;
using testing::InTempDir;
using testing::RecordingPeer;
using testing::ScreensApp;
using testing::texts_under;

// A network client whose connect workers are kept, not run: the attempt stays pending.
void hold_connects(ScreensApp& s) {
  // The job is taken by value and dropped unrun, while true reports it as started. The client
  // therefore stays in its connecting state with no result arriving, and tests can inspect a
  // pending attempt without timing or a real server.
  s.res<NetClient>().spawn_worker = [](std::function<void()>) { return true; };
}

TEST(IntroScreen, TreeInOrder) {
  ScreensApp s;
  s.frame();
  ASSERT_EQ(s.count_with<MenuRoot>(), 1u);
  // The closing empty string is a text node that exists but has no content yet, so the tree is
  // checked for its place as well. The vector is wrapped in parentheses because the preprocessor
  // would otherwise split the macro's arguments at the commas inside the braces.
  EXPECT_EQ(texts_under(s, s.first_with<MenuRoot>()),
            (std::vector<std::string>{"QuorvelGame", "Join Server", "Info", "Settings", "Quit Game",
                                      ""}));
  EXPECT_EQ(s.count_with<MenuButton>(), 4u);
  EXPECT_EQ(s.count_with<NoticeText>(), 1u);
}

TEST(IntroScreen, ButtonsLeadOn) {
  struct Case {
    const char* label;
    AppState want;
  };
  for (const Case& c : {Case{"Join Server", AppState::JoinServer}, Case{"Info", AppState::Info},
                        Case{"Settings", AppState::Settings}}) {
    // A fresh app for each case, since a click leaves the intro and its buttons with it.
    ScreensApp s;
    // Seeded with a state other than the expected one, so that finding Intro after the Settings
    // click proves the button wrote it and that it was not just a default.
    s.res<SettingsReturn>().state = AppState::Game;
    s.frame();
    s.click(c.label);
    EXPECT_EQ(s.state(), c.want) << c.label;
    // The intro's root is gone and the next screen's is built.
    EXPECT_EQ(s.count_with<MenuRoot>(), 1u) << c.label;
    if (c.want == AppState::Settings) {
      EXPECT_EQ(s.res<SettingsReturn>().state, AppState::Intro);
    }
  }
}

TEST(IntroScreen, QuitSendsOnlyTheExitMessage) {
  ScreensApp s;
  s.frame();
  s.set_interaction(s.button("Quit Game"), Interaction::Pressed);
  s.frame();
  const auto exit = s.app.should_exit();
  ASSERT_TRUE(exit.has_value());
  EXPECT_TRUE(exit->is_success());
  // Quitting must neither start a connection nor change screen; the exit request is the sole
  // effect looked for.
  EXPECT_FALSE(s.res<NetClient>().connecting);
  EXPECT_EQ(s.state(), AppState::Intro);
}

struct JoinScreen : ::testing::Test {
  ScreensApp s{AppState::JoinServer};
  void SetUp() override {
    // Workers are replaced before the first frame, so no test in this fixture can start a real
    // connection attempt.
    hold_connects(s);
    s.frame();
  }
  // Looked up afresh at each call and not stored, so it still finds the field after the screen has
  // been left and built again.
  engine::Entity ip() { return s.first_with<IpField>(); }
};

TEST_F(JoinScreen, TreeInOrder) {
  EXPECT_EQ(
      texts_under(s, s.first_with<MenuRoot>()),
      (std::vector<std::string>{"Join Server", std::string(public_server_host()), "Local Server",
                                "server ip (e.g. 127.0.0.1)", "Connect", "Back", ""}));
  const TextField& f = s.field(ip());
  EXPECT_EQ(f.kind, TextFieldKind::Address);
  EXPECT_EQ(f.max_len, 64u);
}

TEST_F(JoinScreen, ConnectActionsTable) {
  struct Case {
    const char* name;
    std::string typed;
    std::string press;  // a button label, or "" for the main Enter key
    std::string want;
  };
  const std::vector<Case> cases = {
      {"empty field, Connect", "", "Connect", "127.0.0.1:25000"},
      {"empty field, Enter", "", "", "127.0.0.1:25000"},
      {"host without port", "game.example.org", "Connect", "game.example.org:25000"},
      {"address with port", "10.0.0.7:4000", "Connect", "10.0.0.7:4000"},
      {"trailing colon used as typed", "host:", "Connect", "host:"},
      {"Enter while unfocused uses the field", "10.1.1.1", "", "10.1.1.1:25000"},
      {"Local Server ignores the field", "10.1.1.1", "Local Server", "127.0.0.1:25000"},
      {"public server", "10.1.1.1", std::string(public_server_host()),
       std::string(public_server_host()) + ":25000"},
  };
  for (const auto& c : cases) {
    ScreensApp t{AppState::JoinServer};
    hold_connects(t);
    t.frame();
    const engine::Entity field = t.first_with<IpField>();
    if (!c.typed.empty()) {
      t.type_into(field, c.typed);
      // Press and release get a frame apiece so the app sees them as two separate events. The
      // check on TextFocus below confirms the field really lost its focus; without it the Enter
      // cases could pass with the field still focused.
      t.left_mouse(
          engine::ButtonState::Pressed);  // a click elsewhere: Enter must work unfocused too
      t.frame();
      t.left_mouse(engine::ButtonState::Released);
      t.frame();
      ASSERT_FALSE(t.res<TextFocus>().entity.has_value()) << c.name;
    }
    if (c.press.empty())
      t.tap(KeyCode::Enter, NamedKey::Enter);
    else
      t.click(c.press);
    EXPECT_EQ(t.res<Session>().server_addr, c.want) << c.name;
    EXPECT_EQ(t.res<Session>().notice, "Connecting...") << c.name;
    // The held worker never finishes, so the attempt is still pending here and the screen must not
    // have moved on to Login.
    EXPECT_TRUE(t.res<NetClient>().connecting) << c.name;
    EXPECT_EQ(t.state(), AppState::JoinServer) << c.name;
  }
}

TEST_F(JoinScreen, KeypadEnterDoesNothing) {
  // Both Enter keys carry the same named key and differ only in key code, so this fails if the
  // screen decides by the named key alone.
  s.tap(KeyCode::NumpadEnter, NamedKey::Enter);
  EXPECT_FALSE(s.res<NetClient>().connecting);
  EXPECT_EQ(s.res<Session>().server_addr, "");
}

TEST_F(JoinScreen, AddressFieldFiltersTyping) {
  // Letters, digits, the dot and the colon are kept. The underscore, slash, space and é are
  // dropped one by one without rejecting the rest, so what remains is "myhost1.:9".
  s.type_into(ip(), "my_host/1 .é:9");
  EXPECT_EQ(s.field(ip()).value, "myhost1.:9");
}

TEST_F(JoinScreen, ErrorGoesToTheNoticeOnce) {
  s.res<NetClient>().error = "connection refused";
  s.frame();
  EXPECT_EQ(s.res<Session>().notice, "Connection failed: connection refused");
  // The error is moved, not copied: once it is in the notice the optional is empty, so later
  // frames have nothing to report again.
  EXPECT_FALSE(s.res<NetClient>().error.has_value());
}

TEST_F(JoinScreen, BackDuringAttemptAbandonsIt) {
  s.click("Local Server");
  ASSERT_TRUE(s.res<NetClient>().connecting);
  s.click("Back");
  EXPECT_EQ(s.state(), AppState::Intro);
  // Back clears both the connecting flag and the stored result, leaving nothing of the attempt for
  // a later frame to pick up. The notice is not reset by this and keeps its last text.
  EXPECT_FALSE(s.res<NetClient>().connecting);
  EXPECT_FALSE(s.res<NetClient>().connect_result);
  EXPECT_EQ(s.res<Session>().notice, "Connecting...");
}

TEST_F(JoinScreen, ConnectedMovesToLoginEvenAfterBack) {
  // "Back" and a completed connection in the same frame: Login wins.
  s.res<NetClient>().connected = true;
  // Pressed is set directly instead of through click, so that the button and the connected flag
  // are both waiting when the same frame runs. Back asks for Intro and the connection for Login,
  // and the two frames let the winning change take effect.
  s.set_interaction(s.button("Back"), Interaction::Pressed);
  s.frame(2);
  EXPECT_EQ(s.state(), AppState::Login);
  // The flag was set by hand with no connection behind it, so it is put back before the app is
  // torn down.
  s.res<NetClient>().connected = false;
}

TEST_F(JoinScreen, ReenteringShowsAnEmptyField) {
  s.type_into(ip(), "10.2.3.4");
  s.click("Back");
  s.click("Join Server");
  ASSERT_EQ(s.state(), AppState::JoinServer);
  // A count of one shows that the old field went away with its screen; a leftover could otherwise
  // be the one that ip() finds.
  EXPECT_EQ(s.count_with<IpField>(), 1u);
  EXPECT_EQ(s.field(ip()).value, "");
}

// Members are destroyed in reverse order: at the end of a test the peer goes before the app it was
// built on, and the temporary folder outlives both, so the options file stays inside it.
struct LoginFlow : ::testing::Test {
  InTempDir dir;
  std::unique_ptr<ScreensApp> s;
  std::unique_ptr<RecordingPeer> peer;

  // Session values are set before the first frame because the screen shows the server address and
  // decides from the creation flag whether to offer Create Account. A further call replaces both
  // app and peer, so a table case starts with an empty list of sent messages, but the temporary
  // folder is shared by the whole test.
  void open(Options options = {}, bool creation_open = true) {
    s = std::make_unique<ScreensApp>(AppState::Login, std::move(options));
    s->res<Session>().server_addr = "127.0.0.1:25000";
    s->res<Session>().account_creation_open = creation_open;
    peer = std::make_unique<RecordingPeer>(*s);
    peer->connect();
    s->frame();
  }
  engine::Entity account() { return s->first_with<AccountField>(); }
  engine::Entity password() { return s->first_with<PasswordField>(); }
  engine::Entity remember_row() {
    for (auto [e, a] : s->world().query<engine::Entity, const MenuAction&>())
      if (a == MenuAction::ToggleRemember) return e;
    return {};
  }
  // The dot stays in the tree whether remembering is on or off; its node's display value tells if
  // it is visible, so counting entities would not do. The Create Account button is handled the
  // same way.
  bool dot_shown() {
    return s->world().get<engine::Node>(s->first_with<RememberDot>())->display ==
           engine::Display::Flex;
  }
  bool create_shown() {
    return s->world().get<engine::Node>(s->first_with<CreateAccountButton>())->display ==
           engine::Display::Flex;
  }
};

TEST_F(LoginFlow, TreeInOrder) {
  open();
  EXPECT_EQ(
      texts_under(*s, s->first_with<MenuRoot>()),
      (std::vector<std::string>{"Login", "Server: 127.0.0.1:25000", "account name", "Remember Name",
                                "password", "Login", "Create Account", "Back", ""}));
  EXPECT_EQ(s->field(account()).max_len, 24u);
  EXPECT_EQ(s->field(password()).max_len, 32u);
  EXPECT_EQ(s->field(password()).kind, TextFieldKind::Password);
  EXPECT_FALSE(dot_shown());
  EXPECT_TRUE(create_shown());
}

TEST_F(LoginFlow, RequestsTable) {
  struct Case {
    const char* name;
    std::string account, password;
    std::vector<std::string> presses;  // button labels; "enter" and "numpad" for the keys
    std::vector<ClientMessage> want;
    std::string want_account;
  };
  using Login = ClientMessage::Login;
  using Create = ClientMessage::CreateAccount;
  // An empty name blocks a log-in, but an empty password does not, and account creation is sent
  // even with both fields empty. The session's account name follows what was sent: where no
  // request goes out it stays empty, although "ann" was typed in the keypad case.
  const std::vector<Case> cases = {
      {"Enter with empty password", "ann", "", {"enter"}, {Login{"ann", ""}}, "ann"},
      {"Login button", "ann", "pw", {"Login"}, {Login{"ann", "pw"}}, "ann"},
      {"Enter with empty name sends nothing", "", "pw", {"enter"}, {}, ""},
      {"Login with empty name sends nothing", "", "pw", {"Login"}, {}, ""},
      {"keypad Enter sends nothing", "ann", "pw", {"numpad"}, {}, ""},
      {"Login and Enter in one frame send one", "ann", "pw", {"both"}, {Login{"ann", "pw"}}, "ann"},
      {"Create with both empty", "", "", {"Create Account"}, {Create{"", ""}}, ""},
      {"Create with values", "bob", "secret", {"Create Account"}, {Create{"bob", "secret"}}, "bob"},
  };
  for (const auto& c : cases) {
    open();
    if (!c.account.empty()) s->type_into(account(), c.account);
    if (!c.password.empty()) s->type_into(password(), c.password);
    for (const auto& p : c.presses) {
      if (p == "enter") {
        s->tap(KeyCode::Enter, NamedKey::Enter);
      } else if (p == "numpad") {
        s->tap(KeyCode::NumpadEnter, NamedKey::Enter);
      } else if (p == "both") {
        // The key event is queued without running a frame, then the button is marked pressed, so
        // one frame sees both triggers and must still send a single request.
        s->key(KeyCode::Enter, NamedKey::Enter);
        s->set_interaction(s->button("Login"), Interaction::Pressed);
        s->frame();
      } else {
        s->click(p);
      }
    }
    EXPECT_EQ(peer->sent(), c.want) << c.name;
    EXPECT_EQ(s->res<Session>().account, c.want_account) << c.name;
    EXPECT_EQ(s->state(), AppState::Login) << c.name;
    // Remembering is off in the default options, so no request in the table may write the options
    // file. A file left by one case would also fail the following ones, since they share the
    // folder.
    EXPECT_FALSE(std::filesystem::exists(dir.options_file())) << c.name;
  }
}

TEST_F(LoginFlow, RememberedNameFillsTheField) {
  Options o;
  o.remember_name = true;
  o.saved_name = "carol";
  open(o);
  EXPECT_EQ(s->field(account()).value, "carol");
  EXPECT_EQ(s->field(account()).placeholder, "account name");
  // The placeholder is still stored beside the value, but the label must show the remembered name
  // in its place.
  EXPECT_EQ(s->label_of(account()), "carol");
  EXPECT_TRUE(dot_shown());
}

TEST_F(LoginFlow, RememberOnWithEmptySavedName) {
  Options o;
  o.remember_name = true;
  open(o);
  EXPECT_EQ(s->field(account()).value, "");
  EXPECT_TRUE(dot_shown());
}

TEST_F(LoginFlow, LoginWithRememberSavesTheName) {
  Options o;
  o.remember_name = true;
  open(o);
  s->type_into(account(), "dave");
  s->click("Login");
  EXPECT_EQ(s->res<Options>().saved_name, "dave");
  // Read back from disk as well as from the resource, because the name has to survive into the
  // next run.
  EXPECT_EQ(Options::load_from(dir.options_file()).saved_name, "dave");
}

TEST_F(LoginFlow, CreateWithRememberAndEmptyNameLeavesSavedName) {
  Options o;
  o.remember_name = true;
  o.saved_name = "erin";
  open(o);
  // Opening filled the field with "erin", so it is emptied directly in the component. The request
  // then carries an empty name, which must not overwrite the remembered one or cause a write.
  s->world().get_mut<TextField>(account())->value.clear();
  s->click("Create Account");
  EXPECT_EQ(s->res<Options>().saved_name, "erin");
  EXPECT_FALSE(std::filesystem::exists(dir.options_file()));
}

TEST_F(LoginFlow, ToggleOffAndOnWritesTwiceAndClearsTheName) {
  Options o;
  o.remember_name = true;
  o.saved_name = "fay";
  open(o);
  s->click(remember_row());
  EXPECT_FALSE(dot_shown());
  EXPECT_EQ(Options::load_from(dir.options_file()), s->res<Options>());
  // The first toggle has already written the file. Removing it makes the later existence check
  // prove that the second toggle writes too.
  std::filesystem::remove(dir.options_file());
  s->click(remember_row());
  EXPECT_TRUE(dot_shown());
  EXPECT_TRUE(std::filesystem::exists(dir.options_file()));
  EXPECT_TRUE(s->res<Options>().remember_name);
  // Turning the option off discards "fay", and turning it on again does not bring the name back; a
  // name is stored again at the next log-in or account creation that has one.
  EXPECT_EQ(s->res<Options>().saved_name, "");
  EXPECT_EQ(Options::load_from(dir.options_file()).saved_name, "");
}

TEST_F(LoginFlow, CreateButtonHiddenWhenServerClosesAccounts) {
  open({}, false);
  EXPECT_FALSE(create_shown());
  s->res<Session>().account_creation_open = true;
  // Visibility follows the session flag while the screen is open, so one frame is enough and the
  // screen need not be entered again.
  s->frame();
  EXPECT_TRUE(create_shown());
}

TEST_F(LoginFlow, BackSaysGoodbyeAndReturnsToJoin) {
  open();
  s->click("Back");
  EXPECT_EQ(peer->sent(), std::vector<ClientMessage>{ClientMessage::Logout{}});
  EXPECT_EQ(s->state(), AppState::JoinServer);
  EXPECT_FALSE(s->res<NetClient>().connected);
  // The socket is read in order: first the farewell frame, then the end of the stream. This shows
  // that the message reached the peer before the connection was closed, which the recorded list
  // alone would not.
  const auto goodbye = peer->peer.read_frame();
  ASSERT_TRUE(goodbye.has_value());
  EXPECT_TRUE(peer->peer.sees_end_of_stream());
}

TEST_F(LoginFlow, PasswordNeverShownInTheTree) {
  open();
  s->type_into(password(), "hunter2");
  // Searches all text in the world, not just the field's own label, and looks for the password as
  // a substring so that it is also caught inside a longer text.
  for (auto t : s->world().query<const engine::Text&>())
    EXPECT_EQ(t.text.find("hunter2"), std::string::npos);
}

// The overlay works alike over the character list and over the world.
struct PwOverlay : ::testing::TestWithParam<AppState> {
  std::unique_ptr<ScreensApp> s;
  std::unique_ptr<RecordingPeer> peer;
  void SetUp() override {
    s = std::make_unique<ScreensApp>(GetParam());
    // Entered before connecting, so the list request of the screen's entry is not recorded.
    s->frame();
    peer = std::make_unique<RecordingPeer>(*s);
    peer->connect();
    s->frame();
  }
  void open() {
    // Tests raise the flag alone; the overlay's systems must notice it and build the tree in the
    // frames that follow, before any field or button is looked up.
    s->res<HudFlags>().pw_change_open = true;
    s->frame(2);
  }
};

TEST_P(PwOverlay, FollowsTheFlag) {
  EXPECT_EQ(s->count_with<PwChangeRoot>(), 0u);
  open();
  ASSERT_EQ(s->count_with<PwChangeRoot>(), 1u);
  const engine::Entity root = s->first_with<PwChangeRoot>();
  // The root must carry both markers in either state, since the same tree serves the character
  // list and the world.
  EXPECT_TRUE(s->world().has<MenuRoot>(root));
  EXPECT_TRUE(s->world().has<GameEntity>(root));
  // Over the world a press on a field or a button must not reach what lies behind it.
  for (engine::Entity e : {s->first_with<PwOldField>(), s->first_with<PwNewField>(),
                           s->button("Submit"), s->button("Cancel")})
    EXPECT_TRUE(s->world().has<BlocksClicks>(e));
  EXPECT_EQ(texts_under(*s, root), (std::vector<std::string>{"Change Password", "current password",
                                                             "new password", "Submit", "Cancel"}));
  EXPECT_EQ(s->field(s->first_with<PwOldField>()).kind, TextFieldKind::Password);
  EXPECT_EQ(s->field(s->first_with<PwNewField>()).max_len, 32u);
  s->res<HudFlags>().pw_change_open = false;
  s->frame(2);
  EXPECT_EQ(s->count_with<PwChangeRoot>(), 0u);
}

TEST_P(PwOverlay, SubmitSendsBothFieldsAndStaysOpen) {
  open();
  s->type_into(s->first_with<PwOldField>(), "old");
  s->type_into(s->first_with<PwNewField>(), "new");
  s->click("Submit");
  // The inner parentheses keep the comma between the two passwords from being read as a separator
  // of macro arguments.
  EXPECT_EQ(peer->sent(),
            std::vector<ClientMessage>{(ClientMessage::ChangePassword{"old", "new"})});
  EXPECT_EQ(s->count_with<PwChangeRoot>(), 1u);
}

TEST_P(PwOverlay, SubmitWithEmptyFields) {
  open();
  s->click("Submit");
  // Unlike a log-in without a name, empty fields are not held back here; the request goes out as
  // it stands.
  EXPECT_EQ(peer->sent(), std::vector<ClientMessage>{(ClientMessage::ChangePassword{"", ""})});
}

TEST_P(PwOverlay, CancelClearsFlagAndFocus) {
  open();
  // Focus is given first, so that finding it empty after Cancel means something. TextFocus names
  // an entity, and that field is destroyed with the overlay.
  s->click(s->first_with<PwOldField>());
  ASSERT_TRUE(s->res<TextFocus>().entity.has_value());
  s->click("Cancel");
  EXPECT_FALSE(s->res<HudFlags>().pw_change_open);
  EXPECT_FALSE(s->res<TextFocus>().entity.has_value());
  // Typing after the close must neither bring the overlay back nor send anything.
  s->type("x");
  s->frame(2);
  EXPECT_EQ(s->count_with<PwChangeRoot>(), 0u);
  EXPECT_TRUE(peer->sent().empty());
}

TEST_P(PwOverlay, LeavingCharactersClosesIt) {
  if (GetParam() != AppState::Characters) GTEST_SKIP() << "the world's tear-down takes it";
  open();
  // The change is only requested here and happens in the next frame, by which time both the flag
  // and the tree must be gone. Two more frames then show that the overlay is not rebuilt, as it
  // would be if the flag had stayed set.
  s->world().resource_mut<engine::NextState<AppState>>()->set(AppState::Intro);
  s->frame();
  EXPECT_FALSE(s->res<HudFlags>().pw_change_open);
  EXPECT_EQ(s->count_with<PwChangeRoot>(), 0u);
  s->frame(2);
  EXPECT_EQ(s->count_with<PwChangeRoot>(), 0u);
}

// Names the instances after their state, so a failure report reads as a state and not as an index.
// Test names must be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(States, PwOverlay, ::testing::Values(AppState::Characters, AppState::Game),
                         [](const auto& info) { return std::string(app_state_name(info.param)); });

// From the intro to a sent log-in with the real network client against a scripted peer.
TEST(ScreenRoad, IntroToLoginRequest) {
  InTempDir dir;
  ScreensApp s;
  // This test adds the polling system itself, since here a real connection has to be carried
  // through to its result; the other tests set the client's fields by hand or hold the worker.
  s.app.add_systems(engine::Update, engine::system(net_poll_system));
  testing::LoopbackPeer peer;
  s.frame();
  s.click("Join Server");
  ASSERT_EQ(s.state(), AppState::JoinServer);
  s.type_into(s.first_with<IpField>(), peer.address());
  s.click("Connect");
  // The peer's address already has a port, so it must come through without the default one
  // appended.
  EXPECT_EQ(s.res<Session>().server_addr, peer.address());
  peer.accept();
  // The connection completes in real time, so frames alone could run out too soon. A millisecond's
  // sleep per round gives it at least two seconds over 2000 rounds, and the limit makes a failed
  // attempt end in a test failure and not a hang.
  for (int i = 0; i < 2000 && s.state() != AppState::Login; ++i) {
    s.frame();
    usleep(1000);
  }
  ASSERT_EQ(s.state(), AppState::Login);
  ASSERT_TRUE(s.res<NetClient>().connected);
  s.type_into(s.first_with<AccountField>(), "gina");
  // The ä checks that text outside ASCII passes from the password field through encoding to the
  // peer unchanged, where the address field would have dropped it.
  s.type_into(s.first_with<PasswordField>(), "pässword");
  s.tap(KeyCode::Enter, NamedKey::Enter);
  // The first frame the peer receives must already be the log-in, so this also fails if anything
  // else is sent before it.
  const auto frame = peer.read_frame();
  ASSERT_TRUE(frame.has_value());
  const auto msg = quorvel::testsupport::deserialize_client(*frame);
  ASSERT_TRUE(msg.ok());
  EXPECT_EQ(msg.value(), ClientMessage(ClientMessage::Login{"gina", "pässword"}));
}

}  // namespace
}  // namespace client
