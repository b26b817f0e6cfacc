/*
 * Checks the item catalogue: its order, lookup by name, prices, drop pools and tooltip text. The
 * list starts with ten hand-made base items, followed by five tiers of generated gear with 41 rows
 * each, 215 in total. Lookups and drop pools hand out pointers into that one shared list, so many
 * checks compare addresses and not just values. Positions in the list are part of the contract,
 * which means that adding or moving an item changes several expected numbers here.
 */
#include "quorvel/items.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using quorvel::ItemDef;
using quorvel::ItemKind;
using quorvel::ItemType;

// Reports a missing name without stopping, then returns an empty row so that the remaining checks
// can still run. The fallback is static because the caller keeps a reference to it after the
// return. ASSERT macros cannot be used here, since they need a function returning void.
const ItemDef& row(std::string_view name) {
  const ItemDef* d = quorvel::item_by_name(name);
  if (!d) ADD_FAILURE() << "missing " << name;
  static const ItemDef empty{};
  return d ? *d : empty;
}

TEST(ItemCatalogue, SizeOrderAndUniqueNames) {
  const auto items = quorvel::all_items();
  ASSERT_EQ(items.size(), 215u);
  const char* base[] = {"Bread",    "Cheese", "GoldCoin",   "Pickaxe_01",  "Axe_01",
                        "Stone_01", "Log_01", "House_Deed", "Chapel_Deed", "Tavern_Deed"};
  for (std::size_t i = 0; i < 10; ++i) EXPECT_EQ(items[i].name, base[i]);
  EXPECT_EQ(items[10].name, "Cloth_Head_04");
  EXPECT_EQ(items[10].display_name, "Simple Cloth Hood");
  EXPECT_EQ(items[214].name, "Staff_20");
  // Per tier: 36 body pieces, then cloak, shield, sword, dagger, staff.
  const char* tier_tail[] = {"Cloak_04",  "Shield_04", "Sword_04",
                             "Dagger_04", "Staff_04",  "Cloth_Head_08"};
  // Index 46 is 10 base items plus the 36 body pieces of the first tier. The sixth entry, at 51,
  // already belongs to the second tier.
  for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(items[46 + i].name, tier_tail[i]);
  std::set<std::string_view> names;
  for (const auto& d : items) names.insert(d.name);
  // A set drops duplicates, so equal sizes mean that the names are unique. Lookup by name depends
  // on that.
  EXPECT_EQ(names.size(), items.size());
  // Compares addresses: the lookup must return the row in the list itself, not a copy of it.
  for (const auto& d : items) EXPECT_EQ(quorvel::item_by_name(d.name), &d);
  EXPECT_EQ(quorvel::gen_gear().rows.size(), 205u);
}

TEST(ItemCatalogue, LookupIsExact) {
  // No case folding, trimming or number padding takes place: "Cloth_Head_4" does not find
  // "Cloth_Head_04". "Staff_24" is one step past the highest tier.
  for (const char* miss :
       {"bread", "", "Bread ", "BREAD", "Cloth_Head_4", "Staff_24", "House Deed"})
    EXPECT_EQ(quorvel::item_by_name(miss), nullptr) << miss;
  // Joined at run time, so the characters live at another address than the catalogue's name and
  // the lookup has to compare text.
  const std::string heap_name = std::string("Plate_Wrists_") + "20";
  ASSERT_NE(quorvel::item_by_name(heap_name), nullptr);
  EXPECT_EQ(quorvel::item_by_name(heap_name)->display_name, "Masterwork Plate Vambraces");
}

