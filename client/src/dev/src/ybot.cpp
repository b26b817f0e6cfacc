/*
 * Places one animated test model near the local player when its environment variable is set.
 * ybot_test_spawn creates the root entity once, and ybot_test_wire looks below that root on later
 * runs until the loaded scene has produced an animation player, then starts a looping clip on it.
 * The marker components on the root carry the progress from one system to the other.
 */
#include "client/dev/ybot.hpp"

#include <vector>

#include <fmt/format.h>

#include "client/core/env.hpp"
#include "client/world/walk_below.hpp"
#include "engine/gltf/gltf.hpp"
#include "engine/gltf/scene.hpp"
#include "engine/log/log.hpp"

namespace client {

std::string ybot_spawn_line(glm::vec3 pos) {
  return fmt::format("[dev] ybot test-spawn at [{}, {}, {}]", pos.x, pos.y, pos.z);
}

void ybot_test_spawn(engine::Commands commands, engine::ResMut<YBotState> state,
                     std::optional<engine::ResMut<engine::AssetServer>> server,
                     engine::Query<const engine::Transform&, engine::With<LocalPlayer>> local) {
  // Cheapest test first: once the model is spawned, the environment is no longer read.
  if (state->spawned || !server || !env_var("QUORVEL_YBOT")) return;
  const engine::Transform* player = local.single();
  if (player == nullptr) return;
  // Set only after the player was found, so a run without one leaves the spawn to be tried again.
  state->spawned = true;
  const glm::vec3 pos = player->translation + YBOT_OFFSET;
  const auto scene =
      (*server)->load<engine::Scene>(std::string(YBOT_FILE) + "#" + engine::gltf_scene_label(0));
  commands.spawn(YBotTest{}, engine::SceneRoot{scene}, engine::Transform::from_translation(pos),
                 engine::Visibility::Inherited);
  engine::log::info("{}", ybot_spawn_line(pos));
}

void ybot_test_wire(
    engine::Commands commands,
    std::optional<engine::ResMut<engine::Assets<engine::AnimationGraph>>> graphs,
    std::optional<engine::ResMut<engine::AssetServer>> server,
    engine::Query<const engine::Children&> children,
    engine::Query<engine::Entity, engine::With<YBotTest>, engine::Without<YBotWired>> roots,
    engine::Query<engine::AnimationPlayer&> players) {
  if (!graphs || !server || !env_var("QUORVEL_YBOT")) return;
  // Scratch storage for walk_below, kept outside the loop so its memory can be reused.
  std::vector<engine::Entity> stack;
  for (const engine::Entity root : roots) {
    std::optional<engine::Entity> found;
    walk_below(children, root, stack, [&](engine::Entity e) {
      if (players.contains(e)) found = e;
      return found.has_value();
    });
    if (!found) continue;  // the scene is not instanced yet
    const auto clip = (*server)->load<engine::AnimationClip>(std::string(YBOT_FILE) + "#" +
                                                             engine::gltf_animation_label(0));
    // The graph is built from one clip, so the front node is that clip's.
    auto [graph, nodes] = engine::AnimationGraph::from_clips({clip}, 1.0f);
    commands.entity(*found).insert(engine::AnimationGraphHandle{(*graphs)->add(std::move(graph))});
    players.get(*found)->get_mut().start(nodes.front()).repeat();
    // Takes the root out of the `roots` query; without it the clip would be loaded, given a new
    // graph and started again every frame.
    commands.entity(root).insert(YBotWired{});
    engine::log::info("[dev] ybot wired: player={} clip=walk", engine::to_string(*found));
  }
}

}  // namespace client
