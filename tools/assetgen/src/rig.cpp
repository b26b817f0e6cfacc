/*
 * Defines a humanoid skeleton and its animation clips and turns both into glTF nodes and tracks.
 * The bone table holds rest positions and orientations in model space; add_skeleton converts them
 * to parent-relative transforms and inverse bind matrices. Clips are functions from a phase in 0
 * to 1 to a Pose, whose angles are turns relative to rest. clip_tracks samples them and needs the
 * SkeletonNodes that add_skeleton returned, since tracks refer to its node ids.
 */
#include "rig.hpp"

#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

namespace assetgen {

namespace {
constexpr float kPi = 3.14159265358979f;
constexpr float kHalfPi = kPi / 2;
// The foot bone points forward and down towards the toes.
constexpr float kFootTilt = 2.036f;

// Rows are indexed by the joint constants, so their order must match, and a parent must come
// before its children because add_skeleton looks up the parent's node while adding the child. The
// last triple turns the bone's own +y along the limb: -kHalfPi about z points the left arm to +x,
// and kPi about x points a leg down. Positions are in model space, not relative to the parent.
const std::array<BoneDef, kJointCount> kBones{{
    {"hips", "mixamorig:Hips", -1, {0, 0.95f, 0}, {0, 0, 0}},
    {"spine_pivot", "mixamorig:Spine1", kHips, {0, 1.20f, 0}, {0, 0, 0}},
    {"neck", "mixamorig:Neck", kSpine, {0, 1.48f, 0}, {0, 0, 0}},
    {"shoulder_l", "mixamorig:LeftShoulder", kSpine, {0.05f, 1.42f, 0}, {0, 0, -kHalfPi}},
    {"arm_l", "mixamorig:LeftArm", kShoulderL, {0.20f, 1.42f, 0}, {0, 0, -kHalfPi}},
    {"fore_l", "mixamorig:LeftForeArm", kArmL, {0.47f, 1.42f, 0}, {0, 0, -kHalfPi}},
    {"hand_l", "mixamorig:LeftHand", kForeL, {0.71f, 1.42f, 0}, {0, 0, -kHalfPi}},
    {"shoulder_r", "mixamorig:RightShoulder", kSpine, {-0.05f, 1.42f, 0}, {0, 0, kHalfPi}},
    {"arm_r", "mixamorig:RightArm", kShoulderR, {-0.20f, 1.42f, 0}, {0, 0, kHalfPi}},
    {"fore_r", "mixamorig:RightForeArm", kArmR, {-0.47f, 1.42f, 0}, {0, 0, kHalfPi}},
    {"hand_r", "mixamorig:RightHand", kForeR, {-0.71f, 1.42f, 0}, {0, 0, kHalfPi}},
    {"leg_l_pivot", "mixamorig:LeftUpLeg", kHips, {0.10f, 0.92f, 0}, {kPi, 0, 0}},
    {"shin_l", "mixamorig:LeftLeg", kLegL, {0.10f, 0.50f, 0}, {kPi, 0, 0}},
    {"foot_l", "mixamorig:LeftFoot", kShinL, {0.10f, 0.09f, -0.02f}, {kFootTilt, 0, 0}},
    {"leg_r_pivot", "mixamorig:RightUpLeg", kHips, {-0.10f, 0.92f, 0}, {kPi, 0, 0}},
    {"shin_r", "mixamorig:RightLeg", kLegR, {-0.10f, 0.50f, 0}, {kPi, 0, 0}},
    {"foot_r", "mixamorig:RightFoot", kShinR, {-0.10f, 0.09f, -0.02f}, {kFootTilt, 0, 0}},
}};

float wave(float phase, float offset = 0) {
  return std::sin(2 * kPi * (phase + offset));
}

// Rest holds the arms straight out to the sides. Turning them 1.30 of the 1.57 radians to vertical
// leaves them hanging slightly away from the body.
Pose relaxed() {
  Pose p;
  p.euler[kArmL] = {0, 0, -1.30f};
  p.euler[kArmR] = {0, 0, 1.30f};
  p.euler[kForeL] = {0.25f, 0, 0};
  p.euler[kForeR] = {0.25f, 0, 0};
  return p;
}

// Legs and arms swinging in opposition; `stride` and `arm` are amplitudes in radians.
Pose gait(float phase, float stride, float arm, float knee, float lean, float bob) {
  Pose p = relaxed();
  float s = wave(phase);
  // A negative x turn swings a leg forward, a positive one bends the knee back.
  p.euler[kLegL].x = -stride * s;
  p.euler[kLegR].x = stride * s;
  // The clamp at zero keeps a knee from bending forwards. The two shins use opposite halves of the
  // wave, so one is straight while the other bends.
  p.euler[kShinL].x = knee * std::max(0.0f, -wave(phase, 0.25f));
  p.euler[kShinR].x = knee * std::max(0.0f, wave(phase, 0.25f));
  // A positive x turn swings a lowered arm forward.
  p.euler[kArmL].x = arm * s;
  p.euler[kArmR].x = -arm * s;
  p.euler[kSpine].x = lean;
  // The absolute value gives two dips per cycle, at phase 0 and 0.5, and the hips never rise above
  // rest height.
  p.hips_offset.y = -bob * std::abs(std::cos(2 * kPi * phase));
  return p;
}

std::vector<ClipDef> make_clips() {
  std::vector<ClipDef> c;
  // Two equal keys, since clip_tracks divides by keys - 1 and so needs at least two.
  c.push_back({"rest", 1.0f, 2, [](float) { return Pose{}; }});
  c.push_back({"wave", 1.2f, 9, [](float t) {
                 Pose p = relaxed();
                 // Negative z lifts the right arm above the horizontal, where relaxed() uses
                 // positive z to lower it. The forearm then swings between -1.1 and -0.1.
                 p.euler[kArmR] = {0, 0, -0.6f};
                 p.euler[kForeR] = {0, 0, -0.6f + 0.5f * wave(t)};
                 return p;
               }});
  c.push_back({"idle", 2.0f, 9, [](float t) {
                 Pose p = relaxed();
                 p.euler[kSpine].x = 0.03f * wave(t);
                 p.euler[kArmL].x = 0.05f * wave(t);
                 p.euler[kArmR].x = 0.05f * wave(t);
                 p.euler[kNeck].y = 0.15f * wave(t, 0.25f);
                 return p;
               }});
  c.push_back({"run", 0.6f, 13, [](float t) { return gait(t, 0.9f, 0.8f, 1.4f, 0.25f, 0.06f); }});
  c.push_back({"sit", 2.0f, 5, [](float t) {
                 Pose p = relaxed();
                 p.euler[kLegL].x = -1.45f;
                 p.euler[kLegR].x = -1.45f;
                 // Cancels the thigh's turn, so the shin hangs straight down again.
                 p.euler[kShinL].x = 1.45f;
                 p.euler[kShinR].x = 1.45f;
                 p.euler[kArmL].x = 0.5f;
                 p.euler[kArmR].x = 0.5f;
                 p.euler[kSpine].x = 0.05f + 0.02f * wave(t);
                 // The drop equals the thigh length in the bone table, 0.92 - 0.50 = 0.42, which
                 // keeps the feet near the floor once the thighs are almost level.
                 p.hips_offset = {0, -0.42f, -0.05f};
                 return p;
               }});
  c.push_back({"attack_2h", 0.9f, 10, [](float t) {
                 Pose p = relaxed();
                 // Both arms go up over the head, then chop down in front.
                 float up = t < 0.4f ? t / 0.4f : std::max(0.0f, 1.0f - (t - 0.4f) / 0.25f);
                 // Takes over as up fades: at t = 0.525 both are 0.5 and a is 1.9. From 0.65 to
                 // 0.8 down holds at 1 and a at 1.2, then both are back at 0 when t is 1.
                 float down = t < 0.4f ? 0.0f
                                       : std::min(1.0f, (t - 0.4f) / 0.25f) *
                                             (1.0f - std::max(0.0f, (t - 0.8f) / 0.2f));
                 float a = 2.6f * up + 1.2f * down;
                 p.euler[kArmL].x = a;
                 p.euler[kArmR].x = a;
                 p.euler[kSpine].x = -0.2f * up + 0.35f * down;
                 return p;
               }});
  c.push_back({"idle_2h", 2.0f, 9, [](float t) {
                 Pose p = relaxed();
                 p.euler[kArmL].x = 0.7f;
                 p.euler[kArmR].x = 0.7f;
                 p.euler[kForeL].x = 0.9f;
                 p.euler[kForeR].x = 0.9f;
                 // The right hand turns a staff across the body into the left hand.
                 p.euler[kHandR] = {0, -1.95f, -0.3f};
                 p.euler[kLegL].x = -0.15f;
                 p.euler[kLegR].x = 0.15f;
                 p.euler[kSpine].x = 0.05f + 0.03f * wave(t);
                 return p;
               }});
  c.push_back({"attack", 0.45f, 10, [](float t) {
                 Pose p = relaxed();
                 // Right arm: wind up behind, swing forward and across, return.
                 float a = t < 0.35f ? -1.0f * (t / 0.35f)
                                     : -1.0f + 2.8f * std::min(1.0f, (t - 0.35f) / 0.3f);
                 // The swing goes from 0 to -1 at t = 0.35, reaches 1.8 at 0.65 and holds; this
                 // factor then brings it to 0 at t = 1, so the arm ends where it began.
                 if (t > 0.75f) a *= 1.0f - (t - 0.75f) / 0.25f;
                 p.euler[kArmR].x = a;
                 p.euler[kForeR].x = 0.4f;
                 p.euler[kSpine].y = -0.3f * std::sin(kPi * t);
                 p.euler[kLegR].x = -0.3f * std::sin(kPi * t);
                 return p;
               }});
  c.push_back({"gather", 1.0f, 11, [](float t) {
                 Pose p = relaxed();
                 // Shifts the sine into 0 to 1, so the arm turns below stay between 0.6 and 1.8.
                 float s = 0.5f + 0.5f * wave(t);
                 p.euler[kSpine].x = 0.35f;
                 p.euler[kArmL].x = 0.6f + 1.2f * s;
                 p.euler[kArmR].x = 0.6f + 1.2f * s;
                 p.euler[kForeL].x = 0.5f;
                 p.euler[kForeR].x = 0.5f;
                 p.euler[kLegL].x = -0.3f;
                 p.euler[kShinL].x = 0.4f;
                 return p;
               }});
  // Thirteen keys fall on twelfths of the cycle, so the extremes of the leg swing at 3/12 and 9/12
  // are sampled exactly.
  c.push_back({"walk", 1.0f, 13, [](float t) { return gait(t, 0.5f, 0.4f, 0.6f, 0.05f, 0.025f); }});
  return c;
}

}  // namespace

// The z turn acts first and x last, the same order as at() in mesh.cpp.
glm::quat euler_xyz(const glm::vec3& e) {
  return glm::angleAxis(e.x, glm::vec3(1, 0, 0)) * glm::angleAxis(e.y, glm::vec3(0, 1, 0)) *
         glm::angleAxis(e.z, glm::vec3(0, 0, 1));
}

const std::array<BoneDef, kJointCount>& bones() {
  return kBones;
}

glm::quat rest_rotation(int j) {
  return euler_xyz(kBones[static_cast<size_t>(j)].axis_euler);
}

glm::mat4 rest_matrix(int j) {
  return glm::translate(glm::mat4(1.0f), kBones[static_cast<size_t>(j)].position) *
         glm::mat4_cast(rest_rotation(j));
}

namespace {
glm::quat local_rest_rotation(int j) {
  int parent = kBones[static_cast<size_t>(j)].parent;
  glm::quat r = rest_rotation(j);
  // Removes the parent's model-space turn. The left forearm and arm share one orientation, so the
  // forearm's local rotation is identity.
  return parent < 0 ? r : glm::inverse(rest_rotation(parent)) * r;
}
glm::vec3 local_rest_translation(int j) {
  int parent = kBones[static_cast<size_t>(j)].parent;
  if (parent < 0) return kBones[static_cast<size_t>(j)].position;
  // Expresses the joint in its parent's turned frame: the left arm lies 0.15 along x from the
  // shoulder in model space, which becomes 0.15 along the shoulder's own +y.
  return glm::vec3(glm::inverse(rest_matrix(parent)) *
                   glm::vec4(kBones[static_cast<size_t>(j)].position, 1));
}
}  // namespace

SkeletonNodes add_skeleton(GltfDoc& doc, RigNames names) {
  SkeletonNodes s;
  s.root = doc.add_node({.name = "Armature"});
  for (int j = 0; j < kJointCount; ++j) {
    const BoneDef& b = kBones[static_cast<size_t>(j)];
    NodeDesc n;
    n.name = names == RigNames::Own ? b.name : b.rig_name;
    n.translation = local_rest_translation(j);
    n.rotation = local_rest_rotation(j);
    int id = doc.add_node(n);
    s.joints.push_back(id);
    // Pushed in step with joints, because the skin pairs the two lists by index.
    s.inverse_binds.push_back(glm::inverse(rest_matrix(j)));
    doc.add_child(b.parent < 0 ? s.root : s.joints[static_cast<size_t>(b.parent)], id);
  }
  // This extra node stays out of joints, so it gets no inverse bind matrix and no track. It sits
  // 0.12 above the neck and follows it as a child.
  if (names == RigNames::Outside) {
    s.extra_head = doc.add_node({.name = "mixamorig:Head", .translation = {0, 0.12f, 0}});
    doc.add_child(s.joints[kNeck], s.extra_head);
  }
  return s;
}

int add_skin(GltfDoc& doc, const SkeletonNodes& s, const std::string& name) {
  return doc.add_skin(name, s.joints, s.inverse_binds, s.joints[kHips]);
}

const std::vector<ClipDef>& hero_clips() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid.
  static const std::vector<ClipDef> clips = make_clips();
  return clips;
}

