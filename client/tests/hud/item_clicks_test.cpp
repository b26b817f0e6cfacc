// The held item and the clicks on item slots: what a release, a left press or a right click sends
// and what it does to the stack on the pointer; the systems' order within one frame; the pointer
// icon.

#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "client/hud/items/clicks.hpp"
#include "client/hud/items/held.hpp"
#include "engine/asset/server.hpp"
#include "hud_fixture.hpp"
#include "support/net_recorder.hpp"

namespace client {
namespace {

namespace msg = quorvel::client_messages;
using quorvel::ClientMessage;
using quorvel::EquipSlot;
using quorvel::ItemStack;
using testing::HudApp;
using Target = DropTarget::Kind;
using Hit = SlotHit::Kind;

// Each stack gets the same third value, 20, and the same category, "Food", whatever its name. So
// "NoSuchThing" is still a Food stack, and the rows that call it unknown depend on its name alone.
// Rows that need another category build their ItemStack by hand.
ItemStack stack(std::string name, std::int32_t count) {
  return ItemStack{std::move(name), count, 20, "Food"};
}

// Which of the last two arguments counts depends on the source: an Equipment hold is identified by
// `slot`, the inventory and chest holds by `index`. The stack is optional because a hold can exist
// without one; its source and place are still enough for some requests.
HeldItem holding(HeldSource source, std::optional<ItemStack> s, std::size_t index = 0,
                 EquipSlot slot = EquipSlot::MainHand) {
  HeldItem h;
  h.stack = std::move(s);
  h.source = source;
  h.index = index;
  h.slot = slot;
  return h;
}

// Wraps any message type in the optional that drop_request, left_press and right_click return, so
// a row can be compared with their result directly and std::nullopt stands for "sends nothing".
std::optional<ClientMessage> m(auto v) {
  return ClientMessage{std::move(v)};
}

// A list of exactly one message. Comparing it with recorder.take() therefore also fails when a
// second message went out, not only when the expected one is absent.
std::vector<ClientMessage> sent(auto v) {
  return {ClientMessage{std::move(v)}};
}

// As with holding(), `index` matters for slot kinds and `slot` for equipment tiles; panes use
// neither, so the defaults are enough for them.
DropTarget to(Target kind, std::size_t index = 0, EquipSlot slot = EquipSlot::MainHand) {
  DropTarget t;
  t.kind = kind;
  t.index = index;
  t.slot = slot;
  return t;
}

// The pair 40, 41 and the name "smith" come back as the leading fields of the expected house chest
// and vendor messages, which shows that those fields are taken from the flags. A default HudFlags
// stands for both being closed.
HudFlags with_house_and_vendor() {
  HudFlags f;
  f.house_chest = std::pair{40, 41};
  f.vendor = "smith";
  return f;
}

TEST(HeldDrop, RequestByTargetAndSource) {
  // Index 3 and count 5 differ on purpose from the target indices, so a swapped source, target or
  // count shows up in the message: onto slot 7 the move must read 3, 7, 5.
  const HeldItem inv = holding(HeldSource::Inventory, stack("Bread", 5), 3);
  const HeldItem inv_no_stack = holding(HeldSource::Inventory, std::nullopt, 3);
  // Carries no stack, so the unequip and move requests below can only come from the source and the
  // equipment slot.
  const HeldItem eq = holding(HeldSource::Equipment, std::nullopt, 0, EquipSlot::Finger1);
  const HeldItem chest = holding(HeldSource::Chest, stack("Bread", 2), 6);
  const HeldItem house = holding(HeldSource::HouseChest, stack("Bread", 2), 8);
  const HudFlags open = with_house_and_vendor();
  const HudFlags closed;
  struct Case {
    const char* what;
    DropTarget target;
    HeldItem held;
    HudFlags flags;
    std::optional<ClientMessage> want;
  };
  // Only a move inside the inventory carries the held count. Deposits and withdrawals by drag
  // carry 0 in that field, and the chest slot dropped on is not sent: index 9 appears in the
  // targets but in none of the messages. Combinations without a request, such as equipment onto a
  // chest or a chest item onto a tile, give nullopt rather than a fallback message.
  const Case cases[] = {
      {"inventory onto slot: whole count", to(Target::Inventory, 7), inv, closed,
       m(msg::InventoryMove{3, 7, 5})},
      {"onto its own slot", to(Target::Inventory, 3), inv, closed, m(msg::InventoryMove{3, 3, 5})},
      {"no stack moves 0", to(Target::Inventory, 7), inv_no_stack, closed,
       m(msg::InventoryMove{3, 7, 0})},
      {"inventory onto tile", to(Target::Equipment, 0, EquipSlot::Head), inv, closed,
       m(msg::EquipItem{3, "Head"})},
      {"inventory onto chest pane", to(Target::ChestPane), inv, closed, m(msg::ChestDeposit{3, 0})},
      {"inventory onto chest slot: slot not sent", to(Target::ChestSlot, 9), inv, closed,
       m(msg::ChestDeposit{3, 0})},
      {"inventory onto house chest", to(Target::HouseChestSlot, 9), inv, open,
       m(msg::HouseChestDeposit{40, 41, 3, 0})},
      {"house chest closed", to(Target::HouseChestPane), inv, closed, std::nullopt},
      {"inventory onto sell pane", to(Target::SellPane), inv, open, m(msg::SellItem{"smith", 3})},
      {"onto a buy-back cell sells too", to(Target::Buyback, 2), inv, open,
       m(msg::SellItem{"smith", 3})},
      {"no vendor open", to(Target::SellPane), inv, closed, std::nullopt},
      {"equipment onto slot unequips", to(Target::Inventory, 4), eq, closed,
       m(msg::UnequipItem{"Finger1"})},
      {"equipment onto tile moves", to(Target::Equipment, 0, EquipSlot::Finger2), eq, closed,
       m(msg::MoveEquipment{"Finger1", "Finger2"})},
      {"equipment onto chest", to(Target::ChestPane), eq, closed, std::nullopt},
      {"equipment onto sell pane", to(Target::SellPane), eq, open, std::nullopt},
      {"chest onto slot withdraws", to(Target::Inventory, 1), chest, closed,
       m(msg::ChestWithdraw{6, 0})},
      {"chest onto tile", to(Target::Equipment, 0, EquipSlot::Head), chest, closed, std::nullopt},
      {"house chest onto slot", to(Target::Inventory, 1), house, open,
       m(msg::HouseChestWithdraw{40, 41, 8, 0})},
      {"house chest onto slot, chest closed", to(Target::Inventory, 1), house, closed,
       std::nullopt},
      {"nothing held", to(Target::Inventory, 1), HeldItem{}, open, std::nullopt},
  };
  for (const Case& c : cases) {
    // Names the row in a failure message, since each row fails on the same source line.
    SCOPED_TRACE(c.what);
    // The row is const, so this only checks which request is chosen. That the hold ends after a
    // drop is checked in the ItemSystems tests.
    EXPECT_EQ(drop_request(c.target, c.held, c.flags), c.want);
  }
}

// The world a click sees; tests change the parts they need.
struct Scene {
  PlayerData player;
  WorldState world;
  CorpseLootState corpse;
  HouseChestState house_chest;
  HudFlags flags;
  // Built anew on each call, so whatever a test changed in the fields before the click is what the
  // click sees.
  ClickContext ctx() const { return {player, world, corpse, house_chest, flags}; }
};

// The default world for both click tables. Each container has filled and empty slots, and two
// names, "NoSuchThing" and "NoSuchAmulet", serve as items the client does not know. The row values
// below depend on these positions and counts, so changing one here means changing the rows too.
Scene scene() {
  Scene s;
  quorvel::Inventory inv;
  // Must come before the indexed writes. Valid indices are 0 to 9, which is why slot 12 serves as
  // the index past the bag; slot 3 stays empty for the empty-slot row.
  inv.slots.resize(10);
  inv.slots[1] = stack("Bread", 5);
  inv.slots[2] = stack("Cheese", 8);
  inv.slots[4] = stack("NoSuchThing", 3);
  s.player.inventory = inv;
  // There is a staff in the main hand but no entry for OffHand, so the mirrored off hand row has
  // nothing to pick up.
  s.player.equipment = {
      {"Head", "Cloth_Head_04"}, {"MainHand", "Staff_04"}, {"Neck", "NoSuchAmulet"}};
  quorvel::ChestSnapshot chest;
  // Slot 0 stays empty: it takes the deposits, and a right click on it shows that a withdrawal is
  // requested even from an empty slot.
  chest.items.slots.resize(4);
  chest.items.slots[2] = stack("Log_01", 3);
  s.world.snapshot.chest = chest;
  s.corpse.corpse = 77;
  // Slot 0 is empty for deposits and slot 1 holds the nine stones that the pick-up rows expect.
  s.house_chest.items = quorvel::Inventory{{std::nullopt, stack("Stone_01", 9)}, 0};
  s.flags = with_house_and_vendor();
  return s;
}

// The part of a HeldItem that the tables compare. Only the name and count of the stack are listed,
// so a wrong category or third value in the stack would not fail a row. Empty `item` and `count`
// mean that no stack is held.
struct HeldView {
  HeldView(HeldSource source, std::optional<std::string> item, std::optional<std::int32_t> count,
           std::size_t index = 0, std::optional<EquipSlot> slot = std::nullopt)
      : source(source), item(std::move(item)), count(count), index(index), slot(slot) {}
  HeldSource source;
  std::optional<std::string> item;
  std::optional<std::int32_t> count;
  std::size_t index = 0;
  std::optional<EquipSlot> slot;  // checked for an Equipment hold
};

// The stack is checked before the early return, so an ended hold must have lost its stack as well
// as its source. The place is checked last, by equipment slot or by index, whichever the expected
// view gives.
void expect_held(const HeldItem& h, const HeldView& want) {
  EXPECT_EQ(h.source, want.source);
  EXPECT_EQ(h.stack ? std::optional(h.stack->name) : std::nullopt, want.item);
  EXPECT_EQ(h.stack ? std::optional(h.stack->count) : std::nullopt, want.count);
  // Without a source the index and slot mean nothing, so values left from an earlier hold are
  // accepted.
  if (want.source == HeldSource::None) return;
  if (want.slot)
    EXPECT_EQ(h.slot, *want.slot);
  else
    EXPECT_EQ(h.index, want.index);
}

const HeldView NOTHING{HeldSource::None, {}, {}};

// left_press both returns the request and changes the hold, so each row states the hold before and
// after. With an empty pointer, a press on an item slot picks up and sends nothing. With something
// held, a press on an inventory, equipment or chest slot ends the hold even when no request can be
// made.
TEST(LeftPress, PicksUpPutsDownAndSends) {
  const HeldItem none;
  const HeldItem five = holding(HeldSource::Inventory, stack("Bread", 5), 1);
  // One bread that came from slot 4. Put down without shift it must send 1, the count on the
  // pointer, and not the count in the source slot, which is 3.
  const HeldItem split = holding(HeldSource::Inventory, stack("Bread", 1), 4);
  const HeldItem from_chest = holding(HeldSource::Chest, stack("Log_01", 3), 2);
  const HeldItem from_house = holding(HeldSource::HouseChest, stack("Stone_01", 9), 1);
  const HeldItem from_tile = holding(HeldSource::Equipment, std::nullopt, 0, EquipSlot::Head);
  // Only the flags are cleared; the chest contents and the corpse remain. Rows using this scene
  // thus show that house chest and vendor requests need the flags, while the trade chest's coin
  // buttons work without them.
  Scene closed = scene();
  closed.flags = HudFlags{};
  // Every optional the slots read from is empty here, as before the server's data has arrived. A
  // press must then leave the hold empty and send nothing instead of reading a missing container.
  Scene unknown = scene();
  unknown.player.inventory.reset();
  unknown.world.snapshot.chest.reset();
  unknown.corpse.corpse.reset();
  unknown.house_chest.items.reset();
  unknown.flags = HudFlags{};
  const Scene full = scene();
  // The largest 64-bit value is what the "take all" row passes, and it must reach the message
  // unchanged, without being narrowed or limited to a balance.
  const std::int64_t all = std::numeric_limits<std::int64_t>::max();
  struct Case {
    const char* what;
    SlotHit hit;
    bool shift;
    HeldItem held;
    // Points at one of the scenes above instead of copying it; they are locals declared before the
    // table and so outlive it.
    const Scene* at;
    std::optional<ClientMessage> want;
    HeldView after;
  };
  // Shift matters only when putting down: with five breads held, a plain deposit carries 0 and a
  // shift deposit 1, and a shift press on slot 6 moves 1 from slot 1. Picking up with shift still
  // takes all eight cheeses. Corpse slots and vendor stock are the cells that leave an existing
  // hold as it was.
  const Case cases[] = {
      // Inventory slots.
      {"pick up a stack",
       SlotHit::at(Hit::Inventory, 2),
       false,
       none,
       &full,
       {},
       {HeldSource::Inventory, "Cheese", 8, 2}},
      {"shift takes the whole stack too",
       SlotHit::at(Hit::Inventory, 2),
       true,
       none,
       &full,
       {},
       {HeldSource::Inventory, "Cheese", 8, 2}},
      {"empty slot", SlotHit::at(Hit::Inventory, 3), false, none, &full, {}, NOTHING},
      {"index past the bag", SlotHit::at(Hit::Inventory, 12), false, none, &full, {}, NOTHING},
      {"inventory not yet known",
       SlotHit::at(Hit::Inventory, 1),
       false,
       none,
       &unknown,
       {},
       NOTHING},
      {"put a split item down", SlotHit::at(Hit::Inventory, 9), false, split, &full,
       m(msg::InventoryMove{4, 9, 1}), NOTHING},
      {"shift puts one down", SlotHit::at(Hit::Inventory, 6), true, five, &full,
       m(msg::InventoryMove{1, 6, 1}), NOTHING},
      {"equipment onto a slot", SlotHit::at(Hit::Inventory, 6), false, from_tile, &full,
       m(msg::UnequipItem{"Head"}), NOTHING},
      {"chest item onto a slot, one with shift", SlotHit::at(Hit::Inventory, 6), true, from_chest,
       &full, m(msg::ChestWithdraw{2, 1}), NOTHING},
      {"house chest item onto a slot", SlotHit::at(Hit::Inventory, 6), false, from_house, &full,
       m(msg::HouseChestWithdraw{40, 41, 1, 0}), NOTHING},
      {"house chest closed: hold ends anyway",
       SlotHit::at(Hit::Inventory, 6),
       false,
       from_house,
       &closed,
       {},
       NOTHING},
      // Equipment tiles.
      {"pick up a helmet",
       SlotHit::tile(EquipSlot::Head),
       false,
       none,
       &full,
       {},
       {HeldSource::Equipment, "Cloth_Head_04", 1, 0, EquipSlot::Head}},
      {"unknown item: source set, nothing drawn",
       SlotHit::tile(EquipSlot::Neck),
       false,
       none,
       &full,
       {},
       {HeldSource::Equipment, {}, {}, 0, EquipSlot::Neck}},
      {"mirrored off hand holds nothing",
       SlotHit::tile(EquipSlot::OffHand),
       false,
       none,
       &full,
       {},
       NOTHING},
      {"inventory item onto a tile", SlotHit::tile(EquipSlot::Finger2), false, five, &full,
       m(msg::EquipItem{1, "Finger2"}), NOTHING},
      {"tile onto tile", SlotHit::tile(EquipSlot::Back), false, from_tile, &full,
       m(msg::MoveEquipment{"Head", "Back"}), NOTHING},
      {"chest item onto a tile",
       SlotHit::tile(EquipSlot::Head),
       false,
       from_chest,
       &full,
       {},
       NOTHING},
      // Trade chest slots.
      {"pick up from the chest",
       SlotHit::at(Hit::Chest, 2),
       false,
       none,
       &full,
       {},
       {HeldSource::Chest, "Log_01", 3, 2}},
      {"no chest in the snapshot", SlotHit::at(Hit::Chest, 2), false, none, &unknown, {}, NOTHING},
      {"deposit: chest slot not sent", SlotHit::at(Hit::Chest, 0), false, five, &full,
       m(msg::ChestDeposit{1, 0}), NOTHING},
      {"deposit one with shift", SlotHit::at(Hit::Chest, 0), true, five, &full,
       m(msg::ChestDeposit{1, 1}), NOTHING},
      {"equipment onto the chest",
       SlotHit::at(Hit::Chest, 0),
       false,
       from_tile,
       &full,
       {},
       NOTHING},
      // Corpse slots leave the hold alone.
      {"loot while holding",
       SlotHit::at(Hit::Corpse, 3),
       false,
       five,
       &full,
       m(msg::LootCorpseItem{77, 3}),
       {HeldSource::Inventory, "Bread", 5, 1}},
      {"no corpse", SlotHit::at(Hit::Corpse, 3), false, none, &unknown, {}, NOTHING},
      // House chest slots.
      {"pick up from the house chest",
       SlotHit::at(Hit::HouseChest, 1),
       false,
       none,
       &full,
       {},
       {HeldSource::HouseChest, "Stone_01", 9, 1}},
      {"house chest unknown", SlotHit::at(Hit::HouseChest, 1), false, none, &unknown, {}, NOTHING},
      {"deposit into the house chest", SlotHit::at(Hit::HouseChest, 0), true, five, &full,
       m(msg::HouseChestDeposit{40, 41, 1, 1}), NOTHING},
      {"deposit, house chest closed",
       SlotHit::at(Hit::HouseChest, 0),
       false,
       five,
       &closed,
       {},
       NOTHING},
      // Buying and coins: only with nothing held.
      {"buy one", SlotHit::stock("Bread"), true, none, &full, m(msg::BuyItem{"smith", "Bread", 1}),
       NOTHING},
      {"buy while holding",
       SlotHit::stock("Bread"),
       false,
       five,
       &full,
       {},
       {HeldSource::Inventory, "Bread", 5, 1}},
      {"buy, no vendor", SlotHit::stock("Bread"), false, none, &closed, {}, NOTHING},
      {"buy back", SlotHit::at(Hit::Buyback, 2), false, none, &full,
       m(msg::VendorBuyback{"smith", 2}), NOTHING},
      {"take all coins", SlotHit::coins(Hit::ChestCoin, all, false), false, none, &closed,
       m(msg::ChestWithdrawCoins{all}), NOTHING},
      {"put coins in", SlotHit::coins(Hit::ChestCoin, 100, true), false, none, &closed,
       m(msg::ChestDepositCoins{100}), NOTHING},
      {"house coins in", SlotHit::coins(Hit::HouseChestCoin, 10, true), false, none, &full,
       m(msg::HouseChestDepositCoins{40, 41, 10}), NOTHING},
      {"house coins out", SlotHit::coins(Hit::HouseChestCoin, 1, false), false, none, &full,
       m(msg::HouseChestWithdrawCoins{40, 41, 1}), NOTHING},
      {"house coins, chest closed",
       SlotHit::coins(Hit::HouseChestCoin, 1, false),
       false,
       none,
       &closed,
       {},
       NOTHING},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A copy, because the row is const and left_press writes to the hold it is given.
    HeldItem held = c.held;
    EXPECT_EQ(left_press(c.hit, c.shift, c.at->ctx(), held), c.want);
    expect_held(held, c.after);
  }
}

// Right clicks act on the slot itself and, apart from a split, do not touch what is already on the
// pointer. The table covers the clicks that use, equip, split or take; the deed is tested after it
// because it changes PlacingDeed too.
TEST(RightClick, UsesEquipsSplitsTakesAndPlacesHouses) {
  Scene s = scene();
  // A count of 1 is the boundary for splitting: with shift, slot 1 with five breads gives one to
  // the pointer, while this single bread is used up instead.
  s.player.inventory->slots[5] = stack("Bread", 1);
  s.player.inventory->slots[6] = ItemStack{"Sword_04", 1, 1, "Equipment"};
  s.player.inventory->slots[7] = ItemStack{"Chapel_Deed", 1, 1, "Deed"};
  s.player.inventory->slots[8] = ItemStack{"Log_01", 3, 20, "Material"};
  s.player.inventory->slots[9] = ItemStack{"GoldCoin", 30, 100, "Currency"};
  // Copied after the slots above are filled, so both scenes have the same bag and differ only in
  // the flags and the corpse.
  Scene closed = s;
  closed.flags = HudFlags{};
  closed.corpse.corpse.reset();
  // Starts each row with a hold from another source than the inventory, so a click that wrongly
  // clears or replaces it is noticed, and a split is seen to overwrite source, stack and index
  // together.
  const HeldItem earlier = holding(HeldSource::Chest, stack("Log_01", 3), 2);
  struct Case {
    const char* what;
    SlotHit hit;
    bool shift;
    const Scene* at;
    std::optional<ClientMessage> want;
    HeldView after;  // starting from `earlier`
  };
  const HeldView kept{HeldSource::Chest, "Log_01", 3, 2};
  // A split sends nothing by itself; the move follows when the item is put down. Requests go out
  // without looking at the contents for the empty Finger2 tile and chest slot 0, leaving the
  // outcome to the server. Shift does not change taking from the house chest, which still carries
  // 0.
  const Case cases[] = {
      {"eat bread", SlotHit::at(Hit::Inventory, 1), false, &s, m(msg::UseItem{1}), kept},
      {"split one bread off",
       SlotHit::at(Hit::Inventory, 1),
       true,
       &s,
       {},
       {HeldSource::Inventory, "Bread", 1, 1}},
      {"a single bread is eaten even with shift", SlotHit::at(Hit::Inventory, 5), true, &s,
       m(msg::UseItem{5}), kept},
      {"split of an unknown item holds no stack",
       SlotHit::at(Hit::Inventory, 4),
       true,
       &s,
       {},
       {HeldSource::Inventory, {}, {}, 4}},
      {"gold coins are converted", SlotHit::at(Hit::Inventory, 9), false, &s, m(msg::UseItem{9}),
       kept},
      {"equip a sword, the server picks the slot", SlotHit::at(Hit::Inventory, 6), false, &s,
       m(msg::EquipItem{6, ""}), kept},
      {"a material does nothing", SlotHit::at(Hit::Inventory, 8), false, &s, {}, kept},
      {"an unknown item does nothing", SlotHit::at(Hit::Inventory, 4), false, &s, {}, kept},
      {"unequip, also an empty tile", SlotHit::tile(EquipSlot::Finger2), false, &s,
       m(msg::UnequipItem{"Finger2"}), kept},
      {"take from an empty chest slot", SlotHit::at(Hit::Chest, 0), false, &s,
       m(msg::ChestWithdraw{0, 0}), kept},
      {"loot", SlotHit::at(Hit::Corpse, 2), false, &s, m(msg::LootCorpseItem{77, 2}), kept},
      {"loot, no corpse", SlotHit::at(Hit::Corpse, 2), false, &closed, {}, kept},
      {"take from the house chest", SlotHit::at(Hit::HouseChest, 1), true, &s,
       m(msg::HouseChestWithdraw{40, 41, 1, 0}), kept},
      {"house chest closed", SlotHit::at(Hit::HouseChest, 1), false, &closed, {}, kept},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HeldItem held = earlier;
    // New for each row, so the check below that no placement started cannot be affected by an
    // earlier row.
    PlacingDeed placing;
    EXPECT_EQ(right_click(c.hit, c.shift, c.at->ctx(), held, placing), c.want);
    expect_held(held, c.after);
    EXPECT_FALSE(placing.active);
  }

  // A deed starts placement and sends nothing.
  HeldItem held;
  PlacingDeed placing;
  // Starts from a facing other than South, so the check below proves that the click resets it and
  // does not merely leave a default in place.
  placing.facing = quorvel::HouseFacing::East;
  EXPECT_EQ(right_click(SlotHit::at(Hit::Inventory, 7), false, s.ctx(), held, placing),
            std::nullopt);
  EXPECT_TRUE(placing.active);
  EXPECT_TRUE(placing.just_started);
  EXPECT_EQ(placing.kind, quorvel::HouseKind::Chapel);
  EXPECT_EQ(placing.facing, quorvel::HouseFacing::South);
  // Placement is tracked in PlacingDeed alone; the deed does not also go onto the pointer.
  EXPECT_EQ(held.source, HeldSource::None);
}

// The display with an open inventory of Bread in slot 3, a connected recorder, and slots whose
// interaction states the test sets.
class ItemSystems : public ::testing::Test {
 protected:
  // The recorder is attached before the game state is entered, so it is in place for everything
  // sent from then on. The inventory is filled before the frames run, giving the display something
  // to show by the time a test looks for slots.
  void SetUp() override {
    h.add_hud();
    recorder.attach(h.res<NetClient>());
    // A fatal assertion inside a helper returns only from that helper, so it has to be checked
    // here to stop the setup. GoogleTest then skips the test body.
    if (HasFatalFailure()) return;
    h.go(AppState::Game);
    quorvel::Inventory inv;
    // Large enough for slots 7 and 9, the empty destinations used in the tests below.
    inv.slots.resize(15);
    inv.slots[3] = stack("Bread", 5);
    inv.slots[5] = ItemStack{"Chapel_Deed", 1, 1, "Deed"};
    h.res<PlayerData>().inventory = inv;
    h.res<HudFlags>().inventory_open = true;
    // Lets the systems react to the new state and inventory. The take after it throws away
    // whatever was sent on the way, so a test's first take holds only its own messages.
    h.frame(2);
    (void)recorder.take();
  }
  // Finds the entity by the index in its InvSlot. A missing slot is reported with ADD_FAILURE
  // because fatal assertions cannot be used in a function that returns a value; the test goes on
  // with a default entity.
  engine::Entity slot(std::size_t i) {
    for (auto [e, s] : h.world().query<engine::Entity, const InvSlot&>())
      if (s.index == i) return e;
    ADD_FAILURE() << "no slot " << i;
    return engine::Entity{};
  }
  // Only queues the input; the systems see it in the next h.frame(). It does not say where the
  // pointer is, so a test sets the slot's interaction separately, and two calls before one frame
  // arrive together.
  void button(engine::MouseButton b, engine::ButtonState s) {
    h.app.write_message(engine::MouseButtonInput{b, s});
  }

