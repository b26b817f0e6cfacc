#pragma once
// The animation benchmarks' character: a 15-bone skinned rig written into a temporary asset
// folder, and an app with transforms, assets and model loading that reads it from there.

#include <cmath>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

#include <glm/gtc/quaternion.hpp>

#include "engine/app/app.hpp"
#include "engine/app/transform.hpp"
#include "engine/asset/plugin.hpp"
#include "engine/gltf/scene.hpp"
#include "engine/gltf/testsupport/glb_builder.hpp"

namespace bench {

inline constexpr int CHARACTER_BONES = 15;

// A chain per limb under the hips, one skinned mesh, and for each name a one-second clip that turns
// every bone.
inline void write_skinned_character(const std::filesystem::path& path,
                                    std::initializer_list<const char*> clips) {
  using namespace engine::testsupport;
  static const char* const bone_names[CHARACTER_BONES] = {
      "hips",   "neck",  "spine_pivot", "leg_l_pivot", "leg_r_pivot", "shin_l", "shin_r", "foot_l",
      "foot_r", "arm_l", "arm_r",       "fore_l",      "fore_r",      "hand_l", "hand_r"};
  GlbBuilder b;
  int armature = b.add_node("Armature");
  std::vector<int> bones;
  for (int i = 0; i < CHARACTER_BONES; ++i)
    bones.push_back(b.add_node(bone_names[i], {0.0f, i == 0 ? 1.0f : 0.2f, 0.0f}));
  b.add_child(armature, bones[0]);
  const int parent_of[CHARACTER_BONES] = {-1, 2, 0, 0, 0, 3, 4, 5, 6, 2, 2, 9, 10, 11, 12};
  for (int i = 1; i < CHARACTER_BONES; ++i) b.add_child(bones[parent_of[i]], bones[i]);
  MeshData mesh = skinned_column(2.0f, 1.0f);
  for (std::size_t v = 0; v < mesh.joints.size(); ++v)
    mesh.joints[v] = {std::uint16_t(v % CHARACTER_BONES), 0, 0, 0};
  int body = b.add_node("Body");
  b.add_child(armature, body);
  b.set_mesh(body, b.add_mesh("Body", mesh),
             b.add_skin(bones, std::vector<glm::mat4>(CHARACTER_BONES, glm::mat4(1.0f))));
  b.add_scene({armature});
  for (const char* name : clips) {
    std::vector<ChannelData> channels;
    for (int i = 0; i < CHARACTER_BONES; ++i) {
      ChannelData c;
      c.node = bones[i];
      c.path = "rotation";
      for (int k = 0; k <= 24; ++k) {
        const float t = k / 24.0f;
        const glm::quat q = glm::angleAxis(0.3f * std::sin(t * 6.2831853f + i), glm::vec3(1, 0, 0));
        c.times.push_back(t);
        c.values.push_back({q.x, q.y, q.z, q.w});
      }
      channels.push_back(c);
    }
    b.add_animation(name, channels);
  }
  b.write(path);
}

// The character written as "models/character.glb" under a folder of this process's own, an app
// that loads from there, and the character's scene and clips (in the order named) requested.
// The folder goes with the object.
struct SkinnedCharacterApp {
  SkinnedCharacterApp(const std::string& folder, std::initializer_list<const char*> clip_names)
      : root(std::filesystem::temp_directory_path() / (folder + "_" + std::to_string(::getpid()))) {
    write_skinned_character(root / "models/character.glb", clip_names);
    app.add_plugin(engine::TransformPlugin{});
    app.add_plugin(engine::AssetPlugin{root});
    app.add_plugin(engine::GltfPlugin{});
    auto& server = *app.world().resource_mut<engine::AssetServer>();
    scene = server.load<engine::Scene>("models/character.glb#Scene0");
    for (std::size_t i = 0; i < clip_names.size(); ++i)
      clips.push_back(
          server.load<engine::AnimationClip>("models/character.glb#Animation" + std::to_string(i)));
  }
  ~SkinnedCharacterApp() {
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
  SkinnedCharacterApp(const SkinnedCharacterApp&) = delete;
  SkinnedCharacterApp& operator=(const SkinnedCharacterApp&) = delete;

  std::filesystem::path root;
  engine::App app;
  engine::Handle<engine::Scene> scene;
  std::vector<engine::Handle<engine::AnimationClip>> clips;
};

}  // namespace bench
