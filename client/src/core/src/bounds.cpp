#include "client/core/bounds.hpp"

#include <algorithm>
#include <type_traits>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "client/core/display_state.hpp"
#include "client/core/outside_data.hpp"
#include "quorvel/equipment.hpp"
#include "quorvel/island.hpp"
#include "quorvel/small_rules.hpp"

namespace client {

bool cut_utf8(std::string& s, std::size_t max) {
  if (s.size() <= max) return false;
  std::size_t end = max;
  // Step back over continuation bytes to the start of the sequence that the cut would split.
  while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) --end;
  s.resize(end);
  return true;
}

namespace {

struct MapCounts {
  std::size_t grass = 0;
  std::size_t props = 0;
};

const MapCounts& map_counts() {
  static const MapCounts counts = [] {
    MapCounts c;
    for (std::int32_t z = 0; z < quorvel::MAP_H; ++z)
      for (std::int32_t x = 0; x < quorvel::MAP_W; ++x) {
        c.grass += quorvel::tile_kind(x, z) == quorvel::TileKind::Grass;
        c.props += quorvel::prop_at(x, z).has_value();
      }
    return c;
  }();
  return counts;
}

}  // namespace

std::size_t max_houses() {
  // The smallest house covers 2 x 3 tiles of its own.
  return map_counts().grass / 6;
}

std::size_t max_depleted_nodes() {
  return map_counts().props;
}

namespace {

using SM = quorvel::ServerMessage;

struct TextKind {
  std::string_view cause;  // one log cause per kind
  std::size_t bytes;
};
constexpr TextKind NAME{"server name cut", NAME_BYTES};
constexpr TextKind KEY{"server key cut", KEY_BYTES};
constexpr TextKind WORD{"server word cut", WORD_BYTES};
constexpr TextKind LINE{"server line cut", LINE_BYTES};

void text(std::string& s, const TextKind& kind) {
  const std::size_t had = s.size();
  if (cut_utf8(s, kind.bytes))
    report_outside_data(kind.cause, fmt::format("{} bytes cut to {}", had, s.size()));
}
template <std::size_t Bytes>
void text(quorvel::BasicCompactText<Bytes>& s, const TextKind& kind) {
  if (s.size() <= kind.bytes) return;
  std::string cut = s.str();
  text(cut, kind);
  s = cut;
}

template <class T>
void list(std::vector<T>& v, std::size_t max, std::string_view what) {
  if (v.size() <= max) return;
  report_outside_data("server list cut",
                      fmt::format("{} of {} entries, kept {}", what, v.size(), max));
  v.resize(max);
}

void stack(quorvel::ItemStack& s) {
  text(s.name, WORD);
  text(s.item_type, WORD);
}

void stacks(std::vector<quorvel::ItemStack>& items, std::string_view what) {
  list(items, UI_LIST_ENTRIES, what);
  for (auto& s : items) stack(s);
}

void inventory(quorvel::Inventory& inv, std::string_view what) {
  list(inv.slots, UI_LIST_ENTRIES, what);
  for (auto& slot : inv.slots)
    if (slot) stack(*slot);
}

// Entries under a key that names no equipment slot could never be shown: they go.
void equipment(quorvel::EquipmentMap& eq) {
  std::size_t strays = 0;
  const quorvel::CompactText* first = nullptr;
  for (auto& [slot, item] : eq) {
    if (quorvel::slot_from_key(slot)) {
      text(item, WORD);
    } else if (strays++ == 0) {
      first = &slot;
    }
  }
  if (strays == 0) return;
  report_outside_data(
      "server equipment refused",
      fmt::format("{} entries under unknown slot keys, first '{}'", strays, printable(*first)));
  // Rebuilt in key order rather than erased one by one: each erase moves every later entry, and a
  // frame holds a hundred thousand of them.
  quorvel::EquipmentMap kept;
  kept.reserve(eq.size() - strays);
  for (auto& [slot, item] : eq)
    if (quorvel::slot_from_key(slot)) kept.try_emplace(std::move(slot), std::move(item));
  eq = std::move(kept);
}

void look(quorvel::CharLook& l) {
  const quorvel::CharLook sent = l;
  quorvel::sanitize_look(l);
  if (l == sent) return;
  // NaN never equals itself, so a look with a NaN colour counts as changed, as it should.
  report_outside_data(
      "server look sanitised",
      fmt::format("body '{}' hair '{}' brows '{}' beard '{}'", printable(sent.body),
                  printable(sent.hair), printable(sent.brows), printable(sent.beard)));
}

void summary(quorvel::CharacterSummary& c) {
  text(c.name, NAME);
  text(c.class_name, WORD);
  equipment(c.equipment);
  look(c.look);
}

void summaries(std::vector<quorvel::CharacterSummary>& list_of) {
  list(list_of, UI_LIST_ENTRIES, "characters");
  for (auto& c : list_of) summary(c);
}

void chat(quorvel::ChatEntry& e) {
  text(e.sender, NAME);
  text(e.text, LINE);
}

// Drops the entries of a text-keyed map whose key is over `max` bytes: a cut key could stand for
// another entry.
template <class Map>
void keys(Map& map, std::size_t max, std::string_view what) {
  std::vector<std::string> over;
  for (const auto& [k, v] : map)
    if (k.size() > max) over.emplace_back(k);
  if (over.empty()) return;
  report_outside_data("server key refused",
                      fmt::format("{} {} with a key over {} bytes", over.size(), what, max));
  for (const std::string& k : over) map.erase(k);
}

// A house stands where the scene has ground, and no more of them than the island can hold.
void houses(std::vector<quorvel::HouseSnapshot>& list_of) {
  const auto nowhere = std::remove_if(list_of.begin(), list_of.end(), [](const auto& h) {
    return !plausible_ground(static_cast<float>(h.tx), static_cast<float>(h.ty));
  });
  if (nowhere != list_of.end()) {
    report_outside_data("server house refused",
                        fmt::format("{} houses beyond the world", list_of.end() - nowhere));
    list_of.erase(nowhere, list_of.end());
  }
  list(list_of, max_houses(), "houses");
  for (auto& h : list_of) {
    text(h.owner, NAME);
    text(h.placed_by, NAME);
  }
}

// Only a tile with a tree or a rock has a node to deplete.
void depleted(std::vector<quorvel::DepletedNode>& nodes) {
  const auto none = std::remove_if(nodes.begin(), nodes.end(), [](const auto& n) {
    return !quorvel::prop_at(n.tx, n.ty).has_value();
  });
  if (none != nodes.end()) {
    report_outside_data("server depleted node refused",
                        fmt::format("{} on tiles without a tree or rock", nodes.end() - none));
    nodes.erase(none, nodes.end());
  }
  list(nodes, max_depleted_nodes(), "depleted nodes");
}

void snapshot(quorvel::WorldSnapshot& s) {
  keys(s.characters, KEY_BYTES, "characters");
  for (auto& [key, c] : s.characters) {
    text(c.key, KEY);
    text(c.account, NAME);
    text(c.name, NAME);
    text(c.class_name, WORD);
    equipment(c.equipment);
    look(c.look);
  }
  for (auto& [id, m] : s.mobs) text(m.name, NAME);
  keys(s.npcs, WORD_BYTES, "npcs");
  for (auto& [id, n] : s.npcs) {
    text(n.id, WORD);
    text(n.name, NAME);
  }
  if (s.chat_log.size() > CHAT_CAP) {
    // The newest lines by time, as the chat merge would keep them.
    std::stable_sort(
        s.chat_log.begin(), s.chat_log.end(),
        [](const quorvel::ChatEntry& a, const quorvel::ChatEntry& b) { return a.time < b.time; });
    s.chat_log.erase(s.chat_log.begin(), s.chat_log.end() - static_cast<std::ptrdiff_t>(CHAT_CAP));
  }
  for (auto& e : s.chat_log) chat(e);
  houses(s.houses);
  depleted(s.depleted_nodes);
  if (s.chest) inventory(s.chest->items, "trade chest slots");
  for (auto& [id, c] : s.corpses) {
    text(c.name, NAME);
    text(c.killer, NAME);
    stacks(c.items, "corpse items");
  }
}

}  // namespace

