// Item slots, coin buttons and the Inventory window's body.

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "client/hud/components.hpp"
#include "client/hud/items/slots.hpp"
#include "client/hud/windows.hpp"
#include "engine/ecs/commands.hpp"
#include "engine/ecs/hierarchy.hpp"
#include "engine/ui/components.hpp"
#include "hud_fixture.hpp"

namespace client {
namespace {

using quorvel::ItemStack;
using testing::HudApp;

// The last two fields are the same for each stack, so cases differ just by name and count.
ItemStack stack(std::string name, std::int32_t count) {
  return ItemStack{std::move(name), count, 20, "Material"};
}

// What a slot node shows.
struct SlotView {
  // An empty optional means the component is absent, which is not the same as an empty text. A
  // default SlotView therefore describes a slot that shows nothing.
  std::optional<std::string> tooltip;
  std::optional<std::string> icon;
  std::optional<std::string> count;
};

// The tooltip is read from the slot node itself, icon and count from its direct children. The
// expectations inside run on each call, so every test that views a slot also checks the placing of
// its number.
SlotView view_slot(engine::World& w, engine::Entity slot) {
  SlotView v;
  if (const auto* t = w.get<TooltipItem>(slot)) {
    v.tooltip = t->item;
    // Plain slots carry no second line. A vendor cell with its "Cost : ..." text would fail here,
    // so this helper suits inventory and chest slots.
    EXPECT_TRUE(t->extra.empty());
  }
  if (const auto* kids = w.get<engine::Children>(slot)) {
    for (engine::Entity c : kids->list) {
      if (const auto* p = w.get<IconPath>(c)) v.icon = p->path;
      if (const auto* t = w.get<engine::Text>(c)) {
        v.count = t->text;
        const auto* node = w.get<engine::Node>(c);
        // The number lies over the icon's corner instead of taking room beside it: 2 px from the
        // right edge, 0 px from the bottom.
        EXPECT_EQ(node->position_type, engine::PositionType::Absolute);
        EXPECT_EQ(node->right, engine::Val::px(2));
        EXPECT_EQ(node->bottom, engine::Val::px(0));
      }
    }
  }
  return v;
}

// Spawns under a fresh parent and applies the commands.
template <class F>
engine::Entity build(engine::World& w, F&& f) {
  // The commands write into this queue, and the parent's id is known before the queue is applied.
  // That is why children can be attached to it while nothing has been built yet.
  engine::CommandQueue q;
  engine::Commands commands(w, q);
  const engine::Entity parent = commands.spawn(engine::Node{}).id();
  commands.entity(parent).with_children(f);
  // Until this runs the parent has no Children to read, so the tests may look at the world after
  // build() returns but not inside `f`.
  q.apply(w);
  return parent;
}

TEST(ItemSlots, ContentsFollowTheCatalogue) {
  struct Case {
    const char* what;
    std::optional<ItemStack> stack;
    SlotView want;
  };
  // The number appears from two upwards. House_Deed finds HouseDeed.png, so the path can't be
  // formed from the item name. The unknown item shows nothing at all, not even its count of 7.
  const Case cases[] = {
      {"empty", std::nullopt, {}},
      {"single: icon, no number", stack("Bread", 1), {"Bread", "textures/items/Bread.png", {}}},
      {"two: number", stack("Bread", 2), {"Bread", "textures/items/Bread.png", "2"}},
      {"icon by image name",
       stack("House_Deed", 1),
       {"House_Deed", "textures/items/HouseDeed.png", {}}},
      {"unknown item looks empty", stack("NoSuchThing", 7), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    engine::World w;
    const engine::Entity parent =
        build(w, [&](engine::ChildBuilder& b) { spawn_inv_slot(b, 9, c.stack, nullptr); });
    const auto& kids = w.get<engine::Children>(parent)->list;
    // An assert, since kids[0] is read next and a missing slot would make that an out-of-range
    // read.
    ASSERT_EQ(kids.size(), 1u);
    const engine::Entity slot = kids[0];
    // The marker and index stay whatever the slot shows.
    ASSERT_NE(w.get<InvSlot>(slot), nullptr);
    // Index 9 was passed to spawn_inv_slot above and has to come back unchanged, for the empty and
    // the unknown stack too.
    EXPECT_EQ(w.get<InvSlot>(slot)->index, 9u);
    EXPECT_EQ(*w.get<engine::Interaction>(slot), engine::Interaction::None);
    const SlotView v = view_slot(w, slot);
    EXPECT_EQ(v.tooltip, c.want.tooltip);
    EXPECT_EQ(v.icon, c.want.icon);
    EXPECT_EQ(v.count, c.want.count);
  }

  // The chest variant gets a marker of its own and must lack InvSlot. Otherwise a query for
  // inventory slots, such as the count of 15 at the end of the file, would take in chest slots.
  engine::World w;
  const engine::Entity parent = build(
      w, [&](engine::ChildBuilder& b) { spawn_chest_slot(b, 3, stack("Bread", 4), nullptr); });
  const engine::Entity slot = w.get<engine::Children>(parent)->list[0];
  ASSERT_NE(w.get<ChestSlot>(slot), nullptr);
  EXPECT_EQ(w.get<ChestSlot>(slot)->index, 3u);
  EXPECT_EQ(w.get<InvSlot>(slot), nullptr);
}

TEST(ItemSlots, CoinButtonsCarryTheirAmountUnchanged) {
  // "All" has no special flag: its amount is the largest 64-bit value. Any narrowing or scaling on
  // the way to the button would change it, which is why the exact number is compared.
  EXPECT_EQ(COIN_BUTTONS.back().label, "All");
  EXPECT_EQ(COIN_BUTTONS.back().amount, std::numeric_limits<std::int64_t>::max());

  engine::World w;
  const engine::Entity parent = build(w, [&](engine::ChildBuilder& b) {
    // The first flag ends up as `deposit`. The last one picks the marker: false gives
    // ChestCoinButton, true gives HouseChestCoinButton.
    coin_button_impl(b, true, "All", COIN_BUTTONS.back().amount, false);
    coin_button_impl(b, false, "1s", 100, true);
  });
  const auto& kids = w.get<engine::Children>(parent)->list;
  ASSERT_EQ(kids.size(), 2u);
  const auto* chest = w.get<ChestCoinButton>(kids[0]);
  ASSERT_NE(chest, nullptr);
  EXPECT_EQ(chest->amount, std::numeric_limits<std::int64_t>::max());
  EXPECT_TRUE(chest->deposit);
  // A button carries one of the two markers, so a press can't count for both chests.
  EXPECT_EQ(w.get<HouseChestCoinButton>(kids[0]), nullptr);
  const auto* house = w.get<HouseChestCoinButton>(kids[1]);
  ASSERT_NE(house, nullptr);
  EXPECT_EQ(house->amount, 100);
  EXPECT_FALSE(house->deposit);
  EXPECT_EQ(w.get<ChestCoinButton>(kids[1]), nullptr);
  // The label is the button's first child, not a text on the button itself.
  const engine::Entity label = w.get<engine::Children>(kids[1])->list[0];
  EXPECT_EQ(w.get<engine::Text>(label)->text, "1s");
}

// The Inventory window's body as the window system builds it: slot indices in order with what each
// shows, and the three coin amounts.
struct InventoryView {
  std::vector<std::size_t> indices;
  std::vector<std::optional<std::string>> items;  // tooltip item per slot
  std::vector<std::string> coins;
};

// Finds the body through the GameWindow of kind Inventory, then splits its four rows: the first
// three hold slots, the last holds the coins. A new row in the window's layout has to be matched
// here.
InventoryView view_inventory(HudApp& h) {
  InventoryView v;
  engine::World& w = h.world();
  std::optional<engine::Entity> body;
  for (const GameWindow& gw : w.query<const GameWindow&>())
    if (gw.kind == WindowKind::Inventory) body = gw.body;
  EXPECT_TRUE(body);
  // The failure is already recorded. Returning an empty view lets the caller's comparisons fail as
  // well, instead of reading through an empty optional.
  if (!body) return v;
  const auto& rows = w.get<engine::Children>(*body)->list;
  EXPECT_EQ(rows.size(), 4u);
  // Leaves out the last row. Written as r + 1 < size, the condition does not wrap round for an
  // empty list, as size - 1 would.
  for (std::size_t r = 0; r + 1 < rows.size(); ++r)
    for (engine::Entity slot : w.get<engine::Children>(rows[r])->list) {
      v.indices.push_back(w.get<InvSlot>(slot)->index);
      v.items.push_back(view_slot(w, slot).tooltip);
    }
  // Children without a Text are passed over, so `coins` holds just the labels in their order in
  // the row.
  for (engine::Entity c : w.get<engine::Children>(rows.back())->list)
    if (const auto* t = w.get<engine::Text>(c)) v.coins.push_back(t->text);
  return v;
}

TEST(InventoryBody, AlwaysFifteenSlotsAndTheSplitPurse) {
  std::vector<std::size_t> all(15);
  for (std::size_t i = 0; i < 15; ++i) all[i] = i;
  struct Case {
    const char* what;
    // Nullopt leaves the player's inventory as HudApp made it, which stands for the time before
    // any data came.
    std::optional<std::vector<std::optional<ItemStack>>> slots;
    std::int64_t coins;
    std::vector<std::pair<std::size_t, std::string>> want_items;  // the filled slots
    std::vector<std::string> want_coins;
  };
  // Bread sits at 14, the last index shown, and Cheese at 15, the first one cut. A limit off by
  // one either way changes the result.
  std::vector<std::optional<ItemStack>> twenty(20);
  twenty[14] = stack("Bread", 1);
  twenty[15] = stack("Cheese", 1);
  const std::vector<std::optional<ItemStack>> four{std::nullopt, stack("Bread", 3), std::nullopt,
                                                   stack("Cheese", 1)};
  // 1,234,567 copper is 123 gold (1,230,000), 45 silver (4,500) and 67 copper. A negative purse
  // shows zeros rather than minus signs.
  const Case cases[] = {
      {"before player data", std::nullopt, 0, {}, {"0", "0", "0"}},
      {"long bag cut at fifteen", twenty, 1'234'567, {{14, "Bread"}}, {"123", "45", "67"}},
      {"short bag padded", four, -5, {{1, "Bread"}, {3, "Cheese"}}, {"0", "0", "0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HudApp h;
    h.add_hud();
    h.go(AppState::Game);
    auto& p = h.res<PlayerData>();
    if (c.slots) p.inventory = quorvel::Inventory{*c.slots, 0};
    p.coins = c.coins;
    // The data is in place before the window opens, so this test covers the first build. The next
    // test covers data that comes later.
    h.res<HudFlags>().inventory_open = true;
    h.frame(2);
    const InventoryView v = view_inventory(h);
    EXPECT_EQ(v.indices, all);
    // Starts as fifteen empty places and gets the few filled ones, so the comparison also proves
    // that the padding shows no items.
    std::vector<std::optional<std::string>> want(15);
    for (const auto& [i, item] : c.want_items) want[i] = item;
    EXPECT_EQ(v.items, want);
    EXPECT_EQ(v.coins, c.want_coins);
  }
}

TEST(InventoryBody, NewPlayerDataRebuildsIt) {
  HudApp h;
  h.add_hud();
  h.go(AppState::Game);
  // Opened with no data on purpose: the body is built once from nothing and must then be replaced.
  h.res<HudFlags>().inventory_open = true;
  h.frame(2);
  auto& p = h.res<PlayerData>();
  p.inventory = quorvel::Inventory{{std::nullopt, stack("Bread", 2)}, 0};
  // 10,203 splits into 1 gold, 2 silver and 3 copper, three different digits, so swapped labels
  // would be noticed.
  p.coins = 10'203;
  p.received = true;
  // One frame is enough here because the window already stands and just its body has to be
  // renewed.
  h.frame();
  const InventoryView v = view_inventory(h);
  ASSERT_EQ(v.items.size(), 15u);
  EXPECT_EQ(v.items[1], "Bread");
  EXPECT_EQ(v.coins, (std::vector<std::string>{"1", "2", "3"}));
  // Counted over the whole world, not just under the body: slots left behind by the first build
  // would make it 30.
  EXPECT_EQ(h.count<InvSlot>(), 15u);  // the old slots are gone
}

}  // namespace
}  // namespace client
