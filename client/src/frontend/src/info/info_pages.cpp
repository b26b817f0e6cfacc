/*
 * Holds the text of the info screen: fixed tables of mobs, houses and class unlocks, and the
 * functions that turn them into list entries and label/value lines. A tab number goes through
 * picks_for_tab to a list of InfoPick values, and default_pick takes the first of them.
 * detail_lines then asks the chosen pick which kind it holds and hands over to the builder for
 * that kind, which joins table rows with figures from the quorvel rules. Nothing here keeps state
 * between calls.
 */
#include "client/frontend/info/info_pages.hpp"

#include <array>

#include <fmt/format.h>

#include "quorvel/equipment.hpp"
#include "quorvel/items.hpp"
#include "quorvel/small_rules.hpp"

namespace client {
namespace {

using quorvel::HouseKind;
using quorvel::MobKind;

struct MobRow {
  MobKind kind;
  std::string_view name;
  std::int32_t health;
  std::int32_t experience;
};

// The row order matters twice: picks_for_tab lists the mobs in this order, and the first row is
// both the default pick and the fallback of mob_row.
constexpr std::array<MobRow, 12> MOBS = {{
    {MobKind::Skeleton, "Skeleton", 35, 20},
    {MobKind::Goblin, "Goblin", 70, 50},
    {MobKind::Orc, "Orc", 100, 90},
    {MobKind::Ghoul, "Ghoul", 140, 130},
    {MobKind::Troll, "Troll", 185, 180},
    {MobKind::Golem, "Stone Golem", 235, 240},
    {MobKind::Banshee, "Banshee", 290, 310},
    {MobKind::ShadowStalker, "Shadow Stalker", 350, 390},
    {MobKind::Minotaur, "Minotaur", 415, 480},
    {MobKind::DeathKnight, "Death Knight", 485, 580},
    {MobKind::FrostGiant, "Frost Giant", 560, 690},
    {MobKind::Lich, "Lich", 640, 810},
}};

struct CostPart {
  std::string_view item;
  std::int32_t count;
};

struct HouseRow {
  HouseKind kind;
  std::string_view name;
  std::int32_t width;
  std::int32_t depth;
  // The size is fixed at two and house_lines prints both slots, so each row has to fill both.
  std::array<CostPart, 2> cost;
  std::string_view benefit;
};

// The cost entries are item keys for quorvel::item_by_name, not text for the player. The first row
// doubles as the fallback of house_row.
constexpr std::array<HouseRow, 3> HOUSES = {{
    {HouseKind::House,
     "House",
     2,
     3,
     {{{"Log_01", 100}, {"Stone_01", 40}}},
     "+2 character slots (per house)"},
    {HouseKind::Chapel,
     "Chapel",
     4,
     6,
     {{{"Log_01", 150}, {"Stone_01", 500}}},
     "Unlocks the Priest class for the whole server"},
    {HouseKind::Tavern,
     "Tavern",
     7,
     4,
     {{{"Log_01", 350}, {"Stone_01", 100}}},
     "Unlocks the Rogue class for the whole server"},
}};

// Classes whose unlock needs a building, with that building's name.
struct ClassUnlock {
  std::string_view cls;
  std::string_view building;
};
// A class that is missing from this table is shown as "Always available".
constexpr std::array<ClassUnlock, 2> CLASS_UNLOCKS = {{{"Priest", "Chapel"}, {"Rogue", "Tavern"}}};

constexpr std::int32_t CLASS_BASE_VALUE = 5;

// Returns a reference into the constant table, so it stays valid for the whole run. A kind without
// a row gets the first row instead of an error.
const MobRow& mob_row(MobKind kind) {
  for (const auto& r : MOBS)
    if (r.kind == kind) return r;
  return MOBS[0];
}

const HouseRow& house_row(HouseKind kind) {
  for (const auto& r : HOUSES)
    if (r.kind == kind) return r;
  return HOUSES[0];
}

std::vector<DetailLine> mob_lines(MobKind kind) {
  const MobRow& row = mob_row(kind);
  // A line with a value but no label continues the line above it, which is how the drops are
  // listed under the empty "Loot" entry.
  std::vector<DetailLine> out = {
      {"Health", std::to_string(row.health)},
      {"Experience", std::to_string(row.experience)},
      {"Damage", quorvel::mob_damage_text(kind)},
      {"Loot", ""},
  };
  // Sums the expected count of each drop. One that gives 2 to 4 items at chance 0.5 adds 6 * 0.5 *
  // 0.5 = 1.5.
  float avg = 0.0f;
  for (const quorvel::LootDrop& d : quorvel::mob_loot(kind)) {
    // The chance is a fraction, so 0.25 is printed as "25%", without decimals.
    out.push_back({"", fmt::format("{} x{}-{}  {:.0f}%", d.item, d.min, d.max, d.chance * 100.0f)});
    // The counts are added as integers; the sum becomes a float before the products.
    avg += static_cast<float>(static_cast<std::int64_t>(d.min) + d.max) * d.chance * 0.5f;
  }
  out.push_back({"Avg gold / kill", fmt::format("{:.2f}", avg)});
  return out;
}

std::vector<DetailLine> class_lines(std::string_view cls) {
  // An empty equipment map keeps gear out of the figures, so health and damage below are those of
  // a bare character with the starting values.
  const quorvel::EquipmentMap none;
  const quorvel::AttackStats attack = quorvel::attack_stats(CLASS_BASE_VALUE, none);
  std::string unlock = "Always available";
  for (const auto& u : CLASS_UNLOCKS)
    if (u.cls == cls) unlock = fmt::format("Needs a {} on this server", u.building);
  return {
      {"Starting values", ""},
      {"  Strength", std::to_string(CLASS_BASE_VALUE)},
      {"  Vitality", std::to_string(CLASS_BASE_VALUE)},
      {"  Health", std::to_string(quorvel::max_health(CLASS_BASE_VALUE, none))},
      {"  Damage", fmt::format("{}{}", attack.base_damage, quorvel::dice_suffix(attack.dice))},
      {"Per level", ""},
      {"  Strength", "+1"},
      {"  Vitality", "+1"},
      {"  Health", "+10"},
      {"", "Heal to full"},
      {"Unlock", unlock},
  };
}

std::vector<DetailLine> house_lines(HouseKind kind) {
  const HouseRow& row = house_row(kind);
  std::string cost;
  for (const CostPart& part : row.cost) {
    // The separator goes in only once something has been written, which gives "100 ... + 40 ..."
    // with no leading plus.
    if (!cost.empty()) cost += " + ";
    const quorvel::ItemDef* def = quorvel::item_by_name(part.item);
    // If the item key has no definition, the key itself is printed, so the cost line never loses a
    // part.
    cost += fmt::format("{} {}", part.count, def ? def->display_name : part.item);
  }
  return {
      {"Footprint", fmt::format("{} x {} tiles", row.width, row.depth)},
      {"Cost (deed)", cost},
      {"Benefit", std::string(row.benefit)},
      {"Placement", "Grass, next to a road"},
      {"Rotate", "R — south or east"},
  };
}

}  // namespace

std::string_view mob_display_name(MobKind kind) {
  return mob_row(kind).name;
}
std::string_view house_display_name(HouseKind kind) {
  return house_row(kind).name;
}

// Any pick that is not a mob, class or house gets the plain word "model".
std::string InfoPick::label() const {
  if (const auto* m = as<Mob>()) return std::string(mob_display_name(m->kind));
  if (const auto* c = as<Class>()) return std::string(c->name);
  if (const auto* h = as<House>()) return std::string(house_display_name(h->kind));
  return "model";
}

// A tab without a fixed table gives an empty list, and default_pick turns that into no pick at
// all.
std::vector<InfoPick> picks_for_tab(std::uint8_t tab) {
  std::vector<InfoPick> out;
  switch (tab) {
    case INFO_TAB_MOBS:
      for (const auto& r : MOBS) out.push_back(InfoPick::mob(r.kind));
      break;
    case INFO_TAB_CLASSES:
      for (const std::string_view c : quorvel::CLASSES) out.push_back(InfoPick::cls(c));
      break;
    case INFO_TAB_BUILDINGS:
      for (const auto& r : HOUSES) out.push_back(InfoPick::house(r.kind));
      break;
    default:
      break;
  }
  return out;
}

std::optional<InfoPick> default_pick(std::uint8_t tab) {
  const auto picks = picks_for_tab(tab);
  if (picks.empty()) return std::nullopt;
  return picks.front();
}

std::vector<DetailLine> detail_lines(const InfoPick& pick) {
  if (const auto* m = pick.as<InfoPick::Mob>()) return mob_lines(m->kind);
  if (const auto* c = pick.as<InfoPick::Class>()) return class_lines(c->name);
  if (const auto* h = pick.as<InfoPick::House>()) return house_lines(h->kind);
  return {};
}

// The texts are string literals, so the returned view stays valid after the call.
std::optional<std::string_view> info_footnote(const InfoPick& pick) {
  if (const auto* c = pick.as<InfoPick::Class>()) {
    if (c->name != "Warrior") return "Plays like the Warrior for now.";
    return std::nullopt;
  }
  if (pick.as<InfoPick::House>()) return "Demolish refunds 40% (owner only).";
  return std::nullopt;
}

}  // namespace client
