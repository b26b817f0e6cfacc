/*
 * Drives a Game with client messages and timed ticks to check gathering from trees and rocks. The
 * fixture puts one character in the world, picks the yielding tile closest to the spawn that no
 * house covers, and walks the character into reach of it. Each test then targets a node and reads
 * the messages that come back, either at once or while time runs. Outgoing messages are drained
 * between steps, because the tests count replies exactly and a leftover message would upset the
 * count.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "game.hpp"
#include "gathering.hpp"
#include "houses.hpp"
#include "quorvel/inventory.hpp"
#include "quorvel/island.hpp"

namespace quorvel::standin {
namespace {

// One player in the world, walked next to the tree or rock nearest the spawn.
struct Gatherer : ::testing::Test {
  Game g;
  // The pair is (x, z) in whole tiles. Positions are Vec2 values whose y holds the z coordinate,
  // which is why node.second is paired with at.y further down.
  NodeTile node{0, 0};
  std::string node_id;
  void SetUp() override {
    g.connect(1);
    g.handle(1, ClientMessage::CreateAccount{"Ann", "pw"});
    g.handle(1, ClientMessage::CreateCharacter{"Hero", "Warrior",
                                               CharLook{"m", "", "", "", {1, 1, 1}, {1, 1, 1}}});
    g.handle(1, ClientMessage::SelectCharacter{"Hero"});
    std::vector<HouseSnapshot> houses;
    for (auto& o : g.take_outgoing())
      if (auto* w = std::get_if<ServerMessage::WorldState>(&o.msg.value)) houses = w->data.houses;
    // Tiles inside a standing house's footprint are left out of the search, so the houses are read
    // from the snapshot sent on entering the world.
    auto under_house = [&](std::int32_t x, std::int32_t z) {
      for (const auto& h : houses)
        if (house_covers(footprint_of(h), x, z)) return true;
      return false;
    };
    double best = 1e9;
    for (std::int32_t z = 480; z < 520; ++z)
      for (std::int32_t x = 140; x < 180; ++x) {
        // Distances are taken to the middle of the tile, hence the 0.5 on both axes.
        const double d = std::hypot(x + 0.5 - SPAWN_POINT.x, z + 0.5 - SPAWN_POINT.y);
        if (node_yield({x, z}) && !under_house(x, z) && d < best) best = d, node = {x, z};
      }
    ASSERT_LT(best, 1e9);
    node_id = std::to_string(node.first) + "," + std::to_string(node.second);
    // The goal lies 1.3 units from the node's middle along z (1.8 - 0.5). walk_to may stop up to
    // 0.3 short of it, so the character can end about 1.6 away, and the check below makes sure
    // that is still within reach.
    walk_to({node.first + 0.5f, node.second + 1.8f});
    (void)g.take_outgoing();
    const Vec2 at = *g.player_position(1);
    ASSERT_LT(std::hypot(at.x - node.first - 0.5f, at.y - node.second - 0.5f), GATHER_REACH)
        << "stopped at " << at.x << "," << at.y << " for node " << node_id;
  }
  void walk_to(Vec2 goal) {
    // At most 400 steps of 0.02, or 8 simulated seconds. A blocked walk therefore ends without an
    // error here, and the caller has to notice that the goal was not reached.
    for (int i = 0; i < 400; ++i) {
      const Vec2 at = *g.player_position(1);
      const float dx = goal.x - at.x, dz = goal.y - at.y;
      if (std::hypot(dx, dz) < 0.3f) break;
      g.handle(1, ClientMessage::Move{{dx, dz}});
      g.tick(0.02, 1000);
    }
    // A Move keeps acting over later ticks, so a zero direction is needed to stand still. Moving
    // on would also end any gathering started next.
    g.handle(1, ClientMessage::Move{{0, 0}});
  }
  // Lets time pass in steps of 0.1 and gathers what is sent on the way, snapshots included.
  std::vector<ServerMessage> run(double secs) {
    std::vector<ServerMessage> out;
    for (double t = 0; t < secs; t += 0.1) {
      g.tick(0.1, 1000);
      for (auto& o : g.take_outgoing()) out.push_back(std::move(o.msg));
    }
    return out;
  }
  // No tick happens here, so the result holds just what handling the message produced.
  std::vector<ServerMessage> ask(ClientMessage msg) {
    g.handle(1, msg);
    std::vector<ServerMessage> out;
    for (auto& o : g.take_outgoing()) out.push_back(std::move(o.msg));
    return out;
  }
  ClientMessage::SetTarget target_node(const std::string& id) {
    return {TargetType::Node, id, false};
  }
  template <class T>
  static std::vector<T> all(const std::vector<ServerMessage>& r) {
    std::vector<T> out;
    for (const auto& m : r)
      if (auto* v = std::get_if<T>(&m.value)) out.push_back(*v);
    return out;
  }
  static bool depleted_in(const std::vector<ServerMessage>& r, NodeTile t) {
    // The latest snapshot decides, since an earlier one may predate the change. Without any
    // snapshot the answer is false.
    const auto snaps = all<ServerMessage::WorldState>(r);
    if (snaps.empty()) return false;
    for (const auto& d : snaps.back().data.depleted_nodes)
      if (d.tx == t.first && d.ty == t.second) return true;
    return false;
  }
};

TEST_F(Gatherer, ANodeYieldsOnceThenRestsUntilItGrowsBack) {
  const auto started = ask(target_node(node_id));
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(std::get<ServerMessage::GatherStart>(started[0].value),
            (ServerMessage::GatherStart{node.first, node.second, GATHER_SECS}));

  // The extra 0.3 gives three more ticks, so rounding in the summed steps cannot leave the
  // gathering unfinished.
  const auto done = run(GATHER_SECS + 0.3);
  const auto ends = all<ServerMessage::GatherEnd>(done);
  ASSERT_EQ(ends.size(), 1u);
  const std::string item = *node_yield(node);
  EXPECT_EQ(ends[0], (ServerMessage::GatherEnd{item, 1}));
  const auto data = all<ServerMessage::PlayerData>(done);
  ASSERT_EQ(data.size(), 1u);
  // The expected 4 logs are 3 from the starting bag plus the one gathered; another item starts
  // from none and ends at 1.
  EXPECT_EQ(count_item(data[0].inventory, item), item == "Log_01" ? 4 : 1);
  EXPECT_TRUE(depleted_in(run(0.5), node));

  EXPECT_TRUE(ask(target_node(node_id)).empty()) << "a depleted node gives nothing";
  EXPECT_FALSE(depleted_in(run(REGROW_SECS), node));
  EXPECT_EQ(ask(target_node(node_id)).size(), 1u) << "grown back";
}

TEST_F(Gatherer, WalkingOffOrChoosingAnotherTargetEndsGatheringEmptyHanded) {
  using Stop = void (*)(Game&);
  // Lambdas without captures convert to plain function pointers, so both ways of stopping fit in
  // one array.
  const Stop stops[] = {
      [](Game& g) {
        g.handle(1, ClientMessage::Move{{1, 0}});
      },
      [](Game& g) {
        g.handle(1, ClientMessage::SetTarget{TargetType::Mob, "1", false});
      },
  };
  for (const Stop stop : stops) {
    // On the second pass this also shows that an interrupted attempt did not deplete the node.
    ASSERT_EQ(ask(target_node(node_id)).size(), 1u);
    stop(g);
    // Running for the full gathering time proves that the item does not arrive late: one empty
    // GatherEnd, and no PlayerData.
    const auto r = run(GATHER_SECS + 0.3);
    g.handle(1, ClientMessage::Move{{0, 0}});
    const auto ends = all<ServerMessage::GatherEnd>(r);
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0], (ServerMessage::GatherEnd{std::nullopt, 0}));
    EXPECT_TRUE(all<ServerMessage::PlayerData>(r).empty());
    // The Move case carried the character away, so it returns to its place before the next pass,
    // and the messages of the walk are dropped.
    walk_to({node.first + 0.5f, node.second + 1.8f});
    (void)g.take_outgoing();
  }
}

TEST_F(Gatherer, NodesThatAreNotThereOrOutOfReachStartNothing) {
  // A tile without a node near the player.
  std::string bare;
  for (std::int32_t dx = -2; dx <= 2 && bare.empty(); ++dx)
    if (!node_yield({node.first + dx, node.second + 1}))
      bare = std::to_string(node.first + dx) + "," + std::to_string(node.second + 1);
  ASSERT_FALSE(bare.empty());
  // The farthest node of the scan.
  NodeTile far{0, 0};
  // Scans row by row from z = 0 and keeps the first node met. The break leaves just the inner
  // loop; the outer condition ends the scan once far is no longer {0, 0}.
  for (std::int32_t z = 0; z < MAP_H && far == NodeTile{0, 0}; ++z)
    for (std::int32_t x = 0; x < MAP_W; ++x)
      if (node_yield({x, z})) {
        far = {x, z};
        break;
      }
  // Besides the bare and the distant tile, the ids cover text that is no number, a missing half, a
  // third part and a number too large for 32 bits. Each must be ignored without a reply.
  for (const std::string& id :
       {bare, std::to_string(far.first) + "," + std::to_string(far.second), std::string("abc"),
        std::string("1,"), std::string(",1"), std::string("99999999999,1"), std::string("1,2,3"),
        std::string("-"), std::string("")})
    EXPECT_TRUE(ask(target_node(id)).empty()) << "\"" << id << "\"";
}

}  // namespace
}  // namespace quorvel::standin
