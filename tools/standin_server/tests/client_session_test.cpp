// The client's own network client and dispatcher against the stand-in server over loopback: the
// road a player takes from connecting to walking in the world, with the screens' requests sent by
// hand where a screen would send them.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "client/core/dispatch.hpp"
#include "server_loop.hpp"

namespace quorvel::standin {
namespace {

using namespace std::chrono_literals;
using client::AppState;

// Every resource the dispatcher touches, and the application state it moves.
struct ClientSide {
  client::NetClient net;
  client::Session session;
  client::WorldState world;
  client::PlayerData player;
  client::ChatLog chat_log;
  client::ChatExtras chat_extras;
  client::GatherProgress gather;
  client::DepletedNodes depleted;
  client::TextFocus text_focus;
  client::HudFlags hud;
  client::AdminAccounts admin_accounts;
  client::VendorShop vendor;
  client::CorpseLootState corpse;
  client::HouseChestState house_chest;
  AppState state = AppState::JoinServer;

  // One frame: the network poll, then the dispatcher; a requested state takes effect after it.
  void frame() {
    net.poll();
    using client::Target;
    client::DispatchContext ctx{Target(net),    Target(session),        Target(world),
                                Target(player), Target(chat_log),       Target(chat_extras),
                                Target(gather), Target(depleted),       Target(text_focus),
                                Target(hud),    Target(admin_accounts), Target(vendor),
                                Target(corpse), Target(house_chest)};
    ctx.current = state;
    client::dispatch_frame(ctx);
    if (ctx.next) state = *ctx.next;
  }

  // Runs frames about 100 times a second until `done` holds, for at most five seconds.
  template <class Pred>
  bool frames_until(Pred done) {
    for (int i = 0; i < 500; ++i) {
      frame();
      if (done()) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }
};

class ClientSession : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = ServerLoop::open(0, [](std::string_view) {});
    ASSERT_EQ(opened.index(), 0u);
    server_ = std::move(std::get<0>(opened));
    thread_ = std::thread([this] { server_->run(stop_, 60s); });
  }
  void TearDown() override { stop_server(); }
  void stop_server() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    server_.reset();
  }
  // Connects as the join screen does and moves on to the login screen once connected.
  void connect(ClientSide& c) {
    c.net.connect("127.0.0.1:" + std::to_string(server_->port()));
    ASSERT_TRUE(c.frames_until([&] { return c.net.connected; }));
    c.state = AppState::Login;
    ASSERT_TRUE(c.frames_until([&] { return c.session.notice == "Connected."; }));
    EXPECT_TRUE(c.session.account_creation_open);
  }

  std::unique_ptr<ServerLoop> server_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST_F(ClientSession, FromConnectingToWalkingAndChattingInTheWorld) {
  ClientSide c;
  connect(c);

  c.session.account = "Ana";  // the login screen keeps the name it sends
  c.net.send(ClientMessage::CreateAccount{"Ana", "pw"});
  ASSERT_TRUE(c.frames_until([&] { return c.state == AppState::Characters; }));
  EXPECT_TRUE(c.session.characters.empty());
  EXPECT_EQ(c.session.max_characters, 3u);

  c.net.send(ClientMessage::ListCharacters{});  // the character list screen, on entry
  ASSERT_TRUE(c.frames_until([&] { return !c.session.unlocked_classes.empty(); }));
  EXPECT_EQ(c.session.unlocked_classes, (std::vector<std::string>{"Warrior", "Priest"}));

  c.state = AppState::CreateCharacter;
  c.net.send(ClientMessage::CreateCharacter{"Rogue1", "Rogue", c.session.create_look});
  ASSERT_TRUE(c.frames_until([&] { return !c.session.notice.empty(); }));
  EXPECT_NE(c.session.notice.find("Rogue"), std::string::npos) << c.session.notice;
  EXPECT_EQ(c.state, AppState::CreateCharacter);

  c.net.send(ClientMessage::CreateCharacter{"Bjorn", "Priest", c.session.create_look});
  // The dispatcher asks for the list again and returns to the character list.
  ASSERT_TRUE(c.frames_until(
      [&] { return c.state == AppState::Characters && c.session.characters.size() == 1; }));
  EXPECT_EQ(c.session.characters[0].name, "Bjorn");
  EXPECT_EQ(c.session.characters[0].class_name, "Priest");

  c.session.character = "Bjorn";  // the character list screen keeps the name it selects
  c.net.send(ClientMessage::SelectCharacter{"Bjorn"});
  ASSERT_TRUE(c.frames_until([&] { return c.state == AppState::Game; }));
  ASSERT_TRUE(c.frames_until([&] { return c.world.received && c.player.received; }));
  ASSERT_TRUE(c.player.inventory.has_value());
  EXPECT_GT(c.player.coins, 0);
  // The client finds itself under its own key.
  ASSERT_EQ(c.world.snapshot.characters.count(c.session.char_key()), 1u) << c.session.char_key();

  // Partial snapshots follow; the houses and the chest of the full one are kept.
  const auto rev = c.world.rev;
  ASSERT_TRUE(c.frames_until([&] { return c.world.rev >= rev + 3; }));
  EXPECT_EQ(c.world.snapshot.houses.size(), 2u);
  EXPECT_TRUE(c.world.snapshot.chest.has_value());

  c.net.send(ClientMessage::Chat{"hello island"});
  ASSERT_TRUE(c.frames_until([&] {
    return !c.chat_log.entries.empty() && c.chat_log.entries.back().text == "hello island";
  }));
  EXPECT_EQ(c.chat_log.entries.back().sender, "Bjorn");

  const float x0 = c.world.snapshot.characters.at(c.session.char_key()).position.x;
  c.net.send(ClientMessage::Move{{1.0f, 0.0f}});
  ASSERT_TRUE(c.frames_until(
      [&] { return c.world.snapshot.characters.at(c.session.char_key()).position.x > x0 + 1.0f; }));
}

TEST_F(ClientSession, RefusalsReachTheNoticeLineAndALostServerReturnsToTheServerChoice) {
  ClientSide c;
  connect(c);
  c.net.send(ClientMessage::Login{"nobody", "pw"});
  ASSERT_TRUE(c.frames_until([&] { return c.session.notice != "Connected."; }));
  EXPECT_EQ(c.session.notice, "Wrong account name or password.");
  EXPECT_EQ(c.state, AppState::Login);

  stop_server();
  ASSERT_TRUE(c.frames_until([&] { return c.state == AppState::JoinServer; }));
  EXPECT_EQ(c.session.notice, "Disconnected: Connection lost");
  EXPECT_FALSE(c.net.connected);
}

}  // namespace
}  // namespace quorvel::standin
