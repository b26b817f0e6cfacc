// The character screens in the headless client core against a scripted server: the replies the
// dispatcher applies and the requests the screens send, from log-in to choosing a character,
// creating one (refused, then accepted) and deleting one.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "client/app/client_app.hpp"
#include "client/frontend/characters/characters.hpp"
#include "client/frontend/characters/preview_stage.hpp"
#include "client/frontend/create_character/create_character.hpp"
#include "client/frontend/widgets/widgets.hpp"
#include "engine/asset/assets.hpp"
#include "engine/time/time.hpp"
#include "quorvel/testsupport/mirror.hpp"
#include "support/client_core_fixture.hpp"
#include "support/loopback_peer.hpp"
#include "support/ui_lookup.hpp"

namespace client {
namespace {

using engine::Interaction;
using quorvel::CharacterSummary;
using quorvel::ClientMessage;
using quorvel::ServerMessage;
using testing::LoopbackPeer;

// Each test plays the server's side of a loopback connection: it writes a message, runs frames
// until the client's resources or state show the effect, and reads back what the client sent.
// Requests come off the stream in the order they were sent, so a test must take one before it can
// see the next. Button presses bypass the pointer and go straight into the Interaction components.
// A counting system at the end of the frame lets the last test tell whether the screens touch
// Session while idle.
CharacterSummary summary(std::string name, std::string class_name) {
  CharacterSummary c;
  c.name = std::move(name);
  c.class_name = std::move(class_name);
  c.level = 1;
  c.look.body = "m";
  return c;
}

// A running total that is never reset, so a test compares two readings instead of expecting a
// fixed number.
struct Changes {
  int session = 0;
};

// Adds 0 or 1 per run, so several writes to Session within one frame still count once.
void count_session_changes(engine::Res<Session> session, engine::ResMut<Changes> changes) {
  changes->session += session.is_changed();
}

class CharacterFlow : public testing::ClientCoreTest {
 protected:
  void SetUp() override {
    add_core_with_fixed_frames();
    app.init_resource<Changes>();
    app.add_systems(engine::Last, engine::system(count_session_changes));
    app.update();
    net().connect(peer.address());
    peer.accept();
    // The connection completes during later frames, hence the wait. A fatal failure here keeps the
    // test body from running without a connection.
    ASSERT_TRUE(update_until([&] { return net().connected; }));
    go_to(AppState::Login);
  }

  // Only puts the bytes on the socket. The client applies them in a later frame, so callers wait
  // with update_until before checking the result.
  void reply(const ServerMessage& m) {
    peer.write(testing::frame(quorvel::testsupport::serialize_server(m)));
  }
  // The next request the client sent, as the server reads it.
  ClientMessage request() {
    const auto payload = peer.read_frame();
    EXPECT_TRUE(payload.has_value());
    // A missing frame is already recorded as a failure; returning a default message avoids
    // dereferencing the empty optional, and the caller's comparison then fails too.
    if (!payload) return ClientMessage{};
    auto decoded = quorvel::testsupport::deserialize_client(*payload);
    EXPECT_TRUE(decoded.ok());
    return decoded ? decoded.value() : ClientMessage{};
  }

  // Presses a node in one frame and lets it go in the next, as the pointer would.
  void press(engine::Entity e) {
    ASSERT_TRUE(app.world().alive(e));
    *app.world().get_mut<Interaction>(e) = Interaction::Pressed;
    app.update();
    // The first frame may have removed the node, for instance by leaving its screen, so the
    // component is fetched again and a null result is skipped.
    if (auto* i = app.world().get_mut<Interaction>(e)) *i = Interaction::Hovered;
    app.update();
  }
  engine::Entity button(std::string_view label) {
    return testing::button_labelled(app.world(), label);
  }
  engine::Entity row(std::size_t index) {
    for (auto [e, r] : app.world().query<engine::Entity, const CharacterRow&>())
      if (r.index == index) return e;
    ADD_FAILURE() << "no row " << index;
    return {};
  }
  // Counts the row entities in the world, not the session's list, so waiting on it also shows that
  // the screen has rebuilt its rows.
  std::size_t row_count() { return app.world().query<const CharacterRow&>().count(); }
  // Replaces the field's whole value without key events, so a second call does not append to the
  // first name.
  void type_name(std::string_view text) {
    for (auto [e, f] : app.world().query<engine::Entity, TextField&, engine::With<CharNameField>>())
      f->value = text;
  }

  // The list must hold at least one character, or the wait for a row can't succeed. It also takes
  // the list request sent on entry, leaving the stream clear for the test's own requests.
  void log_in(std::vector<CharacterSummary> list) {
    reply(ServerMessage::LoginOk{std::move(list), false, 4});
    ASSERT_TRUE(update_until([&] { return state() == AppState::Characters && row_count() > 0; }));
    EXPECT_EQ(request(), ClientMessage{ClientMessage::ListCharacters{}});
  }

