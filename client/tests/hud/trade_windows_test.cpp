// The vendor, chest and corpse window bodies and the tooltip panel.

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "client/hud/components.hpp"
#include "client/hud/display.hpp"
#include "client/hud/items/chests.hpp"
#include "client/hud/items/corpse.hpp"
#include "client/hud/items/slots.hpp"
#include "client/hud/items/tooltips.hpp"
#include "client/hud/items/vendor.hpp"
#include "client/hud/windows.hpp"
#include "engine/ecs/commands.hpp"
#include "engine/ecs/hierarchy.hpp"
#include "engine/ui/components.hpp"
#include "engine/ui/plugin.hpp"
#include "hud_fixture.hpp"
#include "quorvel/items.hpp"

namespace client {
namespace {

using quorvel::BuybackEntry;
using quorvel::ItemStack;
using quorvel::StockEntry;
using testing::HudApp;

ItemStack stack(std::string name, std::int32_t count) {
  return ItemStack{std::move(name), count, 20, "Material"};
}

// The empty list at the end means no goods are asked for, so the price shown comes from `copper`.
StockEntry coins(std::string item, std::int32_t copper, bool buyable = true) {
  return StockEntry{std::move(item), copper, buyable, {}};
}

// Builds a body with `f(commands, body)` and applies the commands.
template <class F>
engine::Entity body_of(engine::World& w, F&& f) {
  // Unlike a child builder, the window builders take the commands and the body entity. The body is
  // therefore spawned first and handed over, and its content exists once the queue has been
  // applied.
  engine::CommandQueue q;
  engine::Commands commands(w, q);
  const engine::Entity body = commands.spawn(engine::Node{}).id();
  f(commands, body);
  q.apply(w);
  return body;
}

// Returns a copy, and an empty one for a node without Children. Tests can keep the list and
// compare it after later frames have changed the world, and can count children without a null
// check.
std::vector<engine::Entity> kids(engine::World& w, engine::Entity e) {
  const auto* c = w.get<engine::Children>(e);
  return c ? c->list : std::vector<engine::Entity>{};
}

// Every text under `e`, depth first.
void texts_into(engine::World& w, engine::Entity e, std::vector<std::string>& out) {
  // The node's own text comes before those of its children, so the result reads in layout order
  // and tests may index into it.
  if (const auto* t = w.get<engine::Text>(e)) out.push_back(t->text);
  for (engine::Entity c : kids(w, e)) texts_into(w, c, out);
}
// Starts at the children: a text on `e` itself is left out.
std::vector<std::string> texts(engine::World& w, engine::Entity e) {
  std::vector<std::string> out;
  for (engine::Entity c : kids(w, e)) texts_into(w, c, out);
  return out;
}

// Every node under `e` carrying C, depth first.
template <class C>
void with_into(engine::World& w, engine::Entity e, std::vector<engine::Entity>& out) {
  // A match does not end the descent, so a marked node inside another marked node is found too.
  if (w.get<C>(e)) out.push_back(e);
  for (engine::Entity c : kids(w, e)) with_into<C>(w, c, out);
}
// As with texts(), `e` itself is not considered. The order is that of the tree, which lets tests
// pair the n-th result with the n-th entry of the source.
template <class C>
std::vector<engine::Entity> with(engine::World& w, engine::Entity e) {
  std::vector<engine::Entity> out;
  for (engine::Entity c : kids(w, e)) with_into<C>(w, c, out);
  return out;
}

// ---- vendor ----

TEST(VendorRules, FirstCharacterTakesAWholeCharacter) {
  // The result is one whole UTF-8 character or "?" when the text does not begin with one. Some
  // literals are split because a hex escape takes in every hex digit after it: "\x80abc" would be
  // read as a single escape.
  const std::pair<std::string, std::string> cases[] = {
      {"Log_01", "L"},
      {"", "?"},
      {"\xC3\x9Cnicorn", "\xC3\x9C"},  // two bytes
      {"\xE2\x82\xAC"
       "uro",
       "\xE2\x82\xAC"},  // three bytes
      {"\xF0\x9F\x98\x80x", "\xF0\x9F\x98\x80"},
      {"\xC3", "?"},  // cut short
      {"\x80"
       "abc",
       "?"},  // a continuation byte first
      {"\xC3"
       "A",
       "?"},
  };
  // The input is printed on failure, as the cases have no names.
  for (const auto& [text, want] : cases) EXPECT_EQ(first_character(text), want) << text;
}

TEST(VendorRules, PriceLabelAndCostLine) {
  struct Case {
    StockEntry entry;
    const char* label;
    const char* line;
  };
  // 150 copper reads 1s 50c, and a price of nothing still reads 0c instead of an empty text. With
  // goods, the label shortens each to its count and first character, 2L+1S, while the tooltip line
  // spells them out. The last line ends in a blank, which is where the empty name goes.
  const Case cases[] = {
      {coins("Bread", 150), "1s 50c", "Cost : 1s 50c"},
      {coins("Bread", 0), "0c", "Cost : 0c"},
      // Items pay: the coins are not shown, whatever they are.
      {StockEntry{"House_Deed", 999, true, {{"Log_01", 2}, {"Stone_01", 1}}}, "2L+1S",
       "Cost : 2x Log + 1x Stone"},
      // A name the catalogue does not know shows raw; an empty one gives "?".
      {StockEntry{"House_Deed",
                  0,
                  true,
                  {{"\xC3\x9C"
                    "ber",
                    3},
                   {"", 1}}},
       "3\xC3\x9C+1?",
       "Cost : 3x \xC3\x9C"
       "ber + 1x "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(stock_price_label(c.entry), c.label);
    EXPECT_EQ(stock_cost_line(c.entry), c.line);
  }
}

// The stock is chosen to tell the key from the price: Stone costs 8 and Cheese 3, yet Stone stays
// in front because it came first. Log_01 is listed twice, and the entry that can't be bought is
// dropped without taking the other with it.
TEST(VendorRules, OnlyBuyableEntriesSortedStablyByTheirKey) {
  const std::vector<StockEntry> stock{
      coins("Pickaxe_01", 20), coins("Stone_01", 8), coins("NoSuchThing", 1),
      coins("Cheese", 3),      coins("Bread", 1),    coins("Log_01", 8, false),
      coins("Log_01", 8),
  };
  std::vector<std::string> order;
  for (const auto& e : buyable_sorted(stock)) order.push_back(e.item_name);
  // Bread first, then the other goods in server order, then gear, the unknown item last.
  const std::vector<std::string> want{"Bread",  "Stone_01",   "Cheese",
                                      "Log_01", "Pickaxe_01", "NoSuchThing"};
  EXPECT_EQ(order, want);
}

// Holds the three inputs of build_vendor_content, so a test edits `shop` and `ui` and then builds.
// The fields of `shop` are the vendor, its stock, the buy-back list and the revision.
struct VendorCase : ::testing::Test {
  engine::World w;
  VendorShop shop{"smith", {}, {}, 1};
  VendorUi ui;
  // `vendor` is the one the window is open for and may differ from the shop's. Each call adds
  // another body to the same world, which does no harm as the helpers search below the body they
  // are given.
  engine::Entity build(std::string_view vendor = "smith") {
    return body_of(w, [&](engine::Commands& c, engine::Entity b) {
      build_vendor_content(c, b, shop, vendor, ui, nullptr);
    });
  }
  // The tab row's selected flags.
  std::vector<bool> selected(engine::Entity body) {
    // Selection is read from the background colour, compared exactly. If the tab's selected colour
    // is changed, this constant must change with it, or each tab counts as unselected.
    std::vector<bool> out;
    for (engine::Entity tab : with<VendorTabButton>(w, body))
      out.push_back(w.get<engine::BackgroundColor>(tab)->color ==
                    engine::Color::srgb(0.2f, 0.6f, 0.7f, 1.0f));
    return out;
  }
};

TEST_F(VendorCase, AnOfferOfAnotherVendorOrNoneShowsTheTabsAndLoading) {
  for (const VendorTab tab : {VendorTab::Buy, VendorTab::Sell}) {
    ui.tab = tab;
    // The stock is filled so that "Loading" can't be blamed on an empty list: the shop belongs to
    // "smith" while the window asks for "elder".
    shop.stock = {coins("Bread", 1)};
    const engine::Entity body = build("elder");
    EXPECT_EQ(texts(w, body), (std::vector<std::string>{"Buy", "Sell", "Loading\u2026"}));
    // The tabs follow ui.tab even while there is no offer to show.
    EXPECT_EQ(selected(body), (std::vector<bool>{tab == VendorTab::Buy, tab == VendorTab::Sell}));
  }
}

TEST_F(VendorCase, TheBuyListRunsInRowsOfFiveWithPricesAndCostTooltips) {
  // Six breads and the unknown item make seven cells, and the Cheese is dropped as not buyable.
  // With five to a row that gives one full row and one of two, below the tabs.
  for (int i = 0; i < 6; ++i) shop.stock.push_back(coins("Bread", 150));
  shop.stock.push_back(coins("NoSuchThing", 5));
  shop.stock.push_back(coins("Cheese", 3, false));
  const engine::Entity body = build();
  const auto rows = kids(w, body);
  ASSERT_EQ(rows.size(), 3u);  // tabs, five, two
  EXPECT_EQ(kids(w, rows[1]).size(), 5u);
  EXPECT_EQ(kids(w, rows[2]).size(), 2u);
  // Found in tree order, so cells[0] is the first bread and cells[6] the last cell of the second
  // row.
  const auto cells = with<VendorItemButton>(w, body);
  ASSERT_EQ(cells.size(), 7u);
  const auto* tip = w.get<TooltipItem>(cells[0]);
  ASSERT_NE(tip, nullptr);
  EXPECT_EQ(tip->item, "Bread");
  EXPECT_EQ(tip->extra, "Cost : 1s 50c");
  // The price is the cell's sole text: stock entries show no count.
  EXPECT_EQ(texts(w, cells[0]), std::vector<std::string>{"1s 50c"});
  // The unknown item sorts last and stays an empty cell that keeps its marker.
  EXPECT_EQ(w.get<VendorItemButton>(cells[6])->item, "NoSuchThing");
  // The marker remains but there is no tooltip, icon or price, so the cell keeps its place in the
  // row without showing anything.
  EXPECT_EQ(w.get<TooltipItem>(cells[6]), nullptr);
  EXPECT_TRUE(kids(w, cells[6]).empty());
}

TEST_F(VendorCase, OnlyUnbuyableStockShowsOnlyTheTabs) {
  // The offer is from the right vendor, so neither "Loading" nor an empty row of cells may appear.
  shop.stock = {coins("Bread", 1, false)};
  EXPECT_EQ(kids(w, build()).size(), 1u);
}

TEST_F(VendorCase, TheSellViewShowsTenPlacesWithTheBuyBackRowsFirst) {
  ui.tab = VendorTab::Sell;
  // Each entry gives name, count and price. The price is for the whole entry: five breads at 250
  // read 2s 50c, not five times that.
  shop.buyback = {BuybackEntry{"Bread", 5, 250}, BuybackEntry{"Cheese", 1, 7},
                  BuybackEntry{"NoSuchThing", 2, 1}};
  const engine::Entity body = build();
  EXPECT_EQ(selected(body), (std::vector<bool>{false, true}));
  const auto panes = with<SellPane>(w, body);
  ASSERT_EQ(panes.size(), 1u);
  // The pane needs an Interaction of its own for the pointer over it to be noticed, also between
  // the places and over empty ones.
  EXPECT_NE(w.get<engine::Interaction>(panes[0]), nullptr);
  const auto rows = kids(w, panes[0]);
  ASSERT_EQ(rows.size(), 2u);
  // The places are added up over both rows, so the test fixes their total but not how they are
  // split.
  EXPECT_EQ(kids(w, rows[0]).size() + kids(w, rows[1]).size(), BUYBACK_PLACES);
  const auto cells = with<BuybackSlot>(w, body);
  ASSERT_EQ(cells.size(), 3u);
  // The index is the position in shop.buyback, and just the filled places have one: three entries
  // give 0, 1 and 2.
  for (std::size_t i = 0; i < cells.size(); ++i) EXPECT_EQ(w.get<BuybackSlot>(cells[i])->index, i);
  // Places 3 to 9 are dim and inert.
  const engine::Entity empty = kids(w, rows[0])[3];
  EXPECT_EQ(w.get<BuybackSlot>(empty), nullptr);
  EXPECT_EQ(w.get<engine::Interaction>(empty), nullptr);

  // Five breads: the count at the bottom left, the price at the bottom right.
  EXPECT_EQ(w.get<TooltipItem>(cells[0])->extra, "Buy back : 2s 50c");
  const auto bread = kids(w, cells[0]);
  // The flag is true if the text is tied to the right edge at 2 px. That is enough to tell the
  // price from the count.
  std::vector<std::pair<std::string, bool>> corner;  // text, on the right
  for (engine::Entity c : bread)
    if (const auto* t = w.get<engine::Text>(c))
      corner.emplace_back(t->text, w.get<engine::Node>(c)->right == engine::Val::px(2));
  EXPECT_EQ(corner, (std::vector<std::pair<std::string, bool>>{{"5", false}, {"2s 50c", true}}));
  EXPECT_EQ(texts(w, cells[1]), std::vector<std::string>{"7c"});  // one: no count
  // The unknown item keeps its BuybackSlot, as counted above, but shows not even its price.
  EXPECT_TRUE(kids(w, cells[2]).empty());
  // Texts 0 and 1 are the tab labels, so the hint stands before the places.
  EXPECT_EQ(texts(w, body).at(2), "Drag items here to sell \u2014 25% of buy price.");
}

// ---- chests ----

TEST(ChestBodies, TheTradeChestShowsFifteenSlotsItsPotAndBothCoinRows) {
  engine::World w;
  // A fresh WorldState has no chest in its snapshot. The builder then adds nothing, neither
  // headings nor empty slots.
  WorldState world;
  EXPECT_TRUE(
      kids(w, body_of(w, [&](engine::Commands& c,
                             engine::Entity b) { build_chest_content(c, b, world, nullptr); }))
          .empty());

  // Twenty slots against fifteen shown: the Cheese at 15 is the first one beyond the limit.
  std::vector<std::optional<ItemStack>> slots(20);
  slots[0] = stack("Bread", 3);
  slots[15] = stack("Cheese", 1);
  // 10,050 copper is 1 gold, 0 silver and 50 copper. The zero in the middle must still be shown.
  world.snapshot.chest = quorvel::ChestSnapshot{{}, quorvel::Inventory{slots, 0}, 10'050};
  const engine::Entity body = body_of(
      w, [&](engine::Commands& c, engine::Entity b) { build_chest_content(c, b, world, nullptr); });
  const auto cells = with<ChestSlot>(w, body);
  ASSERT_EQ(cells.size(), TRADE_CHEST_SHOWN);
  // Shown slots map straight to the chest's indices, so a click on a cell names the right stack.
  for (std::size_t i = 0; i < cells.size(); ++i) EXPECT_EQ(w.get<ChestSlot>(cells[i])->index, i);
  EXPECT_EQ(w.get<TooltipItem>(cells[0])->item, "Bread");
  EXPECT_EQ(with<ChestPane>(w, body).size(), 1u);
  // The two chests use separate markers, so one chest's cells are not found by a search for the
  // other's.
  EXPECT_TRUE(with<HouseChestSlot>(w, body).empty());

  const auto t = texts(w, body);
  // An assert, because the range taken below runs to begin() + 5.
  ASSERT_GE(t.size(), 5u);
  EXPECT_EQ(t[0], "Shared chest \u2014 everyone sees the same items.");
  EXPECT_EQ((std::vector<std::string>(t.begin() + 1, t.begin() + 5)),
            (std::vector<std::string>{"Pot:", "1", "0", "50"}));
  EXPECT_EQ(t.back(), "drag items here to put in - click a slot to take out");

  // Two rows of five come out as one list: 0 to 4 put coins in, 5 to 9 take them out. i % 5 leads
  // back to the amount, for example button 7 to COIN_BUTTONS[2].
  const auto buttons = with<ChestCoinButton>(w, body);
  ASSERT_EQ(buttons.size(), 10u);
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    const auto* b = w.get<ChestCoinButton>(buttons[i]);
    EXPECT_EQ(b->deposit, i < 5);
    EXPECT_EQ(b->amount, COIN_BUTTONS[i % 5].amount);
  }
  // Button 9 is the last of the second row (9 % 5 = 4), so taking "All" carries the same largest
  // value as putting it in.
  EXPECT_EQ(w.get<ChestCoinButton>(buttons[9])->amount, std::numeric_limits<std::int64_t>::max());
}

TEST(ChestBodies, TheHouseChestShowsTenSlotsAndThePlayersPurse) {
  engine::World w;
  HouseChestState chest;
  chest.tile = Tile{164, 498};
  std::vector<std::optional<ItemStack>> slots(20);
  // Index 9 is the last slot shown and 10 the first one hidden, as this chest shows ten where the
  // trade chest shows fifteen.
  slots[9] = stack("Bread", 2);
  slots[10] = stack("Cheese", 1);
  chest.items = quorvel::Inventory{slots, 0};
  // Chest and purse hold different sums to keep them apart: 777 becomes the labels 0, 7 and 77,
  // while the player's 5 gives the single text "Purse: 5c".
  chest.coins = 777;
  PlayerData player;
  player.coins = 5;
  const engine::Entity body = body_of(w, [&](engine::Commands& c, engine::Entity b) {
    build_house_chest_content(c, b, chest, player, nullptr);
  });
  const auto cells = with<HouseChestSlot>(w, body);
  ASSERT_EQ(cells.size(), HOUSE_CHEST_SHOWN);
  EXPECT_EQ(w.get<TooltipItem>(cells[9])->item, "Bread");
  EXPECT_EQ(texts(w, cells[9]), std::vector<std::string>{"2"});
  EXPECT_EQ(with<HouseChestPane>(w, body).size(), 1u);
  EXPECT_EQ(with<HouseChestCoinButton>(w, body).size(), 10u);
  // No button may carry the trade chest's marker, or coins meant for the house chest could go to
  // the other one.
  EXPECT_TRUE(with<ChestCoinButton>(w, body).empty());
  const auto t = texts(w, body);
  EXPECT_EQ(t[0], "Only you can open this chest.");
  EXPECT_EQ((std::vector<std::string>(t.begin() + 1, t.begin() + 6)),
            (std::vector<std::string>{"Pot:", "0", "7", "77", "Purse: 5c"}));
  EXPECT_EQ(t.back(), "drag items here to store - click a slot to take out");
}

// ---- corpse ----

TEST(CorpseBody, CoinsLineRowsAndHint) {
  struct Case {
    const char* what;
    std::size_t items;
    std::int64_t coins;
    std::vector<std::size_t> rows;  // slots per row
    std::vector<std::string> texts;
  };
  // The hint comes with items and "Empty." without them. The coins line depends on the coins alone
  // and needs more than zero: 250 gives "2s 50c", while 0 and -3 give no line.
  const Case cases[] = {
      {"seven items", 7, 0, {5, 2}, {"click an item to take it"}},
      {"coins only", 0, 250, {}, {"Looted 2s 50c to your purse.", "Empty."}},
      {"negative coins", 0, -3, {}, {"Empty."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    engine::World w;
    CorpseLootState loot;
    // The loot needs a corpse to belong to. The last block of this test leaves it unset and gets
    // no content.
    loot.corpse = 1000;
    for (std::size_t i = 0; i < c.items; ++i) loot.items.push_back(stack("Bread", 1));
    loot.coins = c.coins;
    const engine::Entity body = body_of(w, [&](engine::Commands& cm, engine::Entity b) {
      build_corpse_content(cm, b, loot, nullptr);
    });
    EXPECT_EQ(texts(w, body), c.texts);
    std::vector<std::size_t> rows;
    for (engine::Entity row : kids(w, body))
      if (!w.get<engine::Text>(row)) rows.push_back(kids(w, row).size());
    EXPECT_EQ(rows, c.rows);
    const auto cells = with<CorpseSlot>(w, body);
    // The index runs on across rows: the first slot of the second row is 5, not 0. Without items
    // the loop does not run.
    for (std::size_t i = 0; i < cells.size(); ++i) EXPECT_EQ(w.get<CorpseSlot>(cells[i])->index, i);
  }
  // No corpse is not the same as an empty one: the body stays without children and does not even
  // say "Empty.".
  engine::World w;
  const CorpseLootState none;
  EXPECT_TRUE(
      kids(w, body_of(w, [&](engine::Commands& cm,
                             engine::Entity b) { build_corpse_content(cm, b, none, nullptr); }))
          .empty());
}

// ---- the window system fills the bodies ----

engine::Entity window_body(HudApp& h, WindowKind kind) {
  for (const GameWindow& gw : h.world().query<const GameWindow&>())
    if (gw.kind == kind && gw.body) return *gw.body;
  return engine::Entity{};
}

TEST(TradeWindows, OpenWindowsFillFromTheirSources) {
  HudApp h;
  h.add_hud();
  h.go(AppState::Game);
  // Player and smith share the tile 156, 496, and the corpse further down lies one tile away.
  h.place_player(156, 496);
  auto& snap = h.res<WorldState>().snapshot;
  snap.npcs["smith"] = quorvel::NpcSnapshot{"smith", "Smith", 10, {156, 496}, 0, true};
  h.res<HudFlags>().vendor = "smith";
  h.frame(2);
  engine::World& w = h.world();
  // The window is open for "smith" but no offer has come, so it shows the waiting text as the last
  // one in its body.
  EXPECT_EQ(texts(w, window_body(h, WindowKind::Vendor)).back(), "Loading\u2026");

  auto& shop = h.res<VendorShop>();
  // The new revision is worked out from the old shop before the assignment replaces it, so it is
  // one higher and marks the offer as changed.
  shop = VendorShop{"smith", {coins("Bread", 1)}, {}, shop.rev + 1};
  h.frame();
  EXPECT_EQ(with<VendorItemButton>(w, window_body(h, WindowKind::Vendor)).size(), 1u);

  auto& loot = h.res<CorpseLootState>();
  snap.corpses[1000] = quorvel::CorpseSnapshot{1000, {}, "Skeleton", {156, 497}, "", {}, 0};
  loot.corpse = 1000;
  loot.items = {stack("Bread", 1), stack("Cheese", 2)};
  // The items alone don't announce a change; as with the shop, each edit of the loot is paired
  // with a step of `rev`.
  loot.rev += 1;
  h.res<HudFlags>().corpse = 1000u;
  // Two frames because this window is just being opened, while the vendor's window above already
  // stood and needed one.
  h.frame(2);
  EXPECT_EQ(with<CorpseSlot>(w, window_body(h, WindowKind::Corpse)).size(), 2u);
}

// A body whose source is missing stays empty without being rebuilt, frame after frame; the source
// arriving fills it, an unchanged source keeps it, a changed one rebuilds it.
TEST(TradeWindows, BodiesAreRebuiltOnlyWhenTheirSourceChanges) {
  struct Case {
    const char* what;
    WindowKind kind;
    // The four steps run in this order on one HudApp: open the window with no source, supply the
    // source, alter it, take it away.
    std::function<void(HudApp&)> open, arrive, change, gone;
  };
  // Captured by reference in the corpse case, so it has to be declared before `cases` and live as
  // long.
  const quorvel::CorpseSnapshot corpse{1000, {}, "Skeleton", {162, 500}, "", {}, 0};
  const Case cases[] = {
      {"trade chest", WindowKind::TradeChest,
       [](HudApp& h) { h.res<HudFlags>().trade_chest_open = true; },
       [](HudApp& h) {
         quorvel::ChestSnapshot chest;
         // All fifteen slots are empty, yet the body still fills, since a chest without items is
         // still a source.
         chest.items.slots.resize(15);
         chest.coins = 5;
         h.res<WorldState>().snapshot.chest = chest;
       },
       [](HudApp& h) { h.res<WorldState>().snapshot.chest->coins += 1; },
       [](HudApp& h) { h.res<WorldState>().snapshot.chest.reset(); }},
      {"corpse awaiting its loot", WindowKind::Corpse,
       [&](HudApp& h) {
         // The corpse is in the snapshot, so its window may stand, while the loot state knows
         // nothing of it yet. That is the waiting state under test.
         h.res<WorldState>().snapshot.corpses[1000] = corpse;
         h.res<HudFlags>().corpse = 1000u;
       },
       [](HudApp& h) {
         auto& loot = h.res<CorpseLootState>();
         loot.corpse = 1000;
         loot.items = {stack("Bread", 1)};
         loot.rev += 1;
       },
       [](HudApp& h) {
         h.res<CorpseLootState>().items.push_back(stack("Cheese", 2));
         h.res<CorpseLootState>().rev += 1;
       },
       [](HudApp& h) {
         // Clears the corpse and items but moves the revision on. Falling back to 0 could look
         // like a state already seen, and the old rows might stay.
         h.res<CorpseLootState>() = CorpseLootState{{}, {}, 0, h.res<CorpseLootState>().rev + 1};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HudApp h;
    // The plain HUD tests do without layout. Here the UI plugin and a viewport are added because
    // the number of layout runs is the measure for needless work.
    h.app.add_plugin(engine::UiPlugin{});
    h.world().insert_resource(engine::UiViewport{{1920.0f, 1080.0f}});
    h.add_hud();
    h.go(AppState::Game);
    h.place_player(162.5f, 500.0f);
    c.open(h);
    // Gives the window and its body time to appear and the layout time to settle, so the number
    // read next is a resting value.
    h.frame(3);
    engine::World& w = h.world();
    // Reads how often layout has run. It must stand still while nothing changes, so even a rebuild
    // that ends with equal content would raise it.
    auto layouts = [&] { return w.resource<engine::UiLayoutState>()->layouts(); };
    // Looked up once and used to the end: a rebuild replaces the body's children, not the body.
    const engine::Entity body = window_body(h, c.kind);
    ASSERT_FALSE(body.is_null());

    const std::uint64_t idle = layouts();
    h.frame(10);
    // Catches a builder that takes "no children" for "not built yet" and tries again on each of
    // the ten frames.
    EXPECT_EQ(layouts(), idle) << "an empty body was laid out again";
    EXPECT_TRUE(kids(w, body).empty());

    c.arrive(h);
    h.frame();
    const std::vector<engine::Entity> built = kids(w, body);
    EXPECT_FALSE(built.empty());
    EXPECT_GT(layouts(), idle);

    const std::uint64_t shown = layouts();
    h.frame(10);
    // Compares entity ids, not texts. Equal ids mean the children were kept rather than replaced
    // by the same content.
    EXPECT_EQ(kids(w, body), built);
    EXPECT_EQ(layouts(), shown);

    c.change(h);
    h.frame();
    const std::vector<engine::Entity> rebuilt = kids(w, body);
    EXPECT_FALSE(rebuilt.empty());
    // A different first child shows that the content was spawned anew and not edited in place.
    EXPECT_NE(rebuilt.front(), built.front());

    c.gone(h);
    h.frame(2);
    EXPECT_TRUE(kids(w, body).empty());
    // The emptied body is held to the same rule as the one that was never filled: ten more frames
    // and no layout.
    const std::uint64_t emptied = layouts();
    h.frame(10);
    EXPECT_EQ(layouts(), emptied);
  }
}

// ---- tooltips ----

TEST(Tooltips, TextOfAHoveredNode) {
  // The expected texts come from the catalogue, so rewording an item's description does not break
  // the test; what is fixed here is how the parts are joined.
  const std::string bread = std::string(quorvel::item_by_name("Bread")->full_tooltip(false));
  const std::string pick_detail =
      std::string(quorvel::item_by_name("Pickaxe_01")->full_tooltip(true));
  const TooltipItem plain{"Bread", ""};
  const TooltipItem priced{"Bread", "Cost : 1c"};
  const TooltipItem unknown{"NoSuchThing", ""};
  const TooltipItem pick{"Pickaxe_01", ""};
  const TooltipText fixed{"Auto Attack  [1]"};
  struct Case {
    const TooltipItem* item;
    const TooltipText* text;
    bool detail;
    std::optional<std::string> want;
  };
  // A null pointer stands for a component the node lacks. The item comes first, and its extra line
  // follows after a line break. An item without an entry gives no tooltip even though a fixed text
  // is present. The detail flag does not alter a fixed text.
  const Case cases[] = {
      {&plain, nullptr, false, bread},
      {&priced, nullptr, false, bread + "\nCost : 1c"},
      {&pick, nullptr, true, pick_detail},
      {&unknown, &fixed, false, std::nullopt},  // the fixed text is not used then
      {nullptr, &fixed, true, "Auto Attack  [1]"},
      {nullptr, nullptr, false, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(tooltip_text_of(c.item, c.text, c.detail), c.want);
}

// One bread slot starts without hover, so the panel is hidden until a test sets both the cursor
// and the interaction.
struct TooltipPanel : ::testing::Test {
  HudApp h;
  engine::Entity slot;
  void SetUp() override {
    h.add_hud();
    h.go(AppState::Game);
    slot = h.world().spawn(engine::Node{}, engine::Interaction::None, TooltipItem{"Bread", ""});
  }
  // Looks the node up again on each call, so the value is the one left by the last frame.
  const engine::Node& panel() { return *h.world().get<engine::Node>(h.first_with<TooltipRoot>()); }
  const std::string& text() {
    return h.world().get<engine::Text>(h.first_with<TooltipBox>())->text;
  }
  bool shown() { return panel().display == engine::Display::Flex; }
};

TEST_F(TooltipPanel, FollowsThePointerWhileANodeIsHoveredAndHidesOtherwise) {
  // A pointer position by itself is not enough: no node is hovered yet.
  h.cursor(130, 260);
  h.frame();
  EXPECT_FALSE(shown());

  h.set_interaction(slot, engine::Interaction::Hovered);
  h.frame();
  ASSERT_TRUE(shown());
  // The cursor is in window pixels while the node's offsets are scaled by the UI, so the position
  // is divided by the scale first. The 14 is added after that and keeps the panel clear of the
  // pointer to the right and below.
  EXPECT_EQ(panel().left, engine::Val::px(130 / HUD_UI_SCALE + 14));
  EXPECT_EQ(panel().top, engine::Val::px(260 / HUD_UI_SCALE + 14));
  EXPECT_EQ(text(), quorvel::item_by_name("Bread")->full_tooltip(false));

  // Tab adds the detail in the same frame; letting go takes it away.
  h.key(engine::KeyCode::Tab);
  h.frame();
  EXPECT_EQ(text(), quorvel::item_by_name("Bread")->full_tooltip(true));
  h.key(engine::KeyCode::Tab, engine::ButtonState::Released);
  h.frame();
  EXPECT_EQ(text(), quorvel::item_by_name("Bread")->full_tooltip(false));

  // Far past the bottom right corner it is not pulled back.
  h.cursor(5000, 5000);
  h.frame();
  EXPECT_EQ(panel().left, engine::Val::px(5000 / HUD_UI_SCALE + 14));

  h.res<HeldItem>().stack = stack("Bread", 1);  // carrying hides it
  h.frame();
  EXPECT_FALSE(shown());
  // The slot stayed hovered all along, so letting go of the stack brings the panel back with no
  // new pointer event.
  h.res<HeldItem>().stack.reset();
  h.frame();
  EXPECT_TRUE(shown());

  // The slot is still marked as hovered, so it is the missing position alone that hides the panel.
  h.res<engine::CursorPosition>().position.reset();  // the pointer left the window
  h.frame();
  EXPECT_FALSE(shown());
}

TEST_F(TooltipPanel, AnUnchangedTextIsNotWrittenAgain) {
  h.cursor(10, 10);
  h.set_interaction(slot, engine::Interaction::Hovered);
  h.frame();
  const engine::Entity box = h.first_with<TooltipBox>();
  // Taken after the first frame has written the text, so that write does not count.
  const engine::Tick before = h.world().change_tick();
  h.frame(3);
  // Asks whether the text was written since `before`, not whether it differs. Writing the same
  // words again on each hovered frame would fail here.
  EXPECT_FALSE(h.world().get_ref<engine::Text>(box, before)->is_changed());
}

}  // namespace
}  // namespace client
