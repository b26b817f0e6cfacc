/*
 * Builds the item table once, on first use, and answers questions about it: lookup by name,
 * prices, drop candidates and tooltip text. Fixed rows come first, followed by gear generated from
 * tier and material tables. The name index stores positions in that combined list, so the rows
 * must not be reordered or resized once it exists. Prices hang on the level, hand, slot and armor
 * that the generator writes, so a change to its formulas also moves prices and tooltips.
 */
#include "quorvel/items.hpp"

#include <array>
#include <cstdio>

#include "quorvel/coins.hpp"
#include "quorvel/equipment.hpp"

namespace quorvel {
namespace {

using namespace std::string_view_literals;

// The four name arrays are indexed by enum value in the to_string overloads, so each must keep the
// order of its enumerators.
constexpr std::array ITEM_TYPE_NAMES{"Food"sv, "Currency"sv, "Equipment"sv, "Material"sv, "Deed"sv};
constexpr std::array HAND_KIND_NAMES{"Sword"sv, "Dagger"sv, "Shield"sv, "Staff"sv};
constexpr std::array ARMOR_KIND_NAMES{"Cloth"sv, "Leather"sv, "Studded"sv,
                                      "Chain"sv, "Splint"sv,  "Plate"sv};
constexpr std::array ITEM_KIND_NAMES{"Bread"sv,      "Cheese"sv,     "GoldCoin"sv, "Pickaxe"sv,
                                     "Axe"sv,        "Stone"sv,      "Log"sv,      "HouseDeed"sv,
                                     "ChapelDeed"sv, "TavernDeed"sv, "Gear"sv};

constexpr std::array BREAD_TIP{"Restores 2 HP/s for 60s. Buff stops on combat."sv};
constexpr std::array CHEESE_TIP{"Restores 4 HP/s for 60s. Buff stops on combat."sv};
constexpr std::array COIN_TIP{"Shiny!"sv, "Right-click : convert the stack to copper (1:1)."sv};
constexpr std::array STONE_TIP{"Mined from boulders."sv};
constexpr std::array LOG_TIP{"Chopped from trees."sv};
constexpr std::array HOUSE_TIP{"Right-click, then click a spot."sv,
                               "2x3 on grass, next to a road."sv, "+2 character slots."sv};
constexpr std::array CHAPEL_TIP{"Right-click, then click a spot."sv,
                                "4x6 on grass, next to a road."sv, "No extra character slots."sv};
constexpr std::array TAVERN_TIP{"Right-click, then click a spot."sv,
                                "7x4 on grass, next to a road."sv, "No extra character slots."sv};

// Fills one row of the fixed table. Passing {} as the tip gives an empty span, so the tooltip ends
// after its computed lines.
ItemDef base_row(ItemKind kind, std::string_view name, std::string_view display,
                 std::string_view image, std::optional<std::string_view> slot,
                 std::optional<std::string_view> use, std::span<const std::string_view> tip,
                 std::int32_t max_stack, std::int32_t damage, std::int32_t dice, ItemType type,
                 bool stackable) {
  ItemDef d;
  d.name = name;
  d.display_name = display;
  d.image = image;
  d.slot = slot;
  d.use_effect = use;
  d.tooltip = tip;
  d.max_stack = max_stack;
  d.damage = damage;
  d.dice_count = dice;
  // Has an effect only when the dice count is above zero. The pickaxe, with damage 3 and one die,
  // shows 3 + 1 = 4 up to 3 + 4 = 7.
  d.dice_sides = 4;
  // No tier has level 0, so vendor_price returns 0 for these rows and drop_pool leaves them out.
  d.level = 0;
  d.kind = kind;
  d.item_type = type;
  d.stackable = stackable;
  return d;
}

// The numbers after each tooltip are stack limit, flat damage and dice count. The three deed names
// are also compared literally in house_kind_from_deed, so both places must change together.
std::vector<ItemDef> base_rows() {
  using K = ItemKind;
  using T = ItemType;
  const auto none = std::nullopt;
  return {
      base_row(K::Bread, "Bread", "Bread", "Bread", none, "food_buff", BREAD_TIP, 20, 0, 0, T::Food,
               true),
      base_row(K::Cheese, "Cheese", "Cheese", "Cheese", none, "food_buff", CHEESE_TIP, 20, 0, 0,
               T::Food, true),
      base_row(K::GoldCoin, "GoldCoin", "GoldCoin", "GoldCoin", none, none, COIN_TIP, 100, 0, 0,
               T::Currency, true),
      base_row(K::Pickaxe, "Pickaxe_01", "Pickaxe", "pickaxe_01", "MainHand", none, {}, 1, 3, 1,
               T::Equipment, false),
      base_row(K::Axe, "Axe_01", "Axe", "axe_01", "MainHand", none, {}, 1, 3, 1, T::Equipment,
               false),
      base_row(K::Stone, "Stone_01", "Stone", "Stone_01", none, none, STONE_TIP, 99, 0, 0,
               T::Material, true),
      base_row(K::Log, "Log_01", "Log", "Log_01", none, none, LOG_TIP, 99, 0, 0, T::Material, true),
      base_row(K::HouseDeed, "House_Deed", "House Deed", "HouseDeed", none, "place_house",
               HOUSE_TIP, 1, 0, 0, T::Deed, false),
      base_row(K::ChapelDeed, "Chapel_Deed", "Chapel Deed", "ChapelDeed", none, "place_house",
               CHAPEL_TIP, 1, 0, 0, T::Deed, false),
      base_row(K::TavernDeed, "Tavern_Deed", "Tavern Deed", "TavernDeed", none, "place_house",
               TAVERN_TIP, 1, 0, 0, T::Deed, false),
  };
}

// The level is the key that tier_base_price searches for and also ends up in the gear names; the
// quality word starts the display names. Prices are in copper.
struct Tier {
  std::int32_t level;
  std::string_view quality;
  std::int64_t base_price;
};
constexpr std::array<Tier, 5> TIERS{{
    {4, "Simple", 10},
    {8, "Sturdy", 100},
    {12, "Fine", 500},
    {16, "Superior", 2500},
    {20, "Masterwork", 15000},
}};

// One armor family: the short name goes into row names, the long name into display text.
struct Material {
  std::string_view short_name;
  std::string_view long_name;
  std::array<std::string_view, 6> pieces;  // by ARMOR_SLOTS
  // Armor is level * factor / 2, so the Plate chest factor 12 gives 20 * 12 / 2 = 120 at level 20.
  std::array<std::int32_t, 6> factors;
};
// Each string is used twice: as the slot key of a row and as the middle part of its name, as in
// Plate_Chest_20. The columns of every Material follow this order.
constexpr std::array<std::string_view, 6> ARMOR_SLOTS{"Head",  "Chest", "Legs",
                                                      "Hands", "Feet",  "Wrists"};
// The position of a row is cast to ArmorKind in gen_gear, so the order here must match that enum.
constexpr std::array<Material, 6> MATERIALS{{
    {"Cloth", "Cloth", {"Hood", "Robe", "Trousers", "Mitts", "Shoes", "Wraps"}, {1, 3, 2, 1, 1, 1}},
    {"Leather",
     "Leather",
     {"Cap", "Jerkin", "Pants", "Gloves", "Boots", "Bands"},
     {3, 5, 3, 2, 2, 2}},
    {"Studded",
     "Studded Leather",
     {"Coif", "Vest", "Pants", "Gloves", "Boots", "Bracers"},
     {4, 6, 4, 4, 4, 4}},
    {"Chain",
     "Chainmail",
     {"Coif", "Hauberk", "Leggings", "Gauntlets", "Boots", "Bracers"},
     {6, 8, 6, 5, 5, 5}},
    {"Splint",
     "Splint Mail",
     {"Helm", "Cuirass", "Greaves", "Gauntlets", "Sabatons", "Vambraces"},
     {8, 9, 8, 7, 7, 7}},
    {"Plate",
     "Plate",
     {"Greathelm", "Cuirass", "Greaves", "Gauntlets", "Sabatons", "Vambraces"},
     {10, 12, 10, 8, 8, 8}},
}};

// Matches tier levels exactly, without rounding to the nearest: level 8 gives 100, level 9 gives
// nothing.
std::optional<std::int64_t> tier_base_price(std::int32_t level) noexcept {
  for (const Tier& t : TIERS)
    if (t.level == level) return t.base_price;
  return std::nullopt;
}

// Pads one-digit levels, so 4 becomes "04" and the names read Sword_04 and Sword_20.
std::string two_digits(std::int32_t level) {
  std::string s = std::to_string(level);
  return s.size() < 2 ? "0" + s : s;
}

// Changes only A to Z, independent of the locale; digits and underscores pass through.
std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The gear list has to live as long as the rows, because its texts hold the strings that the
// generated rows refer to.
struct Catalogue {
  GearList gear;
  std::vector<ItemDef> rows;
};

// The static local is initialised by the first caller, and the language makes concurrent first
// calls wait for it. Everything that hands out rows relies on this object never being rebuilt.
const Catalogue& catalogue() {
  static const Catalogue cat = [] {
    Catalogue c;
    c.gear = gen_gear();
    c.rows = base_rows();
    // Appending after the base rows fixes the final order: 10 fixed rows, then 5 * 41 = 205 gear
    // rows.
    c.rows.insert(c.rows.end(), c.gear.rows.begin(), c.gear.rows.end());
    return c;
  }();
  return cat;
}

// Open-addressing hash of catalogue names; slots hold row index + 1, 0 is empty.
constexpr std::size_t INDEX_SIZE = 512;

// FNV-1a in 32 bits. The cast to unsigned char keeps bytes above 0x7F from being sign-extended,
// which would make the hash depend on the platform's char type.
std::uint32_t name_hash(std::string_view s) noexcept {
  std::uint32_t h = 2166136261u;
  for (const char ch : s) {
    h ^= static_cast<unsigned char>(ch);
    h *= 16777619u;
  }
  return h;
}

// The {} sets all slots to 0, which marks them empty. Sixteen bits are enough while the row count
// stays below 65535.
struct NameIndex {
  std::array<std::uint16_t, INDEX_SIZE> slots{};
};

// Inserts every row with linear probing. The 215 rows leave more than half of the 512 slots empty;
// at least one must stay empty, or a search for an unknown name would never end.
const NameIndex& name_index() {
  static const NameIndex index = [] {
    NameIndex idx;
    const auto rows = all_items();
    for (std::size_t i = 0; i < rows.size(); ++i) {
      // The mask keeps the low nine bits, which equals a modulo only because INDEX_SIZE is a power
      // of two.
      std::size_t s = name_hash(rows[i].name) & (INDEX_SIZE - 1);
      // A later equal name replaces the earlier row.
      while (idx.slots[s] != 0 && rows[idx.slots[s] - 1].name != rows[i].name)
        s = (s + 1) & (INDEX_SIZE - 1);
      idx.slots[s] = static_cast<std::uint16_t>(i + 1);
    }
    return idx;
  }();
  return index;
}

// A key that slot_from_key does not know is shown as it stands instead of being dropped.
std::string_view slot_text_for_tooltip(std::string_view slot) {
  if (const auto s = slot_from_key(slot)) return slot_label(*s);
  return slot;
}

// Chooses the class restriction line for the tooltip. The hand kind is tested first, so armor kind
// counts only for rows without one. Cloth, cloaks, tools and other rows with neither kind yield no
// line.
std::optional<std::string_view> class_line(const ItemDef& d) {
  if (d.hand) {
    switch (*d.hand) {
      case HandKind::Dagger:
        return "Warrior & Rogue : also Off Hand";
      case HandKind::Staff:
        return "Warrior & Priest";
      case HandKind::Sword:
      case HandKind::Shield:
        return "Warrior only";
    }
  }
  if (d.armor_kind) {
    switch (*d.armor_kind) {
      case ArmorKind::Leather:
      case ArmorKind::Studded:
        return "Warrior & Rogue";
      case ArmorKind::Chain:
      case ArmorKind::Splint:
      case ArmorKind::Plate:
        return "Warrior only";
      case ArmorKind::Cloth:
        break;
    }
  }
  return std::nullopt;
}

// Seconds per attack, used as the divisor for DPS. An empty hand compares unequal to both kinds,
// so tools get the same 2.5 as swords.
float item_interval(const ItemDef& d) {
  if (d.hand == HandKind::Staff) return 4.0f;
  if (d.hand == HandKind::Dagger) return 1.5f;
  return 2.5f;
}

}  // namespace

// The overloads index without a bounds check, so a value cast from outside data must be checked
// before it gets here.
std::string_view to_string(ItemType v) noexcept {
  return ITEM_TYPE_NAMES[static_cast<std::size_t>(v)];
}
std::string_view to_string(HandKind v) noexcept {
  return HAND_KIND_NAMES[static_cast<std::size_t>(v)];
}
std::string_view to_string(ArmorKind v) noexcept {
  return ARMOR_KIND_NAMES[static_cast<std::size_t>(v)];
}
std::string_view to_string(ItemKind v) noexcept {
  return ITEM_KIND_NAMES[static_cast<std::size_t>(v)];
}

// Generates 41 rows for each tier: 6 materials times 6 slots, then cloak, shield, sword, dagger
// and staff.
GearList gen_gear() {
  GearList out;
  // Must follow the number of rows pushed per tier; a wrong figure costs only a reallocation or
  // some spare memory.
  out.rows.reserve(TIERS.size() * 41);
  // Moves a string into the list's own storage and returns a view of it. The view stays good only
  // while that storage does not relocate its strings, so the container type of texts matters here.
  auto keep = [&out](std::string s) -> std::string_view {
    return out.texts.emplace_back(std::move(s));
  };
  for (const Tier& tier : TIERS) {
    const std::string lv = two_digits(tier.level);
    const std::string quality(tier.quality);
    // Sets what all gear has in common; the caller then adds armor, damage, dice and kinds to the
    // returned copy.
    auto gear_row = [&](const std::string& name, const std::string& display,
                        std::string_view slot) {
      ItemDef d;
      d.name = keep(name);
      d.display_name = keep(display);
      // The image key is the row name in lower case, so renaming a row also changes which image it
      // asks for.
      d.image = keep(ascii_lower(name));
      d.slot = slot;
      d.max_stack = 1;
      d.dice_sides = 4;
      d.level = tier.level;
      d.kind = ItemKind::Gear;
      d.item_type = ItemType::Equipment;
      return d;
    };
    for (std::size_t m = 0; m < MATERIALS.size(); ++m) {
      const Material& mat = MATERIALS[m];
      for (std::size_t s = 0; s < ARMOR_SLOTS.size(); ++s) {
        ItemDef d =
            gear_row(std::string(mat.short_name) + "_" + std::string(ARMOR_SLOTS[s]) + "_" + lv,
                     quality + " " + std::string(mat.long_name) + " " + std::string(mat.pieces[s]),
                     ARMOR_SLOTS[s]);
        d.armor_kind = static_cast<ArmorKind>(m);
        // Multiplying first keeps odd factors exact, since every tier level is even: a level 4
        // Cloth chest gets 4 * 3 / 2 = 6.
        d.armor = tier.level * mat.factors[s] / 2;
        out.rows.push_back(d);
      }
    }
    ItemDef cloak = gear_row("Cloak_" + lv, quality + " Cloak", "Back");
    cloak.armor = tier.level;
    out.rows.push_back(cloak);

    // Gets no armor kind, so class_line and vendor_price recognise it by its hand kind.
    ItemDef shield = gear_row("Shield_" + lv, quality + " Shield", "OffHand");
    shield.armor = tier.level * 8;
    shield.hand = HandKind::Shield;
    out.rows.push_back(shield);

    ItemDef sword = gear_row("Sword_" + lv, quality + " Sword", "MainHand");
    // At level 4 this is 6 flat damage plus 2 dice of 4 sides, shown as 8 - 14.
    sword.damage = tier.level * 3 / 2;
    sword.dice_count = tier.level / 2;
    sword.hand = HandKind::Sword;
    out.rows.push_back(sword);

    // Unlike sword and staff, it is given dice but no flat damage. vendor_price has no rule for it
    // and ends at the plain tier price.
    ItemDef dagger = gear_row("Dagger_" + lv, quality + " Dagger", "MainHand");
    dagger.dice_count = tier.level / 2;
    dagger.hand = HandKind::Dagger;
    out.rows.push_back(dagger);

    ItemDef staff = gear_row("Staff_" + lv, quality + " Staff", "MainHand");
    staff.damage = tier.level * 3 / 2;
    staff.dice_count = tier.level / 2;
    staff.hand = HandKind::Staff;
    // Makes the tooltip say "Two-Handed" in place of the slot label.
    staff.two_handed = true;
    out.rows.push_back(staff);
  }
  return out;
}

// The span and pointers into it stay valid for the rest of the program, since the catalogue is a
// static that is not modified.
std::span<const ItemDef> all_items() {
  return catalogue().rows;
}

// Repeats the probing of name_index and stops at the first empty slot, returning null for an
// unknown name. The first call may build index and catalogue; as the function is noexcept, running
// out of memory there ends the program.
const ItemDef* item_by_name(std::string_view name) noexcept {
  const NameIndex& idx = name_index();
  const auto rows = all_items();
  std::size_t s = name_hash(name) & (INDEX_SIZE - 1);
  while (idx.slots[s] != 0) {
    const ItemDef& row = rows[idx.slots[s] - 1];
    if (row.name == name) return &row;
    s = (s + 1) & (INDEX_SIZE - 1);
  }
  return nullptr;
}

// Prices an item from its tier, with 0 for a level outside the tiers. The order of the tests
// matters: shields and cloaks also have armor, and would otherwise be caught by the armor rule. A
// level 4 shield costs 10 * 16 / 6 = 26, rounded down.
std::int64_t vendor_price(const ItemDef& item) noexcept {
  const auto base_opt = tier_base_price(item.level);
  if (!base_opt) return 0;
  const std::int64_t base = *base_opt;
  if (item.hand == HandKind::Sword) return base * 3 / 2;
  if (item.hand == HandKind::Shield) return base * 16 / 6;
  if (item.hand == HandKind::Staff) return base * 2;
  if (item.slot == "Back") return base;
  if (item.armor > 0) {
    const std::int64_t three_level = 3 * static_cast<std::int64_t>(item.level);
    // Adding half the divisor rounds to the nearest copper. For a level 8 Cloth hood with armor 4
    // this is (400 + 12) / 24 = 17. The divisor cannot be zero, because only tier levels get this
    // far.
    return (base * item.armor + three_level / 2) / three_level;
  }
  return base;
}

// Equals what vendor_price gives for a dagger row, but needs no row; levels outside the tiers give
// 0.
std::int64_t dagger_price(std::int32_t level) noexcept {
  return tier_base_price(level).value_or(0);
}

// Covers level 0 goods, which vendor_price would value at 0. Coins and deeds have no entry and
// give nothing.
std::optional<std::int64_t> base_buy_price(std::string_view name) noexcept {
  struct Entry {
    std::string_view name;
    std::int64_t price;
  };
  static constexpr std::array<Entry, 6> PRICES{{
      {"Bread", 1},
      {"Cheese", 3},
      {"Pickaxe_01", 20},
      {"Axe_01", 20},
      {"Stone_01", 8},
      {"Log_01", 8},
  }};
  for (const Entry& e : PRICES)
    if (e.name == name) return e.price;
  return std::nullopt;
}

// Values for names that are absent from the catalogue; item_sell_anchor asks here only after the
// lookup has failed.
std::optional<std::int64_t> retired_value(std::string_view name) noexcept {
  struct Entry {
    std::string_view name;
    std::int64_t value;
  };
  static constexpr std::array<Entry, 21> RETIRED{{
      {"Sword_Wood_01", 10},    {"Dagger_Wood_01", 10},   {"Shield_Wood_01", 10},
      {"Helmet_Copper_01", 10}, {"Chest_Copper_01", 10},  {"Legs_Copper_01", 10},
      {"Boots_Copper_01", 10},  {"Gloves_Copper_01", 10}, {"Bracers_Copper_01", 10},
      {"Sword_Iron_01", 100},   {"Dagger_Iron_01", 100},  {"Shield_Iron_01", 100},
      {"Helmet_Iron_01", 100},  {"Chest_Iron_01", 100},   {"Legs_Iron_01", 100},
      {"Boots_Iron_01", 100},   {"Gloves_Iron_01", 100},  {"Bracers_Iron_01", 100},
      {"Sword_Steel_01", 500},  {"Dagger_Steel_01", 500}, {"Shield_Steel_01", 500},
  }};
  for (const Entry& e : RETIRED)
    if (e.name == name) return e.value;
  return std::nullopt;
}

// An empty result and 0 differ: currency and unknown names give no value, while a deed is found,
// has no base price and comes out as 0.
std::optional<std::int64_t> item_sell_anchor(std::string_view name) noexcept {
  const ItemDef* item = item_by_name(name);
  if (!item) return retired_value(name);
  if (item->item_type == ItemType::Currency) return std::nullopt;
  if (const auto price = base_buy_price(name)) return price;
  return vendor_price(*item);
}

// The upper bound is exclusive: max_level 12 yields the 82 rows of levels 4 and 8, and 4 or less
// yields an empty pool. The pointers lead into the static catalogue, so the caller must not free
// them.
std::vector<const ItemDef*> drop_pool(std::int32_t max_level) {
  std::vector<const ItemDef*> pool;
  for (const ItemDef& d : all_items())
    if (d.level >= 1 && d.level < max_level && vendor_price(d) > 0) pool.push_back(&d);
  return pool;
}

// Builds the text line by line, leaving out lines that do not apply. The row's own tooltip lines
// come last, in both the short and the detailed form.
std::string ItemDef::full_tooltip(bool detailed) const {
  std::string out;
  bool first = true;
  // Writes the newline before every line except the first, so the text never ends in one.
  auto line = [&](std::string_view text) {
    if (!first) out += '\n';
    first = false;
    out += text;
  };
  line(display_name);
  line("Type : " + std::string(to_string(item_type)));
  if (slot) line("Slot : " + std::string(two_handed ? "Two-Handed" : slot_text_for_tooltip(*slot)));
  if (armor > 0) line("Armor : " + std::to_string(armor));
  // 64-bit so rows with extreme numbers cannot overflow; catalogue rows give the same text.
  const bool shows_damage = damage >= 1 || dice_count >= 1;
  if (shows_damage) {
    // The lowest roll is 1 on each die, so the minimum adds the dice count once.
    const std::int64_t lo = static_cast<std::int64_t>(damage) + dice_count;
    const std::int64_t hi =
        static_cast<std::int64_t>(damage) + static_cast<std::int64_t>(dice_count) * dice_sides;
    line("Damage : " + std::to_string(lo) + " - " + std::to_string(hi));
  }
  if (const auto cls = class_line(*this)) line(*cls);
  if (detailed) {
    if (level > 0) line("Item Level : " + std::to_string(level));
    if (dice_count > 0)
      line("Dice : " + std::to_string(dice_count) + "d" + std::to_string(dice_sides) + " + " +
           std::to_string(damage));
    if (shows_damage) {
      // A die averages (sides + 1) / 2. For Sword_04 that is 5 * 2 * 0.5 + 6 = 11, and 11 / 2.5
      // gives a DPS of 4.4.
      const float avg =
          (static_cast<float>(dice_sides) + 1.0f) * static_cast<float>(dice_count) * 0.5f +
          static_cast<float>(damage);
      const float dps = avg / item_interval(*this);
      char buf[64];
      std::snprintf(buf, sizeof buf, "%.1f", static_cast<double>(dps));
      line("DPS : " + std::string(buf));
    }
    // A price of 0 means that no tier matched, so fixed items such as bread show no price line.
    if (const std::int64_t price = vendor_price(*this); price > 0)
      line("Price : " + format_coins(price));
  }
  for (const std::string_view extra : tooltip) line(extra);
  return out;
}

}  // namespace quorvel
