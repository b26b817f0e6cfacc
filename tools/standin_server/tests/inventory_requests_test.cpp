// The stand-in's answers to moving, using and wearing items.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "game.hpp"
#include "gear.hpp"
#include "inventory_requests.hpp"
#include "quorvel/inventory.hpp"

namespace quorvel::standin {
namespace {

// Slot contents as "Name xCount" or "" for an empty slot.
std::vector<std::string> view(const Inventory& inv) {
  std::vector<std::string> out;
  // An empty slot still gets an entry, so positions in the result are slot indices and the tests
  // can check where an item went.
  for (const auto& s : inv.slots)
    out.push_back(s ? s->name + " x" + std::to_string(s->count) : std::string());
  return out;
}

// Builds a bag with exactly as many slots as entries, so a test controls how much room there is.
// An entry with an empty name leaves its slot empty and its count unused.
Bag bag_of(std::initializer_list<std::pair<const char*, std::int32_t>> slots) {
  Bag b;
  b.inventory = make_inventory(slots.size(), 0);
  std::size_t i = 0;
  for (const auto& [name, count] : slots) {
    if (*name) {
      auto made = make_item_stack(name, count);
      // std::get throws if no stack could be made, so a wrong name or count in a test table fails
      // loudly instead of leaving an empty slot.
      b.inventory.slots[i] = std::get<ItemStack>(made);
    }
    ++i;
  }
  return b;
}

TEST(BagRequests, MoveSplitAndUse) {
  // The request holds either an InventoryMove (from, to, count) or a UseItem (index). want_coins
  // defaults to 0, so just the coin case has to give it.
  struct Case {
    const char* what;
    Bag bag;
    ClientMessage request;
    bool changed;
    std::vector<std::string> want;
    std::int64_t want_coins = 0;
  };
  // The count decides between moving and splitting: 1 of 5 bread leaves 4 behind, while all 5
  // empty the slot, or swap with a different item lying there. Using food takes one from the
  // stack, and the last one empties the slot. Using GoldCoin takes the whole stack, 30 coins
  // adding 30 to the purse. Requests that cannot be met, such as index 9 in a one-slot bag, must
  // report false and leave the bag as it was.
  const Case cases[] = {
      {"move onto an empty slot",
       bag_of({{"Bread", 5}, {"", 0}}),
       ClientMessage::InventoryMove{0, 1, 5},
       true,
       {"", "Bread x5"}},
      {"split one off",
       bag_of({{"Bread", 5}, {"", 0}}),
       ClientMessage::InventoryMove{0, 1, 1},
       true,
       {"Bread x4", "Bread x1"}},
      {"swap two stacks",
       bag_of({{"Bread", 5}, {"Log_01", 3}}),
       ClientMessage::InventoryMove{0, 1, 5},
       true,
       {"Log_01 x3", "Bread x5"}},
      {"onto itself",
       bag_of({{"Bread", 5}, {"", 0}}),
       ClientMessage::InventoryMove{0, 0, 5},
       false,
       {"Bread x5", ""}},
      {"past the bag",
       bag_of({{"Bread", 5}}),
       ClientMessage::InventoryMove{0, 9, 5},
       false,
       {"Bread x5"}},
      {"eat one bread", bag_of({{"Bread", 2}}), ClientMessage::UseItem{0}, true, {"Bread x1"}},
      {"eat the last cheese", bag_of({{"Cheese", 1}}), ClientMessage::UseItem{0}, true, {""}},
      {"gold coins become copper",
       bag_of({{"GoldCoin", 30}}),
       ClientMessage::UseItem{0},
       true,
       {""},
       30},
      {"a log is not used",
       bag_of({{"Log_01", 3}}),
       ClientMessage::UseItem{0},
       false,
       {"Log_01 x3"}},
      {"empty slot", bag_of({{"", 0}}), ClientMessage::UseItem{0}, false, {""}},
      {"index past the bag",
       bag_of({{"Bread", 1}}),
       ClientMessage::UseItem{7},
       false,
       {"Bread x1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The table is const and both functions change the bag in place, so each case works on a copy.
    Bag bag = c.bag;
    bool changed = false;
    // The two request kinds go to different functions. A third kind in the table would throw at
    // std::get.
    if (auto* m = std::get_if<ClientMessage::InventoryMove>(&c.request.value))
      changed = move_in_bag(bag, *m);
    else
      changed = use_item(bag, std::get<ClientMessage::UseItem>(c.request.value).index);
    EXPECT_EQ(changed, c.changed);
    EXPECT_EQ(view(bag.inventory), c.want);
    EXPECT_EQ(bag.coins, c.want_coins);
  }
}

TEST(BagRequests, WearingFollowsTheClassAndHandRules) {
  // Both the bag and the worn map are compared afterwards, since an item must leave one when it
  // enters the other, and a refusal must touch neither.
  struct Case {
    const char* what;
    Bag bag;
    EquipmentMap worn;
    const char* cls;
    ClientMessage::EquipItem request;
    bool changed;
    std::vector<std::string> want_bag;
    EquipmentMap want_worn;
  };
  // The item put on leaves its bag slot first, so a worn item can go there: Sword_08 and Sword_04
  // trade places in a one-slot bag. A two-handed staff displaces two items: the sword takes the
  // staff's slot and the shield needs a second, free one. With a single slot the whole request is
  // refused rather than half done. The rule does not work the other way round: a shield is refused
  // beside a staff, and the staff stays on.
  const Case cases[] = {
      {"sword into the free main hand",
       bag_of({{"Sword_04", 1}}),
       {},
       "Warrior",
       {0, ""},
       true,
       {""},
       {{"MainHand", "Sword_04"}}},
      {"named slot",
       bag_of({{"Sword_04", 1}}),
       {},
       "Warrior",
       {0, "MainHand"},
       true,
       {""},
       {{"MainHand", "Sword_04"}}},
      {"a slot the item does not fit",
       bag_of({{"Sword_04", 1}}),
       {},
       "Warrior",
       {0, "Head"},
       false,
       {"Sword_04 x1"},
       {}},
      {"a class that may not wield it",
       bag_of({{"Sword_04", 1}}),
       {},
       "Priest",
       {0, ""},
       false,
       {"Sword_04 x1"},
       {}},
      {"swap with the worn item",
       bag_of({{"Sword_08", 1}}),
       {{"MainHand", "Sword_04"}},
       "Warrior",
       {0, ""},
       true,
       {"Sword_04 x1"},
       {{"MainHand", "Sword_08"}}},
      {"a two-handed staff takes the shield off too",
       bag_of({{"Staff_04", 1}, {"", 0}}),
       {{"MainHand", "Sword_04"}, {"OffHand", "Shield_04"}},
       "Warrior",
       {0, ""},
       true,
       {"Sword_04 x1", "Shield_04 x1"},
       {{"MainHand", "Staff_04"}}},
      {"no room for the shield: nothing happens",
       bag_of({{"Staff_04", 1}}),
       {{"MainHand", "Sword_04"}, {"OffHand", "Shield_04"}},
       "Warrior",
       {0, ""},
       false,
       {"Staff_04 x1"},
       {{"MainHand", "Sword_04"}, {"OffHand", "Shield_04"}}},
      {"no shield beside a staff",
       bag_of({{"Shield_04", 1}}),
       {{"MainHand", "Staff_04"}},
       "Warrior",
       {0, "OffHand"},
       false,
       {"Shield_04 x1"},
       {{"MainHand", "Staff_04"}}},
      {"bread is not worn",
       bag_of({{"Bread", 2}}),
       {},
       "Warrior",
       {0, ""},
       false,
       {"Bread x2"},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bag bag = c.bag;
    EquipmentMap worn = c.worn;
    // The call changes bag and worn, so it has to come before the two comparisons.
    EXPECT_EQ(equip_item(bag, worn, c.cls, c.request), c.changed);
    EXPECT_EQ(view(bag.inventory), c.want_bag);
    EXPECT_EQ(worn, c.want_worn);
  }
}

TEST(BagRequests, TakingOffAndMovingWornItems) {
  Bag full = bag_of({{"Bread", 1}});
  EquipmentMap worn{{"Head", "Cloth_Head_04"}, {"MainHand", "Sword_04"}};
  // The only slot holds bread, so the sword has nowhere to go and must stay worn.
  EXPECT_FALSE(unequip_item(full, worn, "MainHand"));  // no room
  EXPECT_EQ(worn.size(), 2u);
  // The same worn map is carried on, which works because the refused calls leave it whole.
  Bag room = bag_of({{"", 0}});
  EXPECT_FALSE(unequip_item(room, worn, "Feet"));  // nothing there
  EXPECT_TRUE(unequip_item(room, worn, "MainHand"));
  EXPECT_EQ(view(room.inventory), std::vector<std::string>{"Sword_04 x1"});
  EXPECT_EQ(worn, (EquipmentMap{{"Head", "Cloth_Head_04"}}));

  // A rogue's daggers fit either hand.
  struct Case {
    const char* what;
    EquipmentMap worn;
    const char* from;
    const char* to;
    bool changed;
    EquipmentMap want;
  };
  // Moving between worn slots needs no bag. If the target slot is taken, the two items change
  // places, and each must fit where it lands. A slot that does not suit the item, the same slot
  // twice, an unknown key or an empty source gives false and an unchanged map.
  const Case cases[] = {
      {"dagger to the other hand",
       {{"MainHand", "Dagger_04"}},
       "MainHand",
       "OffHand",
       true,
       {{"OffHand", "Dagger_04"}}},
      {"daggers swap hands",
       {{"MainHand", "Dagger_04"}, {"OffHand", "Dagger_08"}},
       "MainHand",
       "OffHand",
       true,
       {{"MainHand", "Dagger_08"}, {"OffHand", "Dagger_04"}}},
      {"a dagger is no hat",
       {{"MainHand", "Dagger_04"}},
       "MainHand",
       "Head",
       false,
       {{"MainHand", "Dagger_04"}}},
      {"onto itself",
       {{"MainHand", "Dagger_04"}},
       "MainHand",
       "MainHand",
       false,
       {{"MainHand", "Dagger_04"}}},
      {"unknown key",
       {{"MainHand", "Dagger_04"}},
       "MainHand",
       "Toe",
       false,
       {{"MainHand", "Dagger_04"}}},
      {"nothing worn there", {}, "MainHand", "OffHand", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EquipmentMap w = c.worn;
    EXPECT_EQ(move_equipment(w, "Rogue", c.from, c.to), c.changed);
    EXPECT_EQ(w, c.want);
  }
}

// Through the game: each request is answered with the player data, and what is worn shows in the
// snapshot and in the stats.
TEST(BagRequests, GameAnswersWithPlayerDataAndShowsTheGear) {
  Game g;
  g.connect(1);
  // Returns the last player data sent in answer to a request, or nothing if none came. Each call
  // drains all outgoing messages, so an answer cannot be mistaken for a later one.
  const auto ask = [&](ClientMessage m) {
    g.handle(1, m);
    std::optional<ServerMessage::PlayerData> data;
    for (auto& o : g.take_outgoing())
      if (auto* p = std::get_if<ServerMessage::PlayerData>(&o.msg.value)) data = *p;
    return data;
  };
  ask(ClientMessage::CreateAccount{"acct", "pw"});
  ask(ClientMessage::CreateCharacter{"Hero", "Warrior",
                                     CharLook{"m", "", "", "", {1, 1, 1}, {1, 1, 1}}});
  auto data = ask(ClientMessage::SelectCharacter{"Hero"});
  ASSERT_TRUE(data);
  const std::vector<std::string> start = view(data->inventory);
  // The moves below rely on the bread lying in slot 0.
  ASSERT_EQ(start[0], "Bread x5");

  data = ask(ClientMessage::InventoryMove{0, 10, 5});
  ASSERT_TRUE(data);
  // An empty slot 0 also shows that slot 10 was free before, as a different item there would have
  // been swapped back.
  EXPECT_EQ(view(data->inventory)[0], "");
  EXPECT_EQ(view(data->inventory)[10], "Bread x5");

  // A refused request still answers, unchanged.
  const auto again = ask(ClientMessage::EquipItem{10, ""});
  // Bread cannot be worn, so the request for slot 10 is refused, yet the client still gets its
  // current state to correct its view.
  ASSERT_TRUE(again);
  EXPECT_EQ(again->inventory, data->inventory);

  // The index comes from the bag as it was at the start. It still holds, because the bread's move
  // touched only slots 0 and 10.
  const auto sword = std::find(start.begin(), start.end(), "Sword_04 x1");
  ASSERT_NE(sword, start.end());
  const auto index = static_cast<std::uint64_t>(sword - start.begin());
  data = ask(ClientMessage::EquipItem{index, ""});
  ASSERT_TRUE(data);
  // try_emplace adds the sword only if the main hand is free in the starting gear, so the
  // expectation is the starting gear plus this one item.
  EquipmentMap armed = starting_gear("Warrior");
  armed.try_emplace("MainHand", "Sword_04");
  EXPECT_EQ(data->equipment, armed);
  EXPECT_GT(data->stats.base_damage, 10);
  // ask has already dropped earlier messages, so time must pass for a fresh snapshot to be sent.
  g.tick(1.0, 0);
  // One character with the same gear in one of the snapshots is enough.
  bool seen = false;
  for (auto& o : g.take_outgoing())
    if (auto* w = std::get_if<ServerMessage::WorldState>(&o.msg.value))
      for (const auto& [_, c] : w->data.characters) seen = seen || c.equipment == data->equipment;
  EXPECT_TRUE(seen);

  data = ask(ClientMessage::UnequipItem{"MainHand"});
  ASSERT_TRUE(data);
  // Taking the sword off restores the starting gear exactly, and the count of 1 shows that the
  // sword was neither lost nor doubled on its way to the hand and back.
  EXPECT_EQ(data->equipment, starting_gear("Warrior"));
  EXPECT_EQ(count_item(data->inventory, "Sword_04"), 1);
}

}  // namespace
}  // namespace quorvel::standin
