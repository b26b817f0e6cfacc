// Hero bodies, the shared clip file, class models, the test character and the skinned parts
// (leather armour, hair, outfits), all on the one humanoid skeleton.
#include <glm/gtc/matrix_transform.hpp>

#include "figure.hpp"
#include "generate.hpp"

namespace assetgen {

namespace {

// Joint position in the figure's own space, the same space as the fixed coordinates used below, so
// the two can be mixed in one piece. The index is not checked.
glm::vec3 pos(int j) {
  return bones()[static_cast<size_t>(j)].position;
}

// Alpha is fixed at 1; the defaults give a rough, non-metallic surface.
MaterialDesc mat(const std::string& name, glm::vec3 c, float rough = 0.85f, float metal = 0.0f) {
  return MaterialDesc{
      .name = name, .color = glm::vec4(c, 1), .roughness = rough, .metallic = metal};
}

// Only the measures that differ between the two bodies. Bones and limb thickness are common to
// both, which is why hair can be made once while clothes are made per shape.
struct BodyShape {
  bool female;
  float chest_half;  // half width of the chest
  float hip_half;    // half width of the pelvis
};

constexpr BodyShape kMale{false, 0.18f, 0.15f};
constexpr BodyShape kFemale{true, 0.15f, 0.17f};

// Boxes and limbs of the body, each bound rigidly to one bone. `grow` inflates every piece, so the
// same routine shapes clothes and armour that sit just outside the skin.
struct Shaper {
  // A reference, so the shape must outlive the Shaper; the callers pass kMale or kFemale, which
  // last for the whole program.
  const BodyShape& shape;
  // Added to half extents and radii, so a box gets wider by twice this value: 0.018 adds 0.036.
  // Limbs only get thicker, as their end points stay on the joints.
  float grow = 0.0f;

