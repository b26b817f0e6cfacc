#pragma once
// The paper doll: a small stage far off the island with its own light, a camera that renders the
// player's character into the Player window's picture, and a copy of the character model dressed
// in the player's equipment. Dragging on the picture turns and raises the view, the wheel zooms.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "client/core/display_state.hpp"
#include "client/core/state.hpp"
#include "client/hud/items/player_window.hpp"
#include "client/world/actor.hpp"
#include "client/world/world_assets.hpp"
#include "engine/app/transform.hpp"
#include "engine/asset/assets.hpp"
#include "engine/asset/image.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/input/input.hpp"
#include "engine/ui/components.hpp"
#include "quorvel/records.hpp"

namespace client {

// Every entity of the stage: light, camera and model.
struct PaperdollEntity {};

inline constexpr std::uint32_t PAPERDOLL_IMAGE_W = 240;
inline constexpr std::uint32_t PAPERDOLL_IMAGE_H = 320;
// Where the model stands, far outside the island.
inline constexpr glm::vec3 PAPERDOLL_ORIGIN{-600.0f, 0.0f, -600.0f};
inline constexpr float PAPERDOLL_MIN_HEIGHT = -0.6f;
inline constexpr float PAPERDOLL_MAX_HEIGHT = 0.8f;
inline constexpr float PAPERDOLL_MIN_DISTANCE = 1.8f;
inline constexpr float PAPERDOLL_MAX_DISTANCE = 6.0f;

// One pointer track of a drag: on, and where the pointer was in the previous frame.
struct DollDrag {
  bool on = false;
  glm::vec2 last{0.0f};
};

struct PaperdollStage {
  std::string class_name;
  quorvel::CharLook look{{}, {}, {}, {}, {1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f}};
  std::optional<engine::Handle<engine::Image>> image;
  std::optional<engine::Entity> camera;
  std::optional<engine::Entity> model;
  std::optional<engine::Entity> light;
  std::optional<quorvel::EquipmentMap> equipment;
  DollDrag left_drag;
  DollDrag right_drag;
  float yaw = 3.1415927f;
  float distance = 3.6f;
  float height = 0.0f;
};

// The camera's place for a view and the point it looks at.
glm::vec3 paperdoll_eye(float yaw, float distance, float height);
glm::vec3 paperdoll_aim(float height);

// What the drag step sees of one frame.
struct DollPointer {
  std::optional<glm::vec2> pos;  // logical window pixels; none outside the window
  bool pointed = false;          // some picture node is hovered or pressed
  bool pressed = false;          // some picture node is pressed
  bool left_down = false;
  bool right_down = false;
  bool right_just_down = false;
  std::span<const float> wheel;  // vertical amounts of this frame's wheel messages
};

// Turns, raises and zooms the view for one frame of pointer input.
void paperdoll_drag_step(PaperdollStage& stage, const DollPointer& in);

// The character class and look the doll shows: the local player's in the snapshot, else a
// Warrior with the default look.
std::pair<std::string, quorvel::CharLook> paperdoll_subject(const Session& session,
                                                            const quorvel::WorldSnapshot& snap);

struct PaperdollStageRes {
  engine::Res<HudFlags> flags;
  std::optional<engine::Res<WorldAssets>> assets;
  std::optional<engine::ResMut<engine::Assets<engine::Image>>> images;
  engine::Res<Session> session;
  engine::Res<PlayerData> player;
  engine::Res<WorldState> world;
  using SystemParams =
      engine::ParamList<engine::Res<HudFlags>, std::optional<engine::Res<WorldAssets>>,
                        std::optional<engine::ResMut<engine::Assets<engine::Image>>>,
                        engine::Res<Session>, engine::Res<PlayerData>, engine::Res<WorldState>>;
};

void paperdoll_stage_system(
    engine::Commands commands, PaperdollStageRes in, engine::ResMut<PaperdollStage> stage,
    engine::Query<engine::Transform&, engine::With<PaperdollEntity>> transforms);

void paperdoll_equip_system(engine::Res<PlayerData> player, engine::ResMut<PaperdollStage> stage,
                            engine::Query<PreviewEquipment&, engine::With<PaperdollEntity>> models);

void paperdoll_image_system(engine::Res<PaperdollStage> stage,
                            engine::Query<engine::ImageNode&, engine::With<PaperdollImage>> nodes);

void paperdoll_drag_system(
    engine::ResMut<PaperdollStage> stage,
    engine::Query<const engine::Interaction&, engine::With<PaperdollImage>> nodes,
    std::optional<engine::Res<engine::CursorPosition>> cursor,
    engine::Res<engine::ButtonInput<engine::MouseButton>> buttons,
    engine::MessageReader<engine::MouseWheel> wheel);

}  // namespace client
