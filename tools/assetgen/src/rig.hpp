#pragma once
// The humanoid skeleton shared by every hero body, skinned part and clip, and the clip poses.
//
// Bones follow the convention the grip tables were tuned for: each bone's local +Y runs along the
// bone towards its child; the rest pose is a T-pose facing +Z, the character's left on +X.
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "gltf_doc.hpp"

namespace assetgen {

// The fifteen bones the client anchors gear on, plus the two shoulders its rig debugger reads.
enum Joint : int {
  kHips,
  kSpine,
  kNeck,
  kShoulderL,
  kArmL,
  kForeL,
  kHandL,
  kShoulderR,
  kArmR,
  kForeR,
  kHandR,
  kLegL,
  kShinL,
  kFootL,
  kLegR,
  kShinR,
  kFootR,
  kJointCount
};

struct BoneDef {
  const char* name;      // the program's own bone name
  const char* rig_name;  // the outside rig's name for the same bone
  int parent;            // -1 for the root
  glm::vec3 position;    // rest position in model space
  glm::vec3 axis_euler;  // rest orientation in model space, Euler XYZ radians
};

const std::array<BoneDef, kJointCount>& bones();
glm::quat rest_rotation(int joint);  // in model space
glm::mat4 rest_matrix(int joint);    // bone to model space at rest

enum class RigNames { Own, Outside };

struct SkeletonNodes {
  int root = -1;            // the "Armature" node
  std::vector<int> joints;  // node index per Joint
  std::vector<glm::mat4> inverse_binds;
  int extra_head = -1;  // outside rig only: a head bone under the neck
};

// Adds "Armature" with the fifteen bones under it (not yet in the scene).
SkeletonNodes add_skeleton(GltfDoc& doc, RigNames names);
int add_skin(GltfDoc& doc, const SkeletonNodes& s, const std::string& name);

// A pose: per joint a bone-local rotation applied on top of the rest rotation (Euler XYZ radians)
// and an offset of the hips in model space.
struct Pose {
  std::array<glm::vec3, kJointCount> euler{};
  glm::vec3 hips_offset{0, 0, 0};
};

struct ClipDef {
  std::string name;
  float duration;  // seconds
  int keys;        // samples including both ends; the last equals the first for looping clips
  std::function<Pose(float)> pose;  // phase 0..1
};

// The hero clips in file order: index 0 and 1 are spare, 2 idle, 3 run, 4 sit, 5 two-handed attack,
// 6 two-handed idle, 7 attack, 8 gather, 9 walk.
const std::vector<ClipDef>& hero_clips();

// Tracks that play `clip` on the skeleton (rotations of every bone, translation of the hips).
std::vector<Track> clip_tracks(const ClipDef& clip, const SkeletonNodes& s);

glm::quat euler_xyz(const glm::vec3& e);

}  // namespace assetgen
