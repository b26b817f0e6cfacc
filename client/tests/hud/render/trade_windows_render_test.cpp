// The vendor, trade chest, house chest and corpse windows drawn in the world, and the tooltip
// panel beside the pointer.

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "client/core/display_state.hpp"
#include "client/hud/components.hpp"
#include "client/hud/display.hpp"
#include "client/hud/items/slots.hpp"
#include "client/hud/windows.hpp"
#include "client/world/actors.hpp"
#include "support/client_render_fixture.hpp"
#include "support/world_view.hpp"

namespace client {
namespace {

using testing::ClientRenderApp;
using testing::PLAYER_SPOT;
using testing::Rgb;
using testing::stand_local_warrior;

// Passed to most colour checks here; the tooltip panel's count_unlike uses a wider 40 of its own.
constexpr int TOLERANCE = 8;

// The 20 and "Material" are the same whatever the name, so Bread counts as a material here too. No
// test below reads either value.
quorvel::ItemStack stack(const char* name, std::int32_t count) {
  return quorvel::ItemStack{name, count, 20, "Material"};
}

// The game with the local player standing by the plaza, where every container is in reach.
struct TradeDrawn : ::testing::Test {
  // GoogleTest builds a new fixture for each TEST_F, so every test starts its own client and no
  // resource carries over.
  ClientRenderApp app{AppState::Game};

  // A failed ASSERT here ends SetUp, and GoogleTest then skips the test body, so the tests can
  // rely on a started client.
  void SetUp() override {
    ASSERT_TRUE(app.started()) << app.start_error();
    WorldState& ws = app.res<WorldState>();
    stand_local_warrior(app.res<Session>(), ws, PLAYER_SPOT);
    ws.snapshot.npcs["smith"] = quorvel::NpcSnapshot{"smith", "Smith", 10, {156, 496}, 0, true};
    ws.rev += 1;
    // One entity with both components ends the wait, and which one it is goes unchecked.
    ASSERT_TRUE(app.frames_until(
        [&] { return app.world().query<const EntityId&, const RenderTarget&>().count() >= 1; }));
  }

