/*
 * Exercises the slot-based inventory: making stacks from the item catalogue, adding, counting,
 * removing and moving them. Each table row writes an inventory as (name, count) pairs, builds it
 * through inv_of, runs one operation and compares the flattened contents with the expected slots.
 * Quantities that do not fit, or cannot be taken, are reported through the return value while the
 * possible part still takes effect. Slot order is part of the contract, so the expected slots are
 * compared position by position.
 */
#include "quorvel/inventory.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

using quorvel::Inventory;
using quorvel::InventoryError;
using quorvel::ItemStack;

// Slots written as (name, count) pairs; an empty name is an empty slot.
struct S {
  // Must not be null, because inv_of reads its first character to tell an empty slot from a filled
  // one.
  const char* name;
  int count;
};

// Builds one slot per pair and sets extra to 7, a marker that later checks use to see that an
// operation left the field alone.
Inventory inv_of(std::initializer_list<S> slots) {
  Inventory inv = quorvel::make_inventory(slots.size(), 7);
  std::size_t i = 0;
  for (const S& s : slots) {
    // std::get throws if the name is not in the catalogue, so a misspelt item in a table stops the
    // test instead of passing as an empty slot. The limit and type come from the catalogue, not
    // from the table.
    if (*s.name) inv.slots[i] = std::get<ItemStack>(quorvel::make_item_stack(s.name, s.count));
    ++i;
  }
  return inv;
}

// Keeps name and count and drops the stack limit and type. An empty slot becomes ("", 0), while a
// stack left behind with count 0 would keep its name and so compare as different.
std::vector<std::pair<std::string, int>> contents(const Inventory& inv) {
  std::vector<std::pair<std::string, int>> out;
  for (const auto& s : inv.slots) out.emplace_back(s ? s->name : "", s ? s->count : 0);
  return out;
}

// Sends the expected slots through the same construction as the real ones, so both sides of a
// comparison have the same form.
std::vector<std::pair<std::string, int>> contents(std::initializer_list<S> slots) {
  return contents(inv_of(slots));
}

TEST(ItemStacks, MadeFromTheCatalogue) {
  // The count is stored as given: 250 goes past the limit of 100, and -3 below is kept too. Limits
  // apply when items are added, not when a stack is made.
  const auto coin = quorvel::make_item_stack("GoldCoin", 250);
  ASSERT_TRUE(std::holds_alternative<ItemStack>(coin));
  EXPECT_EQ(std::get<ItemStack>(coin), (ItemStack{"GoldCoin", 250, 100, "Currency"}));
  EXPECT_EQ(std::get<ItemStack>(quorvel::make_item_stack("Sword_04", -3)),
            (ItemStack{"Sword_04", -3, 1, "Equipment"}));
  // Names are case-sensitive, so "bread" is not "Bread". The failure carries the name that was
  // asked for and a count of 0.
  const auto missing = quorvel::make_item_stack("bread", 1);
  ASSERT_TRUE(std::holds_alternative<InventoryError>(missing));
  EXPECT_EQ(std::get<InventoryError>(missing),
            (InventoryError{InventoryError::Kind::NoSuchItem, "bread", 0}));
  const Inventory inv = quorvel::make_inventory(3, 42);
  EXPECT_EQ(inv.slots.size(), 3u);
  EXPECT_EQ(inv.extra, 42u);
}

