// The run log of the headless client core on the road from the server choice into the world and
// back out when the server goes: every screen passed, the connection, a refusal with its reason,
// entering and leaving the world, in the order they happened.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/core/run_story.hpp"
#include "engine/asset/assets.hpp"
#include "engine/time/time.hpp"
#include "quorvel/testsupport/mirror.hpp"
#include "support/client_core_fixture.hpp"
#include "support/log_capture.hpp"
#include "support/loopback_peer.hpp"

namespace client {
namespace {

using quorvel::ServerMessage;
using testing::LoopbackPeer;

// The first line holding each part, in order; what is missing or out of order, for the message.
std::string story_gaps(const std::vector<testing::LogCapture::Line>& lines,
                       const std::vector<std::string>& parts) {
  std::string gaps;
  std::size_t at = 0;
  for (const std::string& part : parts) {
    std::size_t i = at;
    while (i < lines.size() && lines[i].text.find(part) == std::string::npos) ++i;
    if (i == lines.size()) {
      gaps += "missing after line " + std::to_string(at) + ": " + part + "\n";
      continue;
    }
    at = i + 1;
  }
  if (gaps.empty()) return gaps;
  gaps += "the log:\n";
  for (const auto& l : lines) gaps += "  " + l.text + "\n";
  return gaps;
}

class RunStory : public testing::ClientCoreTest {
 protected:
  void SetUp() override { add_core_with_fixed_frames(); }
  void reply(const ServerMessage& m) {
    peer.write(testing::frame(quorvel::testsupport::serialize_server(m)));
  }

  LoopbackPeer peer;
};

TEST_F(RunStory, TheRoadIntoTheWorldAndBackReadsInOrder) {
  testing::LogCapture log;
  app.update();
  net().connect(peer.address());
  peer.accept();
  ASSERT_TRUE(update_until([&] { return net().connected; }));
  go_to(AppState::JoinServer);
  go_to(AppState::Login);
  session().account = "ana";
  session().character = "Bren";
  reply(ServerMessage::LoginFail{"Wrong password"});
  reply(ServerMessage::LoginOk{{}, false, 4});
  ASSERT_TRUE(update_until([&] { return state() == AppState::Characters; }));
  reply(ServerMessage::SelectCharacterOk{});
  ASSERT_TRUE(update_until([&] { return state() == AppState::Game; }));
  quorvel::WorldSnapshot snap;
  snap.full = true;
  quorvel::CharacterSnapshot me;
  me.key = "ana:bren";
  me.name = "Bren";
  me.level = 2;
  me.health = 80;
  me.max_health = 100;
  me.position = {160.0f, 288.5f};
  snap.characters.insert({me.key, me});
  snap.mobs.insert({1, quorvel::MobSnapshot{}});
  reply(ServerMessage::WorldState{snap});
  ASSERT_TRUE(update_until([&] { return !log.with("world: arrived").empty(); }));
  peer.close();
  ASSERT_TRUE(update_until([&] { return state() == AppState::JoinServer; }));
  app.update();

  EXPECT_EQ(story_gaps(log.lines(),
                       {
                           "state: Intro",
                           "[net] connecting to " + peer.address(),
                           "[net] connected to 127.0.0.1:",
                           "state: Intro -> JoinServer",
                           "state: JoinServer -> Login",
                           "[net] refused: LoginFail \"Wrong password\"",
                           "state: Login -> Characters",
                           "state: Characters -> Game",
                           "world: entering as \"Bren\" (account \"ana\")",
                           "world: arrived at (160.0, 288.5), level 2, health 80/100; around: 0 "
                           "other players, 1 monster, 0 NPCs, 0 corpses, 0 buildings",
                           "[net] connection to 127.0.0.1:",
                           "world: left after",
                           "state: Game -> JoinServer",
                       }),
            "");
  EXPECT_EQ(log.with("state: Intro").size(), 2u) << "each state change is told once";
}

// The previous stay's snapshot stays in the world state until the server sends a new one: the
// arrival is told for the new stay's first snapshot, not for the old one.
TEST_F(RunStory, ArrivalWaitsForTheStaysOwnSnapshot) {
  testing::LogCapture log;
  app.update();
  auto* world = app.world().resource_mut<WorldState>();
  world->received = true;
  world->rev = 5;
  go_to(AppState::Game);
  app.update();
  EXPECT_TRUE(log.with("world: ").size() == 1u && !log.with("world: entering").empty());
  app.world().resource_mut<WorldState>()->rev = 6;
  app.update();
  app.update();
  EXPECT_EQ(log.with("world: first snapshot without the own character").size(), 1u);
}

}  // namespace
}  // namespace client
