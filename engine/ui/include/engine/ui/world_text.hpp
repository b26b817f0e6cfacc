#pragma once
// Text drawn in the 3D world with the toolkit's built-in font: a flat, unlit, see-through label in
// its entity's local XY plane (reading along +X, +Y up, seen from +Z), centred on the entity's
// origin. Its transform places and turns it like any mesh.

#include <string>
#include <string_view>

#include "engine/app/app.hpp"
#include "engine/asset/color.hpp"
#include "engine/asset/mesh.hpp"

namespace engine {

class UiFonts;

struct Text3d {
  std::string text;        // "\n" breaks lines
  float font_size = 1.0f;  // height of one line in the entity's local units
  Color color = Color::white();
  friend bool operator==(const Text3d&, const Text3d&) = default;
};

// The glyph quads of a text (z = 0, normals +Z, uvs into the fonts' atlas), centred on the
// origin; empty when nothing is drawn.
Mesh world_text_mesh(const UiFonts& fonts, std::string_view text, float font_size);

// Gives every entity with a new or changed Text3d its mesh and material. Needs the UiPlugin.
class WorldTextPlugin final : public Plugin {
 public:
  void build(App& app) override;
};

}  // namespace engine
