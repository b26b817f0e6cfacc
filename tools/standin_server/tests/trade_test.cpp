/*
 * Drives a Game directly, without sockets, through the trading requests: shop, trade chest, house
 * chest and corpse. A test sends a request with Trader::ask, which returns the replies and
 * refreshes the player copy from them, and then compares coins and item counts with the values
 * before. Each test starts from a new Game, so the fixed slot numbers and amounts hold: five
 * breads in bag slot 0, a pickaxe in slot 1, three logs in slot 2 and slot 3 free.
 */
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "game.hpp"
#include "quorvel/inventory.hpp"
#include "trade.hpp"

namespace quorvel::standin {
namespace {

using Replies = std::vector<ServerMessage>;

// The coins a new character holds; tests add and subtract from it to check exact balances.
constexpr std::int64_t START_COINS = 12345;

template <class T>
std::optional<T> find(const Replies& r) {
  // The last match wins, so when one batch holds several messages of a type the caller sees the
  // newest state.
  std::optional<T> last;
  for (const auto& m : r)
    if (auto* v = std::get_if<T>(&m.value)) last = *v;
  return last;
}

// A character of the account "standin" (the owner of the house at 164,498) at the spawn point,
// beside the smith and the trade chest.
struct Trader : ::testing::Test {
  Game g;
  ServerMessage::PlayerData player;

