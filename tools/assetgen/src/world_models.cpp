// Monsters with their three clips, the campfire, the houses and the two props that prop baking
// merges.
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

#include "figure.hpp"
#include "generate.hpp"

namespace assetgen {

namespace {

// Builds monsters, houses, a campfire and two props out of boxes, spheres, cylinders and limbs,
// and writes each as a .glb through Output. A monster is a table row: write_mob shapes one rigid
// Figure per node around that node's pivot, adds the nodes parents first, then samples the pose
// functions into animation tracks. The unanimated models go through StaticModel, which gathers
// named children and puts them under one root when glb() is called. write_world_models runs all
// the writers and holds the house table.
constexpr float kPi = 3.14159265358979f;

// The colour is given as RGB and alpha is fixed at 1, so materials made here are opaque. The
// defaults give a rough non-metal; callers override them for accents, glass and gold.
MaterialDesc mat(const std::string& name, glm::vec3 c, float rough = 0.85f, float metal = 0.0f) {
  return MaterialDesc{
      .name = name, .color = glm::vec4(c, 1), .roughness = rough, .metallic = metal};
}

// ---- monsters ----------------------------------------------------------------------------------

struct MobDef {
  // Serves as the output file stem and as the prefix of material and mesh names, so two rows with
  // the same value would write to the same path.
  const char* file;
  // Set on the root node alone. Pivots, part sizes and animation offsets stay in unscaled units
  // and grow with it, so an orc's hip height of 0.9 ends up at 0.9 * 1.15 = 1.035.
  float scale;    // overall size
  float width;    // body width factor
  float limb;     // limb thickness factor
  float arm_len;  // arm length factor
  float head;     // head size factor
  // Tilts the chest box only, not the chest node, so the head and arm pivots stay where they are.
  // A row with Ribs has no chest box and ignores this value.
  float hunch;    // forward lean of the chest, radians
  glm::vec3 skin, cloth, accent;
  // Each feature is its own bit, so a row can join several with | and write_mob tests them one by
  // one with &. Horns | Snout, for example, is 2 + 64 = 66.
  enum Feature {
    None = 0,
    Horns = 1,
    Ears = 2,
    Crown = 4,
    Skirt = 8,
    Beard = 16,
    Spikes = 32,
    Snout = 64,
    Ribs = 128
  };
  // An int rather than a Feature, because joining two enumerators with | yields an int that would
  // not convert back without a cast.
  int features;
  // Used as the base colour of the eyes and, doubled, as their emission.
  glm::vec3 eyes;
};

// The info screen's stage frames a figure up to about 2.2 m tall (its camera looks from 1.8 m at
// 0.85 m, 3.4 m away): the big kinds are broad rather than tall, so they stay whole in that
// picture.
const MobDef kMobs[] = {
    {"skeleton",
     1.0f,
     0.75f,
     0.45f,
     1.0f,
     0.9f,
     0.0f,
     {0.90f, 0.88f, 0.80f},
     {0.90f, 0.88f, 0.80f},
     {0.35f, 0.33f, 0.30f},
     MobDef::Ribs,
     {0.1f, 0.1f, 0.1f}},
    {"goblin",
     0.7f,
     0.9f,
     0.8f,
     1.1f,
     1.35f,
     0.15f,
     {0.35f, 0.62f, 0.22f},
     {0.45f, 0.32f, 0.18f},
     {0.6f, 0.5f, 0.2f},
     MobDef::Ears,
     {0.9f, 0.8f, 0.1f}},
    {"orc",
     1.15f,
     1.3f,
     1.3f,
     1.0f,
     1.0f,
     0.1f,
     {0.36f, 0.48f, 0.30f},
     {0.30f, 0.22f, 0.15f},
     {0.55f, 0.55f, 0.55f},
     MobDef::Spikes,
     {0.8f, 0.1f, 0.1f}},
    {"ghoul",
     1.0f,
     0.8f,
     0.7f,
     1.35f,
     1.0f,
     0.45f,
     {0.62f, 0.68f, 0.55f},
     {0.30f, 0.30f, 0.28f},
     {0.5f, 0.1f, 0.1f},
     MobDef::None,
     {0.9f, 0.9f, 0.3f}},
    {"troll",
     1.15f,
     1.3f,
     1.5f,
     1.4f,
     0.8f,
     0.5f,
     {0.45f, 0.40f, 0.30f},
     {0.35f, 0.28f, 0.18f},
     {0.8f, 0.75f, 0.6f},
     MobDef::Ears,
     {0.9f, 0.5f, 0.1f}},
    {"golem",
     1.2f,
     1.6f,
     1.9f,
     1.1f,
     0.75f,
     0.1f,
     {0.52f, 0.50f, 0.48f},
     {0.40f, 0.38f, 0.36f},
     {0.3f, 0.7f, 0.9f},
     MobDef::Spikes,
     {0.3f, 0.8f, 1.0f}},
    {"banshee",
     1.0f,
     0.8f,
     0.6f,
     1.2f,
     1.0f,
     0.0f,
     {0.75f, 0.85f, 0.95f},
     {0.60f, 0.72f, 0.90f},
     {0.9f, 0.95f, 1.0f},
     MobDef::Skirt,
     {0.2f, 0.6f, 1.0f}},
    {"shadowstalker",
     1.1f,
     0.85f,
     0.7f,
     1.3f,
     0.9f,
     0.7f,
     {0.18f, 0.12f, 0.25f},
     {0.10f, 0.06f, 0.14f},
     {0.5f, 0.2f, 0.7f},
     MobDef::Spikes,
     {0.8f, 0.2f, 1.0f}},
    {"minotaur",
     1.02f,
     1.25f,
     1.3f,
     1.05f,
     1.1f,
     0.15f,
     {0.45f, 0.28f, 0.16f},
     {0.50f, 0.15f, 0.10f},
     {0.92f, 0.88f, 0.75f},
     MobDef::Horns | MobDef::Snout,
     {0.9f, 0.1f, 0.1f}},
    {"deathknight",
     1.05f,
     1.15f,
     1.15f,
     1.0f,
     1.0f,
     0.0f,
     {0.20f, 0.20f, 0.24f},
     {0.12f, 0.12f, 0.14f},
     {0.55f, 0.08f, 0.08f},
     MobDef::Spikes | MobDef::Horns,
     {1.0f, 0.15f, 0.1f}},
    {"frostgiant",
     1.17f,
     1.2f,
     1.3f,
     1.05f,
     0.9f,
     0.05f,
     {0.62f, 0.78f, 0.92f},
     {0.55f, 0.62f, 0.70f},
     {0.95f, 0.97f, 1.0f},
     MobDef::Beard,
     {0.3f, 0.9f, 1.0f}},
    {"lich",
     1.1f,
     0.8f,
     0.5f,
     1.0f,
     0.9f,
     0.1f,
     {0.85f, 0.83f, 0.72f},
     {0.22f, 0.10f, 0.30f},
     {0.85f, 0.70f, 0.15f},
     MobDef::Crown | MobDef::Skirt,
     {0.2f, 1.0f, 0.3f}},
};

// These values index kMobNodeDefs, the pivots, the figures, the glTF node ids and MobPose alike. A
// parent has to come before its children, because write_mob creates the nodes in this order and
// looks the parent's id up at once.
enum MobNode {
  kRoot,
  kPelvis,
  kChest,
  kHead,
  kUpperArmL,
  kForeArmL,
  kUpperArmR,
  kForeArmR,
  kThighL,
  kCalfL,
  kThighR,
  kCalfR,
  kMobNodes
};

struct MobNodeDef {
  const char* name;
  // Index into the same table, or -1 for the root.
  int parent;
};
// Rows follow the MobNode order. Every parent index is smaller than the row's own: forearm_l is 5
// and its parent upperarm_l is 4.
const MobNodeDef kMobNodeDefs[kMobNodes] = {
    {"root", -1},           {"pelvis", kRoot},         {"chest", kPelvis},
    {"head", kChest},       {"upperarm_l", kChest},    {"forearm_l", kUpperArmL},
    {"upperarm_r", kChest}, {"forearm_r", kUpperArmR}, {"thigh_l", kPelvis},
    {"calf_l", kThighL},    {"thigh_r", kPelvis},      {"calf_r", kThighR},
};

using MobPose = std::array<glm::vec3, kMobNodes>;  // Euler XYZ per node

struct MobClip {
  const char* name;
  float duration;
  // Number of samples including both ends. It must be at least 2, because the phase is computed as
  // k / (keys - 1).
  int keys;
  // Takes the phase from 0 to 1, not seconds; write_mob stretches it to the duration.
  MobPose (*pose)(float);
  // Size of the pelvis's up and down movement, in units before the root scale.
  float bob;
};

// The arm angle runs in four stages: up to 0.9 at phase 0.4, down to -2.0 at 0.65, held there
// until 0.7, then faded to 0 at 1. With the clip's 11 keys the samples from 0.4 on are 0.9, -0.26,
// -1.42, -2.0, -1.33, -0.67 and 0.
MobPose mob_attack(float t) {
  MobPose p{};
  // Wind up behind, then swing the right arm forward and down.
  float a = t < 0.4f ? 0.9f * (t / 0.4f) : 0.9f - 2.9f * std::min(1.0f, (t - 0.4f) / 0.25f);
  // Scales the held swing back to zero, so that the upper arm ends at the angle it started from.
  if (t > 0.7f) a *= 1.0f - (t - 0.7f) / 0.3f;
  p[kUpperArmR].x = a;
  p[kForeArmR].x = -0.3f;
  // Half a sine wave is zero at both ends, so the twist and the lean of the chest grow and vanish
  // within one attack.
  p[kChest].y = 0.35f * std::sin(kPi * t);
  p[kChest].x = 0.2f * std::sin(kPi * t);
  return p;
}
// Built from full sine periods, so the last key equals the first and the clip loops without a
// jump. The head's phase offset of 1 radian keeps it out of step with the chest without breaking
// the loop.
MobPose mob_idle(float t) {
  MobPose p{};
  float s = std::sin(2 * kPi * t);
  p[kChest].x = 0.05f * s;
  p[kHead].y = 0.25f * std::sin(2 * kPi * t + 1.0f);
  // The constant part holds the arms away from the body: the angle moves between 0.04 and 0.12,
  // mirrored in sign on the right.
  p[kUpperArmL].z = 0.08f + 0.04f * s;
  p[kUpperArmR].z = -0.08f - 0.04f * s;
  return p;
}
// Each arm swings against the leg of its own side, and the two sides mirror each other. At phase
// 0.25 the left thigh is at -0.55, which is forward, while the left arm is at 0.45, which is back.
MobPose mob_walk(float t) {
  MobPose p{};
  float s = std::sin(2 * kPi * t);
  p[kThighL].x = -0.55f * s;
  p[kThighR].x = 0.55f * s;
  // The shifted sine is a cosine: the left knee bends while it is positive and the right knee
  // while it is negative, so they take turns. The left bend peaks at phase 0, as that thigh passes
  // the vertical on its way forward. Clamping at zero stops a knee from bending the wrong way.
  p[kCalfL].x = 0.7f * std::max(0.0f, std::sin(2 * kPi * t + kPi / 2));
  p[kCalfR].x = 0.7f * std::max(0.0f, -std::sin(2 * kPi * t + kPi / 2));
  p[kUpperArmL].x = 0.45f * s;
  p[kUpperArmR].x = -0.45f * s;
  return p;
}

// Clip 0 attack, 1 idle, 2 walk: the order the world catalogue reads.
const MobClip kMobClips[] = {
    {"attack", 0.8f, 11, mob_attack, 0.0f},
    {"idle", 2.0f, 9, mob_idle, 0.02f},
    {"walk", 1.0f, 13, mob_walk, 0.05f},
};

// Geometry comes first, one Figure per node in coordinates local to its pivot; then the node tree,
// then the clips, which need the node ids. Parts are rigid and move with their node, so there is
// no skin.
void write_mob(Output& out, const MobDef& d) {
  const float w = d.width, l = d.limb, h = d.head;
  // A skirted figure gets no leg geometry, but its leg nodes and their tracks are still written,
  // so all monsters share one node layout.
  const bool legs = !(d.features & MobDef::Skirt);
  // Matches the leg chain: 0.9 - 0.02 - 0.42 puts the calf pivot at 0.46, and the foot box sits
  // 0.44 below that, centred 0.02 above the ground.
  const float hip_y = 0.9f;
  // Node pivots relative to their parent, in the model's unscaled units.
  glm::vec3 pivot[kMobNodes] = {
      {0, 0, 0},
      {0, hip_y, 0},
      {0, 0.15f, 0},
      {0, 0.5f, 0},
      {0.2f * w + 0.04f * l, 0.42f, 0},
      {0, -0.3f * d.arm_len, 0},
      {-(0.2f * w + 0.04f * l), 0.42f, 0},
      {0, -0.3f * d.arm_len, 0},
      {0.09f * w, -0.02f, 0},
      {0, -0.42f, 0},
      {-0.09f * w, -0.02f, 0},
      {0, -0.42f, 0},
  };
  Figure fig[kMobNodes];
  MaterialDesc skin = mat(std::string("M_") + d.file + "_Skin", d.skin);
  MaterialDesc cloth = mat(std::string("M_") + d.file + "_Cloth", d.cloth);
  MaterialDesc accent = mat(std::string("M_") + d.file + "_Accent", d.accent, 0.5f, 0.3f);
  MaterialDesc eyes = MaterialDesc{.name = std::string("M_") + d.file + "_Eyes",
                                   .color = glm::vec4(d.eyes, 1),
                                   .emissive = d.eyes * 2.0f};
  if (d.features & MobDef::Skirt) {
    eyes.color.a = 1;
  }
  // Pelvis and chest.
  add_box(fig[kPelvis].with(cloth), at({0, 0.05f, 0}), {0.16f * w, 0.1f, 0.11f * w});
  // Starts 0.85 below the pelvis pivot, that is 0.05 above the ground at rest, and hides the
  // absence of legs.
  if (d.features & MobDef::Skirt)
    add_cylinder(fig[kPelvis].with(cloth), at({0, -0.85f, 0}), 0.32f * w, 0.17f * w, 0.95f, 12);
  // Ribs replace the solid chest: four slats at heights 0.12, 0.20, 0.28 and 0.36 with a spine
  // behind them.
  if (d.features & MobDef::Ribs) {
    for (int i = 0; i < 4; ++i)
      add_box(fig[kChest].with(skin), at({0, 0.12f + 0.08f * static_cast<float>(i), 0}),
              {0.15f * w, 0.018f, 0.1f});
    add_limb(fig[kChest].with(skin), {0, 0, -0.08f}, {0, 0.48f, -0.08f}, 0.03f, 0.03f);
  } else {
    add_box(fig[kChest].with(skin), at({0, 0.26f, 0}, {d.hunch, 0, 0}),
            {0.19f * w, 0.23f, 0.12f * w});
  }
  if (d.features & MobDef::Spikes)
    for (float x : {-1.0f, 1.0f})
      add_cylinder(fig[kChest].with(accent), at({x * 0.2f * w, 0.46f, 0}, {0, 0, -x * 0.5f}), 0.05f,
                   0.0f, 0.22f, 6);
  // Head with glowing eyes and its features.
  MeshData& head = fig[kHead].with(skin);
  add_sphere(head, at({0, 0.13f * h, 0.02f}), glm::vec3(0.11f, 0.13f, 0.12f) * h, 6, 10);
  // Position and size are both multiplied by the head factor, so the eyes stay in place on the
  // face whatever the head size. For the goblin's 1.35 they sit at 0.15 * 1.35 = 0.2025 above the
  // head pivot.
  for (float x : {-0.045f, 0.045f})
    add_box(fig[kHead].with(eyes), at(glm::vec3(x, 0.15f, 0.11f) * h),
            glm::vec3(0.02f, 0.014f, 0.012f) * h);
  if (d.features & MobDef::Ears)
    for (float x : {-1.0f, 1.0f})
      add_cylinder(head, at(glm::vec3(x * 0.1f, 0.16f, 0) * h, {0, 0, -x * 1.2f}), 0.04f * h, 0.0f,
                   0.16f * h, 6);
  if (d.features & MobDef::Horns)
    for (float x : {-1.0f, 1.0f})
      add_cylinder(fig[kHead].with(accent),
                   at(glm::vec3(x * 0.09f, 0.22f, 0) * h, {0, 0, -x * 0.9f}), 0.035f * h, 0.0f,
                   0.22f * h, 6);
  if (d.features & MobDef::Snout)
    add_box(head, at(glm::vec3(0, 0.08f, 0.14f) * h), glm::vec3(0.06f, 0.05f, 0.05f) * h);
  if (d.features & MobDef::Crown)
    add_cylinder(fig[kHead].with(accent), at(glm::vec3(0, 0.24f, 0.02f) * h), 0.09f * h, 0.1f * h,
                 0.07f * h, 8, false);
  if (d.features & MobDef::Beard)
    add_box(fig[kHead].with(accent), at(glm::vec3(0, 0.0f, 0.1f) * h, {-0.3f, 0, 0}),
            glm::vec3(0.09f, 0.1f, 0.04f) * h);
  // Arms hang down from the shoulders.
  for (int side = 0; side < 2; ++side) {
    int up = side == 0 ? kUpperArmL : kUpperArmR, fo = side == 0 ? kForeArmL : kForeArmR;
    // Has to equal the forearm pivot's offset, or a gap opens at the elbow. For the troll both are
    // 0.3 * 1.4 = 0.42.
    float len = 0.3f * d.arm_len;
    add_limb(fig[up].with(d.features & MobDef::Ribs ? skin : cloth), {0, 0, 0}, {0, -len, 0},
             0.055f * l, 0.05f * l);
    add_limb(fig[fo].with(skin), {0, 0, 0}, {0, -len, 0}, 0.05f * l, 0.04f * l);
    add_sphere(fig[fo].with(skin), at({0, -len - 0.05f, 0}), glm::vec3(0.06f * l), 4, 8);
  }
  if (legs) {
    for (int side = 0; side < 2; ++side) {
      int th = side == 0 ? kThighL : kThighR, ca = side == 0 ? kCalfL : kCalfR;
      // The length 0.42 is the calf pivot's offset, so the thigh ends exactly where the calf
      // begins.
      add_limb(fig[th].with(cloth), {0, 0, 0}, {0, -0.42f, 0}, 0.075f * l, 0.06f * l);
      add_limb(fig[ca].with(skin), {0, 0, 0}, {0, -0.42f, 0}, 0.055f * l, 0.045f * l);
      add_box(fig[ca].with(accent), at({0, -0.44f, 0.05f}), glm::vec3(0.06f, 0.035f, 0.11f) * l);
    }
  }

  GltfDoc doc;
  int nodes[kMobNodes];
  for (int i = 0; i < kMobNodes; ++i) {
    NodeDesc n{.name = kMobNodeDefs[i].name, .translation = pivot[i]};
    if (i == kRoot) n.scale = glm::vec3(d.scale);
    // A node without geometry, such as the root or a skirted figure's legs, stays a plain
    // transform with no mesh.
    if (!fig[i].empty())
      n.mesh = fig[i].add_to(doc, std::string(d.file) + "_" + kMobNodeDefs[i].name);
    nodes[i] = doc.add_node(n);
    if (kMobNodeDefs[i].parent >= 0) doc.add_child(nodes[kMobNodeDefs[i].parent], nodes[i]);
  }
  // The order of kMobClips becomes the animation index in the file, so reordering that table
  // changes what a reader by index plays.
  for (const auto& c : kMobClips) {
    std::vector<float> times;
    std::vector<MobPose> poses;
    for (int k = 0; k < c.keys; ++k) {
      float t = static_cast<float>(k) / static_cast<float>(c.keys - 1);
      times.push_back(t * c.duration);
      poses.push_back(c.pose(t));
    }
    std::vector<Track> tracks;
    // Starts after the root, leaving its transform and scale out of the clips. Every other node
    // gets a rotation track even where the pose leaves it at zero, so a clip states the whole
    // pose.
    for (int i = kPelvis; i < kMobNodes; ++i) {
      Track tr{.node = nodes[i], .path = Track::Path::Rotation, .times = times};
      for (const auto& p : poses) tr.quats.push_back(euler_xyz(p[static_cast<size_t>(i)]));
      tracks.push_back(std::move(tr));
    }
    // An animated translation replaces the node's own one, so the pelvis pivot is added to every
    // key; without it the body would drop to the origin.
    Track bob{.node = nodes[kPelvis], .path = Track::Path::Translation, .times = times};
    for (size_t k = 0; k < times.size(); ++k) {
      float t = static_cast<float>(k) / static_cast<float>(c.keys - 1);
      // With legs the body only dips: the walk moves between -0.05 and 0. Without legs it hovers
      // around 0.08, between 0.03 and 0.13 in the walk.
      float lift =
          legs ? -c.bob * std::abs(std::cos(2 * kPi * t)) : 0.08f + c.bob * std::sin(2 * kPi * t);
      bob.vec3s.push_back(pivot[kPelvis] + glm::vec3(0, lift, 0));
    }
    tracks.push_back(std::move(bob));
    doc.add_animation(c.name, tracks);
  }
  doc.set_scene({nodes[kRoot]});
  out.write(std::string("models/") + d.file + ".glb", doc.to_glb());
}

// ---- static models ---------------------------------------------------------------------------

// Named nodes under one root, each with its own geometry.
struct StaticModel {
  std::string root_name;
  // Carries the rotation and scale of the whole model; its name is overwritten by root_name in
  // glb().
  NodeDesc root;
  std::vector<std::pair<NodeDesc, Figure>> children;

