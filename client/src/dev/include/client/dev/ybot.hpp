#pragma once
// The test model: a stand-alone rigged character ("models/ybot.glb") placed beside the local player
// and playing its own first clip forever, apart from the game's actors and their state machine.

#include <optional>
#include <string>

#include <glm/vec3.hpp>

#include "client/world/actors.hpp"
#include "engine/anim/plugin.hpp"
#include "engine/app/transform.hpp"
#include "engine/asset/server.hpp"
#include "engine/ecs/ecs.hpp"

namespace client {

inline constexpr const char* YBOT_FILE = "models/ybot.glb";
inline constexpr glm::vec3 YBOT_OFFSET{1.4f, 0.0f, -0.4f};

// Whether the test model has been spawned in this run.
struct YBotState {
  bool spawned = false;
};

// The test model's root, and the mark that its animation player is set up.
struct YBotTest {};
struct YBotWired {};

// "[dev] ybot test-spawn at [11.4, 0, 4.6]": each number in its shortest decimal form.
std::string ybot_spawn_line(glm::vec3 pos);

void ybot_test_spawn(engine::Commands commands, engine::ResMut<YBotState> state,
                     std::optional<engine::ResMut<engine::AssetServer>> server,
                     engine::Query<const engine::Transform&, engine::With<LocalPlayer>> local);
void ybot_test_wire(
    engine::Commands commands,
    std::optional<engine::ResMut<engine::Assets<engine::AnimationGraph>>> graphs,
    std::optional<engine::ResMut<engine::AssetServer>> server,
    engine::Query<const engine::Children&> children,
    engine::Query<engine::Entity, engine::With<YBotTest>, engine::Without<YBotWired>> roots,
    engine::Query<engine::AnimationPlayer&> players);

}  // namespace client
