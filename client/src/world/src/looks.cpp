/*
 * Applies a character's look: hair, brows and beard become outfit stems, and skin and hair colours
 * are multiplied into materials. look_cosmetics_system adds the stems, look_tint_system recolours
 * the body meshes, and look_part_tint_system recolours worn parts whose stem lies under hair/.
 * Each system puts its own marker component on the entities it has finished, and its query
 * excludes that marker, so the work is not repeated every run.
 */
#include "client/world/looks.hpp"

#include <bit>

#include "client/core/outside_data.hpp"
#include "client/world/skinned.hpp"
#include "engine/log/log.hpp"

namespace client {

namespace {

// Gives the mesh its own tinted copy of the material, so other meshes sharing the source keep
// their colour. If the handle has no material in the store, the mesh is left alone and not
// counted.
void tint_mesh(engine::Commands& commands, engine::Assets<engine::StandardMaterial>& materials,
               engine::Entity mesh, const engine::MeshMaterial3d& current,
               const std::array<float, 3>& tint, std::size_t& recolored) {
  const engine::StandardMaterial* source = materials.get(current.material);
  if (source == nullptr) return;
  // tinted finishes reading through source before add runs, which matters because add may move the
  // stored materials and leave source dangling.
  const auto copy = materials.add(tinted(*source, tint));
  commands.entity(mesh).insert(engine::MeshMaterial3d{copy});
  ++recolored;
}

}  // namespace

// Accepts ASCII letters, digits and underscore. Dots and slashes fail, so a name cannot lead out
// of the hair/ folder. An empty name passes, and look_stems skips it beforehand.
bool look_part_name_ok(std::string_view name) {
  for (const char c : name) {
    const bool ok =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) return false;
  }
  return true;
}

// Returns the stems in the order hair, brows, beard. Empty parts are skipped silently, while
// refused names go to the optional list so that the caller can report them.
std::vector<std::string> look_stems(const Look& look, std::vector<std::string>* refused) {
  std::vector<std::string> stems;
  for (const std::string* part : {&look.hair, &look.brows, &look.beard}) {
    if (part->empty()) continue;
    // Look texts come from the server and become file paths.
    if (!look_part_name_ok(*part)) {
      if (refused != nullptr) refused->push_back(*part);
      continue;
    }
    stems.push_back("hair/" + *part);
  }
  return stems;
}

// The result points into look, so it must not outlive it. Null means the material keeps its own
// colour.
const std::array<float, 3>* body_tint_for(std::string_view material, const Look& look) {
  if (material.starts_with("MI_Valdrinok")) return &look.skin;
  if (material.starts_with("MI_Hair")) return &look.hair_color;
  return nullptr;
}

engine::StandardMaterial tinted(const engine::StandardMaterial& source,
                                const std::array<float, 3>& tint) {
  engine::StandardMaterial copy = source;
  const glm::vec4 c = source.base_color.to_srgb();
  // The product is taken on sRGB values, not linear ones: a channel of 0.8 with a tint of 0.5
  // becomes 0.4 in sRGB. Alpha is kept as it was.
  copy.base_color = engine::Color::srgb(c.r * tint[0], c.g * tint[1], c.b * tint[2], c.a);
  return copy;
}

// Exact comparison is enough: a tint of exactly 1 changes nothing, and a nearly white one is still
// applied.
bool is_white(const std::array<float, 3>& c) {
  return c[0] == 1.0f && c[1] == 1.0f && c[2] == 1.0f;
}

bool same_look(const quorvel::CharLook& a, const quorvel::CharLook& b) {
  // Colours are compared by bit pattern, so a NaN channel equals itself and does not look like a
  // change on every comparison. In return, 0.0 and -0.0 count as different.
  const auto bits = [](const std::array<float, 3>& c) {
    return std::array{std::bit_cast<std::uint32_t>(c[0]), std::bit_cast<std::uint32_t>(c[1]),
                      std::bit_cast<std::uint32_t>(c[2])};
  };
  return a.body == b.body && a.hair == b.hair && a.brows == b.brows && a.beard == b.beard &&
         bits(a.skin) == bits(b.skin) && bits(a.hair_color) == bits(b.hair_color);
}

