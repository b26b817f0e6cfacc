// Held-item and rigid-armour models of the catalogue, and one icon per catalogue image.
//
// Each model is shaped around the T-posed body in model space and carries, on its root nodes, the
// inverse of the grip the client puts it on (the default held grips and mount grips), so with the
// default grips it lands exactly on the hand or limb it was shaped for.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <map>

#include "figure.hpp"
#include "generate.hpp"
#include "image.hpp"

namespace assetgen {

namespace {

constexpr float kPi = 3.1415927f;

struct Grip {
  glm::vec3 t;
  glm::vec3 r;  // Euler XYZ radians
  float s;
  glm::mat4 matrix() const {
    return glm::translate(glm::mat4(1.0f), t) * glm::mat4_cast(euler_xyz(r)) * glm::mat4(s);
  }
};

// The client's default grips that these models are shaped for.
constexpr Grip kWeaponGrip{{0.18f, -0.01f, 0.477f}, {1.56f, -0.018f, -0.401f}, 1.25f};
constexpr Grip kSwordGrip{{-0.03f, 0.21f, 0.417f}, {1.41f, 1.682f, -0.151f}, 1.0f};
constexpr Grip kShieldGrip{{-0.05f, 0.04f, -0.02f}, {0, -1.985f, 1.571f}, 0.9f};
constexpr Grip kDaggerGrip{{-0.02f, 0.14f, 0.217f}, {1.66f, 1.582f, -0.401f}, 1.0f};
constexpr Grip kAxeGrip{{-0.006f, 0.18f, 0.26f}, {-1.95f, -0.07f, -3.071f}, 0.85f};
constexpr Grip kPickaxeGrip{{0.013f, 0.15f, 0.281f}, {-4.926f, 0.27f, -0.134f}, 0.85f};
constexpr Grip kStaffGrip{{0, 0, 0}, {0.272f, -0.377f, -0.862f}, 1.0f};

struct MountRow {
  int bone;
  Grip grip;
};
// Mount rows 0 to 15: bone and default grip.
const MountRow kMounts[16] = {
    {kNeck, {{0, 0.147f, 0.02f}, {-0.294f, 0, 0}, 0.45f}},
    {kSpine, {{0, -0.121f, -0.014f}, {0.226f, 0, 0}, 0.9f}},
    {kArmL, {{-0.044f, 0.302f, 0.025f}, {0.03f, 0, 1.571f}, 0.85f}},
    {kArmR, {{0.044f, 0.302f, 0.025f}, {0.03f, 0, -1.571f}, 0.85f}},
    {kSpine, {{0, -0.127f, 0.148f}, {0.226f, 0, 0}, 0.9f}},
    {kLegL, {{0.14f, 0.211f, -0.026f}, {kPi, 0, 0}, 0.85f}},
    {kLegR, {{-0.14f, 0.211f, -0.026f}, {kPi, 0, 0}, 0.85f}},
    {kShinL, {{0.12f, 0.139f, -0.042f}, {3.029f, 0, 0}, 0.85f}},
    {kShinR, {{-0.12f, 0.139f, -0.042f}, {3.029f, 0, 0}, 0.85f}},
    {kHips, {{0, 0.016f, 0.087f}, {-0.286f, 0, 0}, 0.85f}},
    {kFootL, {{0.103f, 0.059f, -0.045f}, {-2.036f, 0, 0}, 0.85f}},
    {kFootR, {{-0.103f, 0.059f, -0.045f}, {-2.036f, 0, 0}, 0.85f}},
    {kHandL, {{0, 0.117f, 0.005f}, {0, 0, 1.571f}, 0.8f}},
    {kHandR, {{0, 0.117f, 0.005f}, {0, 0, -1.571f}, 0.8f}},
    {kForeL, {{0, 0.186f, -0.003f}, {-0.031f, 0, 1.571f}, 0.8f}},
    {kForeR, {{0, 0.186f, -0.003f}, {-0.031f, 0, -1.571f}, 0.8f}},
};

// The node transform that undoes `grip` on `bone`, so geometry authored in model space shows up in
// place: bone * grip * node = identity on the rest pose.
NodeDesc placed(const std::string& name, int bone, const Grip& grip) {
  glm::mat4 m = glm::inverse(rest_matrix(bone) * grip.matrix());
  glm::mat3 r(m);
  float s = std::cbrt(glm::determinant(r));
  NodeDesc n;
  n.name = name;
  n.translation = glm::vec3(m[3]);
  n.rotation = glm::normalize(glm::quat_cast(r / s));
  n.scale = glm::vec3(s);
  return n;
}

MaterialDesc mat(const std::string& name, glm::vec3 c, float rough = 0.7f, float metal = 0.0f) {
  return MaterialDesc{
      .name = name, .color = glm::vec4(c, 1), .roughness = rough, .metallic = metal};
}

struct Tier {
  glm::vec3 metal;  // blade or plate colour
  glm::vec3 trim;   // guard and rim colour
};
Tier tier_of(const std::string& name) {
  // The tier level is the name's last two digits (04 ... 20).
  int level = name.size() >= 2 ? std::atoi(name.c_str() + name.size() - 2) : 0;
  switch (level) {
    case 4:
      return {{0.55f, 0.45f, 0.35f}, {0.45f, 0.30f, 0.18f}};
    case 8:
      return {{0.62f, 0.62f, 0.64f}, {0.40f, 0.40f, 0.42f}};
    case 12:
      return {{0.78f, 0.80f, 0.84f}, {0.30f, 0.45f, 0.75f}};
    case 16:
      return {{0.85f, 0.86f, 0.90f}, {0.55f, 0.25f, 0.70f}};
    case 20:
      return {{0.92f, 0.80f, 0.40f}, {0.80f, 0.20f, 0.15f}};
    default:
      return {{0.65f, 0.65f, 0.68f}, {0.40f, 0.28f, 0.16f}};
  }
}

glm::vec3 rest_pos(int j) {
  return bones()[static_cast<size_t>(j)].position;
}

struct Model {
  std::vector<std::pair<NodeDesc, Figure>> roots;
  Figure& root(const NodeDesc& n) {
    roots.emplace_back(n, Figure{});
    return roots.back().second;
  }
  std::vector<uint8_t> glb() const {
    GltfDoc doc;
    std::vector<int> ids;
    for (const auto& [desc, fig] : roots) {
      NodeDesc n = desc;
      n.mesh = fig.add_to(doc, desc.name);
      ids.push_back(doc.add_node(n));
    }
    doc.set_scene(ids);
    return doc.to_glb();
  }
};

// Held items, shaped around the right hand (the shield around the left one) at rest. The fist is
// at `hand`; +z is forward.
void held_model(Model& m, const ItemFacts& it) {
  Tier tier = tier_of(it.name);
  MaterialDesc metal = mat("Metal", tier.metal, 0.35f, 0.8f),
               trim = mat("Trim", tier.trim, 0.5f, 0.5f);
  MaterialDesc wood = mat("Wood", {0.45f, 0.30f, 0.16f});
  const glm::vec3 fist_r = rest_pos(kHandR) + glm::vec3(-0.075f, 0, 0);
  const glm::vec3 fist_l = rest_pos(kHandL) + glm::vec3(0.075f, 0, 0);
  if (it.hand == "Sword" || it.hand == "Dagger") {
    bool dagger = it.hand == "Dagger";
    Figure& f = m.root(placed(it.name, kHandR, dagger ? kDaggerGrip : kSwordGrip));
    float len = dagger ? 0.3f : 0.75f;
    add_box(f.with(wood), at(fist_r), {0.02f, 0.02f, 0.1f});
    add_box(f.with(trim), at(fist_r + glm::vec3(0, 0, 0.11f)),
            {dagger ? 0.06f : 0.1f, 0.02f, 0.02f});
    // Flat side along the arm at rest, so the blade shows its width once the arm hangs.
    add_box(f.with(metal), at(fist_r + glm::vec3(0, 0, 0.13f + len / 2)), {0.05f, 0.014f, len / 2});
    add_sphere(f.with(trim), at(fist_r + glm::vec3(0, 0, -0.11f)), glm::vec3(0.025f), 4, 6);
  } else if (it.hand == "Staff") {
    // Authored in the held model's own space, as real staffs are: the shaft runs along +y
    // through (0, -0.05, 0), 1.5 long, the head at the top; the grip turns it into the hands.
    Figure& f = m.root(NodeDesc{.name = it.name});
    glm::vec3 a{0, 0.7f, 0}, b{0, -0.8f, 0};
    add_limb(f.with(wood), a, b, 0.025f, 0.022f);
    add_sphere(f.with(MaterialDesc{
                   .name = "Orb", .color = glm::vec4(tier.trim, 1), .emissive = tier.trim}),
               at(a), glm::vec3(0.07f), 6, 10);
  } else if (it.hand == "Shield") {
    Figure& f = m.root(placed(it.name, kHandL, kShieldGrip));
    // Round shield on the outside of the left fist, its face pointing away from the body.
    // At rest the left hand's outer side is up (+y): it turns outwards once the arm hangs.
    glm::mat4 face = at(fist_l + glm::vec3(0.0f, 0.05f, 0));
    add_cylinder(f.with(wood), face, 0.32f, 0.32f, 0.03f, 16);
    add_cylinder(f.with(trim), face * at({0, -0.005f, 0}), 0.335f, 0.335f, 0.04f, 16, false);
    add_sphere(f.with(metal), face * at({0, 0.035f, 0}), {0.07f, 0.05f, 0.07f}, 4, 8);
  } else if (it.name == "Axe_01" || it.name == "Pickaxe_01") {
    bool axe = it.name == "Axe_01";
    Figure& f = m.root(placed(it.name, kHandR, axe ? kAxeGrip : kPickaxeGrip));
    add_limb(f.with(wood), fist_r + glm::vec3(0, 0, -0.15f), fist_r + glm::vec3(0, 0, 0.55f),
             0.022f, 0.022f);
    MaterialDesc head = mat("Iron", {0.50f, 0.50f, 0.52f}, 0.4f, 0.8f);
    if (axe) {
      add_box(f.with(head), at(fist_r + glm::vec3(0, 0.07f, 0.5f)), {0.012f, 0.08f, 0.06f});
    } else {
      add_limb(f.with(head), fist_r + glm::vec3(0, -0.2f, 0.5f), fist_r + glm::vec3(0, 0.2f, 0.5f),
               0.02f, 0.005f);
    }
  } else {
    // Any other main-hand item: a plain rod with the weapon grip.
    Figure& f = m.root(placed(it.name, kHandR, kWeaponGrip));
    add_limb(f.with(wood), fist_r + glm::vec3(0, 0, -0.1f), fist_r + glm::vec3(0, 0, 0.5f), 0.03f,
             0.03f);
  }
}

struct ArmorStyle {
  glm::vec3 color;
  float rough, metal;
  const char* thigh;  // node name stem of the thigh pieces
  const char* upper;  // node name stem of the upper-arm pieces
  float grow;         // how far the pieces stand off the body
};

ArmorStyle style_of(const std::string& armor) {
  if (armor == "Cloth") return {{0.62f, 0.55f, 0.80f}, 0.95f, 0.0f, "trouser", "sleeve", 0.012f};
  if (armor == "Studded") return {{0.40f, 0.26f, 0.15f}, 0.6f, 0.2f, "pants", "pauldron", 0.02f};
  if (armor == "Chain") return {{0.60f, 0.62f, 0.66f}, 0.45f, 0.8f, "leggings", "couter", 0.022f};
  if (armor == "Splint") return {{0.50f, 0.52f, 0.58f}, 0.4f, 0.85f, "cuisse", "pauldron", 0.028f};
  return {{0.80f, 0.82f, 0.86f}, 0.3f, 0.95f, "cuisse", "pauldron", 0.032f};  // Plate
}

// Rigid armour pieces, one root node per mount, named so that pruning keeps each on its own mount.
void armor_model(Model& m, const ItemFacts& it) {
  ArmorStyle st = style_of(it.armor);
  Tier tier = tier_of(it.name);
  MaterialDesc body =
      mat(it.armor + "Armor", st.color * (0.85f + 0.15f * tier.metal.x), st.rough, st.metal);
  MaterialDesc trim = mat("Trim", tier.trim, 0.5f, 0.6f);
  const float g = st.grow;
  auto piece = [&](const std::string& name, int row) -> Figure& {
    return m.root(placed(name, kMounts[row].bone, kMounts[row].grip));
  };
  if (it.slot == "Head") {
    Figure& f = piece("Helm", 0);
    add_sphere(f.with(body), at({0, 1.71f, 0.0f}), glm::vec3(0.125f, 0.12f, 0.135f) + g, 6, 12);
    add_box(f.with(trim), at({0, 1.72f, 0.13f + g}), {0.015f, 0.06f, 0.015f});
  } else if (it.slot == "Chest") {
    add_box(piece("Cuirass", 1).with(body), at({0, 1.28f, 0}), {0.18f + g, 0.19f + g, 0.11f + g});
    for (int side = 0; side < 2; ++side) {
      float sx = side == 0 ? 1.0f : -1.0f;
      Figure& f = piece(std::string(st.upper) + (side == 0 ? "_l" : "_r"), side == 0 ? 2 : 3);
      add_sphere(f.with(body), at({sx * 0.25f, 1.45f, 0}), glm::vec3(0.09f, 0.07f, 0.09f) + g, 4,
                 8);
      add_limb(f.with(trim), {sx * 0.20f, 1.42f, 0}, {sx * 0.44f, 1.42f, 0}, 0.058f + g,
               0.052f + g);
    }
  } else if (it.slot == "Legs") {
    Figure& belt = piece("Belt", 9);
    add_box(belt.with(body), at({0, 0.99f, 0}), {0.15f + g, 0.11f + g, 0.105f + g});
    add_box(belt.with(trim), at({0, 1.07f, 0}), {0.16f + g, 0.025f, 0.115f + g});
    for (int side = 0; side < 2; ++side) {
      bool left = side == 0;
      std::string mark = left ? "_l" : "_r";
      glm::vec3 hip = rest_pos(left ? kLegL : kLegR), knee = rest_pos(left ? kShinL : kShinR),
                ankle = rest_pos(left ? kFootL : kFootR);
      add_limb(piece(st.thigh + mark, left ? 5 : 6).with(body), hip, knee, 0.08f + g, 0.062f + g);
      Figure& shin = piece("greave" + mark, left ? 7 : 8);
      add_limb(shin.with(body), knee, ankle + glm::vec3(0, 0.05f, 0), 0.058f + g, 0.047f + g);
      add_sphere(shin.with(trim), at(knee + glm::vec3(0, 0, 0.05f)), glm::vec3(0.045f), 4, 8);
    }
  } else if (it.slot == "Feet") {
    for (int side = 0; side < 2; ++side) {
      bool left = side == 0;
      Figure& f = piece(left ? "Boot_l" : "Boot_r", left ? 10 : 11);
      float x = rest_pos(left ? kFootL : kFootR).x;
      add_box(f.with(body), at({x, 0.05f, 0.04f}), glm::vec3(0.055f, 0.05f, 0.12f) + g);
      add_limb(f.with(trim), {x, 0.09f, 0}, {x, 0.26f, 0}, 0.062f + g, 0.062f + g);
    }
  } else if (it.slot == "Hands") {
    for (int side = 0; side < 2; ++side) {
      bool left = side == 0;
      Figure& f = piece(left ? "Glove_l" : "Glove_r", left ? 12 : 13);
      glm::vec3 h = rest_pos(left ? kHandL : kHandR) + glm::vec3(left ? 0.075f : -0.075f, 0, 0);
      add_box(f.with(body), at(h), glm::vec3(0.075f, 0.03f, 0.05f) + g);
    }
  } else if (it.slot == "Wrists") {
    for (int side = 0; side < 2; ++side) {
      bool left = side == 0;
      Figure& f = piece(left ? "Bracer_l" : "Bracer_r", left ? 14 : 15);
      float sx = left ? 1.0f : -1.0f;
      add_limb(f.with(body), {sx * 0.55f, 1.42f, 0}, {sx * 0.70f, 1.42f, 0}, 0.055f + g,
               0.048f + g);
    }
  } else if (it.slot == "Back") {
    Figure& f = piece("Cloak", 4);
    MaterialDesc cloth = mat("Cloak", tier.trim, 0.95f);
    add_box(f.with(cloth), at({0, 1.0f, -0.15f}, {0.08f, 0, 0}), {0.21f, 0.45f, 0.012f});
    add_box(f.with(trim), at({0, 1.44f, -0.05f}), {0.2f, 0.03f, 0.1f});
  }
}

// ---- icons -----------------------------------------------------------------------------------

Rgba rgb(glm::vec3 c) {
  auto b = [](float v) {
    return static_cast<uint8_t>(std::lround(std::fmin(std::fmax(v, 0.0f), 1.0f) * 255.0f));
  };
  return {b(c.r), b(c.g), b(c.b), 255};
}

// Up to three letters naming the item, and the tier digit when there is one.
std::string icon_letters(const ItemFacts& it) {
  static const std::map<std::string, std::string> kSlot = {
      {"Head", "H"}, {"Chest", "C"},  {"Legs", "L"}, {"Hands", "G"},
      {"Feet", "F"}, {"Wrists", "W"}, {"Back", "CL"}};
  static const std::map<std::string, std::string> kHand = {
      {"Sword", "SW"}, {"Dagger", "DG"}, {"Shield", "SH"}, {"Staff", "ST"}};
  if (!it.hand.empty()) return kHand.at(it.hand);
  if (!it.armor.empty() && kSlot.count(it.slot)) return it.armor.substr(0, 1) + kSlot.at(it.slot);
  if (kSlot.count(it.slot)) return kSlot.at(it.slot);
  std::string s;
  for (char c : it.image)
    if (std::isupper(static_cast<unsigned char>(c))) s += c;
  if (s.empty()) s = it.image.substr(0, 1);
  return s.substr(0, 3);
}

glm::vec3 icon_color(const ItemFacts& it) {
  if (!it.armor.empty()) return style_of(it.armor).color;
  if (it.hand == "Sword") return {0.55f, 0.60f, 0.70f};
  if (it.hand == "Dagger") return {0.45f, 0.50f, 0.45f};
  if (it.hand == "Shield") return {0.55f, 0.40f, 0.22f};
  if (it.hand == "Staff") return {0.45f, 0.30f, 0.55f};
  if (it.type == "Food") return {0.80f, 0.55f, 0.25f};
  if (it.type == "Currency") return {0.85f, 0.70f, 0.20f};
  if (it.type == "Material") return {0.50f, 0.45f, 0.40f};
  if (it.type == "Deed") return {0.85f, 0.80f, 0.62f};
  if (it.slot == "Back") return {0.35f, 0.45f, 0.65f};
  return {0.50f, 0.50f, 0.55f};
}

void write_icon(Output& out, const std::string& image, const std::string& letters, glm::vec3 color,
                int tier) {
  constexpr int kSize = 48;
  Image img(kSize, kSize, rgb(color * 0.55f));
  img.disc(kSize / 2.0f, kSize / 2.0f, kSize * 0.42f, rgb(color));
  static const glm::vec3 kTierColors[] = {{0.55f, 0.55f, 0.55f}, {0.65f, 0.45f, 0.25f},
                                          {0.75f, 0.75f, 0.78f}, {0.30f, 0.50f, 0.90f},
                                          {0.65f, 0.30f, 0.85f}, {0.95f, 0.75f, 0.20f}};
  img.frame(2, rgb(kTierColors[tier]));
  int scale = letters.size() <= 1 ? 4 : letters.size() == 2 ? 3 : 2;
  int w = Image::text_width(letters, scale);
  img.text((kSize - w) / 2, (kSize - 7 * scale) / 2, letters, scale, {20, 20, 24, 255});
  if (tier > 0) img.text(kSize - 9, kSize - 11, std::to_string(tier), 1, {250, 250, 250, 255});
  out.write("textures/items/" + image + ".png", img.to_png());
}

int tier_number(const std::string& name) {
  int level = name.size() >= 2 ? std::atoi(name.c_str() + name.size() - 2) : 0;
  return level == 4 ? 1 : level == 8 ? 2 : level == 12 ? 3 : level == 16 ? 4 : level == 20 ? 5 : 0;
}

}  // namespace

bool has_item_model(const ItemFacts& it) {
  if (it.slot == "MainHand" || it.slot == "OffHand") return true;
  // Leather body armour is skinned (armor/...), everything else worn on a mount is rigid.
  static const char* kMounted[] = {"Head", "Chest", "Legs", "Feet", "Hands", "Wrists", "Back"};
  for (const char* s : kMounted)
    if (it.slot == s) return it.armor != "Leather";
  return false;
}

std::string lower(const std::string& s) {
  std::string r = s;
  for (char& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return r;
}

void write_items(Output& out) {
  std::vector<ItemFacts> items = catalogue_items();
  std::vector<std::string> done;
  for (const auto& it : items) {
    if (has_item_model(it)) {
      Model m;
      if (it.slot == "MainHand" || it.slot == "OffHand")
        held_model(m, it);
      else
        armor_model(m, it);
      out.write("models/items/" + lower(it.name) + ".glb", m.glb());
    }
    write_icon(out, it.image, icon_letters(it), icon_color(it), tier_number(it.name));
    done.push_back(it.image);
    // Some icon paths are built from the item name rather than the image name; both find a picture.
    if (it.name != it.image) {
      write_icon(out, it.name, icon_letters(it), icon_color(it), tier_number(it.name));
      done.push_back(it.name);
    }
  }
  // Pictures the display names directly, beside the catalogue's.
  struct Extra {
    const char* image;
    const char* letters;
    glm::vec3 color;
  };
  const Extra kExtras[] = {
      {"Fist01", "F", {0.85f, 0.68f, 0.55f}},     {"GoldCoin", "G", {0.90f, 0.75f, 0.20f}},
      {"SilverCoin", "S", {0.78f, 0.80f, 0.84f}}, {"CopperCoin", "C", {0.75f, 0.45f, 0.25f}},
      {"Bread", "B", {0.80f, 0.55f, 0.25f}},      {"Campfire", "CF", {0.95f, 0.45f, 0.10f}},
  };
  for (const auto& e : kExtras) {
    if (std::find(done.begin(), done.end(), e.image) != done.end()) continue;
    write_icon(out, e.image, e.letters, e.color, 0);
  }
}

}  // namespace assetgen
