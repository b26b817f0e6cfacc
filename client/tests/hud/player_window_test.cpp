// The Player window's body: which item each equipment tile shows, the stats line and the layout
// that the click, drop and paper-doll systems find by marker.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "client/core/text.hpp"
#include "client/hud/components.hpp"
#include "client/hud/items/player_window.hpp"
#include "client/hud/items/slots.hpp"
#include "client/hud/windows.hpp"
#include "engine/ecs/hierarchy.hpp"
#include "engine/ui/components.hpp"
#include "engine/ui/font.hpp"
#include "hud_fixture.hpp"

namespace client {
namespace {

using quorvel::EquipSlot;
using testing::HudApp;

// A slot's own item comes first. Failing that, the off hand repeats a two-handed main-hand weapon,
// marked by the true in TileItem. Items the game doesn't know count as absent in both steps, so an
// unknown staff leaves the off hand empty too.
TEST(PlayerWindow, TileShowsOwnItemOrMirrorOfATwoHandedWeapon) {
  struct Case {
    const char* what;
    quorvel::EquipmentMap equipment;
    EquipSlot slot;
    std::optional<TileItem> want;
  };
  const Case cases[] = {
      {"empty map", {}, EquipSlot::Head, std::nullopt},
      {"own item", {{"Head", "Cloth_Head_04"}}, EquipSlot::Head, TileItem{"Cloth_Head_04", false}},
      {"two-handed main hand mirrored",
       {{"MainHand", "Staff_04"}},
       EquipSlot::OffHand,
       TileItem{"Staff_04", true}},
      {"own off hand wins over the mirror",
       {{"MainHand", "Staff_04"}, {"OffHand", "Shield_04"}},
       EquipSlot::OffHand,
       TileItem{"Shield_04", false}},
      {"one-handed main hand leaves the off hand empty",
       {{"MainHand", "Sword_04"}},
       EquipSlot::OffHand,
       std::nullopt},
      {"unknown item looks empty", {{"Neck", "NoSuchAmulet"}}, EquipSlot::Neck, std::nullopt},
      {"unknown main hand mirrors nothing",
       {{"MainHand", "NoSuchStaff"}},
       EquipSlot::OffHand,
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(tile_item(c.slot, c.equipment), c.want);
  }
}

// The stats line as written with "~" for each no-break space.
std::string unbroken(std::string_view written) {
  std::string out;
  // A no-break space takes more than one byte in UTF-8, so it is appended as a string. Both
  // branches build a std::string to give the conditional a single type.
  for (const char c : written) out += c == '~' ? std::string(NO_BREAK_SPACE) : std::string(1, c);
  return out;
}

// Lines break only between the four parts, at the runs of three blanks.
TEST(PlayerWindow, StatsLine) {
  // An empty health stands for a character that wasn't found, and the line then shows the maximum
  // as the current value. A negative health is printed as it came, not raised to zero.
  struct Case {
    const char* what;
    quorvel::Stats stats;
    std::optional<std::int32_t> health;
    std::string want;
  };
  // Fixes max_health at 100, so the part after the slash is the same in each case. The dps of 4.25
  // used below is exact in binary, a true tie, and prints as 4.2.
  const auto stats = [](std::int32_t base, quorvel::DiceList dice, float dps, std::int32_t armor) {
    quorvel::Stats s;
    s.base_damage = base;
    s.dice = std::move(dice);
    s.dps = dps;
    s.armor = armor;
    s.max_health = 100;
    return s;
  };
  const Case cases[] = {
      {"no dice, health not found", stats(10, {}, 7.0f, 0), std::nullopt,
       "HP:~100~/~100   Attack:~10   DPS:~7.0   Armor:~0"},
      {"two dice pairs", stats(5, {{1, 6}, {2, 4}}, 4.25f, 12), 80,
       "HP:~80~/~100   Attack:~5~+~1d6~+~2d4   DPS:~4.2   Armor:~12"},
      {"negative health as sent", stats(1, {}, 0.0f, 0), -3,
       "HP:~-3~/~100   Attack:~1   DPS:~0.0   Armor:~0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(player_stats_line(c.stats, c.health), unbroken(c.want));
  }
  // The narrowest the line wraps to is its widest part, whole.
  const engine::UiFonts fonts;
  // The case with two dice pairs is used because its attack part is by far the widest of the four.
  // If an ordinary blank slipped in between the dice, the line could break there and the minimum
  // width would come out smaller than the whole part.
  const std::string line = player_stats_line(cases[1].stats, cases[1].health);
  EXPECT_FLOAT_EQ(fonts.min_content_width(line, 13.0f),
                  fonts.measure(unbroken("Attack:~5~+~1d6~+~2d4"), 13.0f).x);
}

// What one tile of the built body shows.
struct TileView {
  EquipSlot slot;
  std::optional<std::string> tooltip;
  std::optional<std::string> letter;
  std::optional<float> alpha;  // the picture's tint alpha
};

// Collects the tiles below an entity by walking the tree with an explicit stack, so rows and
// columns may be nested to any depth. Comparing the result with the expected slot order therefore
// checks the layout without knowing its containers.
std::vector<TileView> tiles_of(engine::World& w, engine::Entity under) {
  std::vector<TileView> out;
  std::vector<engine::Entity> stack{under};
  // Depth first in child order, so tiles come out in layout order.
  while (!stack.empty()) {
    const engine::Entity e = stack.back();
    stack.pop_back();
    if (const auto* b = w.get<EquipSlotButton>(e)) {
      TileView v{b->slot, {}, {}, {}};
      if (const auto* t = w.get<TooltipItem>(e)) v.tooltip = t->item;
      // Reads the tile's direct children: a Text gives the letter, an ImageNode the tint. Children
      // is dereferenced unchecked, so a tile without children would crash the test here.
      for (engine::Entity c : w.get<engine::Children>(e)->list) {
        if (const auto* t = w.get<engine::Text>(c)) v.letter = t->text;
        if (const auto* i = w.get<engine::ImageNode>(c)) v.alpha = i->color.a;
      }
      out.push_back(v);
      // The walk doesn't go below a tile, as its children have just been read.
      continue;
    }
    // The stack hands back the last entity pushed, so the children go on in reverse for the first
    // one to come off first.
    if (const auto* kids = w.get<engine::Children>(e))
      for (auto it = kids->list.rbegin(); it != kids->list.rend(); ++it) stack.push_back(*it);
  }
  return out;
}

// Empty while no Player window is open, which is why callers assert on it before using the body.
std::optional<engine::Entity> player_body(HudApp& h) {
  for (const GameWindow& gw : h.world().query<const GameWindow&>())
    if (gw.kind == WindowKind::Player) return gw.body;
  return std::nullopt;
}

// Runs the window twice, first with no equipment and then with new player data. The first pass
// pins the tile order that the numeric indexes in the second pass rely on.
TEST(PlayerWindow, BodyLaysOutTilesAroundTheDollAndRebuildsOnNews) {
  HudApp h;
  h.add_hud();
  h.go(AppState::Game);
  auto& p = h.res<PlayerData>();
  p.stats.max_health = 100;
  p.stats.base_damage = 10;
  // Opening the window goes through the display's flag, as in the game, and two frames pass before
  // the body is looked up.
  h.res<HudFlags>().player_open = true;
  h.frame(2);
  auto body = player_body(h);
  ASSERT_TRUE(body);
  std::vector<TileView> tiles = tiles_of(h.world(), *body);
  const std::vector<EquipSlot> order{EquipSlot::Head,    EquipSlot::Neck,     EquipSlot::Back,
                                     EquipSlot::Chest,   EquipSlot::Wrists,   EquipSlot::Hands,
                                     EquipSlot::Legs,    EquipSlot::Feet,     EquipSlot::Finger1,
                                     EquipSlot::Finger2, EquipSlot::MainHand, EquipSlot::OffHand};
  ASSERT_EQ(tiles.size(), order.size());
  // The letters alone can't tell Head from Hands, or Feet from the two fingers, so the slots are
  // compared as well. A tile without a letter shows up as "?".
  std::string letters;
  for (std::size_t i = 0; i < tiles.size(); ++i) {
    EXPECT_EQ(tiles[i].slot, order[i]);
    EXPECT_FALSE(tiles[i].tooltip);
    letters += tiles[i].letter.value_or("?");
  }
  EXPECT_EQ(letters, "HNBCWHLFFFMO");
  EXPECT_EQ(h.count<PaperdollImage>(), 1u);
  const engine::Entity doll = h.first_with<PaperdollImage>();
  // Without an Interaction the doll couldn't react to the pointer.
  EXPECT_NE(h.world().get<engine::Interaction>(doll), nullptr);
  EXPECT_NE(h.world().get<engine::ImageNode>(doll), nullptr);

  // New player data: a two-handed staff and a helmet; the body is rebuilt without leftovers.
  p.equipment = {{"MainHand", "Staff_04"}, {"Head", "Cloth_Head_04"}};
  // The flag that goes with arriving data is set after the equipment is in place, and both are
  // seen by the next frame.
  p.received = true;
  h.frame(2);
  // Looked up afresh instead of reusing the earlier entity, which the rebuild may have replaced.
  body = player_body(h);
  ASSERT_TRUE(body);
  tiles = tiles_of(h.world(), *body);
  // Twelve again: tiles left over from the first body would raise the count.
  ASSERT_EQ(tiles.size(), 12u);
  EXPECT_EQ(h.count<PaperdollImage>(), 1u);
  EXPECT_EQ(tiles[0].tooltip, "Cloth_Head_04");
  EXPECT_EQ(tiles[0].alpha, 1.0f);
  // By the order above, 10 is the main hand and 11 the off hand, which has no item of its own and
  // so repeats the staff at 0.35 opacity.
  EXPECT_EQ(tiles[10].tooltip, "Staff_04");
  EXPECT_EQ(tiles[10].alpha, 1.0f);
  EXPECT_EQ(tiles[11].tooltip, "Staff_04");  // the faded mirror carries the tooltip too
  EXPECT_EQ(tiles[11].alpha, 0.35f);
  EXPECT_EQ(tiles[1].letter, "N");

  // The stats line is the body's last child.
  const auto& rows = h.world().get<engine::Children>(*body)->list;
  // The count keeps a rebuild from adding a second stats line. No character stands in the
  // snapshot, so the line below shows the maximum, 100, as the current health.
  ASSERT_EQ(rows.size(), 3u);
  const auto* text = h.world().get<engine::Text>(rows.back());
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text, unbroken("HP:~100~/~100   Attack:~10   DPS:~0.0   Armor:~0"));
}

}  // namespace
}  // namespace client