  void SetUp() override {
    g.connect(1);
    ask(ClientMessage::CreateAccount{"standin", "pw"});
    ask(ClientMessage::CreateCharacter{"Hero", "Warrior",
                                       CharLook{"m", "", "", "", {1, 1, 1}, {1, 1, 1}}});
    ask(ClientMessage::SelectCharacter{"Hero"});
  }
  Replies ask(ClientMessage msg) {
    g.handle(1, msg);
    Replies out;
    for (auto& o : g.take_outgoing())
      if (o.to == 1) out.push_back(std::move(o.msg));
    // player changes only when a PlayerData came back. After a refusal without one it keeps the
    // earlier values, so tests can compare against it straight after ask.
    if (auto p = find<ServerMessage::PlayerData>(out)) player = *p;
    return out;
  }
  std::int32_t count(std::string_view item) const { return count_item(player.inventory, item); }
  void walk(Vec2 dir, double secs) {
    ask(ClientMessage::Move{dir});
    // Each tick is 0.05 s, so 2.0 seconds become 40 ticks. The Move of zero afterwards stops the
    // character, and the last take_outgoing clears the queue for the next request.
    for (int i = 0; i < static_cast<int>(secs * 20); ++i) g.tick(0.05, 0);
    ask(ClientMessage::Move{{0, 0}});
    g.take_outgoing();
  }
};

TEST_F(Trader, OnlyAShopKeeperInReachOpensAnOffer) {
  // An accepted opening is answered with VendorStock and a refused one with BuyItemFail, which
  // also reports refused sales and buy-backs in the tests below.
  const auto offer = find<ServerMessage::VendorStock>(ask(ClientMessage::OpenVendor{"smith"}));
  ASSERT_TRUE(offer);
  EXPECT_EQ(offer->npc_id, "smith");
  EXPECT_GE(offer->stock.size(), 5u);
  EXPECT_TRUE(offer->buyback.empty());
  for (const char* other : {"elder", "nobody", ""})
    EXPECT_TRUE(find<ServerMessage::BuyItemFail>(ask(ClientMessage::OpenVendor{other}))) << other;
  walk({1, 0}, 2.0);  // 16 units east: out of reach
  EXPECT_TRUE(find<ServerMessage::BuyItemFail>(ask(ClientMessage::OpenVendor{"smith"})));
}

TEST_F(Trader, BuyingPaysInCoinsOrMaterialsAndRefusesWhatCannotBeDone) {
  struct Case {
    const char* item;
    std::int32_t amount;
    bool ok;
    std::int64_t coins_spent;
  };
  const Case cases[] = {
      {"Bread", 2, true, 2},       {"Pickaxe_01", 1, true, 20},
      {"Stone_01", 1, false, 0},  // listed but not buyable
      {"GoldCoin", 1, false, 0},  // not offered
      {"Bread", 0, false, 0},     // nothing
      {"Bread", -3, false, 0},     {"Bread", MAX_BUY + 1, false, 0},
      {"House_Deed", 1, false, 0},  // 3 logs but no stone
  };
  for (const Case& c : cases) {
    // The cases share one character, so coins and count are taken anew before each one. A refused
    // amount must change neither: with -3, a plain price times amount would otherwise pay the
    // player.
    const std::int64_t before = player.coins;
    const std::int32_t had = count(c.item);
    const Replies r = ask(ClientMessage::BuyItem{"smith", c.item, c.amount});
    EXPECT_EQ(find<ServerMessage::BuyItemFail>(r).has_value(), !c.ok) << c.item << " " << c.amount;
    EXPECT_EQ(player.coins, before - c.coins_spent) << c.item;
    EXPECT_EQ(count(c.item), had + (c.ok ? c.amount : 0)) << c.item;
  }
}

TEST_F(Trader, ADeedCostsItsMaterialsAndNoCoins) {
  // Two logs of the three and a stone bought first.
  ASSERT_FALSE(find<ServerMessage::BuyItemFail>(ask(ClientMessage::ChestWithdraw{0, 1})));
  // The stone comes from slot 0 of the trade chest, since the smith lists Stone_01 but refuses to
  // sell it.
  ASSERT_EQ(count("Stone_01"), 1);
  const std::int64_t coins = player.coins;
  const std::int32_t deeds = count("House_Deed");
  EXPECT_FALSE(
      find<ServerMessage::BuyItemFail>(ask(ClientMessage::BuyItem{"smith", "House_Deed", 1})));
  EXPECT_EQ(count("House_Deed"), deeds + 1);
  // Three logs less the two the deed costs leave one, and the single stone is used up.
  EXPECT_EQ(count("Log_01"), 1);
  EXPECT_EQ(count("Stone_01"), 0);
  EXPECT_EQ(player.coins, coins);
}

TEST_F(Trader, WithoutCoinsNothingIsBought) {
  ask(ClientMessage::ChestDepositCoins{std::numeric_limits<std::int64_t>::max()});
  ASSERT_EQ(player.coins, 0);
  const Replies r = ask(ClientMessage::BuyItem{"smith", "Bread", 1});
  ASSERT_TRUE(find<ServerMessage::BuyItemFail>(r));
  EXPECT_EQ(find<ServerMessage::BuyItemFail>(r)->reason, "Not enough coins.");
  EXPECT_EQ(count("Bread"), 5);
}

TEST_F(Trader, ASoldStackPaysAQuarterAndCanBeBoughtBack) {
  // Slot 1 holds the pickaxe (buy price 20): it fetches 5.
  Replies r = ask(ClientMessage::SellItem{"smith", 1});
  EXPECT_EQ(player.coins, START_COINS + 5);
  EXPECT_EQ(count("Pickaxe_01"), 0);
  auto offer = find<ServerMessage::VendorStock>(r);
  ASSERT_TRUE(offer);
  ASSERT_EQ(offer->buyback.size(), 1u);
  // The row records the item, the count and the price paid, 20 / 4 = 5. Buying back costs that
  // same 5, which brings the balance below to START_COINS again.
  EXPECT_EQ(offer->buyback[0], (BuybackEntry{"Pickaxe_01", 1, 5}));

  // An empty slot, a slot past the bag and a row that is not there are refused.
  EXPECT_TRUE(find<ServerMessage::BuyItemFail>(ask(ClientMessage::SellItem{"smith", 1})));
  EXPECT_TRUE(find<ServerMessage::BuyItemFail>(ask(ClientMessage::SellItem{"smith", 99})));
  // The list has one row, index 0, so row 1 is just past its end.
  EXPECT_TRUE(find<ServerMessage::BuyItemFail>(ask(ClientMessage::VendorBuyback{"smith", 1})));

  r = ask(ClientMessage::VendorBuyback{"smith", 0});
  EXPECT_EQ(player.coins, START_COINS);
  EXPECT_EQ(count("Pickaxe_01"), 1);
  offer = find<ServerMessage::VendorStock>(r);
  ASSERT_TRUE(offer);
  EXPECT_TRUE(offer->buyback.empty());
}

TEST_F(Trader, TheBuyBackListKeepsTheLastTenSales) {
  for (int i = 0; i < 12; ++i) {
    ask(ClientMessage::BuyItem{"smith", "Cheese", 1});
    // Selling empties slot 3 again, so the next cheese lands there and the slot number holds for
    // all twelve rounds. Equal sales are kept as separate rows, or the list would not reach its
    // limit.
    ask(ClientMessage::SellItem{"smith", 3});  // the cheese lands in the first free slot
  }
  const auto offer = find<ServerMessage::VendorStock>(ask(ClientMessage::OpenVendor{"smith"}));
  ASSERT_TRUE(offer);
  EXPECT_EQ(offer->buyback.size(), BUYBACK_KEEP);
}

TEST_F(Trader, TheTradeChestTakesAndGivesItemsAndCoinsAndShowsTheChangeToEveryone) {
  ask(ClientMessage::ChestDeposit{0, 2});  // two of the five breads
  EXPECT_EQ(count("Bread"), 3);
  ask(ClientMessage::ChestDepositCoins{100});
  EXPECT_EQ(player.coins, START_COINS - 100);
  // 100 deposited and 50 already there make 150, so the balance goes from START_COINS - 100 to
  // START_COINS + 50.
  ask(ClientMessage::ChestWithdrawCoins{std::numeric_limits<std::int64_t>::max()});
  EXPECT_EQ(player.coins, START_COINS + 50);   // everything, the 50 that lay there too
  ask(ClientMessage::ChestWithdrawCoins{10});  // an empty pot gives nothing
  EXPECT_EQ(player.coins, START_COINS + 50);
  // A negative amount moves nothing, unlike 0, which further down stands for the whole stack.
  ask(ClientMessage::ChestDeposit{0, -1});
  EXPECT_EQ(count("Bread"), 3);

  // The next snapshot, even a partial one, carries the changed chest.
  for (int i = 0; i < 6; ++i) g.tick(0.05, 0);
  // Six ticks make 0.3 s, enough for a snapshot to be queued; the latest one is kept. Its chest is
  // optional, so finding it there at all is part of the test.
  std::optional<WorldSnapshot> snap;
  for (auto& o : g.take_outgoing())
    if (auto* w = std::get_if<ServerMessage::WorldState>(&o.msg.value)) snap = w->data;
  ASSERT_TRUE(snap && snap->chest);
  EXPECT_EQ(count_item(snap->chest->items, "Bread"), 2);
  EXPECT_EQ(snap->chest->coins, 0);

  // The stone occupies chest slot 0, so the deposited bread lies in slot 1, here and again after
  // the deposit of the whole stack below.
  ask(ClientMessage::ChestWithdraw{1, 5});  // more than lies there: the whole stack
  EXPECT_EQ(count("Bread"), 5);
  // An amount of 0, as a plain drag sends it, moves the whole stack, both ways.
  ask(ClientMessage::ChestDeposit{0, 0});
  EXPECT_EQ(count("Bread"), 0);
  ask(ClientMessage::ChestWithdraw{1, 0});
  EXPECT_EQ(count("Bread"), 5);
}

TEST_F(Trader, OnlyTheOwnerOpensAHouseChestInReach) {
  const Replies r = ask(ClientMessage::OpenHouseChest{164, 498});
  ASSERT_TRUE(find<ServerMessage::HouseChest>(r));
  // The reply carries the full fixed number of slots, empty ones included.
  EXPECT_EQ(find<ServerMessage::HouseChest>(r)->items.slots.size(), HOUSE_CHEST_SLOTS);
  // The chapel at 151,490 has no chest; no house stands at 0,0.
  EXPECT_TRUE(find<ServerMessage::HouseChestFail>(ask(ClientMessage::OpenHouseChest{151, 490})));
  EXPECT_TRUE(find<ServerMessage::HouseChestFail>(ask(ClientMessage::OpenHouseChest{0, 0})));

  // A separate Game where the player belongs to the account "alice". She stands at the same spawn
  // point, from which the owner could open the chest, so distance cannot be the cause of the
  // refusal.
  Game other;
  other.connect(2);
  other.handle(2, ClientMessage::CreateAccount{"alice", "pw"});
  other.handle(2, ClientMessage::CreateCharacter{"Al", "Warrior",
                                                 CharLook{"m", "", "", "", {1, 1, 1}, {1, 1, 1}}});
  other.handle(2, ClientMessage::SelectCharacter{"Al"});
  // Drops the replies to the setup requests, so the one message counted below is the answer about
  // the chest.
  other.take_outgoing();
  other.handle(2, ClientMessage::OpenHouseChest{164, 498});
  const auto out = other.take_outgoing();
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(std::get<ServerMessage::HouseChestFail>(out[0].msg.value).reason,
            "That is not your house.");
}

TEST_F(Trader, AHouseChestKeepsWhatIsStored) {
  // The arguments are the house position, the bag slot and the amount. The logs arrive in chest
  // slot 0, from which the later withdrawal takes one.
  Replies r = ask(ClientMessage::HouseChestDeposit{164, 498, 2, 3});  // the three logs
  ASSERT_TRUE(find<ServerMessage::HouseChest>(r));
  EXPECT_EQ(count_item(find<ServerMessage::HouseChest>(r)->items, "Log_01"), 3);
  EXPECT_EQ(count("Log_01"), 0);
  r = ask(ClientMessage::HouseChestDepositCoins{164, 498, 345});
  EXPECT_EQ(find<ServerMessage::HouseChest>(r)->coins, 345);
  EXPECT_EQ(player.coins, START_COINS - 345);
  // Nothing to take from an empty slot.
  EXPECT_TRUE(
      find<ServerMessage::HouseChestFail>(ask(ClientMessage::HouseChestWithdraw{164, 498, 5, 1})));
  r = ask(ClientMessage::HouseChestWithdraw{164, 498, 0, 1});
  EXPECT_EQ(count("Log_01"), 1);
  // Opening the chest again shows what the server kept: 3 - 1 = 2 logs and the coins untouched.
  r = ask(ClientMessage::OpenHouseChest{164, 498});
  EXPECT_EQ(count_item(find<ServerMessage::HouseChest>(r)->items, "Log_01"), 2);
  EXPECT_EQ(find<ServerMessage::HouseChest>(r)->coins, 345);
}

TEST_F(Trader, ACorpseGivesItsCoinsOnceAndItsItemsOneByOne) {
  EXPECT_TRUE(find<ServerMessage::CorpseLootFail>(ask(ClientMessage::LootCorpse{100})));  // too far
  // 1.3 seconds are 26 ticks, about 10 units of walking at the 8 units per second seen in the shop
  // test, which ends close enough to loot.
  walk({-0.2f, -1.0f}, 1.3);  // to the corpse that always lies at 158,489
  Replies r = ask(ClientMessage::LootCorpse{100});
  auto loot = find<ServerMessage::CorpseLoot>(r);
  ASSERT_TRUE(loot);
  EXPECT_EQ(loot->coins, 7);
  ASSERT_EQ(loot->items.size(), 1u);
  EXPECT_EQ(player.coins, START_COINS + 7);
  // Looting an emptied purse still succeeds and reports 0 coins; only a corpse that is too far
  // away or does not exist is refused.
  loot = find<ServerMessage::CorpseLoot>(ask(ClientMessage::LootCorpse{100}));
  EXPECT_EQ(loot->coins, 0);

  // The corpse holds one item, so index 1 is out of range. Taking index 0 adds a log to the three
  // in the bag.
  EXPECT_TRUE(find<ServerMessage::CorpseLootFail>(ask(ClientMessage::LootCorpseItem{100, 1})));
  r = ask(ClientMessage::LootCorpseItem{100, 0});
  loot = find<ServerMessage::CorpseLoot>(r);
  ASSERT_TRUE(loot);
  EXPECT_TRUE(loot->items.empty());
  EXPECT_EQ(count("Log_01"), 4);
  EXPECT_TRUE(find<ServerMessage::CorpseLootFail>(ask(ClientMessage::LootCorpse{4242})));
}

TEST(StandinTrade, SellValueIsAQuarterOfTheBuyPriceAndCoinsAreNotSold) {
  EXPECT_EQ(sell_value(ItemStack{"Pickaxe_01", 1, 1, "Equipment"}), 5);
  EXPECT_EQ(sell_value(ItemStack{"Bread", 5, 20, "Food"}), 1);
  // An empty result means the item cannot be sold at all, which applies to currency and to names
  // without a known price.
  EXPECT_EQ(sell_value(ItemStack{"GoldCoin", 50, 100, "Currency"}), std::nullopt);
  EXPECT_EQ(sell_value(ItemStack{"No_Such_Thing", 1, 1, "Material"}), std::nullopt);
}

}  // namespace
}  // namespace quorvel::standin
