#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "client/app/client_app.hpp"
#include "client/core/dispatch.hpp"
#include "client/frontend/join/join_server.hpp"
#include "engine/input/input.hpp"
#include "quorvel/testsupport/mirror.hpp"
#include "support/client_core_fixture.hpp"
#include "support/loopback_peer.hpp"

namespace client {
namespace {

using quorvel::ServerMessage;
using testing::frame;
using testing::LoopbackPeer;

// Changes that a reader of the dispatcher's resources sees, frame by frame.
struct Seen {
  int chat_log_changes = 0;
  int world_changes = 0;
  int session_changes = 0;
};

void watch(engine::Res<ChatLog> chat, engine::Res<WorldState> world, engine::Res<Session> session,
           engine::ResMut<Seen> seen) {
  seen->chat_log_changes += chat.is_changed();
  seen->world_changes += world.is_changed();
  seen->session_changes += session.is_changed();
}

class ClientApp : public testing::ClientCoreTest {
 protected:
  void SetUp() override {
    add_core();
    app.init_resource<Seen>();
    app.add_systems(engine::Update, engine::system(watch).after(dispatch_net));
  }

  void send(LoopbackPeer& peer, const ServerMessage& m) {
    peer.write(frame(quorvel::testsupport::serialize_server(m)));
  }
};

TEST_F(ClientApp, StartsInIntroWithEveryClientWideResource) {
  app.update();
  EXPECT_EQ(state(), AppState::Intro);
  const engine::World& w = app.world();
  EXPECT_TRUE(w.contains_resource<NetClient>());
  EXPECT_TRUE(w.contains_resource<Session>());
  EXPECT_TRUE(w.contains_resource<SettingsReturn>());
  EXPECT_TRUE(w.contains_resource<WorldState>());
  EXPECT_TRUE(w.contains_resource<PlayerData>());
  EXPECT_TRUE(w.contains_resource<CurrentTarget>());
  EXPECT_TRUE(w.contains_resource<GatherProgress>());
  EXPECT_TRUE(w.contains_resource<DepletedNodes>());
  EXPECT_TRUE(w.contains_resource<TextFocus>());
  EXPECT_TRUE(w.contains_resource<AdminAccounts>());
  EXPECT_TRUE(w.contains_resource<HudFlags>());
  EXPECT_TRUE(w.contains_resource<ChatLog>());
  EXPECT_TRUE(w.contains_resource<ChatExtras>());
  EXPECT_TRUE(w.contains_resource<VendorShop>());
  EXPECT_TRUE(w.contains_resource<CorpseLootState>());
  EXPECT_TRUE(w.contains_resource<HouseChestState>());
  EXPECT_TRUE(w.contains_resource<SelectedHouse>());
  EXPECT_TRUE(w.contains_resource<engine::Messages<FxEvent>>());
  EXPECT_EQ(w.resource<Options>()->frame_limit, 1000u);
}

TEST_F(ClientApp, ConnectsLogsInAndFallsBackWhenTheServerGoes) {
  LoopbackPeer peer;
  app.update();
  go_to(AppState::JoinServer);
  net().connect(peer.address());
  peer.accept();
  ASSERT_TRUE(update_until([&] { return net().connected; }));

  send(peer, ServerMessage::ConnectOk{"0.19.0", true});
  ASSERT_TRUE(update_until([&] { return session().notice == "Connected."; }));
  EXPECT_TRUE(session().account_creation_open);

  go_to(AppState::Login);
  send(peer, ServerMessage::LoginOk{{}, false, 3});
  ASSERT_TRUE(update_until([&] { return state() == AppState::Characters; }));
  EXPECT_EQ(session().max_characters, 3u);

  peer.close();
  ASSERT_TRUE(update_until([&] { return state() == AppState::JoinServer; }));
  EXPECT_EQ(session().notice, "Disconnected: Connection lost");
}

void nothing() {}

// A server that answers the connection with bytes that are no frame. When the join screen runs
// before the poll, it sees the connection up and asks for the login screen in the very frame in
// which the poll finds the bytes: the client must still go back to the server choice, not show a
// login screen without a connection.
TEST_F(ClientApp, AProtocolErrorRightAfterConnectingTakesTheLostConnectionRoad) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    const char* error;
  };
  const Case cases[] = {
      {"2 GiB header", {0x80, 0x00, 0x00, 0x00, 1, 2, 3}, "Protocol error: frame length over cap"},
      {"garbage",
       {0x00, 0x00, 0x00, 0x03, 0xFF, 0xFF, 0xFF},
       "Protocol error: undecodable frame (3 B): "},
  };
  app.add_plugin(engine::InputPlugin{});  // the join screen reads the keys
  // Nothing orders the two; this puts the join screen first.
  app.add_systems(engine::Update,
                  engine::system(nothing).after(update_join_server).before(net_poll_system));
  app.update();
  go_to(AppState::JoinServer);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LoopbackPeer peer;
    net().connect(peer.address());
    peer.accept();
    peer.write(c.bytes);  // there before the client's first read
    ASSERT_TRUE(update_until(
        [&] { return !session().notice.empty() && session().notice != "Connecting..."; }));
    for (int i = 0; i < 3; ++i) app.update();
    EXPECT_EQ(state(), AppState::JoinServer);
    EXPECT_NE(session().notice.find(c.error), std::string::npos) << session().notice;
    EXPECT_FALSE(net().connected);
    session().notice.clear();
  }
}

TEST_F(ClientApp, QuietFramesLeaveTheResourcesUnchanged) {
  app.update();  // a first run sees everything as changed
  const Seen before = *app.world().resource<Seen>();
  for (int i = 0; i < 3; ++i) app.update();
  const Seen after = *app.world().resource<Seen>();
  EXPECT_EQ(after.chat_log_changes, before.chat_log_changes);
  EXPECT_EQ(after.world_changes, before.world_changes);
  EXPECT_EQ(after.session_changes, before.session_changes);
}

TEST_F(ClientApp, GatheringBelongsToOneStay) {
  app.update();
  const auto gathering = [&] { return app.world().resource_mut<GatherProgress>(); };
  gathering()->started = std::chrono::steady_clock::now();  // arrived before the world
  go_to(AppState::Game);
  EXPECT_FALSE(gathering()->started);
  gathering()->started = std::chrono::steady_clock::now();
  gathering()->duration_secs = 3.0f;
  go_to(AppState::Characters);
  EXPECT_FALSE(gathering()->started);
  EXPECT_EQ(gathering()->duration_secs, 0.0f);
}

}  // namespace
}  // namespace client