void look_cosmetics_system(
    engine::Commands commands,
    engine::Query<engine::Entity, const Look&, const GearAttach&, engine::Opt<WearSet&>,
                  engine::Without<LookCosmeticsApplied>>
        characters) {
  for (auto [e, look, gear, wear] : characters) {
    // Characters whose gear is not yet walked get no marker, so they come up again in a later run.
    if (!gear.walked) continue;
    std::vector<std::string> bad;
    std::vector<std::string> stems = look_stems(look, &bad);
    for (const std::string& b : bad)
      report_outside_data("look part name refused", "'" + printable(b) + "'");
    if (!stems.empty()) {
      // An existing WearSet is extended in place, which keeps the stems already in it. Only a
      // character without one goes through add_stems.
      if (wear) {
        auto& list = (*wear)->stems;
        list.insert(list.end(), stems.begin(), stems.end());
      } else {
        add_stems(commands, e, std::move(stems));
      }
    }
    // The marker is set even when no stem was usable, so a refused name is reported once and not
    // in every run.
    commands.entity(e).insert(LookCosmeticsApplied{});
  }
}

void look_tint_system(
    engine::Commands commands, engine::ResMut<engine::Assets<engine::StandardMaterial>> materials,
    engine::Query<engine::Entity, const Look&, engine::Without<LookTintApplied>> characters,
    engine::Query<const engine::Children&> children,
    engine::Query<const engine::GltfMaterialName&, const engine::MeshMaterial3d&> meshes) {
  for (auto [e, look] : characters) {
    // White tints would change nothing, so the character is finished without waiting for its body
    // meshes.
    if (is_white(look.skin) && is_white(look.hair_color)) {
      commands.entity(e).insert(LookTintApplied{});
      continue;
    }
    bool named = false;
    std::size_t recolored = 0;
    for (const engine::Entity d : collect_descendants(e, children, false, {})) {
      const auto mesh = meshes.get(d);
      if (!mesh) continue;
      const auto& [name, material] = *mesh;
      // Set before the tint is looked up: a body whose materials all need no tint still counts as
      // present and gets its marker.
      named = true;
      const std::array<float, 3>* tint = body_tint_for(name.name, look);
      if (tint == nullptr || is_white(*tint)) continue;
      tint_mesh(commands, *materials, d, material, *tint, recolored);
    }
    // No named material yet: the body has not been instanced.
    if (!named) continue;
    if (recolored > 0)
      engine::log::debug("look_tint: rig {} recolored {} meshes", engine::to_string(e), recolored);
    commands.entity(e).insert(LookTintApplied{});
  }
}

void look_part_tint_system(engine::Commands commands,
                           engine::ResMut<engine::Assets<engine::StandardMaterial>> materials,
                           engine::Query<engine::Entity, const WornOutfit&, const engine::Parent&,
                                         engine::Without<LookPartTintApplied>>
                               parts,
                           engine::Query<const Look&> looks,
                           engine::Query<const engine::Children&> children,
                           engine::Query<const engine::MeshMaterial3d&> meshes) {
  for (auto [part, outfit, parent] : parts) {
    // The marker goes on before any of the checks, so each part is handled in a single pass,
    // whatever its stem, parent or colour.
    commands.entity(part).insert(LookPartTintApplied{});
    if (!outfit.stem.starts_with("hair/")) continue;
    // The hair colour belongs to the character, which is the part's direct parent.
    const Look* look = looks.get(parent.get());
    if (look == nullptr || is_white(look->hair_color)) continue;
    std::size_t recolored = 0;
    for (const engine::Entity d : collect_descendants(part, children, false, {}))
      if (const engine::MeshMaterial3d* material = meshes.get(d))
        tint_mesh(commands, *materials, d, *material, look->hair_color, recolored);
  }
}

}  // namespace client
