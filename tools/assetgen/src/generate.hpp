#pragma once
// The placeholder asset set: every model, clip, texture, icon and sky face the client looks for.
#include <filesystem>
#include <string>
#include <vector>

#include "output.hpp"

namespace assetgen {

// What the catalogue tells about one item, as far as its pictures and models go.
struct ItemFacts {
  std::string name;   // catalogue name
  std::string image;  // icon image name
  std::string slot;   // equipment slot key, empty when not wearable
  std::string armor;  // armour material ("Cloth" ... "Plate"), empty for none
  std::string hand;   // hand kind ("Sword", "Dagger", "Shield", "Staff"), empty for none
  std::string type;   // "Food", "Currency", "Equipment", "Material", "Deed"
};

// Every row of the item catalogue, in catalogue order.
std::vector<ItemFacts> catalogue_items();
// Whether an item gets a rigid model under models/items/ (held items and non-leather armour).
bool has_item_model(const ItemFacts& item);
std::string lower(const std::string& s);

void write_characters(Output& out);
void write_world_models(Output& out);
void write_items(Output& out);
void write_textures(Output& out);

struct Result {
  bool ok = true;
  std::string error;
  std::vector<std::string> files;  // relative paths written, in order
};

// Writes the whole set below `out_dir`, and copies the files of `shader_dir` (if it exists) to
// `out_dir`/shaders. Never throws.
Result generate(const std::filesystem::path& out_dir, const std::filesystem::path& shader_dir);

}  // namespace assetgen
