// The item catalogue as the generator needs it, read from the shared rules library.
#include <quorvel/items.hpp>

#include "generate.hpp"

namespace assetgen {

std::vector<ItemFacts> catalogue_items() {
  std::vector<ItemFacts> out;
  for (const quorvel::ItemDef& d : quorvel::all_items()) {
    ItemFacts f;
    f.name = std::string(d.name);
    f.image = std::string(d.image);
    if (d.slot) f.slot = std::string(*d.slot);
    if (d.armor_kind) f.armor = std::string(quorvel::to_string(*d.armor_kind));
    if (d.hand) f.hand = std::string(quorvel::to_string(*d.hand));
    f.type = std::string(quorvel::to_string(d.item_type));
    out.push_back(std::move(f));
  }
  return out;
}

}  // namespace assetgen
