// The pause menu: the overlay follows its flag, swallows world clicks, and each button acts.

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/hud/pause.hpp"
#include "client/world/scene.hpp"
#include "client/world/ui_hovered.hpp"
#include "hud_fixture.hpp"
#include "support/net_recorder.hpp"

namespace client {
namespace {

using engine::Interaction;
using quorvel::ClientMessage;
using testing::HudApp;

// A HUD app already in the game state with the menu closed. The recorder starts unattached; a test
// that wants to see sent messages attaches it itself.
struct PauseMenu : ::testing::Test {
  HudApp h;
  testing::NetRecorder recorder;

  void SetUp() override {
    h.app.init_resource<SettingsReturn>();
    h.add_hud();
    h.go(AppState::Game);
  }
  // Sets only the flag; the frame that follows lets the HUD build the overlay, so buttons can be
  // looked up right after this call.
  void open() {
    h.res<HudFlags>().pause_open = true;
    h.frame();
  }
  AppState state() { return h.world().resource<engine::State<AppState>>()->get(); }
  // Finds a button by its action. A miss is recorded as a failure but does not stop the test, and
  // the caller gets a default entity back.
  engine::Entity button(PauseAction want) {
    for (auto [e, action] : h.world().query<engine::Entity, const PauseAction&>())
      if (action == want) return e;
    ADD_FAILURE() << "no pause button";
    return engine::Entity{};
  }
  // Pressed in one frame; the state change it asks for happens in the next.
  void press(PauseAction action) {
    h.set_interaction(button(action), Interaction::Pressed);
    h.frame(2);
  }
};

TEST_F(PauseMenu, OverlayFollowsTheFlagWithItsFiveButtonsInOrder) {
  EXPECT_EQ(h.count<PauseRoot>(), 0u);
  open();
  ASSERT_EQ(h.count<PauseRoot>(), 1u);
  const engine::Entity root = h.first_with<PauseRoot>();
  EXPECT_TRUE(h.world().has<GameEntity>(root));
  std::vector<std::string> labels;
  std::vector<PauseAction> actions;
  // Relies on the layout of the overlay: every direct child of the root is a button carrying an
  // action, and the first child of a button is its text. Child order is the order being checked.
  for (engine::Entity b : *h.world().get<engine::Children>(root)) {
    actions.push_back(*h.world().get<PauseAction>(b));
    labels.push_back(
        h.world().get<engine::Text>(*h.world().get<engine::Children>(b)->begin())->text);
  }
  EXPECT_EQ(labels,
            (std::vector<std::string>{"Resume", "Characters", "Settings", "Log Out", "Quit Game"}));
  EXPECT_EQ(actions, (std::vector<PauseAction>{PauseAction::Resume, PauseAction::Characters,
                                               PauseAction::Settings, PauseAction::LogOut,
                                               PauseAction::QuitGame}));
  h.frame(3);
  EXPECT_EQ(h.count<PauseRoot>(), 1u) << "an open menu is not rebuilt";
  h.res<HudFlags>().pause_open = false;
  h.frame();
  EXPECT_EQ(h.count<PauseRoot>(), 0u);
  // The buttons must go together with the root and not stay behind as loose entities.
  EXPECT_EQ(h.count<PauseAction>(), 0u);
}

// A press on a pause button also hovers whatever lies behind it; the overlay must make world
// picking and house placement ignore it.
TEST_F(PauseMenu, PointerOverTheOverlayOrAButtonSwallowsWorldClicks) {
  open();
  h.frame();
  // The baseline: an open menu with the pointer elsewhere does not count as hovered, so the checks
  // below are caused by the interactions they set.
  EXPECT_FALSE(h.res<UiHovered>().hovered);
  h.set_interaction(h.first_with<PauseRoot>(), Interaction::Hovered);
  h.frame();
  EXPECT_TRUE(h.res<UiHovered>().hovered);
  // Clears the overlay first, so that only the pressed button can account for the next result.
  h.set_interaction(h.first_with<PauseRoot>(), Interaction::None);
  h.set_interaction(button(PauseAction::Settings), Interaction::Pressed);
  h.frame();
  EXPECT_TRUE(h.res<UiHovered>().hovered);
}

// Walks each button through a fresh app, with and without a connection where that matters.
// Offline, the state change or exit must still happen and only the message is left out.
TEST(PauseMenuButtons, EachActs) {
  struct Case {
    const char* name;
    PauseAction action;
    bool connected;
    AppState want_state;
    std::vector<ClientMessage> want_sent;
    // Empty means the app must keep running; otherwise it holds the exit code.
    std::optional<int> want_exit;
  };
  const std::vector<Case> cases = {
      {"resume", PauseAction::Resume, true, AppState::Game, {}, std::nullopt},
      {"characters",
       PauseAction::Characters,
       true,
       AppState::Characters,
       {ClientMessage::LeaveWorld{}},
       std::nullopt},
      {"characters offline",
       PauseAction::Characters,
       false,
       AppState::Characters,
       {},
       std::nullopt},
      {"settings", PauseAction::Settings, true, AppState::Settings, {}, std::nullopt},
      {"log out",
       PauseAction::LogOut,
       true,
       AppState::Intro,
       {ClientMessage::Logout{}},
       std::nullopt},
      {"log out offline", PauseAction::LogOut, false, AppState::Intro, {}, std::nullopt},
      {"quit", PauseAction::QuitGame, true, AppState::Game, {ClientMessage::Logout{}}, 0},
      {"quit offline", PauseAction::QuitGame, false, AppState::Game, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One app per case, since a press may change the state, drop the connection or ask for exit,
    // and none of that may leak into the next case.
    HudApp app;
    app.app.init_resource<SettingsReturn>();
    app.add_hud();
    app.go(AppState::Game);
    testing::NetRecorder rec;
    if (c.connected) {
      rec.attach(app.res<NetClient>());
      // A fatal assertion inside the helper only leaves the helper, so the test has to check for
      // it and stop here.
      if (HasFatalFailure()) return;
    }
    app.res<HudFlags>().pause_open = true;
    app.frame();
    engine::Entity b{};
    for (auto [e, action] : app.world().query<engine::Entity, const PauseAction&>())
      if (action == c.action) b = e;
    app.set_interaction(b, Interaction::Pressed);
    // The first frame handles the press and the second carries out the state change it asked for.
    app.frame(2);

    EXPECT_EQ(app.world().resource<engine::State<AppState>>()->get(), c.want_state);
    EXPECT_EQ(rec.sent(), c.want_sent);
    const auto exit = app.app.should_exit();
    EXPECT_EQ(exit.has_value(), c.want_exit.has_value());
    // Whether both are set was compared above; this guard keeps a mismatch there from
    // dereferencing an empty optional.
    if (exit && c.want_exit) {
      EXPECT_EQ(exit->code, *c.want_exit);
    }
    // Only "Resume" and "Settings" close the menu themselves; leaving the world resets the rest.
    if (c.action == PauseAction::Resume) {
      EXPECT_FALSE(app.res<HudFlags>().pause_open);
    }
    // Quitting asks the app to exit without leaving the game state, so nothing resets the flag.
    if (c.action == PauseAction::QuitGame) {
      EXPECT_TRUE(app.res<HudFlags>().pause_open);
    }
    if (c.action == PauseAction::Settings) {
      // The state to go back to is stored, and the menu is closed so that it is not still open on
      // return.
      EXPECT_EQ(app.res<SettingsReturn>().state, AppState::Game);
      EXPECT_FALSE(app.res<HudFlags>().pause_open);
    }
    if (c.action == PauseAction::LogOut) {
      // Logging out also ends the connection, after the Logout message has been sent; in the
      // offline case it was never up.
      EXPECT_FALSE(app.res<NetClient>().connected);
    }
  }
}

TEST_F(PauseMenu, AButtonActsOnceWhileHeld) {
  recorder.attach(h.res<NetClient>());
  open();
  h.set_interaction(button(PauseAction::QuitGame), Interaction::Pressed);
  // The button stays pressed for three frames, and quitting keeps both state and menu in place, so
  // it is there to fire again on each of them. Exactly one Logout shows that only the change to
  // pressed counts.
  h.frame(3);
  EXPECT_EQ(recorder.sent(), std::vector<ClientMessage>{ClientMessage::Logout{}});
}

}  // namespace
}  // namespace client