TEST(ItemCatalogue, BaseRows) {
  // An empty slot or use means that the row has none, which differs from an empty text. The dice
  // field is the number of dice; the sides are checked once for the whole table, as 4.
  struct Case {
    const char* name;
    const char* display;
    const char* image;
    std::optional<std::string_view> slot, use;
    std::size_t tips;
    int max_stack, damage, dice;
    ItemType type;
    ItemKind kind;
    bool stackable;
  } cases[] = {
      {"Bread",
       "Bread",
       "Bread",
       {},
       "food_buff",
       1,
       20,
       0,
       0,
       ItemType::Food,
       ItemKind::Bread,
       true},
      {"Cheese",
       "Cheese",
       "Cheese",
       {},
       "food_buff",
       1,
       20,
       0,
       0,
       ItemType::Food,
       ItemKind::Cheese,
       true},
      {"GoldCoin",
       "GoldCoin",
       "GoldCoin",
       {},
       {},
       2,
       100,
       0,
       0,
       ItemType::Currency,
       ItemKind::GoldCoin,
       true},
      {"Pickaxe_01",
       "Pickaxe",
       "pickaxe_01",
       "MainHand",
       {},
       0,
       1,
       3,
       1,
       ItemType::Equipment,
       ItemKind::Pickaxe,
       false},
      {"Axe_01",
       "Axe",
       "axe_01",
       "MainHand",
       {},
       0,
       1,
       3,
       1,
       ItemType::Equipment,
       ItemKind::Axe,
       false},
      {"Stone_01",
       "Stone",
       "Stone_01",
       {},
       {},
       1,
       99,
       0,
       0,
       ItemType::Material,
       ItemKind::Stone,
       true},
      {"Log_01", "Log", "Log_01", {}, {}, 1, 99, 0, 0, ItemType::Material, ItemKind::Log, true},
      {"House_Deed",
       "House Deed",
       "HouseDeed",
       {},
       "place_house",
       3,
       1,
       0,
       0,
       ItemType::Deed,
       ItemKind::HouseDeed,
       false},
      {"Chapel_Deed",
       "Chapel Deed",
       "ChapelDeed",
       {},
       "place_house",
       3,
       1,
       0,
       0,
       ItemType::Deed,
       ItemKind::ChapelDeed,
       false},
      {"Tavern_Deed",
       "Tavern Deed",
       "TavernDeed",
       {},
       "place_house",
       3,
       1,
       0,
       0,
       ItemType::Deed,
       ItemKind::TavernDeed,
       false},
  };
  for (const auto& c : cases) {
    const ItemDef& d = row(c.name);
    EXPECT_EQ(d.display_name, c.display) << c.name;
    EXPECT_EQ(d.image, c.image) << c.name;
    EXPECT_EQ(d.slot, c.slot) << c.name;
    EXPECT_EQ(d.use_effect, c.use) << c.name;
    EXPECT_EQ(d.tooltip.size(), c.tips) << c.name;
    EXPECT_EQ(d.max_stack, c.max_stack) << c.name;
    EXPECT_EQ(d.damage, c.damage) << c.name;
    EXPECT_EQ(d.dice_count, c.dice) << c.name;
    EXPECT_EQ(d.dice_sides, 4) << c.name;
    EXPECT_EQ(d.level, 0) << c.name;
    EXPECT_EQ(d.item_type, c.type) << c.name;
    EXPECT_EQ(d.kind, c.kind) << c.name;
    EXPECT_EQ(d.stackable, c.stackable) << c.name;
    // The two tools go in the main hand but carry no hand kind, so code that looks at hand cannot
    // treat them like generated weapons.
    EXPECT_FALSE(d.two_handed || d.hand || d.armor_kind) << c.name;
  }
}