  // The first slot (by position, top-left first) that carries C.
  template <class C>
  engine::Entity first_slot() {
    // Stays a default Entity when nothing carries C; the vendor test checks for that with is_null
    // before using the result.
    engine::Entity best{};
    float best_key = 1e9f;
    for (auto [e, c] : app.world().query<engine::Entity, const C&>()) {
      (void)c;
      const auto box = app.box_of(e);
      // Puts the row before the column: a slot at (300, 200) gets 2000300 and one at (100, 250)
      // gets 2500100, so the upper one wins although it lies further right. This needs x below
      // 10000 and equal tops within a row, since 0.01 of y already weighs as much as 100 pixels of
      // x.
      const float key = box.min.y * 10000.0f + box.min.x;
      // The comma keeps both assignments under the if. On equal keys the slot met first stays.
      if (key < best_key) best_key = key, best = e;
    }
    return best;
  }
  // The slot's background just inside its border.
  bool slot_drawn(const testing::Picture& pic, engine::Entity slot) {
    const auto box = app.box_of(slot);
    const glm::vec2 inner = box.min + glm::vec2(3.0f, 3.0f);
    return pic.near(inner, Rgb::of(hud_colour::SLOT_BG), TOLERANCE);
  }
};

TEST_F(TradeDrawn, TheVendorsBuyListWithPricesAndATooltipOverAHoveredCell) {
  // The same id that SetUp gave the NPC and that the shop below carries.
  app.res<HudFlags>().vendor = "smith";
  VendorShop& shop = app.res<VendorShop>();
  // The right side is built before the assignment, so shop.rev + 1 still reads the old revision
  // and the new value ends up one above it.
  shop = VendorShop{"smith",
                    {{"Bread", 1, true, {}},
                     {"Cheese", 3, true, {}},
                     {"Pickaxe_01", 20, true, {}},
                     {"Axe_01", 20, true, {}},
                     {"Log_01", 150, true, {}},
                     {"House_Deed", 0, true, {{"Log_01", 2}, {"Stone_01", 1}}}},
                    {},
                    shop.rev + 1};
  app.frames(20);
  const engine::Entity cell = first_slot<VendorItemButton>();
  ASSERT_FALSE(cell.is_null());
  const auto box = app.box_of(cell);
  // The pointer is placed only after the layout frames, because the cell's box must exist first;
  // the frames that follow let the hover take effect before the capture.
  app.pointer(box.center());
  app.frames(10);
  const auto pic = app.capture();
  ASSERT_FALSE(pic.empty());
  app.save_png(pic, "vendor_buy.png");

  // The selected Buy tab in its teal, left of the grey Sell tab.
  std::vector<std::pair<float, VendorTab>> tabs;
  for (auto [e, t] : app.world().query<engine::Entity, const VendorTabButton&>()) {
    const auto tb = app.box_of(e);
    // Near the left edge at half height, to meet the tab's background rather than its label.
    const glm::vec2 probe = tb.min + glm::vec2(4.0f, tb.size().y * 0.5f);
    const Rgb want =
        t.tab == VendorTab::Buy ? Rgb::srgb(0.2, 0.6, 0.7) : Rgb::of(hud_colour::BUTTON);
    EXPECT_TRUE(pic.near(probe, want, TOLERANCE)) << pic.at(probe);
    tabs.emplace_back(tb.min.x, t.tab);
  }
  ASSERT_EQ(tabs.size(), 2u);
  // Pairs compare by their first member, so the tab with the smaller x comes first.
  std::sort(tabs.begin(), tabs.end());
  EXPECT_EQ(tabs[0].second, VendorTab::Buy);

  // Six cells in rows of five; the hovered first cell shows the bread and its price line beside
  // the pointer, 14 display pixels right of and below it.
  EXPECT_EQ(app.world().query<const VendorItemButton&>().count(), 6u);
  const engine::Entity panel = app.first_with<TooltipRoot>();
  EXPECT_EQ(app.world().get<engine::Node>(panel)->display, engine::Display::Flex);
  const auto tip = app.box_of(panel);
  EXPECT_NEAR(tip.min.x, box.center().x + 14 * HUD_UI_SCALE, 2.0f);
  EXPECT_NEAR(tip.min.y, box.center().y + 14 * HUD_UI_SCALE, 2.0f);
  // A reference into the component, read before any further frame runs.
  const std::string& text = app.world().get<engine::Text>(app.first_with<TooltipBox>())->text;
  EXPECT_NE(text.find("Bread"), std::string::npos);
  // The leading newline requires the price to start a line of its own, and 1c is the Bread entry's
  // price of 1.
  EXPECT_NE(text.find("\nCost : 1c"), std::string::npos);
  // The panel is drawn: not the world's colours where it lies.
  EXPECT_GT(pic.count_unlike(tip.min + glm::vec2(2.0f), tip.max - glm::vec2(2.0f),
                             Rgb::of(hud_colour::PANEL), 40),
            10);
}

TEST_F(TradeDrawn, TheVendorsSellAreaWithBuyBackCellsAndDimPlaces) {
  app.res<HudFlags>().vendor = "smith";
  app.res<VendorUi>().tab = VendorTab::Sell;
  VendorShop& shop = app.res<VendorShop>();
  // The buy list is empty, and the two buy-back entries account for the two BuybackSlot cells
  // expected below.
  shop = VendorShop{"smith", {}, {{"Bread", 5, 1}, {"Pickaxe_01", 1, 5}}, shop.rev + 1};
  app.frames(20);
  const auto pic = app.capture();
  ASSERT_FALSE(pic.empty());
  app.save_png(pic, "vendor_sell.png");

  const engine::Entity pane = app.first_with<SellPane>();
  const auto pb = app.box_of(pane);
  // At least 100 display units high, less one pixel for rounding.
  EXPECT_GT(pb.size().y, 100 * HUD_UI_SCALE - 1.0f);
  // Half a pixel below the top edge, to hit the frame line itself and not the pane's inside.
  const glm::vec2 edge(pb.min.x + pb.size().x * 0.5f, pb.min.y + 0.5f);
  EXPECT_TRUE(pic.near(edge, Rgb::of(hud_colour::FRAME), TOLERANCE)) << pic.at(edge);
  EXPECT_EQ(app.world().query<const BuybackSlot&>().count(), 2u);
  EXPECT_TRUE(slot_drawn(pic, first_slot<BuybackSlot>()));
}

TEST_F(TradeDrawn, TheTradeChestWithItsPotCoinButtonsAndSlots) {
  // Only places 0 and 6 are filled, so the count of 15 below shows that empty places get a slot as
  // well.
  std::vector<std::optional<quorvel::ItemStack>> slots(15);
  slots[0] = stack("Stone_01", 2);
  slots[6] = stack("Bread", 7);
  app.res<WorldState>().snapshot.chest =
      quorvel::ChestSnapshot{{162.5f, 502.5f}, quorvel::Inventory{slots, 0}, 10'050};
  app.res<HudFlags>().trade_chest_open = true;
  app.frames(20);
  const auto pic = app.capture();
  ASSERT_FALSE(pic.empty());
  app.save_png(pic, "trade_chest.png");

  EXPECT_EQ(app.world().query<const ChestSlot&>().count(), 15u);
  EXPECT_EQ(app.world().query<const ChestCoinButton&>().count(), 10u);
  // Counted rather than expected one by one, so a failure reports how many of the ten have the
  // button colour.
  std::size_t buttons_drawn = 0;
  for (auto [e, b] : app.world().query<engine::Entity, const ChestCoinButton&>()) {
    (void)b;
    const auto box = app.box_of(e);
    if (pic.near(box.min + glm::vec2(2.5f, box.size().y * 0.5f), Rgb::of(hud_colour::BUTTON),
                 TOLERANCE))
      ++buttons_drawn;
  }
  EXPECT_EQ(buttons_drawn, 10u);
  EXPECT_TRUE(slot_drawn(pic, first_slot<ChestSlot>()));
}

TEST_F(TradeDrawn, TheHouseChestShowsTenSlotsAndThePurse) {
  // The house, the chest state and the open-window flag all name tile (164, 498).
  app.res<WorldState>().snapshot.houses.push_back(quorvel::HouseSnapshot{
      164, 498, quorvel::HouseKind::House, quorvel::HouseFacing::South, "Ann", "Ann"});
  HouseChestState& chest = app.res<HouseChestState>();
  std::vector<std::optional<quorvel::ItemStack>> slots(10);
  slots[1] = stack("Log_01", 12);
  // As with the shop, the old revision is read before the whole state is replaced.
  chest = HouseChestState{Tile{164, 498}, quorvel::Inventory{slots, 0}, 345, chest.rev + 1};
  app.res<PlayerData>().coins = 5;
  app.res<HudFlags>().house_chest = Tile{164, 498};
  app.frames(20);
  const auto pic = app.capture();
  ASSERT_FALSE(pic.empty());
  app.save_png(pic, "house_chest.png");

  EXPECT_EQ(app.world().query<const HouseChestSlot&>().count(), 10u);
  EXPECT_EQ(app.world().query<const HouseChestCoinButton&>().count(), 10u);
  EXPECT_TRUE(slot_drawn(pic, first_slot<HouseChestSlot>()));
}

TEST_F(TradeDrawn, TheCorpseShowsItsCoinsLineAndItems) {
  // The id 1000 ties together the snapshot's key, the corpse itself, the loot state and the window
  // flag.
  app.res<WorldState>().snapshot.corpses[1000] =
      quorvel::CorpseSnapshot{1000, quorvel::MobKind::Skeleton, "Skeleton", {158, 498}, "", {}, 0};
  CorpseLootState& loot = app.res<CorpseLootState>();
  loot = CorpseLootState{1000u, {stack("Log_01", 1), stack("Bread", 3)}, 250, loot.rev + 1};
  app.res<HudFlags>().corpse = 1000u;
  app.frames(20);
  const auto pic = app.capture();
  ASSERT_FALSE(pic.empty());
  app.save_png(pic, "corpse.png");

  // One slot for each of the two stacks; the 250 adds none.
  EXPECT_EQ(app.world().query<const CorpseSlot&>().count(), 2u);
  EXPECT_TRUE(slot_drawn(pic, first_slot<CorpseSlot>()));
}

}  // namespace
}  // namespace client