  // Each piece sets m.joint before adding geometry, because the joint current at that moment is
  // the one the piece is bound to. Without grow the torso starts at y 1.09 and the pelvis ends at
  // 1.10, so they overlap slightly and leave no gap at the waist.
  void torso(MeshData& m) const {
    m.joint = kSpine;
    add_box(m, at({0, 1.28f, 0}), {shape.chest_half + grow, 0.19f + grow, 0.11f + grow});
    if (shape.female)
      add_sphere(m, at({0, 1.30f, 0.08f}), glm::vec3(0.13f, 0.06f, 0.06f) + grow, 4, 8);
  }
  void pelvis(MeshData& m) const {
    m.joint = kHips;
    add_box(m, at({0, 0.99f, 0}), {shape.hip_half + grow, 0.11f + grow, 0.105f + grow});
  }
  // Runs from joint to joint and tapers to 0.05, the radius at which the forearm starts, so the
  // elbow shows no step.
  void upper_arm(MeshData& m, bool left) const {
    m.joint = left ? kArmL : kArmR;
    int a = left ? kArmL : kArmR, f = left ? kForeL : kForeR;
    add_limb(m, pos(a), pos(f), 0.058f + grow, 0.05f + grow);
  }
  void forearm(MeshData& m, bool left) const {
    m.joint = left ? kForeL : kForeR;
    int f = left ? kForeL : kForeR, h = left ? kHandL : kHandR;
    add_limb(m, pos(f), pos(h), 0.05f + grow, 0.04f + grow);
  }
  // The arms lie along x in the rest pose, left towards +x. The centre is moved out by the box's
  // half length, 0.075, so that an ungrown hand starts exactly at the wrist joint.
  void hand(MeshData& m, bool left) const {
    m.joint = left ? kHandL : kHandR;
    float s = left ? 1.0f : -1.0f;
    add_box(m, at(pos(left ? kHandL : kHandR) + glm::vec3(s * 0.075f, 0, 0)),
            glm::vec3(0.075f, 0.03f, 0.05f) + grow);
  }
  void thigh(MeshData& m, bool left) const {
    m.joint = left ? kLegL : kLegR;
    int l = left ? kLegL : kLegR, s = left ? kShinL : kShinR;
    add_limb(m, pos(l), pos(s), 0.08f + grow, 0.062f + grow);
  }
  void shin(MeshData& m, bool left) const {
    m.joint = left ? kShinL : kShinR;
    int s = left ? kShinL : kShinR, f = left ? kFootL : kFootR;
    add_limb(m, pos(s), pos(f), 0.058f + grow, 0.045f + grow);
  }
  // Only x comes from the bone. The fixed height puts the sole of an ungrown foot at y 0; grow
  // pushes it below that by the same amount. The box reaches further towards +z, which is the
  // front.
  void foot(MeshData& m, bool left) const {
    m.joint = left ? kFootL : kFootR;
    float x = pos(left ? kFootL : kFootR).x;
    add_box(m, at({x, 0.05f, 0.04f}), glm::vec3(0.055f, 0.05f, 0.12f) + grow);
  }
  // Overlaps the torso, whose top is at 1.47, and the head, whose lowest point is at 1.53, so
  // neither end leaves a gap.
  void neck(MeshData& m) const {
    m.joint = kNeck;
    add_limb(m, {0, 1.45f, 0}, {0, 1.56f, 0}, 0.05f + grow, 0.05f + grow);
  }
  // Bound to the neck joint like the neck itself. Whatever sits on the head, such as hair, eyes or
  // a helmet, must use that joint too or it would come loose when the head turns.
  void head(MeshData& m) const {
    m.joint = kNeck;
    add_sphere(m, at({0, 1.66f, 0.01f}), glm::vec3(0.11f, 0.13f, 0.12f) + grow, 8, 12);
  }
};

// The class-specific part of a body. `shield` is read by write_bodies alone; body_figure ignores
// it.
struct ClassLook {
  const char* name;
  glm::vec3 tunic;
  glm::vec3 trousers;
  bool shield;
};

constexpr ClassLook kWarrior{"Warrior", {0.62f, 0.16f, 0.12f}, {0.30f, 0.22f, 0.16f}, true};
constexpr ClassLook kRogue{"Rogue", {0.18f, 0.38f, 0.20f}, {0.12f, 0.12f, 0.14f}, false};
constexpr ClassLook kPriest{"Priest", {0.90f, 0.87f, 0.78f}, {0.55f, 0.50f, 0.42f}, false};

// Each body piece is built once, in the material that shows there: tunic for torso and upper arms,
// trousers for pelvis and legs. The clothes therefore stand in for the skin, with no skin mesh
// beneath them, and grow stays 0.
Figure body_figure(const BodyShape& shape, const ClassLook& look) {
  Figure f;
  Shaper s{shape};
  MaterialDesc skin =
      mat(shape.female ? "MI_Valdrinok_Skin_F" : "MI_Valdrinok_Skin", {0.93f, 0.76f, 0.62f});
  MaterialDesc hair = mat(shape.female ? "MI_Hair_Long_F" : "MI_Hair_Short", {0.36f, 0.24f, 0.14f});
  MaterialDesc tunic = mat(std::string("MI_Tunic_") + look.name, look.tunic);
  MaterialDesc trousers = mat("MI_Trousers", look.trousers);
  MaterialDesc boots = mat("MI_Boots", {0.22f, 0.15f, 0.10f});
  MaterialDesc eyes = mat("MI_Eyes", {0.05f, 0.05f, 0.08f}, 0.3f);

  MeshData& sk = f.with(skin);
  s.head(sk);
  s.neck(sk);
  sk.joint = kNeck;
  add_box(sk, at({0, 1.645f, 0.13f}), {0.018f, 0.03f, 0.025f});  // nose: shows which way is front
  for (bool left : {true, false}) {
    s.forearm(sk, left);
    s.hand(sk, left);
  }
  MeshData& ey = f.with(eyes);
  ey.joint = kNeck;
  for (float x : {-0.045f, 0.045f}) add_box(ey, at({x, 1.69f, 0.115f}), {0.018f, 0.012f, 0.01f});

  MeshData& hr = f.with(hair);
  hr.joint = kNeck;
  // Set higher and further back than the head sphere: its front reaches z 0.11 against the head's
  // 0.13, which leaves the face free.
  add_sphere(hr, at({0, 1.70f, -0.015f}), {0.118f, 0.10f, 0.125f}, 6, 12);
  if (shape.female) add_box(hr, at({0, 1.56f, -0.10f}), {0.11f, 0.14f, 0.04f});

  MeshData& tu = f.with(tunic);
  s.torso(tu);
  for (bool left : {true, false}) s.upper_arm(tu, left);
  MeshData& tr = f.with(trousers);
  s.pelvis(tr);
  for (bool left : {true, false}) {
    s.thigh(tr, left);
    s.shin(tr, left);
  }
  MeshData& bo = f.with(boots);
  for (bool left : {true, false}) s.foot(bo, left);
  return f;
}

// A round shield strapped to the left forearm, in three named nodes that the client hides.
void add_body_shield(GltfDoc& doc, const SkeletonNodes& skel) {
  // These meshes get no skin. They follow the arm because their nodes hang under the forearm
  // joint, so their geometry is in that joint's frame, unlike the body's.
  MeshData board, rim, boss;
  // In the forearm's frame: +y runs along the arm, -x points away from the body once the arm hangs.
  glm::mat4 face = at({-0.07f, 0.12f, 0}, {0, 0, 1.5707964f});
  // The quarter turn about z lays the cylinder's axis along the arm's -x, so +y within `face`
  // means outwards: the boss at 0.03 stands proud of the board and the rim at -0.005 sits slightly
  // back.
  add_cylinder(board, face, 0.2f, 0.2f, 0.025f, 16);
  add_cylinder(rim, face * at({0, -0.005f, 0}), 0.215f, 0.215f, 0.035f, 16, false);
  add_sphere(boss, face * at({0, 0.03f, 0}), {0.05f, 0.04f, 0.05f}, 4, 8);
  int wood = doc.add_material(mat("MI_Shield_Wood", {0.45f, 0.30f, 0.16f}));
  int metal = doc.add_material(mat("MI_Shield_Metal", {0.70f, 0.70f, 0.72f}, 0.4f, 0.8f));
  int s = doc.add_node({.name = "shield", .mesh = doc.add_mesh("shield", {{&board, wood}})});
  int r = doc.add_node({.name = "shield_rim", .mesh = doc.add_mesh("shield_rim", {{&rim, metal}})});
  int b =
      doc.add_node({.name = "shield_boss", .mesh = doc.add_mesh("shield_boss", {{&boss, metal}})});
  // Rim and boss hang under the board's node and so follow it. None of the three nodes has a
  // transform of its own, as `face` is already applied to the vertices.
  doc.add_child(skel.joints[kForeL], s);
  doc.add_child(s, r);
  doc.add_child(s, b);
}

void write_bodies(Output& out) {
  struct Body {
    const char* file;
    const BodyShape* shape;
    const ClassLook* look;
  };
  const Body kBodies[] = {
      {"body_warrior", &kMale, &kWarrior}, {"body_rogue", &kMale, &kRogue},
      {"body_priest", &kMale, &kPriest},   {"body_f_warrior", &kFemale, &kWarrior},
      {"body_f_rogue", &kFemale, &kRogue}, {"body_f_priest", &kFemale, &kPriest},
  };
  // Each body carries the idle clip too, so that a loader which gives only animated scenes an
  // animation player still gives the body one; the game plays the clips of "anims" on it.
  std::vector<ClipDef> own{hero_clips()[2]};
  for (const auto& b : kBodies) {
    Figure f = body_figure(*b.shape, *b.look);
    // Left empty for looks without a shield, which adds no nodes to the document.
    std::function<void(GltfDoc&, const SkeletonNodes&)> extra;
    if (b.look->shield) extra = add_body_shield;
    out.write(std::string("models/") + b.file + ".glb",
              skinned_document(f, RigNames::Own, "Body", own, extra));
  }
}

// Every clip drives two armatures: one with the program's own bone names and one with the outside
// rig's names, so the clips animate bodies of either naming.
void write_anims(Output& out) {
  // Both skeletons live in one document, so each clip can be stored under a single name for either
  // naming.
  GltfDoc doc;
  SkeletonNodes own = add_skeleton(doc, RigNames::Own);
  SkeletonNodes outside = add_skeleton(doc, RigNames::Outside);
  doc.add_node({.name = "unused"});  // keeps node indices of the two armatures apart in dumps
  for (const auto& c : hero_clips()) {
    // Tracks refer to the nodes of the skeleton passed in, so the same clip is expanded once per
    // armature and the two lists are joined into one animation.
    std::vector<Track> tracks = clip_tracks(c, own);
    std::vector<Track> more = clip_tracks(c, outside);
    tracks.insert(tracks.end(), more.begin(), more.end());
    doc.add_animation(c.name, tracks);
  }
  // The scene lists only the two armature roots; the "unused" node stays outside it.
  doc.set_scene({own.root, outside.root});
  out.write("models/anims.glb", doc.to_glb());
}

// The info screen's class models use the outside rig's bone names.
void write_class_models(Output& out) {
  struct Model {
    const char* file;
    const ClassLook* look;
  };
  const Model kModels[] = {{"player", &kWarrior}, {"rogue", &kRogue}, {"priest", &kPriest}};
  const auto& clips = hero_clips();
  // Idle, then walk. The clips are picked by their place in hero_clips(), so a change of order
  // there changes what these files, the bodies and the test character play.
  std::vector<ClipDef> own{clips[2], clips[9]};
  for (const auto& m : kModels) {
    // Only the male shape is used. No extra step is passed below, so the warrior has no shield
    // here although his look asks for one.
    Figure f = body_figure(kMale, *m.look);
    out.write(std::string("models/") + m.file + ".glb",
              skinned_document(f, RigNames::Outside, "Body", own));
  }
}

// The stand-alone test character: outside rig names, its own walk clip at index 0.
void write_test_model(Output& out) {
  // Built by hand instead of through skinned_document, because it needs two separately named
  // skinned nodes.
  Figure f;
  Shaper s{kMale};
  MaterialDesc surface = mat("Alpha_Body_MAT", {0.55f, 0.58f, 0.62f}, 0.5f, 0.2f);
  MaterialDesc joints = mat("Alpha_Joints_MAT", {0.95f, 0.75f, 0.10f}, 0.4f, 0.1f);
  MeshData& m = f.with(surface);
  s.torso(m);
  s.pelvis(m);
  s.head(m);
  for (bool left : {true, false}) {
    s.upper_arm(m, left);
    s.forearm(m, left);
    s.hand(m, left);
    s.thigh(m, left);
    s.shin(m, left);
    s.foot(m, left);
  }
  // `m` is read again further down, after this second with() call, so the code relies on Figure
  // keeping earlier meshes in place when one is added.
  MeshData& j = f.with(joints);
  for (int b = 0; b < kJointCount; ++b) {
    // One ball per bone, bound to that bone, so each shows where its joint moves.
    j.joint = b;
    add_sphere(j, at(pos(b)), glm::vec3(0.045f), 4, 8);
  }
  // Two meshes as the joint dump expects: the surface and the joints.
  Figure surf, dots;
  // Copies each mesh into a figure of its own, since add_to turns a whole figure into one named
  // mesh.
  surf.with(surface) = m;
  dots.with(joints) = j;
  GltfDoc doc;
  SkeletonNodes skel = add_skeleton(doc, RigNames::Outside);
  // Both nodes share this one skin, so surface and balls deform with the same skeleton.
  int skin = add_skin(doc, skel, "Armature");
  int a = doc.add_node(
      {.name = "Alpha_Surface", .mesh = surf.add_to(doc, "Alpha_Surface"), .skin = skin});
  int b = doc.add_node(
      {.name = "Alpha_Joints", .mesh = dots.add_to(doc, "Alpha_Joints"), .skin = skin});
  doc.add_child(skel.root, a);
  doc.add_child(skel.root, b);
  doc.add_animation("walk", clip_tracks(hero_clips()[9], skel));
  doc.set_scene({skel.root});
  out.write("models/ybot.glb", doc.to_glb());
}

// ---- skinned parts -------------------------------------------------------------------------

void write_part(Output& out, const std::string& stem, const Figure& f) {
  // The name is the part of the stem after the first slash: "armor/leather_head_m" gives
  // "leather_head_m". Without a slash, npos + 1 wraps to 0 and the whole stem is used. The empty
  // list means the part carries no clips of its own.
  out.write("models/" + stem + ".glb",
            skinned_document(f, RigNames::Own, stem.substr(stem.find('/') + 1), {}));
}

// Writes six pieces for each of the two shapes, twelve files in all, with _m or _f at the end of
// the name.
void write_leather(Output& out) {
  MaterialDesc leather = mat("MI_Leather", {0.45f, 0.28f, 0.15f}, 0.7f);
  MaterialDesc dark = mat("MI_Leather_Dark", {0.28f, 0.17f, 0.09f}, 0.7f);
  for (const BodyShape* shape : {&kMale, &kFemale}) {
    std::string g = shape->female ? "_f" : "_m";
    // Lifts the pieces 0.018 off the body, and so 0.004 above the outfits, which use 0.014;
    // leather worn over an outfit is then the outer layer.
    Shaper s{*shape, 0.018f};
    {
      Figure f;
      MeshData& m = f.with(leather);
      m.joint = kNeck;
      // Slightly larger than the hair that body_figure makes, with its top at 1.82 against 1.80,
      // so the crown of that hair stays under the helmet.
      add_sphere(m, at({0, 1.71f, -0.005f}), {0.13f, 0.11f, 0.14f}, 6, 12);
      MeshData& brim = f.with(dark);
      brim.joint = kNeck;
      add_box(brim, at({0, 1.74f, 0.13f}), {0.12f, 0.02f, 0.03f});
      write_part(out, "armor/leather_head" + g, f);
    }
    {
      Figure f;
      MeshData& m = f.with(leather);
      s.torso(m);
      for (bool left : {true, false}) s.upper_arm(m, left);
      MeshData& d = f.with(dark);
      d.joint = kSpine;
      // A belt over the lower edge of the torso. It must stand out further than the leather there:
      // 0.03 against 0.018 at the sides, and 0.135 against 0.128 in depth.
      add_box(d, at({0, 1.10f, 0}), {shape->chest_half + 0.03f, 0.03f, 0.135f});
      write_part(out, "armor/leather_chest" + g, f);
    }
    {
      Figure f;
      MeshData& m = f.with(leather);
      s.pelvis(m);
      for (bool left : {true, false}) {
        s.thigh(m, left);
        s.shin(m, left);
      }
      write_part(out, "armor/leather_legs" + g, f);
    }
    {
      // Two boots, mirror images about the mesh's x centre (x = 0).
      Figure f;
      MeshData& m = f.with(dark);
      Shaper boot{*shape, 0.02f};
      for (bool left : {true, false}) {
        boot.foot(m, left);
        // The shaft follows the shin and the shoe follows the foot, so the boot bends at the
        // ankle. A radius of 0.07 clears the bare shin, which is 0.058 at its widest.
        m.joint = left ? kShinL : kShinR;
        add_limb(m, {pos(left ? kShinL : kShinR).x, 0.08f, 0},
                 {pos(left ? kShinL : kShinR).x, 0.30f, 0}, 0.07f, 0.07f);
      }
      write_part(out, "armor/leather_feet" + g, f);
    }
    {
      Figure f;
      MeshData& m = f.with(dark);
      for (bool left : {true, false}) {
        m.joint = left ? kForeL : kForeR;
        float sx = left ? 1.0f : -1.0f;
        // The cuffs use fixed coordinates rather than pos(), so a change to the arm bones must be
        // carried over here by hand. Their radii exceed the bare forearm's 0.05 to 0.04.
        add_limb(m, {sx * 0.57f, 1.42f, 0}, {sx * 0.70f, 1.42f, 0}, 0.062f, 0.055f);
      }
      write_part(out, "armor/leather_wrists" + g, f);
    }
    {
      Figure f;
      MeshData& m = f.with(leather);
      for (bool left : {true, false}) s.hand(m, left);
      write_part(out, "armor/leather_hands" + g, f);
    }
  }
}

// One file per style, with no male and female variants, as both shapes share the same head.
void write_hair(Output& out) {
  auto hair_mat = [](const std::string& n, glm::vec3 c) { return mat("MI_Hair_" + n, c, 0.9f); };
  // The scalp common to the full hair styles. `thick` adds to every radius and lifts the centre by
  // a fifth of itself: 0.015 gives radii 0.135, 0.115 and 0.143 at height 1.703.
  auto cap = [](MeshData& m, float thick) {
    m.joint = kNeck;
    add_sphere(m, at({0, 1.70f + thick * 0.2f, -0.015f}), glm::vec3(0.12f, 0.10f, 0.128f) + thick,
               6, 12);
  };
  {
    Figure f;
    MeshData& m = f.with(hair_mat("Long", {0.40f, 0.27f, 0.15f}));
    cap(m, 0.012f);
    // The hanging length behind the neck, from y 1.70 down to 1.30. It is bound to the neck joint
    // that cap() has set, so it swings stiffly with the head.
    add_box(m, at({0, 1.50f, -0.105f}), {0.12f, 0.2f, 0.035f});
    write_part(out, "hair/hair_long", f);
  }
  {
    Figure f;
    MeshData& m = f.with(hair_mat("Buns", {0.45f, 0.28f, 0.14f}));
    cap(m, 0.01f);
    for (float x : {-0.1f, 0.1f}) add_sphere(m, at({x, 1.76f, -0.08f}), glm::vec3(0.055f), 4, 8);
    write_part(out, "hair/hair_buns", f);
  }
  {
    Figure f;
    cap(f.with(hair_mat("Buzzed", {0.30f, 0.22f, 0.15f})), 0.004f);
    write_part(out, "hair/hair_buzzed", f);
  }
  {
    Figure f;
    MeshData& m = f.with(hair_mat("Buzzed_F", {0.30f, 0.22f, 0.15f}));
    cap(m, 0.006f);
    add_box(m, at({0, 1.62f, -0.11f}), {0.09f, 0.05f, 0.02f});
    write_part(out, "hair/hair_buzzed_f", f);
  }
  {
    Figure f;
    MeshData& m = f.with(hair_mat("Parted", {0.38f, 0.26f, 0.16f}));
    cap(m, 0.015f);
    // A flat lock moved to +x, the left side, and tilted about z, which makes the style lopsided.
    add_box(m, at({0.06f, 1.79f, 0.03f}, {0, 0, -0.3f}), {0.07f, 0.02f, 0.1f});
    write_part(out, "hair/hair_simple_parted", f);
  }
  for (const auto& [stem, w] :
       {std::pair{"hair/brows_regular", 0.035f}, std::pair{"hair/brows_female", 0.03f}}) {
    Figure f;
    // substr(5) drops "hair/", so the material becomes MI_Hair_brows_regular or
    // MI_Hair_brows_female.
    MeshData& m = f.with(hair_mat(std::string(stem).substr(5), {0.25f, 0.17f, 0.10f}));
    m.joint = kNeck;
    // `stem` is a plain character pointer; the std::string makes this compare the text and not the
    // addresses.
    float h = stem == std::string("hair/brows_female") ? 0.006f : 0.01f;
    // Same x as the eyes and 0.025 above them. A w of 0.035 gives a half width of 0.0245, so the
    // two brows do not meet in the middle.
    for (float x : {-0.045f, 0.045f}) add_box(m, at({x, 1.715f, 0.118f}), {w * 0.7f, h, 0.008f});
    write_part(out, stem, f);
  }
  {
    Figure f;
    MeshData& m = f.with(hair_mat("Beard", {0.35f, 0.24f, 0.14f}));
    m.joint = kNeck;
    add_box(m, at({0, 1.57f, 0.09f}, {-0.3f, 0, 0}), {0.085f, 0.06f, 0.04f});
    write_part(out, "hair/beard", f);
  }
}

void write_outfits(Output& out) {
  // One colour per garment; the shapes are the same for both styles apart from the ranger's
  // additional pieces.
  struct Style {
    const char* name;
    glm::vec3 top, sleeves, trousers, shoes;
  };
  const Style kStyles[] = {
      {"peasant",
       {0.62f, 0.52f, 0.36f},
       {0.55f, 0.46f, 0.32f},
       {0.40f, 0.32f, 0.22f},
       {0.30f, 0.20f, 0.12f}},
      {"ranger",
       {0.22f, 0.36f, 0.20f},
       {0.28f, 0.40f, 0.24f},
       {0.30f, 0.24f, 0.16f},
       {0.20f, 0.14f, 0.09f}},
  };
  for (const BodyShape* shape : {&kMale, &kFemale}) {
    std::string gender = shape->female ? "female" : "male";
    Shaper s{*shape, 0.014f};
    for (const auto& st : kStyles) {
      // Gives names such as "outfits/male_ranger_body".
      std::string base = "outfits/" + gender + "_" + st.name + "_";
      std::string mname = std::string("MI_Outfit_") + st.name;
      {
        Figure f;
        MeshData& m = f.with(mat(mname + "_Top", st.top));
        s.torso(m);
        // The pelvis belongs to the top here, and the trousers below hold only thighs and shins.
        // The leather legs divide it differently and include the pelvis.
        s.pelvis(m);
        write_part(out, base + "body", f);
      }
      {
        Figure f;
        MeshData& m = f.with(mat(mname + "_Sleeves", st.sleeves));
        for (bool left : {true, false}) {
          s.upper_arm(m, left);
          s.forearm(m, left);
        }
        write_part(out, base + "arms", f);
      }
      {
        Figure f;
        MeshData& m = f.with(mat(mname + "_Trousers", st.trousers));
        for (bool left : {true, false}) {
          s.thigh(m, left);
          s.shin(m, left);
        }
        write_part(out, base + "legs", f);
      }
      {
        Figure f;
        MeshData& m = f.with(mat(mname + "_Shoes", st.shoes));
        for (bool left : {true, false}) s.foot(m, left);
        write_part(out, base + "feet", f);
      }
      // The ranger alone gets an accessory and a hood, so each gender has six ranger files and
      // four peasant ones, twenty in all.
      if (std::string(st.name) == "ranger") {
        {
          // Belt with a pouch, and a quiver on the back.
          Figure f;
          MeshData& m = f.with(mat(mname + "_Leather", {0.35f, 0.22f, 0.12f}));
          m.joint = kHips;
          // The half depth of 0.13 clears the outfit's pelvis, which reaches 0.119.
          add_box(m, at({0, 1.06f, 0}), {shape->hip_half + 0.03f, 0.025f, 0.13f});
          add_box(m, at({0.12f, 1.0f, 0.12f}), {0.04f, 0.05f, 0.025f});
          // The joint changes within one mesh: the belt and pouch already added stay with the
          // hips, while the quiver follows the spine.
          m.joint = kSpine;
          add_cylinder(m, at({0.05f, 1.05f, -0.16f}, {0, 0, 0.35f}), 0.05f, 0.05f, 0.42f, 8);
          write_part(out, base + "acc", f);
        }
        {
          Figure f;
          MeshData& m = f.with(mat(mname + "_Hood", st.top));
          m.joint = kNeck;
          // Set back so that its front ends at z 0.08, well behind the face at 0.13, while the top
          // at 1.85 clears the head.
          add_sphere(m, at({0, 1.70f, -0.05f}), {0.14f, 0.15f, 0.13f}, 6, 12);
          add_cylinder(m, at({0, 1.42f, -0.02f}), 0.2f, 0.12f, 0.1f, 12);
          write_part(out, base + "head", f);
        }
      }
    }
  }
}

}  // namespace

// Each step builds its own documents from the shared bones, clips and shapes, and has only `out`
// in common with the others; none takes a result from an earlier one.
void write_characters(Output& out) {
  write_bodies(out);
  write_anims(out);
  write_class_models(out);
  write_test_model(out);
  write_leather(out);
  write_hair(out);
  write_outfits(out);
}

}  // namespace assetgen