TEST(InventoryOps, AddItem) {
  using K = InventoryError::Kind;
  // Adding tops up matching stacks first, then fills empty slots from the front. With 98 logs in
  // the second slot, adding 3 puts 1 there to reach 99 and the other 2 in the empty first slot. On
  // NoSpace the part that fitted stays in place and the error holds the rest: 3 deeds over two
  // slots leave 1.
  struct Case {
    const char* what;
    std::initializer_list<S> before;
    const char* item;
    int amount;
    std::optional<InventoryError> result;
    std::initializer_list<S> after;
  } cases[] = {
      {"splits over empty slots",
       {{"", 0}, {"", 0}, {"", 0}},
       "Bread",
       25,
       {},
       {{"Bread", 20}, {"Bread", 5}, {"", 0}}},
      {"tops up first, then fills",
       {{"Bread", 20}, {"Bread", 5}, {"", 0}},
       "Bread",
       20,
       {},
       {{"Bread", 20}, {"Bread", 20}, {"Bread", 5}}},
      {"tops up a later stack before an earlier empty slot",
       {{"", 0}, {"Log_01", 98}},
       "Log_01",
       3,
       {},
       {{"Log_01", 2}, {"Log_01", 99}}},
      {"deeds do not stack",
       {{"", 0}, {"", 0}},
       "House_Deed",
       3,
       InventoryError{K::NoSpace, "House_Deed", 1},
       {{"House_Deed", 1}, {"House_Deed", 1}}},
      {"unknown item", {{"", 0}}, "Nope", 1, InventoryError{K::NoSuchItem, "Nope", 0}, {{"", 0}}},
      {"zero amount skips the lookup", {{"", 0}}, "Nope", 0, {}, {{"", 0}}},
      {"negative amount", {{"Bread", 3}}, "Bread", -5, {}, {{"Bread", 3}}},
      {"no slots", {}, "Bread", 1, InventoryError{K::NoSpace, "Bread", 1}, {}},
      {"huge amount",
       {{"", 0}},
       "Stone_01",
       std::numeric_limits<int>::max(),
       InventoryError{K::NoSpace, "Stone_01", std::numeric_limits<int>::max() - 99},
       {{"Stone_01", 99}}},
  };
  for (const auto& c : cases) {
    Inventory inv = inv_of(c.before);
    EXPECT_EQ(quorvel::add_item(inv, c.item, c.amount), c.result) << c.what;
    EXPECT_EQ(contents(inv), contents(c.after)) << c.what;
    // Adding works on the slots and must leave the marker from inv_of as it was, on success and on
    // failure.
    EXPECT_EQ(inv.extra, 7u) << c.what;
  }
  // A stack of a negative count (possible from the wire) is topped up without overflow.
  Inventory odd = inv_of({{"Bread", 1}});
  // The room left would be 20 minus the lowest int, which does not fit in an int, so it has to be
  // computed in a wider type. The 5 loaves then all go onto this one stack.
  odd.slots[0]->count = std::numeric_limits<int>::min();
  EXPECT_EQ(quorvel::add_item(odd, "Bread", 5), std::nullopt);
  EXPECT_EQ(odd.slots[0]->count, std::numeric_limits<int>::min() + 5);
}