void bound_incoming(quorvel::ServerMessage& message) {
  std::visit(
      [](auto& m) {
        using M = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<M, SM::ConnectOk>) {
          text(m.protocol_version, WORD);
        } else if constexpr (requires { m.reason; }) {
          text(m.reason, LINE);
        } else if constexpr (std::is_same_v<M, SM::LoginOk> ||
                             std::is_same_v<M, SM::CreateAccountOk>) {
          summaries(m.characters);
        } else if constexpr (std::is_same_v<M, SM::CharacterList>) {
          summaries(m.characters);
          list(m.unlocked_classes, UI_LIST_ENTRIES, "classes");
          for (auto& c : m.unlocked_classes) text(c, WORD);
        } else if constexpr (std::is_same_v<M, SM::AdminAccounts>) {
          list(m.accounts, UI_LIST_ENTRIES, "accounts");
          for (auto& a : m.accounts) text(a.name, NAME);
        } else if constexpr (std::is_same_v<M, SM::WorldState>) {
          snapshot(m.data);
        } else if constexpr (std::is_same_v<M, SM::Chat>) {
          text(m.sender, NAME);
          text(m.text, LINE);
        } else if constexpr (std::is_same_v<M, SM::Attack>) {
          text(m.attacker_id, KEY);
          text(m.target_id, KEY);
          text(m.weapon_image, WORD);
        } else if constexpr (std::is_same_v<M, SM::Heal>) {
          text(m.target_id, KEY);
        } else if constexpr (std::is_same_v<M, SM::PlayerData>) {
          inventory(m.inventory, "inventory slots");
          equipment(m.equipment);
          list(m.stats.dice, DICE_ENTRIES, "dice");
        } else if constexpr (std::is_same_v<M, SM::GatherEnd>) {
          if (m.item) text(*m.item, WORD);
        } else if constexpr (std::is_same_v<M, SM::VendorStock>) {
          text(m.npc_id, WORD);
          list(m.stock, UI_LIST_ENTRIES, "vendor stock");
          for (auto& e : m.stock) {
            text(e.item_name, WORD);
            list(e.cost_items, UI_LIST_ENTRIES, "cost items");
            for (auto& [name, count] : e.cost_items) text(name, WORD);
          }
          list(m.buyback, BUYBACK_ROWS, "buy-back rows");
          for (auto& e : m.buyback) text(e.item_name, WORD);
        } else if constexpr (std::is_same_v<M, SM::CorpseLoot>) {
          stacks(m.items, "corpse items");
        } else if constexpr (std::is_same_v<M, SM::HouseChest>) {
          inventory(m.items, "house chest slots");
        } else {
          // The rest carry no text and no list.
          static_assert(std::is_empty_v<M> || std::is_same_v<M, SM::AdminStatus> ||
                            std::is_same_v<M, SM::Xp> || std::is_same_v<M, SM::GatherStart>,
                        "every server message with a text or a list needs its bounds");
        }
      },
      message.value);
}

}  // namespace client
