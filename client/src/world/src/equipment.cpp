#include "client/world/equipment.hpp"

#include <cctype>

#include "engine/gltf/gltf.hpp"
#include "engine/gltf/scene.hpp"
#include "quorvel/items.hpp"

namespace client {

using quorvel::EquipSlot;

std::optional<std::string> armor_stem(std::string_view item, std::string_view body) {
  const quorvel::ItemDef* def = quorvel::item_by_name(item);
  if (def == nullptr || def->armor_kind != quorvel::ArmorKind::Leather || !def->slot)
    return std::nullopt;
  const auto slot = quorvel::slot_from_key(*def->slot);
  if (!slot) return std::nullopt;
  std::string_view word;
  switch (*slot) {
    case EquipSlot::Head:
      word = "head";
      break;
    case EquipSlot::Chest:
      word = "chest";
      break;
    case EquipSlot::Legs:
      word = "legs";
      break;
    case EquipSlot::Feet:
      word = "feet";
      break;
    case EquipSlot::Wrists:
      word = "wrists";
      break;
    case EquipSlot::Hands:
      word = "hands";
      break;
    default:
      return std::nullopt;
  }
  std::string stem = "armor/leather_";
  stem.append(word).append("_").append(body);
  return stem;
}

std::optional<std::string> armor_stem_slot(std::string_view stem) {
  constexpr std::string_view PREFIX = "armor/";
  if (!stem.starts_with(PREFIX)) return std::nullopt;
  const std::string_view rest = stem.substr(PREFIX.size());
  const auto last = rest.rfind('_');
  if (last == std::string_view::npos) return std::nullopt;
  const std::string_view head = rest.substr(0, last);
  const auto cut = head.rfind('_');
  return std::string(cut == std::string_view::npos ? head : head.substr(cut + 1));
}

std::string item_scene_path(std::string_view item) {
  std::string path = "models/items/";
  for (const char c : item)
    path.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  path.append(".glb#").append(engine::gltf_scene_label(0));
  return path;
}

SceneHandle load_item(engine::AssetServer& server, std::string_view item) {
  return server.load<engine::Scene>(item_scene_path(item));
}

bool is_descendant(engine::Entity ancestor, engine::Entity node,
                   const engine::Query<const engine::Children&>& children) {
  const engine::Children* top = children.get(ancestor);
  if (top == nullptr) return false;
  std::vector<engine::Entity> stack(top->begin(), top->end());
  while (!stack.empty()) {
    const engine::Entity e = stack.back();
    stack.pop_back();
    if (e == node) return true;
    if (const engine::Children* c = children.get(e))
      stack.insert(stack.end(), c->begin(), c->end());
  }
  return false;
}

bool marked(std::string_view name, char letter) noexcept {
  const auto is_letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  for (std::size_t i = 0; i + 1 < name.size(); ++i) {
    if (name[i] != '_' || name[i + 1] != letter) continue;
    if (i + 2 == name.size() || !is_letter(name[i + 2])) return true;
  }
  return false;
}

bool keeps(MountSide side, std::string_view name, bool child_marked) noexcept {
  switch (side) {
    case MountSide::Whole:
      return true;
    case MountSide::Left:
      return !marked(name, 'r') && (child_marked || marked(name, 'l'));
    case MountSide::Right:
      return !marked(name, 'l') && (child_marked || marked(name, 'r'));
    case MountSide::Unmarked:
      return !marked(name, 'l') && !marked(name, 'r');
  }
  return true;
}

}  // namespace client