TEST(InventoryOps, SpaceAndCounts) {
  // The answer is the summed room compared with the amount: 15 loaves in a stack of 20 leave room
  // for 5, and the cheese slot adds nothing. Zero and negative amounts fit even when the one slot
  // is full of something else, but an inventory without slots refuses even zero.
  struct Case {
    const char* what;
    std::initializer_list<S> slots;
    const char* item;
    int amount;
    bool space;
  } cases[] = {
      {"fits in empty slots", {{"", 0}, {"", 0}}, "Bread", 40, true},
      {"one too many", {{"", 0}, {"", 0}}, "Bread", 41, false},
      {"tops up partial stacks", {{"Bread", 15}, {"Cheese", 1}}, "Bread", 5, true},
      {"other items take no share", {{"Bread", 15}, {"Cheese", 1}}, "Bread", 6, false},
      {"zero with a slot", {{"Cheese", 20}}, "Bread", 0, true},
      {"negative with a slot", {{"Cheese", 20}}, "Bread", -1, true},
      {"no slots", {}, "Bread", 0, false},
      {"unknown item", {{"", 0}}, "Nope", 1, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(quorvel::has_space_for(inv_of(c.slots), c.item, c.amount), c.space) << c.what;

  const Inventory inv = inv_of({{"Bread", 3}, {"Cheese", 4}, {"", 0}, {"Bread", 5}});
  EXPECT_EQ(quorvel::count_item(inv, "Bread"), 8);
  EXPECT_EQ(quorvel::count_item(inv, "bread"), 0);
  EXPECT_EQ(quorvel::count_item(inv, "Log_01"), 0);
  Inventory big = inv_of({{"GoldCoin", 1}, {"GoldCoin", 1}});
  // Two full-range counts would overflow when added, so the total stops at the int maximum instead
  // of wrapping.
  big.slots[0]->count = big.slots[1]->count = std::numeric_limits<int>::max();
  EXPECT_EQ(quorvel::count_item(big, "GoldCoin"), std::numeric_limits<int>::max());
}

TEST(InventoryOps, Remove) {
  // Stacks are drained from the front: taking 12 from 10 and 15 empties the first and leaves 13 in
  // the second. The result says whether the whole amount was found. Asking for 30 when there are
  // 25 still removes the 25 and returns false.
  struct Case {
    const char* what;
    std::initializer_list<S> before;
    const char* item;
    int amount;
    bool whole;
    std::initializer_list<S> after;
  } cases[] = {
      {"runs out", {{"Log_01", 10}, {"Log_01", 15}}, "Log_01", 30, false, {{"", 0}, {"", 0}}},
      {"exact", {{"Log_01", 10}, {"Log_01", 15}}, "Log_01", 25, true, {{"", 0}, {"", 0}}},
      {"partial second stack",
       {{"Log_01", 10}, {"Stone_01", 3}, {"Log_01", 15}},
       "Log_01",
       12,
       true,
       {{"", 0}, {"Stone_01", 3}, {"Log_01", 13}}},
      {"zero changes nothing", {{"Log_01", 10}}, "Log_01", 0, true, {{"Log_01", 10}}},
      {"case-sensitive", {{"Log_01", 10}}, "log_01", 1, false, {{"Log_01", 10}}},
  };
  for (const auto& c : cases) {
    Inventory inv = inv_of(c.before);
    EXPECT_EQ(quorvel::remove_item(inv, c.item, c.amount), c.whole) << c.what;
    EXPECT_EQ(contents(inv), contents(c.after)) << c.what;
  }

  // A slot gives up at most what it holds, and the return value is the number really taken: 7
  // asked from 5 gives 5. Zero, negative amounts and indexes past the end take nothing, including
  // the largest 64-bit index.
  struct SlotCase {
    int count;
    std::uint64_t index;
    int amount, taken, left;
  } slot_cases[] = {
      {5, 0, 5, 5, 0},  {5, 0, 7, 5, 0}, {5, 0, 2, 2, 3},     {5, 0, 0, 0, 5},
      {5, 0, -1, 0, 5}, {5, 3, 1, 0, 5}, {5, ~0ULL, 1, 0, 5},
  };
  for (const auto& c : slot_cases) {
    Inventory inv = inv_of({{"Stone_01", c.count}, {"", 0}});
    EXPECT_EQ(quorvel::remove_from_slot(inv, c.index, c.amount), c.taken)
        << c.amount << "@" << c.index;
    EXPECT_EQ(quorvel::count_item(inv, "Stone_01"), c.left);
    // A count of 0 alone cannot tell an empty slot from a stack of zero items, so the slot itself
    // is checked.
    if (c.left == 0) {
      EXPECT_FALSE(inv.slots[0].has_value());
    }
  }
  Inventory empty = inv_of({{"", 0}});
  EXPECT_EQ(quorvel::remove_from_slot(empty, 0, 3), 0);
}

TEST(InventoryOps, MoveBetweenSlots) {
  // The amount is first cut to what the source holds, then to the room in the target. Moving 10
  // stones onto 95 fits 4, leaving 6 and 99; moving 3 onto 95 empties the source and gives 98. Two
  // different items trade places when the whole stack is moved, but a part of a stack has nowhere
  // to go, so nothing changes.
  struct Case {
    const char* what;
    std::initializer_list<S> before;
    std::uint64_t from, to;
    int amount;
    std::initializer_list<S> after;
  } cases[] = {
      {"split onto empty",
       {{"Stone_01", 10}, {"", 0}},
       0,
       1,
       2,
       {{"Stone_01", 8}, {"Stone_01", 2}}},
      {"whole onto empty", {{"Stone_01", 10}, {"", 0}}, 0, 1, 50, {{"", 0}, {"Stone_01", 10}}},
      {"part onto another item",
       {{"Stone_01", 10}, {"Log_01", 4}},
       0,
       1,
       2,
       {{"Stone_01", 10}, {"Log_01", 4}}},
      {"whole onto another item swaps",
       {{"Stone_01", 10}, {"Log_01", 4}},
       0,
       1,
       10,
       {{"Log_01", 4}, {"Stone_01", 10}}},
      {"onto a full stack",
       {{"Stone_01", 10}, {"Stone_01", 99}},
       0,
       1,
       10,
       {{"Stone_01", 10}, {"Stone_01", 99}}},
      {"merge limited by room",
       {{"Stone_01", 10}, {"Stone_01", 95}},
       0,
       1,
       10,
       {{"Stone_01", 6}, {"Stone_01", 99}}},
      {"merge empties the source",
       {{"Stone_01", 3}, {"Stone_01", 95}},
       0,
       1,
       10,
       {{"", 0}, {"Stone_01", 98}}},
      {"same slot", {{"Stone_01", 10}}, 0, 0, 5, {{"Stone_01", 10}}},
      {"source empty", {{"", 0}, {"Stone_01", 1}}, 0, 1, 5, {{"", 0}, {"Stone_01", 1}}},
      {"index past the end", {{"Stone_01", 10}}, 0, 9, 5, {{"Stone_01", 10}}},
      {"zero amount", {{"Stone_01", 10}, {"", 0}}, 0, 1, 0, {{"Stone_01", 10}, {"", 0}}},
      {"negative amount",
       {{"Stone_01", 10}, {"Log_01", 1}},
       0,
       1,
       -4,
       {{"Stone_01", 10}, {"Log_01", 1}}},
  };
  for (const auto& c : cases) {
    Inventory inv = inv_of(c.before);
    quorvel::move_between_slots(inv, c.from, c.to, c.amount);
    EXPECT_EQ(contents(inv), contents(c.after)) << c.what;
  }
  // A moved part keeps the source's limit and type.
  Inventory inv = inv_of({{"Bread", 10}, {"", 0}});
  // contents() drops the limit and type, so the new stack is compared as a full ItemStack here.
  quorvel::move_between_slots(inv, 0, 1, 4);
  EXPECT_EQ(*inv.slots[1], (ItemStack{"Bread", 4, 20, "Food"}));
}

}  // namespace
