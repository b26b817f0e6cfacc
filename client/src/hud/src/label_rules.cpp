/*
 * Holds the rules for the names that float over things in the world: what a label says, how high
 * above its anchor it sits, and where it lands on screen. Texts are looked up in the world
 * snapshot by the kind of id. HousesByTile is an optional index that spares a scan through the
 * houses for each house label. These functions keep no state of their own and touch no interface
 * nodes.
 */
#include "client/hud/label_rules.hpp"

#include <variant>

#include "client/hud/plate_rules.hpp"

namespace client {

namespace {
constexpr float UI_SCALE = 1.3f;           // the display's scale while the world is shown
constexpr float LABEL_HALF_WIDTH = 40.0f;  // roughly centres a short name over its anchor

std::string_view house_word(quorvel::HouseKind kind) {
  switch (kind) {
    case quorvel::HouseKind::Chapel:
      return "Chapel";
    case quorvel::HouseKind::Tavern:
      return "Tavern";
    case quorvel::HouseKind::House:
      break;
  }
  // Reached for a plain house and for a value outside the listed kinds.
  return "House";
}
}  // namespace

// Stores pointers into the given span, so the houses must outlive the index and must not move.
// try_emplace keeps the first house on a tile, which matches the scan in world_label_text.
HousesByTile::HousesByTile(std::span<const quorvel::HouseSnapshot> houses) {
  first_.reserve(houses.size());
  for (const auto& h : houses) first_.try_emplace(Tile{h.tx, h.ty}, &h);
}

const quorvel::HouseSnapshot* HousesByTile::find(std::int32_t tx, std::int32_t ty) const {
  const auto it = first_.find(Tile{tx, ty});
  return it == first_.end() ? nullptr : it->second;
}

std::string world_label_text(const EntityId& id, const quorvel::WorldSnapshot& snap,
                             const HousesByTile* houses) {
  return std::visit(
      [&](const auto& key) -> std::string {
        using K = std::decay_t<decltype(key)>;
        // An id that the snapshot does not hold gives an empty text, as it does for the other
        // looked-up kinds.
        if constexpr (std::is_same_v<K, EntityId::Player>) {
          const auto it = snap.characters.find(key.key);
          return it == snap.characters.end() ? std::string()
                                             : level_title(it->second.name, it->second.level);
        } else if constexpr (std::is_same_v<K, EntityId::Mob>) {
          const auto it = snap.mobs.find(key.id);
          return it == snap.mobs.end() ? std::string() : it->second.name.str();
        } else if constexpr (std::is_same_v<K, EntityId::Npc>) {
          const auto it = snap.npcs.find(key.id);
          return it == snap.npcs.end() ? std::string() : it->second.name.str();
        } else if constexpr (std::is_same_v<K, EntityId::Corpse>) {
          const auto it = snap.corpses.find(key.id);
          return it == snap.corpses.end() ? std::string() : it->second.name.str();
        } else if constexpr (std::is_same_v<K, EntityId::House>) {
          const quorvel::HouseSnapshot* house = houses ? houses->find(key.tx, key.ty) : nullptr;
          // The scan runs only when no index was given; with an index, a miss is final. It stops
          // at the first match.
          for (std::size_t i = 0; !houses && !house && i < snap.houses.size(); ++i)
            if (snap.houses[i].tx == key.tx && snap.houses[i].ty == key.ty) house = &snap.houses[i];
          if (!house) return {};
          // A tavern placed by "Mira" reads "Mira's Tavern".
          return house->placed_by + "'s " + std::string(house_word(house->kind));
        } else if constexpr (std::is_same_v<K, EntityId::Chest>) {
          return "Trade Chest";
        } else {
          return {};
        }
      },
      id.value);
}

float world_label_lift(const EntityId& id) {
  return id.is<EntityId::House>() ? 3.4f : 2.5f;
}

// Converts window units to scaled interface units, then shifts left by a fixed half width,
// whatever the name's real length. A point at (650, 260) gives left 650 / 1.3 - 40 = 460 and top
// 200.
LabelOffset world_label_offset(float window_x, float window_y) {
  return {window_x / UI_SCALE - LABEL_HALF_WIDTH, window_y / UI_SCALE};
}

}  // namespace client