  LoopbackPeer peer;
};

TEST_F(CharacterFlow, LogInListChooseAndEnter) {
  log_in({summary("Alba", "Warrior"), summary("Bren", "Rogue")});
  EXPECT_EQ(row_count(), 2u);
  reply(ServerMessage::CharacterList{
      {summary("Alba", "Warrior"), summary("Bren", "Rogue"), summary("Cato", "Priest")},
      4,
      {"Priest"}});
  ASSERT_TRUE(update_until([&] { return row_count() == 3; }));
  EXPECT_EQ(session().unlocked_classes, std::vector<std::string>{"Priest"});

  // Rows count from 0, so row 1 of Alba, Bren, Cato is Bren.
  press(row(1));
  press(button("Join Server"));
  EXPECT_EQ(request(), ClientMessage{ClientMessage::SelectCharacter{"Bren"}});
  EXPECT_EQ(state(), AppState::Characters) << "only the server's acceptance enters the world";
  reply(ServerMessage::SelectCharacterOk{});
  ASSERT_TRUE(update_until([&] { return state() == AppState::Game; }));
  EXPECT_EQ(session().character, "Bren");
  EXPECT_EQ(app.world().query<const CharPreviewEntity&>().count(), 0u)
      << "the stage left with the screen";
}

TEST_F(CharacterFlow, CreateRefusedThenAccepted) {
  log_in({summary("Alba", "Warrior")});
  reply(ServerMessage::CharacterList{{summary("Alba", "Warrior")}, 4, {"Priest"}});
  // Both lists hold one character, so the row count can't tell whether the second has arrived; the
  // unlocked classes can.
  ASSERT_TRUE(update_until([&] { return !session().unlocked_classes.empty(); }));
  press(button("Create New"));
  ASSERT_EQ(state(), AppState::CreateCharacter);
  app.update();

  for (auto [e, b] : app.world().query<engine::Entity, const ClassButton&>())
    if (b.class_name == "Priest") press(e);
  type_name("Alba");
  press(button("Create"));
  // The test touches no look control, so this is the screen's default look. The second request
  // must carry it and Priest again, although only the name was retyped after the refusal.
  quorvel::CharLook look{"m", "", "", "", {1, 1, 1}, {1, 1, 1}};
  EXPECT_EQ(request(), ClientMessage{(ClientMessage::CreateCharacter{"Alba", "Priest", look})});
  reply(ServerMessage::CreateCharacterFail{"That name is taken."});
  ASSERT_TRUE(update_until([&] { return session().notice == "That name is taken."; }));
  EXPECT_EQ(state(), AppState::CreateCharacter);

  type_name("Cato");
  press(button("Create"));
  EXPECT_EQ(request(), ClientMessage{(ClientMessage::CreateCharacter{"Cato", "Priest", look})});
  reply(ServerMessage::CreateCharacterOk{});
  ASSERT_TRUE(update_until([&] { return state() == AppState::Characters; }));
  // The dispatcher asks for the list, and so does the list screen on entry.
  EXPECT_EQ(request(), ClientMessage{ClientMessage::ListCharacters{}});
  EXPECT_EQ(request(), ClientMessage{ClientMessage::ListCharacters{}});
  reply(ServerMessage::CharacterList{
      {summary("Alba", "Warrior"), summary("Cato", "Priest")}, 4, {"Priest"}});
  ASSERT_TRUE(update_until([&] { return row_count() == 2; }));
  EXPECT_EQ(session().create_class, "Priest") << "the choices stay for the next visit";
}

TEST_F(CharacterFlow, DeleteThenTheServersNewList) {
  log_in({summary("Alba", "Warrior"), summary("Bren", "Rogue"), summary("Cato", "Priest")});
  press(row(0));
  press(button("Delete Selected"));
  EXPECT_EQ(request(), ClientMessage{ClientMessage::DeleteCharacter{"Alba"}});
  EXPECT_EQ(row_count(), 3u) << "nothing changes before the server answers";
  reply(ServerMessage::DeleteCharacterOk{});
  reply(ServerMessage::CharacterList{{summary("Bren", "Rogue"), summary("Cato", "Priest")}, 4, {}});
  // The two replies arrive in order, so once the shorter list shows, the deletion notice has been
  // applied as well.
  ASSERT_TRUE(update_until([&] { return row_count() == 2; }));
  EXPECT_EQ(session().notice, "Character deleted");
  // The selection is a row index: it now names the character that moved up into row 0.
  EXPECT_EQ(session().selected, 0);
  ASSERT_TRUE(selected_character(session()) != nullptr);
  EXPECT_EQ(selected_character(session())->name, "Bren");
}

TEST_F(CharacterFlow, IdleScreensLeaveTheSessionUnchanged) {
  log_in({summary("Alba", "Warrior")});
  // Lets changes left over from the log-in be counted before the first reading.
  app.update();
  const int before = app.world().resource<Changes>()->session;
  for (int i = 0; i < 5; ++i) app.update();
  // With a reading of 7 before, five quiet frames must leave 7; a screen that wrote to Session
  // every frame would make it 12.
  EXPECT_EQ(app.world().resource<Changes>()->session, before) << "character list";

  press(button("Create New"));
  app.update();
  // Read after the switch, so that what entering the creation screen writes is not held against
  // its idle frames.
  const int on_create = app.world().resource<Changes>()->session;
  for (int i = 0; i < 5; ++i) app.update();
  EXPECT_EQ(app.world().resource<Changes>()->session, on_create) << "creation screen";
}

}  // namespace
}  // namespace client