std::vector<Track> clip_tracks(const ClipDef& clip, const SkeletonNodes& s) {
  std::vector<Track> tracks;
  std::vector<Pose> poses;
  std::vector<float> times;
  for (int k = 0; k < clip.keys; ++k) {
    // Includes both ends: ten keys over 0.45 seconds land 0.05 apart, the last exactly at the
    // duration.
    float phase = static_cast<float>(k) / static_cast<float>(clip.keys - 1);
    times.push_back(phase * clip.duration);
    poses.push_back(clip.pose(phase));
  }
  for (int j = 0; j < kJointCount; ++j) {
    Track t;
    t.node = s.joints[static_cast<size_t>(j)];
    t.path = Track::Path::Rotation;
    t.times = times;
    // Rest comes first in the product, so zero angles give the rest pose. Joints that a clip
    // leaves alone still get a full track.
    for (const auto& p : poses)
      t.quats.push_back(local_rest_rotation(j) * euler_xyz(p.euler[static_cast<size_t>(j)]));
    tracks.push_back(std::move(t));
  }
  Track hips;
  hips.node = s.joints[kHips];
  hips.path = Track::Path::Translation;
  hips.times = times;
  // A glTF translation track replaces the node's translation, so the rest position is added in:
  // sitting puts the hips at 0.95 - 0.42 = 0.53.
  for (const auto& p : poses) hips.vec3s.push_back(local_rest_translation(kHips) + p.hips_offset);
  tracks.push_back(std::move(hips));
  return tracks;
}

}  // namespace assetgen
