#pragma once
// The viewer's systems and the rules they follow, each rule a plain function for the tests.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "client/viewer/viewer.hpp"
#include "client/world/actor.hpp"
#include "client/world/equipment.hpp"
#include "engine/anim/plugin.hpp"
#include "engine/app/transform.hpp"
#include "engine/asset/assets.hpp"
#include "engine/asset/mesh.hpp"
#include "engine/asset/mesh_instance.hpp"
#include "engine/asset/server.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/input/input.hpp"
#include "engine/render/components.hpp"
#include "engine/time/time.hpp"
#include "engine/ui/components.hpp"
#include "engine/window/window.hpp"

namespace client {
struct KeyboardCaptured;
}

namespace client::viewer {

// ---- studio and subjects ----

void setup_studio(
    engine::Commands commands, std::optional<engine::ResMut<engine::Assets<engine::Mesh>>> meshes,
    std::optional<engine::ResMut<engine::Assets<engine::StandardMaterial>>> materials);

// Where a subject's label sits and how large its text is in the subject's own units, so that in
// the world it is 0.35 high and 2.05 above the subject's origin whatever its scale.
struct LabelPlacement {
  float font_size = 0.0f;
  float height = 0.0f;
};
LabelPlacement label_placement(float scale);

void spawn_subjects(engine::Commands commands, engine::Res<ViewerRt> rt,
                    std::optional<engine::ResMut<engine::AssetServer>> server);

// ---- orbit camera ----

inline constexpr float ORBIT_TURN_PER_PIXEL = 0.008f;
inline constexpr float ORBIT_PITCH_LIMIT = 1.55f;
inline constexpr float ORBIT_PAN_PER_PIXEL = 0.0015f;
inline constexpr float ORBIT_ZOOM_STEP = 0.88f;
inline constexpr float ORBIT_DIST_MIN = 0.02f, ORBIT_DIST_MAX = 1000.0f;
inline constexpr float ORBIT_MOVE_PER_SEC = 0.8f;
inline constexpr float ORBIT_FOCUS_FLOOR = -50.0f;

void orbit_turn(Orbit& o, glm::vec2 drag);
void orbit_pan(Orbit& o, glm::vec2 drag);
void orbit_zoom(Orbit& o, float wheel);
struct MoveKeys {
  bool forward = false, back = false, left = false, right = false, up = false, down = false;
};
void orbit_move(Orbit& o, const MoveKeys& keys, float dt);
// The camera's place: `dist` from the focus along its yaw and pitch.
glm::vec3 orbit_eye(const Orbit& o);

struct OrbitDrag {
  std::optional<glm::vec2> last;
};
void orbit_input(engine::Res<engine::ButtonInput<engine::MouseButton>> mouse,
                 engine::Res<engine::ButtonInput<engine::KeyCode>> keys,
                 engine::MessageReader<engine::MouseWheel> wheel, engine::Res<engine::Time> time,
                 std::optional<engine::Res<engine::PrimaryWindow>> window,
                 std::optional<engine::Res<engine::CursorPosition>> cursor,
                 engine::ResMut<Orbit> orbit,
                 engine::Query<engine::Transform&, engine::With<ViewerCam>> cams,
                 engine::Local<OrbitDrag> drag);

void billboard_labels(
    engine::Query<const engine::Transform&, engine::With<ViewerCam>> cams,
    engine::Query<engine::Transform&, engine::With<ViewerLabel>, engine::Without<ViewerCam>>
        labels);

// ---- ways out ----

// Ends the process at once with `code`, standard output, standard error and the log written out
// first.
[[noreturn]] void viewer_exit(int code);

void viewer_quit(engine::ResMut<ViewerRt> rt, engine::Res<engine::Time> time);

// One line per subject with clips: its clip names joined by ", ".
std::string clip_names_line(const SubjectAnim& anim);
// Subjects whose wiring has not reached the world yet: the wired count moves at once, their
// clip lists only when the frame's commands are applied.
using WiringQuery = engine::Query<engine::Entity, engine::With<SubjectWire>>;
void list_and_quit(
    engine::ResMut<ViewerRt> rt,
    engine::Query<engine::Entity, const SubjectAnim&, engine::With<SubjectTag>> subjects,
    WiringQuery wiring);

// ---- clips ----

using NamedClip = std::pair<std::string, engine::Handle<engine::AnimationClip>>;
// The subject's named clips and the extra file's, byte-sorted by name (its own first on a tie),
// then its unnamed ones as "#<index in the file>".
std::vector<NamedClip> clip_list(const engine::Gltf& own, const engine::Gltf* extra);

struct StartClip {
  std::size_t index = 0;
  std::optional<std::string> warning;  // for standard error: the request matched nothing
};
// None or "": the first; "#n": the n-th (past the end: the last); else the first name containing
// the request, case ignored.
StartClip choose_clip(std::span<const NamedClip> clips, const std::optional<std::string>& request);

// +1 for N or ArrowRight, -1 for M or ArrowLeft, -1 when both kinds are pressed.
int clip_step(const engine::ButtonInput<engine::KeyCode>& keys);
std::size_t stepped_clip(std::size_t cur, std::size_t count, int step);

std::string status_text(const SubjectAnim* first, bool loading);

struct WireParams {
  using SystemParams = engine::ParamList<
      engine::Commands, engine::ResMut<ViewerRt>,
      std::optional<engine::ResMut<engine::Assets<engine::AnimationGraph>>>,
      std::optional<engine::Res<engine::Assets<engine::Gltf>>>,
      engine::Query<engine::Entity, SubjectWire&, engine::With<SubjectTag>>,
      engine::Query<const engine::Children&>,
      engine::Query<engine::Entity, engine::Has<engine::SkinnedMesh>,
                    engine::Has<engine::AnimationTarget>, engine::Has<engine::AnimationPlayer>,
                    engine::Opt<const engine::Name&>, engine::Opt<const engine::GlobalTransform&>>,
      engine::Query<engine::AnimationPlayer&>>;
  engine::Commands commands;
  engine::ResMut<ViewerRt> rt;
  std::optional<engine::ResMut<engine::Assets<engine::AnimationGraph>>> graphs;
  std::optional<engine::Res<engine::Assets<engine::Gltf>>> gltfs;
  engine::Query<engine::Entity, SubjectWire&, engine::With<SubjectTag>> subjects;
  engine::Query<const engine::Children&> children;
  engine::Query<engine::Entity, engine::Has<engine::SkinnedMesh>,
                engine::Has<engine::AnimationTarget>, engine::Has<engine::AnimationPlayer>,
                engine::Opt<const engine::Name&>, engine::Opt<const engine::GlobalTransform&>>
      nodes;
  engine::Query<engine::AnimationPlayer&> players;
};
void subject_wire(WireParams p);

void clip_keys(engine::Res<engine::ButtonInput<engine::KeyCode>> keys,
               std::optional<engine::Res<KeyboardCaptured>> captured, engine::Res<ViewerRt> rt,
               engine::Query<SubjectAnim&, engine::With<SubjectTag>> subjects,
               engine::Query<engine::AnimationPlayer&> players,
               engine::Query<engine::Text&, engine::With<ViewerStatusText>> status);

// ---- strips and framing ----

inline constexpr std::uint32_t STRIP_SETTLE_FRAMES = 150;
inline constexpr std::uint32_t STRIP_WAIT_FRAMES = 600;

// "" without a yaw; else "_yaw" and the yaw to a tenth of a degree ("_yaw45", "_yaw-22.5").
std::string yaw_suffix(std::optional<float> yaw);
// The shots of a strip in shooting order. Names never repeat: a yaw whose suffix an earlier yaw
// already used gets "_2", "_3" and so on after it.
std::vector<ShotSpec> plan_shots(const StripCfg& cfg, float clip_len);

// The planned shots that the renderer reported written and that are on disk.
std::size_t shots_on_disk(std::span<const ShotSpec> shots,
                          std::span<const engine::ScreenshotResult> results);
// Whether every planned shot has been answered, written or not.
bool shots_answered(std::span<const ShotSpec> shots,
                    std::span<const engine::ScreenshotResult> results);

// The finishing rule, every frame after the last shot: none while the renderer still owes
// answers (for at most 600 frames); then the "strip done" line and the exit code: 0 when every
// planned file of this run is on disk, 1 when fewer are.
std::optional<int> strip_finish(std::span<const ShotSpec> shots,
                                std::span<const engine::ScreenshotResult> results,
                                std::uint32_t waited);

struct StripParams {
  using SystemParams =
      engine::ParamList<engine::ResMut<StripState>, engine::ResMut<ViewerRt>, engine::ResMut<Orbit>,
                        std::optional<engine::ResMut<engine::Screenshots>>,
                        std::optional<engine::Res<engine::Assets<engine::AnimationClip>>>,
                        engine::Query<const SubjectAnim&, engine::With<SubjectTag>>,
                        engine::Query<engine::AnimationPlayer&>, WiringQuery>;
  engine::ResMut<StripState> strip;
  engine::ResMut<ViewerRt> rt;
  engine::ResMut<Orbit> orbit;
  std::optional<engine::ResMut<engine::Screenshots>> shots;
  std::optional<engine::Res<engine::Assets<engine::AnimationClip>>> clips;
  engine::Query<const SubjectAnim&, engine::With<SubjectTag>> subjects;
  engine::Query<engine::AnimationPlayer&> players;
  WiringQuery wiring;
};
void strip_driver(StripParams p);

// A world-space box widened by mesh boxes.
struct WorldBox {
  glm::vec3 min{3.4e38f};
  glm::vec3 max{-3.4e38f};
  bool empty() const { return min.x > max.x; }
  void add(const engine::Aabb& local, const glm::mat4& world);
};
inline constexpr float FRAME_DIST_PER_RADIUS = 2.2f;
inline constexpr float FRAME_DIST_MIN = 0.5f, FRAME_DIST_MAX = 300.0f;
struct Framing {
  glm::vec3 center{0.0f};
  float radius = 0.0f;
  float dist = 0.0f;
};
Framing framing(const WorldBox& box);

void autoframe(engine::ResMut<ViewerRt> rt, engine::ResMut<Orbit> orbit,
               engine::Query<engine::Entity, engine::With<SubjectTag>> subjects,
               engine::Query<const engine::Children&> children,
               engine::Query<const engine::Mesh3d&, const engine::GlobalTransform&,
                             engine::Without<ViewerLabel>>
                   meshes,
               std::optional<engine::Res<engine::Assets<engine::Mesh>>> store);

// ---- gear diagnostics ----

inline constexpr std::uint32_t GEAR_REPORT_FRAME = 240;
// Counts the frames with the switch set; true only in the 240th.
struct GearCounter {
  std::uint32_t frames = 0;
  bool due(bool set);
};
void gear_dbg(engine::Query<engine::Entity, const engine::GlobalTransform&,
                            engine::Opt<const engine::Parent&>, engine::With<WeaponModel>>
                  weapons,
              engine::Query<engine::Entity, const engine::GlobalTransform&,
                            engine::Opt<const engine::Parent&>, engine::With<WornPiece>>
                  worn,
              engine::Query<const engine::Name&> names, engine::Local<GearCounter> counter);

}  // namespace client::viewer
