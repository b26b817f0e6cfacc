// 300 animated actors of 15 bones: one frame of the state machine, clip sampling, transform
// propagation and skinning matrices, with a few actors changing state every frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>

#include <unistd.h>

#include <glm/gtc/quaternion.hpp>

#include "client/world/animation.hpp"
#include "engine/anim/plugin.hpp"
#include "engine/app/transform.hpp"
#include "engine/asset/plugin.hpp"
#include "engine/gltf/scene.hpp"
#include "engine/gltf/testsupport/glb_builder.hpp"

using namespace engine;
using namespace engine::testsupport;
namespace fs = std::filesystem;

namespace {

constexpr int ACTORS = 300;
const char* kBones[15] = {"hips",   "neck",   "spine_pivot", "leg_l_pivot", "leg_r_pivot",
                          "shin_l", "shin_r", "foot_l",      "foot_r",      "arm_l",
                          "arm_r",  "fore_l", "fore_r",      "hand_l",      "hand_r"};

// A 15-bone rig with one skinned mesh and two one-second clips that turn every bone.
void write_character(const fs::path& path) {
  GlbBuilder b;
  int armature = b.add_node("Armature");
  std::vector<int> bones;
  for (int i = 0; i < 15; ++i)
    bones.push_back(b.add_node(kBones[i], {0.0f, i == 0 ? 1.0f : 0.2f, 0.0f}));
  b.add_child(armature, bones[0]);
  const int parent_of[15] = {-1, 2, 0, 0, 0, 3, 4, 5, 6, 2, 2, 9, 10, 11, 12};
  for (int i = 1; i < 15; ++i) b.add_child(bones[parent_of[i]], bones[i]);
  MeshData mesh = skinned_column(2.0f, 1.0f);
  for (std::size_t v = 0; v < mesh.joints.size(); ++v)
    mesh.joints[v] = {std::uint16_t(v % 15), 0, 0, 0};
  int body = b.add_node("Body");
  b.add_child(armature, body);
  b.set_mesh(body, b.add_mesh("Body", mesh),
             b.add_skin(bones, std::vector<glm::mat4>(15, glm::mat4(1.0f))));
  b.add_scene({armature});
  for (const char* name : {"walk", "idle"}) {
    std::vector<ChannelData> channels;
    for (int i = 0; i < 15; ++i) {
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

void BM_AnimateSkin300Actors(benchmark::State& state) {
  const fs::path root =
      fs::temp_directory_path() / ("actor_anim_bench_" + std::to_string(::getpid()));
  write_character(root / "models/character.glb");
  App app;
  app.add_plugin(TransformPlugin{});
  app.add_plugin(AssetPlugin{root});
  app.add_plugin(GltfPlugin{});
  World& w = app.world();
  w.insert_resource(Time{});
  auto& server = *w.resource_mut<AssetServer>();
  const auto scene = server.load<Scene>("models/character.glb#Scene0");
  const auto walk = server.load<AnimationClip>("models/character.glb#Animation0");
  const auto idle = server.load<AnimationClip>("models/character.glb#Animation1");
  client::AnimClips clips;
  clips.clips = {walk, walk, idle, idle, idle, {}, {}, {}};
  for (int i = 0; i < ACTORS; ++i)
    w.spawn(SceneRoot{scene}, Transform::from_xyz(float(i % 20), 0.0f, float(i / 20)), clips,
            client::AnimCtl{}, client::Moving{});
  app.add_systems(Update, system(client::animate_walks));
  const auto step = [&] {
    w.resource_mut<Time>()->advance_by(Duration(1.0 / 60.0));
    app.update();
  };
  for (int i = 0; i < 5; ++i) {
    w.resource_mut<AssetServer>()->wait_idle();
    step();
  }
  int playing = 0;
  for (const AnimationPlayer& p : w.query<const AnimationPlayer&>())
    playing += p.playing_animations().empty() ? 0 : 1;
  if (playing != ACTORS) state.SkipWithError("actors did not start animating");
  std::vector<Entity> actors;
  for (auto [e, m] : w.query<Entity, const client::Moving&>()) actors.push_back(e);

  std::size_t turn = 0;
  for (auto _ : state) {
    // Ten actors start or stop walking each frame.
    for (int k = 0; k < 10; ++k) {
      auto* m = w.get_mut<client::Moving>(actors[turn++ % actors.size()]);
      m->moving = !m->moving;
    }
    step();
  }
  state.counters["actors"] = ACTORS;
  state.counters["bones"] = ACTORS * 15;
  std::error_code ec;
  fs::remove_all(root, ec);
}
BENCHMARK(BM_AnimateSkin300Actors)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