  // The reference points into the vector, and the next call may reallocate it. Fill one child
  // completely before asking for another, as the writers below do.
  Figure& child(const std::string& name, glm::vec3 t = {0, 0, 0}) {
    children.emplace_back(NodeDesc{.name = name, .translation = t}, Figure{});
    return children.back().second;
  }
  // Works on copies of the descriptions, so the model itself stays unchanged. Children hang
  // directly under the root, in the order they were added, and each mesh takes its node's name.
  std::vector<uint8_t> glb() const {
    GltfDoc doc;
    NodeDesc r = root;
    r.name = root_name;
    int rid = doc.add_node(r);
    for (const auto& [desc, fig] : children) {
      NodeDesc n = desc;
      if (!fig.empty()) n.mesh = fig.add_to(doc, desc.name);
      doc.add_child(rid, doc.add_node(n));
    }
    doc.set_scene({rid});
    return doc.to_glb();
  }
};

// A gable roof over [-hx, hx] x [-hz, hz] from height y0 rising `rise`, ridge along z.
void add_roof(MeshData& m, float hx, float hz, float y0, float rise, float overhang) {
  // The overhang widens the roof on all four sides while the eaves stay at y0, so it also makes
  // the slopes a little flatter.
  hx += overhang;
  hz += overhang;
  // Corners run around the eaves from (-x, -z). The faces below list their corners
  // counter-clockwise seen from outside, which makes their normals point outwards; swapping two
  // corners would turn a face inside out.
  glm::vec3 a(-hx, y0, -hz), b(hx, y0, -hz), c(hx, y0, hz), d(-hx, y0, hz);
  glm::vec3 r0(0, y0 + rise, -hz), r1(0, y0 + rise, hz);
  m.add_triangle(d, c, r1);  // front gable
  m.add_triangle(b, a, r0);
  m.add_quad(c, b, r0, r1);  // +x slope
  m.add_quad(a, d, r1, r0);  // -x slope
  m.add_quad(a, b, c, d);    // underside
}

struct HouseDef {
  const char* file;
  float width, depth;  // footprint in tiles (x, z)
  // Measured from the top of the foundation at 0.25, not from the ground.
  float wall_h;
  glm::vec3 wall, roof;
  enum Kind { Cottage, Chapel, Tavern } kind;
};

void write_house(Output& out, const HouseDef& d) {
  StaticModel m;
  m.root_name = d.file;
  // Half sizes, drawn in by 0.15 so that walls and foundation stay inside the footprint. For the
  // chapel's width of 4 the wall is at 1.85 and the foundation edge at 1.93, short of the tile
  // border at 2. The roof reaches past it to 2.1.
  const float hx = d.width / 2 - 0.15f, hz = d.depth / 2 - 0.15f;
  MaterialDesc wall = mat("Wall", d.wall), roof = mat("Roof", d.roof),
               wood = mat("Wood", {0.40f, 0.26f, 0.14f});
  MaterialDesc glass = mat("Window", {0.45f, 0.62f, 0.80f}, 0.2f),
               stone = mat("Foundation", {0.45f, 0.44f, 0.42f});
  Figure& base = m.child("Foundation");
  // Boxes take half sizes, so this one spans -0.05 to 0.25. It dips slightly into the ground, and
  // its top is the 0.25 that all heights below start from.
  add_box(base.with(stone), at({0, 0.1f, 0}), {hx + 0.08f, 0.15f, hz + 0.08f});
  Figure& walls = m.child("Walls");
  add_box(walls.with(wall), at({0, 0.25f + d.wall_h / 2, 0}), {hx, d.wall_h / 2, hz});
  // Corner posts and a door on the +z side (the door side of a house that faces south).
  for (float sx : {-1.0f, 1.0f})
    for (float sz : {-1.0f, 1.0f})
      add_box(walls.with(wood), at({sx * hx, 0.25f + d.wall_h / 2, sz * hz}),
              {0.08f, d.wall_h / 2, 0.08f});
  Figure& door = m.child("Door");
  // Stands out from the wall by 0.06, so the two surfaces do not share a plane and flicker.
  add_box(door.with(wood), at({0, 0.25f + 0.9f, hz + 0.02f}), {0.36f, 0.9f, 0.04f});
  Figure& windows = m.child("Windows");
  for (float sx : {-1.0f, 1.0f}) {
    add_box(windows.with(glass), at({sx * (hx + 0.02f), 0.25f + d.wall_h * 0.6f, 0}),
            {0.03f, 0.25f, 0.3f});
    // On a narrow house the front windows would run into the door. At width 2 they would start at
    // 0.51 - 0.25 = 0.26, inside the door's half width of 0.36; at width 4 they start at 0.86.
    if (d.width > 3)
      add_box(windows.with(glass), at({sx * hx * 0.6f, 0.25f + d.wall_h * 0.6f, hz + 0.02f}),
              {0.25f, 0.25f, 0.03f});
  }
  Figure& r = m.child("Roof");
  add_roof(r.with(roof), hx, hz, 0.25f + d.wall_h, 1.2f, 0.25f);
  if (d.kind == HouseDef::Chapel) {
    // The cross tops out near 5.2 m: the info screen's building picture shows up to about 5.5 m.
    constexpr float kTower = 1.4f, kSpire = 0.7f;
    const float tower_top = 0.25f + d.wall_h + kTower;
    // The tower's front lies 0.1 behind the front wall, so the door stays in view.
    Figure& tower = m.child("Tower", {0, 0, hz - 0.8f});
    add_box(tower.with(wall), at({0, 0.25f + (d.wall_h + kTower) / 2, 0}),
            {0.7f, (d.wall_h + kTower) / 2, 0.7f});
    add_cylinder(tower.with(roof), at({0, tower_top, 0}), 0.95f, 0.0f, kSpire, 4);
    const MaterialDesc gold = mat("Gold", {0.9f, 0.75f, 0.2f}, 0.3f, 0.9f);
    // The post begins 0.05 below the tip of the spire, so the cross does not float above it.
    add_box(tower.with(gold), at({0, tower_top + kSpire + 0.2f, 0}), {0.05f, 0.25f, 0.05f});
    add_box(tower.with(gold), at({0, tower_top + kSpire + 0.28f, 0}), {0.18f, 0.05f, 0.05f});
  }
  if (d.kind == HouseDef::Tavern) {
    Figure& chimney = m.child("Chimney", {hx - 0.6f, 0, -hz + 0.6f});
    // Runs from the top of the walls to 2 m above it. For the tavern that is 3.25 to 5.25, well
    // past the ridge at 4.45.
    add_box(chimney.with(stone), at({0, 0.25f + d.wall_h + 1.0f, 0}), {0.3f, 1.0f, 0.3f});
    Figure& sign = m.child("Sign", {1.2f, 0, hz + 0.5f});
    add_box(sign.with(wood), at({0, 1.6f, 0}), {0.04f, 1.4f, 0.04f});
    add_box(sign.with(wood), at({0, 2.9f, 0.25f}), {0.04f, 0.04f, 0.3f});
    add_box(sign.with(mat("Sign", {0.8f, 0.6f, 0.2f})), at({0, 2.6f, 0.35f}),
            {0.03f, 0.25f, 0.22f});
  }
  out.write(std::string("models/") + d.file + ".glb", m.glb());
}

void write_campfire(Output& out) {
  StaticModel m;
  m.root_name = "Campfire";
  Figure& stones = m.child("Stones");
  MaterialDesc stone = mat("CampfireStone", {0.50f, 0.49f, 0.47f});
  for (int i = 0; i < 9; ++i) {
    float a = 2 * kPi * static_cast<float>(i) / 9.0f;
    // Turning each stone by its own angle keeps its long side along the ring, with 40 degrees
    // between neighbours.
    add_sphere(stones.with(stone), at({0.5f * std::sin(a), 0.06f, 0.5f * std::cos(a)}, {0, a, 0}),
               {0.13f, 0.09f, 0.1f}, 4, 8);
  }
  Figure& logs = m.child("Logs");
  MaterialDesc log = mat("CampfireLog", {0.36f, 0.22f, 0.12f});
  for (int i = 0; i < 3; ++i) {
    float a = 2 * kPi * static_cast<float>(i) / 3.0f;
    glm::vec3 outer(0.38f * std::sin(a), 0.04f, 0.38f * std::cos(a));
    // The three logs start 120 degrees apart and lean to one shared point above the centre.
    add_limb(logs.with(log), outer, {0, 0.32f, 0}, 0.05f, 0.04f);
  }
  Figure& ash = m.child("Embers");
  add_cylinder(ash.with(MaterialDesc{.name = "CampfireEmbers",
                                     .color = {0.25f, 0.08f, 0.02f, 1},
                                     .emissive = {0.8f, 0.2f, 0.02f}}),
               at({0, 0, 0}), 0.3f, 0.28f, 0.03f, 12);
  out.write("models/campfire.glb", m.glb());
}

// Props are read on the CPU by prop baking: a root with a turned, scaled transform over mesh nodes,
// every primitive with positions, normals, texture coordinates and indices, every material named.
void write_props(Output& out) {
  {
    StaticModel m;
    m.root_name = "Tree";
    // A root transform other than identity, so a reader that skips it would place the tree
    // wrongly.
    m.root.rotation = euler_xyz({0, 0.4f, 0});
    m.root.scale = glm::vec3(1.1f);
    Figure& trunk = m.child("Trunk");
    add_cylinder(trunk.with(mat("Bark", {0.38f, 0.25f, 0.14f})), at({0, 0, 0}), 0.16f, 0.1f, 1.7f,
                 8);
    Figure& crown = m.child("Canopy", {0, 1.5f, 0});
    MaterialDesc leaves = mat("Leaves", {0.22f, 0.50f, 0.18f});
    add_cylinder(crown.with(leaves), at({0, 0, 0}), 0.9f, 0.0f, 1.4f, 10);
    // The upper cone starts at 0.8, inside the lower one of height 1.4, so no gap shows between
    // them.
    add_cylinder(crown.with(leaves), at({0, 0.8f, 0}), 0.7f, 0.0f, 1.1f, 10);
    out.write("models/tree.glb", m.glb());
  }
  {
    StaticModel m;
    m.root_name = "Rock";
    m.root.rotation = euler_xyz({0, 0.7f, 0});
    // Flattens boulder and pebble together. The scale is uneven, so normals need the inverse
    // transpose and not the plain matrix.
    m.root.scale = {1.0f, 0.8f, 1.0f};
    MaterialDesc stone = mat("RockStone", {0.50f, 0.50f, 0.52f});
    Figure& boulder = m.child("Boulder", {0, 0.3f, 0});
    add_sphere(boulder.with(stone), at({0, 0, 0}), {0.55f, 0.45f, 0.5f}, 6, 10);
    add_sphere(boulder.with(mat("RockMoss", {0.30f, 0.42f, 0.22f})), at({0.1f, 0.3f, 0.05f}),
               {0.3f, 0.12f, 0.28f}, 4, 8);
    Figure& pebble = m.child("Pebble", {0.5f, 0.1f, 0.3f});
    add_sphere(pebble.with(stone), at({0, 0, 0}), {0.2f, 0.15f, 0.18f}, 4, 8);
    out.write("models/rock.glb", m.glb());
  }
}

}  // namespace

// The writers do not depend on each other; each one fills its own models and hands them to the
// same Output.
void write_world_models(Output& out) {
  for (const auto& d : kMobs) write_mob(out, d);
  write_campfire(out);
  const HouseDef kHouses[] = {
      {"house_small", 2, 3, 2.3f, {0.88f, 0.82f, 0.68f}, {0.55f, 0.22f, 0.15f}, HouseDef::Cottage},
      {"chapel", 4, 6, 2.4f, {0.78f, 0.78f, 0.80f}, {0.30f, 0.32f, 0.40f}, HouseDef::Chapel},
      {"tavern", 7, 4, 3.0f, {0.80f, 0.68f, 0.50f}, {0.35f, 0.25f, 0.18f}, HouseDef::Tavern},
  };
  for (const auto& h : kHouses) write_house(out, h);
  write_props(out);
}

}  // namespace assetgen