TEST(ItemCatalogue, GeneratedRowsAndPrices) {
  // Damage and armour grow in step with the level: the sword goes from 6 at level 4 to 30 at level
  // 20, the plate chest from 24 to 120. Prices climb much faster, from 15 to 22500 for the same
  // sword. In both rows that is one and a half times the dagger price of the tier, 10 and 15000.
  struct Case {
    const char* name;
    const char* display;
    const char* slot;
    int level, armor, damage, dice;
    std::int64_t price;
    bool two_handed;
  } cases[] = {
      {"Sword_04", "Simple Sword", "MainHand", 4, 0, 6, 2, 15, false},
      {"Shield_04", "Simple Shield", "OffHand", 4, 32, 0, 0, 26, false},
      {"Staff_04", "Simple Staff", "MainHand", 4, 0, 6, 2, 20, true},
      {"Dagger_04", "Simple Dagger", "MainHand", 4, 0, 0, 2, 10, false},
      {"Cloak_04", "Simple Cloak", "Back", 4, 4, 0, 0, 10, false},
      {"Cloth_Head_04", "Simple Cloth Hood", "Head", 4, 2, 0, 0, 2, false},
      {"Plate_Chest_04", "Simple Plate Cuirass", "Chest", 4, 24, 0, 0, 20, false},
      {"Chain_Chest_12", "Fine Chainmail Hauberk", "Chest", 12, 48, 0, 0, 667, false},
      {"Plate_Chest_20", "Masterwork Plate Cuirass", "Chest", 20, 120, 0, 0, 30000, false},
      {"Shield_20", "Masterwork Shield", "OffHand", 20, 160, 0, 0, 40000, false},
      {"Sword_20", "Masterwork Sword", "MainHand", 20, 0, 30, 10, 22500, false},
      {"Studded_Chest_16", "Superior Studded Leather Vest", "Chest", 16, 48, 0, 0, 2500, false},
      {"Splint_Head_12", "Fine Splint Mail Helm", "Head", 12, 48, 0, 0, 667, false},
      {"Cloth_Wrists_08", "Sturdy Cloth Wraps", "Wrists", 8, 4, 0, 0, 17, false},
      {"Leather_Feet_08", "Sturdy Leather Boots", "Feet", 8, 8, 0, 0, 33, false},
  };
  for (const auto& c : cases) {
    const ItemDef& d = row(c.name);
    EXPECT_EQ(d.display_name, c.display) << c.name;
    // Wrapped in an optional so that a row without a slot fails the comparison instead of being
    // read.
    EXPECT_EQ(d.slot, std::optional<std::string_view>(c.slot)) << c.name;
    EXPECT_EQ(d.level, c.level) << c.name;
    EXPECT_EQ(d.armor, c.armor) << c.name;
    EXPECT_EQ(d.damage, c.damage) << c.name;
    EXPECT_EQ(d.dice_count, c.dice) << c.name;
    EXPECT_EQ(quorvel::vendor_price(d), c.price) << c.name;
    EXPECT_EQ(d.two_handed, c.two_handed) << c.name;
    EXPECT_EQ(d.kind, ItemKind::Gear) << c.name;
    EXPECT_EQ(d.item_type, ItemType::Equipment) << c.name;
    EXPECT_EQ(d.max_stack, 1) << c.name;
    EXPECT_FALSE(d.stackable) << c.name;
  }
  EXPECT_EQ(row("Cloth_Head_04").image, "cloth_head_04");
  EXPECT_EQ(row("Studded_Legs_20").armor_kind, quorvel::ArmorKind::Studded);
  EXPECT_EQ(row("Cloak_08").armor_kind, std::nullopt);
  EXPECT_EQ(row("Shield_08").hand, quorvel::HandKind::Shield);
  // The ten base items have no generated price and give 0 here, even bread, whose buying price
  // comes from base_buy_price instead.
  for (const auto& d : quorvel::all_items().subspan(0, 10))
    EXPECT_EQ(quorvel::vendor_price(d), 0) << d.name;
}

