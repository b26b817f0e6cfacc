/*
 * Plays two clients against one Game to check placing and demolishing houses. Requests go through
 * ask, which returns the direct replies to the sender, while houses_seen_by lets a second pass and
 * returns the house list a client would then hold. That list is rebuilt from full and partial
 * snapshots, so the tests also cover how house changes spread to the other player. Two houses
 * stand from the start, which is why the expected totals are 2 and 3.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "game.hpp"
#include "houses.hpp"
#include "quorvel/houses.hpp"
#include "quorvel/inventory.hpp"

namespace quorvel::standin {
namespace {

// Two players in the world: "Alice" (connection 1) and "Bob" (connection 2), both at the spawn.
struct Builders : ::testing::Test {
  Game g;
  void SetUp() override {
    for (ConnId id : {ConnId{1}, ConnId{2}}) {
      const std::string name = id == 1 ? "Alice" : "Bob";
      g.connect(id);
      g.handle(id, ClientMessage::CreateAccount{name, "pw"});
      g.handle(id, ClientMessage::CreateCharacter{name + "s Hero", "Warrior",
                                                  CharLook{"m", "", "", "", {1, 1, 1}, {1, 1, 1}}});
      g.handle(id, ClientMessage::SelectCharacter{name + "s Hero"});
    }
    take_snapshots();
  }
  // What each client holds, kept the way the client keeps it: a partial snapshot's houses stand
  // for the current ones only when their revision changed.
  std::map<ConnId, WorldSnapshot> held;
  void take_snapshots() {
    for (auto& o : g.take_outgoing()) {
      auto* w = std::get_if<ServerMessage::WorldState>(&o.msg.value);
      if (!w) continue;
      WorldSnapshot s = w->data;
      // With three houses held at revision 4, a partial snapshot at revision 4 keeps those three,
      // while one at revision 5 brings its own list. A full snapshot, or the first one for a
      // connection, is taken as it is.
      if (!s.full && held.contains(o.to) && held[o.to].houses_rev == s.houses_rev)
        s.houses = held[o.to].houses;
      held[o.to] = std::move(s);
    }
  }
  std::vector<ServerMessage> ask(ConnId id, ClientMessage msg) {
    g.handle(id, msg);
    std::vector<ServerMessage> out;
    // Messages to the other connection and all snapshots are dropped here, so `held` moves on only
    // through take_snapshots.
    for (auto& o : g.take_outgoing())
      if (o.to == id && !std::holds_alternative<ServerMessage::WorldState>(o.msg.value))
        out.push_back(std::move(o.msg));
    return out;
  }
  // The houses a client holds a second later (mostly partial snapshots).
  std::vector<HouseSnapshot> houses_seen_by(ConnId id) {
    for (int i = 0; i < 10; ++i) {
      g.tick(0.1, 1000);
      take_snapshots();
    }
    return held[id].houses;
  }
  // The first spot near the spawn where a south-facing house may stand.
  static ClientMessage::PlaceHouse free_spot() {
    // The two starting houses are written out by hand, because this static helper has no Game to
    // ask. They must match the ones the server puts up, or the spot found could be refused.
    std::vector<Footprint> standing;
    for (const auto& h : {HouseSnapshot{164, 498, HouseKind::House, HouseFacing::South, "", ""},
                          HouseSnapshot{151, 490, HouseKind::Chapel, HouseFacing::South, "", ""}})
      standing.push_back(footprint_of(h));
    for (int dz = -6; dz <= 6; ++dz)
      for (int dx = -6; dx <= 6; ++dx) {
        // The 2 by 3 footprint is that of a south-facing house. The search covers x from 153 to
        // 165 and z from 492 to 504.
        const Footprint fp{159 + dx, 498 + dz, 2, 3};
        if (house_spot_valid(fp, standing))
          return {fp.x, fp.z, HouseKind::House, HouseFacing::South};
      }
    // ASSERT macros need a function returning void, so the failure is recorded without stopping
    // and an empty request is returned.
    ADD_FAILURE() << "no free spot near the spawn";
    return {};
  }
};

// Anything but a single refusal yields text in parentheses, which matches no expected reason and
// shows up in the failure message.
std::string fail_reason(const std::vector<ServerMessage>& r) {
  if (r.size() != 1) return "(" + std::to_string(r.size()) + " replies)";
  if (auto* f = std::get_if<ServerMessage::PlaceHouseFail>(&r[0].value)) return f->reason;
  if (auto* f = std::get_if<ServerMessage::DemolishHouseFail>(&r[0].value)) return f->reason;
  return "(other reply)";
}

std::int32_t count_in(const std::vector<ServerMessage>& r, const char* item) {
  for (const auto& m : r)
    if (auto* d = std::get_if<ServerMessage::PlayerData>(&m.value))
      return count_item(d->inventory, item);
  // -1 means no player data came at all, which keeps it apart from a real count of 0.
  return -1;
}

TEST_F(Builders, APlacedHouseTakesTheDeedAndReachesEveryoneUnderItsOwner) {
  const auto spot = free_spot();
  // The count of 0 shows that the single deed was spent, and that player data was sent.
  EXPECT_EQ(count_in(ask(1, spot), "House_Deed"), 0);
  for (ConnId id : {ConnId{1}, ConnId{2}}) {
    const auto houses = houses_seen_by(id);
    // The two starting houses plus the new one, which is appended last. The owner is the account
    // name, while placed_by is the character's.
    ASSERT_EQ(houses.size(), 3u);
    EXPECT_EQ(houses.back().tx, spot.tx);
    EXPECT_EQ(houses.back().ty, spot.ty);
    EXPECT_EQ(houses.back().owner, "Alice");
    EXPECT_EQ(houses.back().placed_by, "Alices Hero");
  }
}

TEST_F(Builders, PlacementsThatBreakTheRulesAreRefusedWithAReason) {
  const auto spot = free_spot();
  struct Case {
    const char* what;
    ClientMessage::PlaceHouse msg;
    const char* reason;
  };
  // Each case breaks one rule, and the exact reason shows which check refused it. Kind 7 is tried
  // on a free spot, so only the kind is wrong. At 2147483647 adding a width would no longer fit in
  // 32 bits, yet the answer must still be the one about distance.
  const std::vector<Case> cases{
      {"on the standing house",
       {164, 498, HouseKind::House, HouseFacing::South},
       "A house cannot stand there."},
      {"far inland",
       {spot.tx + 30, spot.ty, HouseKind::House, HouseFacing::South},
       "That spot is too far away."},
      {"no such kind",
       {spot.tx, spot.ty, static_cast<HouseKind>(7), HouseFacing::South},
       "No such building."},
      {"at the int range's end",
       {2147483647, 2147483647, HouseKind::House, HouseFacing::East},
       "That spot is too far away."},
  };
  for (const auto& c : cases) EXPECT_EQ(fail_reason(ask(1, c.msg)), c.reason) << c.what;
  // None of the refused requests may have built anything.
  EXPECT_EQ(houses_seen_by(1).size(), 2u);

  // Each building needs its own deed, and one deed builds once.
  EXPECT_EQ(fail_reason(ask(1, ClientMessage::PlaceHouse{spot.tx, spot.ty, HouseKind::Chapel,
                                                         HouseFacing::South})),
            "You need a Chapel_Deed.");
  // Building and demolishing leaves the spot free but does not return the deed, so the second
  // attempt fails for the deed and not for the place.
  ask(1, spot);
  ask(1, ClientMessage::DemolishHouse{spot.tx, spot.ty});
  EXPECT_EQ(fail_reason(ask(1, spot)), "You need a House_Deed.");

  // Connection 9 never selects a character, so it has no place in the world to build from.
  g.connect(9);
  (void)g.take_outgoing();
  EXPECT_EQ(fail_reason(ask(9, spot)), "You are not in the world.");
}

TEST_F(Builders, OnlyTheOwnerDemolishesAndTheHouseLeavesTheNextSnapshot) {
  const auto spot = free_spot();
  ask(1, spot);
  EXPECT_EQ(fail_reason(ask(2, ClientMessage::DemolishHouse{spot.tx, spot.ty})),
            "That is not your house.");
  EXPECT_EQ(fail_reason(ask(1, ClientMessage::DemolishHouse{164, 498})), "That is not your house.");
  // A house is found by its corner tile alone: one tile further in x is still inside the 2-wide
  // footprint, but is no match.
  EXPECT_EQ(fail_reason(ask(1, ClientMessage::DemolishHouse{spot.tx + 1, spot.ty})),
            "No house stands there.");
  EXPECT_EQ(houses_seen_by(2).size(), 3u);

  // Part of the materials come back.
  const auto back = ask(1, ClientMessage::DemolishHouse{spot.tx, spot.ty});
  // These are totals in the bag, not the refund alone. A Warrior starts with 3 logs, so 20 of the
  // 23 come from the demolished house.
  EXPECT_EQ(count_in(back, "Log_01"), 23);
  EXPECT_EQ(count_in(back, "Stone_01"), 8);
  EXPECT_EQ(houses_seen_by(2).size(), 2u);
  // The spot is free again.
  EXPECT_EQ(count_in(ask(2, spot), "House_Deed"), 0);
  // Alice sees the house that Bob built with his own deed.
  EXPECT_EQ(houses_seen_by(1).size(), 3u);
}

}  // namespace
}  // namespace quorvel::standin