  // Declared before the recorder and so destroyed after it: the client the recorder is attached to
  // outlives it.
  HudApp h;
  testing::NetRecorder recorder;
};

// The press alone only fills the hold; the single message goes out on release, with the source
// slot, the slot under the pointer and the full count.
TEST_F(ItemSystems, DragFromOneSlotToAnother) {
  h.set_interaction(slot(3), engine::Interaction::Pressed);
  button(engine::MouseButton::Left, engine::ButtonState::Pressed);
  h.frame();
  EXPECT_EQ(h.res<HeldItem>().source, HeldSource::Inventory);
  EXPECT_TRUE(recorder.take().empty());
  // The pressed slot stays pressed while the pointer moves over slot 7.
  h.set_interaction(slot(7), engine::Interaction::Hovered);
  h.frame();
  // By the release, slot 7 is the only slot with an interaction, which makes it the target: the
  // move reads 3, 7, 5.
  h.set_interaction(slot(3), engine::Interaction::None);
  button(engine::MouseButton::Left, engine::ButtonState::Released);
  h.frame();
  EXPECT_EQ(recorder.take(), sent(msg::InventoryMove{3, 7, 5}));
  EXPECT_EQ(h.res<HeldItem>().source, HeldSource::None);
  EXPECT_FALSE(h.res<HeldItem>().stack);
}

// Fixes the order of the systems within a frame: the press must be handled before the release. The
// other way round, the release would find nothing to drop and the stack would stay on the pointer
// with the button already up.
TEST_F(ItemSystems, PressAndReleaseInOneFramePutTheStackBack) {
  // The slot stays Pressed through the release, so a pressed slot has to count as a drop target
  // just as a hovered one does.
  h.set_interaction(slot(3), engine::Interaction::Pressed);
  button(engine::MouseButton::Left, engine::ButtonState::Pressed);
  button(engine::MouseButton::Left, engine::ButtonState::Released);
  h.frame();
  // Picked up by the press, dropped by the release on the same slot: one move onto itself.
  EXPECT_EQ(recorder.take(), sent(msg::InventoryMove{3, 3, 5}));
  EXPECT_EQ(h.res<HeldItem>().source, HeldSource::None);
}

TEST_F(ItemSystems, ReleaseOverNothingEndsTheHold) {
  h.set_interaction(slot(3), engine::Interaction::Pressed);
  button(engine::MouseButton::Left, engine::ButtonState::Pressed);
  h.frame();
  // Leaves no slot hovered or pressed, so the release has no target. The hold must still end,
  // otherwise the stack would stick to the pointer, and no message may go out.
  h.set_interaction(slot(3), engine::Interaction::None);
  button(engine::MouseButton::Left, engine::ButtonState::Released);
  h.frame();
  EXPECT_TRUE(recorder.take().empty());
  EXPECT_EQ(h.res<HeldItem>().source, HeldSource::None);
}

// A split item stays on the pointer with no button held, unlike a drag: releasing the right button
// over nothing must not end the hold.
TEST_F(ItemSystems, RightClickSplitsThenALeftPressPutsDown) {
  h.set_interaction(slot(3), engine::Interaction::Hovered);
  h.key(engine::KeyCode::ShiftLeft);
  button(engine::MouseButton::Right, engine::ButtonState::Pressed);
  h.frame();
  EXPECT_TRUE(recorder.take().empty());
  // Fatal, because the next line reads through the optional.
  ASSERT_TRUE(h.res<HeldItem>().stack);
  EXPECT_EQ(h.res<HeldItem>().stack->count, 1);
  // With shift up again, the 1 in the final move can only come from the single bread on the
  // pointer, not from shift limiting the press to one.
  h.key(engine::KeyCode::ShiftLeft, engine::ButtonState::Released);
  button(engine::MouseButton::Right, engine::ButtonState::Released);
  // Clears slot 3 so that the later left press has slot 9 as its only target.
  h.set_interaction(slot(3), engine::Interaction::None);
  h.frame();
  h.set_interaction(slot(9), engine::Interaction::Pressed);
  button(engine::MouseButton::Left, engine::ButtonState::Pressed);
  h.frame();
  EXPECT_EQ(recorder.take(), sent(msg::InventoryMove{3, 9, 1}));
  EXPECT_EQ(h.res<HeldItem>().source, HeldSource::None);
}

// Runs the deed click through the real systems, showing that the PlacingDeed resource is the one
// changed and that nothing is sent.
TEST_F(ItemSystems, RightClickOnADeedStartsPlacement) {
  h.set_interaction(slot(5), engine::Interaction::Hovered);
  button(engine::MouseButton::Right, engine::ButtonState::Pressed);
  h.frame();
  EXPECT_TRUE(recorder.take().empty());
  const PlacingDeed& p = h.res<PlacingDeed>();
  EXPECT_TRUE(p.active);
  EXPECT_EQ(p.kind, quorvel::HouseKind::Chapel);
}

TEST_F(ItemSystems, VendorTabButtonsPickTheTab) {
  // Spawned directly, with no vendor window around it: the tab system needs only the button
  // component and its interaction.
  const engine::Entity sell =
      h.world().spawn(VendorTabButton{VendorTab::Sell}, engine::Interaction::None);
  // The button spends one frame at None, so Pressed then arrives as a change of its state.
  h.frame();
  h.set_interaction(sell, engine::Interaction::Pressed);
  h.frame();
  EXPECT_EQ(h.res<VendorUi>().tab, VendorTab::Sell);
}

TEST_F(ItemSystems, PointerIconFollowsAndShowsTheHeldPicture) {
  namespace fs = std::filesystem;
  // The test puts no pictures in this directory; it compares only the path behind the image
  // handle, not loaded pixels.
  h.app.insert_resource(engine::AssetServer(fs::temp_directory_path(), 1));
  const engine::Entity icon = h.first_with<HeldItemVisual>();
  // Returns a copy read at the time of the call, so each check after a frame sees the current
  // layout values.
  const auto node = [&] { return *h.world().get<engine::Node>(icon); };
  // Turns the icon's image handle into its path, or nullopt when the handle is not valid, so that
  // "no picture" can be compared like any other value.
  const auto picture = [&]() -> std::optional<std::string> {
    const auto& image = h.world().get<engine::ImageNode>(icon)->image;
    if (!image.valid()) return std::nullopt;
    return h.res<engine::AssetServer>().path_of(image.id());
  };

  h.cursor(130, 260);
  h.frame();
  // The icon is offset from the pointer by 24 to the left and 54 up: 130 - 24 = 106 and 260 - 54 =
  // 206. It follows even while hidden, so it is already in place when something is picked up.
  EXPECT_EQ(node().left, engine::Val::px(106));
  EXPECT_EQ(node().top, engine::Val::px(206));
  EXPECT_EQ(node().display, engine::Display::None);
  h.res<engine::CursorPosition>().position.reset();  // outside the window: stays put
  h.frame();
  EXPECT_EQ(node().left, engine::Val::px(106));

  // Writes the hold directly, without a click, since the icon depends on the HeldItem resource and
  // not on how it was filled.
  h.res<HeldItem>() = holding(HeldSource::Inventory, stack("Bread", 5), 3);
  h.frame();
  EXPECT_EQ(node().display, engine::Display::Flex);
  EXPECT_EQ(picture(), "textures/items/Bread.png");
  // An unknown item shows no picture, not the bread's.
  h.res<HeldItem>() = holding(HeldSource::Inventory, stack("NoSuchThing", 2), 4);
  h.frame();
  // The icon stays displayed because something is still held; only its picture is cleared.
  EXPECT_EQ(node().display, engine::Display::Flex);
  EXPECT_EQ(picture(), std::nullopt);
  h.res<HeldItem>() = HeldItem{};
  h.frame();
  // Emptying the resource is enough to hide the icon on the next frame.
  EXPECT_EQ(node().display, engine::Display::None);
}

}  // namespace
}  // namespace client
