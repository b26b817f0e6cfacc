/*
 * Reshapes worn armour by per-outfit tweaks of scale, rotation, offset and inflation.
 * armor_tweak_system walks the parts below an outfit, keeps a copy of a mesh's vertices before
 * first changing it, and lets tweak_vertices compute the new ones from that copy. ArmorOriginals
 * holds the copies and ArmorApplied the tweak last written, both by mesh id. Together they let a
 * tweak change repeatedly without adding up, and let unchanged meshes be skipped.
 */
#include "client/world/armor_tweak.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include <glm/geometric.hpp>
#include <glm/mat3x3.hpp>

namespace client {
namespace {

constexpr float DEG = 0.017453292f;
constexpr float MIN_INVERSE_SCALE_FACTOR = 0.05f;

// Ry(y) * Rx(x) * Rz(z) on column vectors.
glm::mat3 rotation_yxz(float y, float x, float z) {
  const float cy = std::cos(y), sy = std::sin(y);
  const float cx = std::cos(x), sx = std::sin(x);
  const float cz = std::cos(z), sz = std::sin(z);
  // glm is column-major: mat3(col0, col1, col2).
  const glm::mat3 ry({cy, 0, -sy}, {0, 1, 0}, {sy, 0, cy});
  const glm::mat3 rx({1, 0, 0}, {0, cx, sx}, {0, -sx, cx});
  const glm::mat3 rz({cz, sz, 0}, {-sz, cz, 0}, {0, 0, 1});
  // On column vectors the rightmost factor acts first: the turn about z, then x, then y. Swapping
  // factors changes the result for any tweak that turns about more than one axis.
  return ry * rx * rz;
}

// The middle of the bounding box of the positions that pass `take`; coordinates that are not
// numbers are left out.
template <class F>
std::optional<glm::vec3> box_centre(const std::vector<glm::vec3>& ps, F take) {
  // Starting inverted means that an axis without a single number still has lo above hi at the end,
  // and its centre stays 0.
  glm::vec3 lo(std::numeric_limits<float>::infinity());
  glm::vec3 hi(-std::numeric_limits<float>::infinity());
  bool any = false;
  for (const glm::vec3& p : ps) {
    if (!take(p)) continue;
    any = true;
    for (int a = 0; a < 3; ++a) {
      if (std::isnan(p[a])) continue;
      lo[a] = std::min(lo[a], p[a]);
      hi[a] = std::max(hi[a], p[a]);
    }
  }
  if (!any) return std::nullopt;
  glm::vec3 c(0.0f);
  for (int a = 0; a < 3; ++a)
    if (lo[a] <= hi[a]) c[a] = (lo[a] + hi[a]) * 0.5f;
  return c;
}

// What one half of a mesh is turned about, turned by and moved by. Without mirroring, one Side
// serves the whole mesh.
struct Side {
  glm::vec3 pivot;
  glm::mat3 turn;
  glm::vec3 offset;
};

}  // namespace

ArmorVertices tweak_vertices(const ArmorVertices& original, const ArmorTweak& tweak,
                             bool mirrored) {
  const auto& ps = original.positions;
  const auto& ns = original.normals;
  const glm::vec3 centre =
      box_centre(ps, [](const glm::vec3&) { return true; }).value_or(glm::vec3(0.0f));
  const glm::vec3 r = tweak.rotate * DEG;
  Side high{centre, rotation_yxz(r.y, r.x, r.z), tweak.offset};
  Side low = high;
  // Sides are judged on the original positions, and a vertex exactly on the centre plane belongs
  // to the high side.
  const auto is_low = [&](const glm::vec3& p) { return mirrored && p.x < centre.x; };
  if (mirrored) {
    high.pivot = box_centre(ps, [&](const glm::vec3& p) { return !is_low(p); }).value_or(centre);
    low.pivot = box_centre(ps, is_low).value_or(centre);
    // Reflecting in x reverses turns about y and z but keeps those about x, so the low side moves
    // as the mirror image of the high one. An x offset of 0.1 likewise becomes -0.1 there.
    low.turn = rotation_yxz(-r.y, r.x, -r.z);
    low.offset = {-tweak.offset.x, tweak.offset.y, tweak.offset.z};
  }
  const auto side_of = [&](std::size_t i) -> const Side& {
    return i < ps.size() && is_low(ps[i]) ? low : high;
  };

  ArmorVertices out;
  out.positions.reserve(ps.size());
  for (std::size_t i = 0; i < ps.size(); ++i) {
    const Side& s = side_of(i);
    const glm::vec3 n = i < ns.size() ? ns[i] : glm::vec3(0.0f);
    // Inflation comes first, along the original normal, then scale and turn about the pivot, then
    // the offset. With pivot x 0.15, scale 2, offset 0.1 and no turn or inflation, x 0.2 becomes
    // 0.15 + 2 * 0.05 + 0.1 = 0.35.
    out.positions.push_back(
        s.pivot + s.turn * (tweak.scale * (ps[i] + tweak.inflate * n - s.pivot)) + s.offset);
  }
  // Normals take the inverse scale to stay perpendicular to a stretched surface: with scale (2, 1,
  // 1), the direction (0.6, 0.8, 0) leans to (0.3, 0.8, 0) before it is normalised. Scales at or
  // below 0.05, negative ones included, count as 0.05, which caps the factor at 20.
  glm::vec3 inverse;
  for (int a = 0; a < 3; ++a)
    inverse[a] = 1.0f / (tweak.scale[a] > MIN_INVERSE_SCALE_FACTOR ? tweak.scale[a]
                                                                   : MIN_INVERSE_SCALE_FACTOR);
  out.normals.reserve(ns.size());
  for (std::size_t i = 0; i < ns.size(); ++i) {
    const glm::vec3 n = side_of(i).turn * (ns[i] * inverse);
    const float len = glm::length(n);
    // A zero normal is passed on as it is, since dividing by its length would give values that are
    // not numbers.
    out.normals.push_back(len > 0.0f ? n / len : n);
  }
  return out;
}

void armor_tweak_system(engine::Res<ArmorTweaks> tweaks,
                        engine::ResMut<engine::Assets<engine::Mesh>> store,
                        engine::ResMut<ArmorOriginals> originals,
                        engine::ResMut<ArmorApplied> applied,
                        engine::Query<const WornOutfit&, const engine::Children&> parts,
                        engine::Query<const engine::Children&> children,
                        engine::Query<const engine::Mesh3d&> meshes) {
  // An empty tweak list alone is not enough to stop: meshes altered earlier still have to be taken
  // back to the default tweak.
  if (tweaks->tweaks.empty() && applied->meshes.empty()) return;
  // A mesh that left its store never comes back under its id (a model loaded again gets a new
  // one), so what was kept for it goes with it.
  const engine::Assets<engine::Mesh>& stored = store.read();
  auto gone = [&](const auto& entry) { return !stored.contains(entry.first); };
  if (std::any_of(originals.read().meshes.begin(), originals.read().meshes.end(), gone) ||
      std::any_of(applied.read().meshes.begin(), applied.read().meshes.end(), gone)) {
    std::erase_if(originals->meshes, gone);
    std::erase_if(applied->meshes, gone);
  }
  static const ArmorTweak NEUTRAL{};
  std::vector<engine::Entity> stack;
  for (auto [outfit, top] : parts) {
    if (!outfit.stem.starts_with("armor/")) continue;
    const auto found = tweaks->tweaks.find(outfit.stem);
    const ArmorTweak& tweak = found == tweaks->tweaks.end() ? NEUTRAL : found->second;
    const bool mirrored = outfit.stem.find("_feet_") != std::string::npos;
    // Starts from the outfit's children and goes down through their descendants; the one buffer is
    // reused for the next outfit.
    stack.assign(top.begin(), top.end());
    while (!stack.empty()) {
      const engine::Entity e = stack.back();
      stack.pop_back();
      if (const engine::Children* c = children.get(e))
        stack.insert(stack.end(), c->begin(), c->end());
      const engine::Mesh3d* mesh = meshes.get(e);
      if (mesh == nullptr) continue;
      const engine::AssetId id = mesh->mesh.id();
      if (const auto a = applied->meshes.find(id); a != applied->meshes.end() && a->second == tweak)
        continue;
      // The copy must be taken before the first write. Working from already tweaked vertices would
      // compound: a scale of 1.1 applied twice would give 1.21.
      auto orig = originals->meshes.find(id);
      if (orig == originals->meshes.end()) {
        const engine::Mesh* m = store->get(mesh->mesh);
        if (m == nullptr) continue;
        orig = originals->meshes.emplace(id, ArmorVertices{m->positions(), m->normals()}).first;
      }
      ArmorVertices next = tweak_vertices(orig->second, tweak, mirrored);
      engine::Mesh* target = store->get_mut(mesh->mesh);
      if (target == nullptr) continue;
      // Both writes bump the mesh's revision, so the renderer uploads it again with its new box.
      if (next.normals.size() == next.positions.size())
        target->set_normals(std::move(next.normals));
      target->set_positions(std::move(next.positions));
      // Recorded only after the write, so a mesh that could not be fetched is tried again on the
      // next run.
      applied->meshes.insert_or_assign(id, tweak);
    }
  }
}

}  // namespace client