TEST(ItemCatalogue, PriceTables) {
  // Just the five tier levels have a price. A level between tiers such as 5, past the last one
  // such as 24, or below zero gives 0.
  for (const auto& [level, price] : std::initializer_list<std::pair<int, std::int64_t>>{
           {4, 10}, {8, 100}, {12, 500}, {16, 2500}, {20, 15000}, {5, 0}, {24, 0}, {0, 0}, {-4, 0}})
    EXPECT_EQ(quorvel::dagger_price(level), price) << level;

  // Where a buying price or a retired value exists, the anchor equals it. With neither, Sword_04
  // falls back to its generated price of 15. An anchor of 0, as for the house deed, is not the
  // same as none, as for coins and unknown names.
  struct Anchor {
    const char* name;
    std::optional<std::int64_t> buy, retired, anchor;
  } cases[] = {
      {"Bread", 1, {}, 1},
      {"Cheese", 3, {}, 3},
      {"Pickaxe_01", 20, {}, 20},
      {"Axe_01", 20, {}, 20},
      {"Stone_01", 8, {}, 8},
      {"Log_01", 8, {}, 8},
      {"GoldCoin", {}, {}, {}},
      {"House_Deed", {}, {}, 0},
      {"Sword_04", {}, {}, 15},
      {"Legs_Iron_01", {}, 100, 100},
      {"Sword_Wood_01", {}, 10, 10},
      {"Bracers_Copper_01", {}, 10, 10},
      {"Shield_Steel_01", {}, 500, 500},
      {"Helmet_Steel_01", {}, {}, {}},
      {"bread", {}, {}, {}},
      {"", {}, {}, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(quorvel::base_buy_price(c.name), c.buy) << c.name;
    EXPECT_EQ(quorvel::retired_value(c.name), c.retired) << c.name;
    EXPECT_EQ(quorvel::item_sell_anchor(c.name), c.anchor) << c.name;
  }
}

TEST(ItemCatalogue, DropPool) {
  // The limit is exclusive: gear of level 4 first appears at 5, and level 8 at 9, which doubles
  // the pool from 41 to 82. Negative limits give an empty pool.
  EXPECT_TRUE(quorvel::drop_pool(4).empty());
  EXPECT_TRUE(quorvel::drop_pool(-100).empty());
  const auto tier1 = quorvel::drop_pool(5);
  ASSERT_EQ(tier1.size(), 41u);
  // The base items at 0 to 9 are never part of the pool, so the first tier starts at index 10, and
  // the catalogue order is kept.
  for (std::size_t i = 0; i < tier1.size(); ++i) EXPECT_EQ(tier1[i], &quorvel::all_items()[10 + i]);
  EXPECT_EQ(quorvel::drop_pool(9).size(), 82u);
  const auto all = quorvel::drop_pool(21);
  // Stops the test on a wrong size, because back() on an empty pool is undefined.
  ASSERT_EQ(all.size(), 205u);
  EXPECT_EQ(all.back()->name, "Staff_20");
}

TEST(ItemCatalogue, Tooltips) {
  // The damage range runs from damage plus one per die to damage plus four per die: the sword has
  // 6 and two dice, so 8 to 14. Its average of 11 over 2.5 gives a DPS of 4.4, while the dagger's
  // average of 5 gives 3.3, which fits a divisor of 1.5. The price is split by hundreds and zero
  // parts are left out: 667 becomes 6s 67c and 40000 becomes 4g.
  struct Case {
    const char* name;
    // The detailed form adds item level, dice, DPS and price. Lines without a value are skipped,
    // so the pickaxe at level 0 with no price shows neither of them even when detailed.
    bool detailed;
    const char* text;
  } cases[] = {
      {"Bread", false, "Bread\nType : Food\nRestores 2 HP/s for 60s. Buff stops on combat."},
      {"Pickaxe_01", true,
       "Pickaxe\nType : Equipment\nSlot : Main Hand\nDamage : 4 - 7\nDice : 1d4 + 3\nDPS : 2.2"},
      {"Pickaxe_01", false, "Pickaxe\nType : Equipment\nSlot : Main Hand\nDamage : 4 - 7"},
      {"Sword_04", true,
       "Simple Sword\nType : Equipment\nSlot : Main Hand\nDamage : 8 - 14\nWarrior only\nItem "
       "Level : 4\n"
       "Dice : 2d4 + 6\nDPS : 4.4\nPrice : 15c"},
      {"Staff_04", false,
       "Simple Staff\nType : Equipment\nSlot : Two-Handed\nDamage : 8 - 14\nWarrior & Priest"},
      {"Dagger_04", true,
       "Simple Dagger\nType : Equipment\nSlot : Main Hand\nDamage : 2 - 8\nWarrior & Rogue : also "
       "Off Hand\n"
       "Item Level : 4\nDice : 2d4 + 0\nDPS : 3.3\nPrice : 10c"},
      {"Shield_20", true,
       "Masterwork Shield\nType : Equipment\nSlot : Off Hand\nArmor : 160\nWarrior only\nItem "
       "Level : 20\n"
       "Price : 4g"},
      {"Cloth_Head_04", true,
       "Simple Cloth Hood\nType : Equipment\nSlot : Head\nArmor : 2\nItem Level : 4\nPrice : 2c"},
      {"Leather_Head_04", false,
       "Simple Leather Cap\nType : Equipment\nSlot : Head\nArmor : 6\nWarrior & Rogue"},
      {"Chain_Chest_12", true,
       "Fine Chainmail Hauberk\nType : Equipment\nSlot : Chest\nArmor : 48\nWarrior only\nItem "
       "Level : 12\n"
       "Price : 6s 67c"},
      {"Cloak_04", false, "Simple Cloak\nType : Equipment\nSlot : Back\nArmor : 4"},
      {"GoldCoin", true,
       "GoldCoin\nType : Currency\nShiny!\nRight-click : convert the stack to copper (1:1)."},
      {"House_Deed", true,
       "House Deed\nType : Deed\nRight-click, then click a spot.\n2x3 on grass, next to a "
       "road.\n+2 character slots."},
  };
  for (const auto& c : cases) EXPECT_EQ(row(c.name).full_tooltip(c.detailed), c.text) << c.name;

  // A slot text that is not a slot key is shown unchanged.
  ItemDef ring;
  // Everything else keeps its default, so the expected text also shows that a fresh ItemDef counts
  // as equipment and that zero armour and damage add no lines.
  ring.display_name = "Ring";
  ring.slot = "Finger";
  EXPECT_EQ(ring.full_tooltip(false), "Ring\nType : Equipment\nSlot : Finger");
}

TEST(ItemCatalogue, ConcurrentFirstUseBuildsOneCatalogue) {
  // One element per thread, sized in advance, so the threads share no element and the vector does
  // not grow while they run.
  std::vector<const ItemDef*> seen(8);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < seen.size(); ++i)
    threads.emplace_back([&seen, i] { seen[i] = quorvel::item_by_name("Staff_20"); });
  for (auto& t : threads) t.join();
  // Checked first, because eight null pointers would also be equal to each other.
  ASSERT_NE(seen[0], nullptr);
  for (const auto* p : seen) EXPECT_EQ(p, seen[0]);
  // The pointer must be the last row of the shared list, which ties the lookup index and the list
  // to the same storage.
  EXPECT_EQ(seen[0], &quorvel::all_items().back());
}

TEST(ItemCatalogue, TextForms) {
  // These texts are compared elsewhere too: an ItemStack holds its type as text such as
  // "Currency", and tooltips print it after "Type :".
  EXPECT_EQ(quorvel::to_string(ItemType::Currency), "Currency");
  EXPECT_EQ(quorvel::to_string(quorvel::HandKind::Staff), "Staff");
  EXPECT_EQ(quorvel::to_string(quorvel::ArmorKind::Splint), "Splint");
  EXPECT_EQ(quorvel::to_string(ItemKind::TavernDeed), "TavernDeed");
}

}  // namespace
