/*
 * A comma-separated list of case names makes the game send extreme replies on purpose, such as
 * texts of a million bytes, NaN colours and 100000 houses, and these tests check that they arrive
 * and still fit one frame. CraftedGame logs one player in, ticks in quarter seconds and keeps
 * everything sent. The timed tests step to a point before, inside or after the window that begins
 * at CRAFT_START or SILENCE_START and look at what was kept, clearing `sent` where earlier
 * messages would blur the answer.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "crafted.hpp"
#include "game.hpp"
#include "quorvel/messages.hpp"
#include "quorvel/testsupport/mirror.hpp"
#include "server_loop.hpp"

namespace quorvel::standin {
namespace {

TEST(StandinCrafted, ParsesKnownCaseLists) {
  // One bad name spoils the whole list: "texts," fails on its empty second name and leaves no case
  // behind, not even the valid first one.
  const struct {
    const char* text;
    bool ok;
    std::size_t cases;
  } cases[] = {
      {"texts", true, 1},   {"texts,looks,out-of-place", true, 3},
      {"silence", true, 1}, {"nothing", false, 0},
      {"texts,", false, 0}, {"", false, 0},
  };
  for (const auto& c : cases) {
    CraftedConfig config;
    EXPECT_EQ(parse_crafted(c.text, config), c.ok) << c.text;
    EXPECT_EQ(config.cases.size(), c.cases) << c.text;
  }
}

// One player through the log-in into the world of a game that crafts `cases`; what was sent.
struct CraftedGame {
  Game g;
  std::vector<Outgoing> sent;
  explicit CraftedGame(const std::string& cases) : g(config(cases)) {
    g.connect(1);
    g.handle(1, ClientMessage::CreateAccount{"Alice", "pw"});
    g.handle(1, ClientMessage::CreateCharacter{"Hero", "Warrior",
                                               CharLook{"m", "", "", "", {1, 1, 1}, {1, 1, 1}}});
    take();
    g.handle(1, ClientMessage::SelectCharacter{"Hero"});
    take();
  }
  static GameConfig config(const std::string& cases) {
    GameConfig c;
    // Makes a misspelt case name in a test fail here, where the test would otherwise run without
    // its crafted data.
    EXPECT_TRUE(parse_crafted(cases, c.crafted));
    return c;
  }
  void take() {
    for (auto& o : g.take_outgoing()) sent.push_back(std::move(o));
  }
  void run(double secs) {
    // The small tolerance keeps a `secs` that rounding left slightly too large from adding a step;
    // 1.0 gives four ticks.
    for (double t = 0.0; t < secs - 1e-9; t += 0.25) {
      g.tick(0.25, 0);
      take();
    }
  }
  // The pointers lead into `sent`, so take(), run() or clearing it can leave them dangling.
  template <class M>
  std::vector<const M*> all() const {
    std::vector<const M*> out;
    for (const auto& o : sent)
      if (const auto* m = std::get_if<M>(&o.msg.value)) out.push_back(m);
    return out;
  }
};

TEST(StandinCrafted, TextsLooksAndRepliesOutOfPlace) {
  CraftedGame c("texts,looks,out-of-place");
  // Out of place: right behind the log-in, before the world.
  ASSERT_EQ(c.all<ServerMessage::GatherStart>().size(), 1u);
  ASSERT_EQ(c.all<ServerMessage::Chat>().size(), 1u);
  // Drops the early Chat, so the empty check and the count of 14 below concern the timed data
  // alone.
  c.sent.clear();
  c.run(CRAFT_START - 0.5);
  EXPECT_TRUE(c.all<ServerMessage::Chat>().empty()) << "nothing before the crafted data starts";
  c.run(8.0);
  const auto lines = c.all<ServerMessage::Chat>();
  ASSERT_EQ(lines.size(), 14u);
  EXPECT_EQ(lines[0]->text.size(), 1000000u);
  const auto snaps = c.all<ServerMessage::WorldState>();
  ASSERT_FALSE(snaps.empty());
  const WorldSnapshot& s = snaps.back()->data;
  const auto& me = s.characters.find("alice:hero")->second;
  EXPECT_EQ(me.name.size(), 1000000u);
  // NaN is unequal even to itself, so EXPECT_EQ could not check this.
  EXPECT_TRUE(std::isnan(me.look.skin[1]));
  EXPECT_EQ(s.characters.find("crafted:looks")->second.look.hair, "hair_nowhere");
  // Every crafted message still fits one frame.
  for (const auto& o : c.sent)
    EXPECT_LE(testsupport::serialize_server(o.msg).size(), std::size_t{MAX_PAYLOAD});
}

TEST(StandinCrafted, HousesPositionsAndAMissingPlayerFitTheirFrames) {
  CraftedGame c("houses,positions,missing-player");
  c.run(CRAFT_START + 1.0);
  const WorldSnapshot& s = c.all<ServerMessage::WorldState>().back()->data;
  EXPECT_EQ(s.houses.size(), 100000u);
  EXPECT_FALSE(s.characters.contains("alice:hero"));
  EXPECT_EQ(s.mobs.find(900001)->second.position.x, 1e30f);
  EXPECT_FALSE(c.all<ServerMessage::Attack>().empty());
  for (const auto& o : c.sent)
    EXPECT_LE(testsupport::serialize_server(o.msg).size(), std::size_t{MAX_PAYLOAD});
  // Without this, snapshots from inside the window would stay among those kept; the run then ends
  // 3 s after CRAFT_START + CRAFT_WINDOW.
  c.sent.clear();
  c.run(CRAFT_WINDOW + 2.0);
  EXPECT_TRUE(c.all<ServerMessage::WorldState>().back()->data.characters.contains("alice:hero"))
      << "the player comes back after the window";
}

TEST(StandinCrafted, KeysVendorAndCorpseRepliesFitTheirFrames) {
  CraftedGame c("keys,vendor,corpse");
  c.run(CRAFT_START + 1.0);
  EXPECT_GE(c.all<ServerMessage::WorldState>().back()->data.characters.size(), 8000u);
  c.g.handle(1, ClientMessage::OpenVendor{"smith"});
  // handle() just queues the reply; outside run() it has to be collected by hand.
  c.take();
  const auto stock = c.all<ServerMessage::VendorStock>();
  ASSERT_FALSE(stock.empty()) << "the smith stands within reach of the spawn point";
  EXPECT_EQ(stock.back()->stock.size(), 100000u);
  c.run(1.0);
  // `sent` was never cleared here, so one of the two belongs to the log-in and at least one more
  // must have followed.
  EXPECT_GE(c.all<ServerMessage::PlayerData>().size(), 2u) << "player data again and again";
  for (const auto& o : c.sent)
    EXPECT_LE(testsupport::serialize_server(o.msg).size(), std::size_t{MAX_PAYLOAD});
}

TEST(StandinCrafted, SilenceSendsNothingForItsWhile) {
  CraftedGame c("silence");
  // From 0.5 s into the silence, the next run ends 4.5 s before its end and the last one 5.5 s
  // after it, when snapshots must flow again.
  c.run(SILENCE_START + 0.5);
  c.sent.clear();
  c.run(SILENCE_SECS - 5.0);
  EXPECT_TRUE(c.sent.empty());
  c.run(10.0);
  EXPECT_FALSE(c.all<ServerMessage::WorldState>().empty());
}

}  // namespace
}  // namespace quorvel::standin
