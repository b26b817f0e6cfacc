// The studio, its subjects, the orbit camera, the labels and the ways out.

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "client/core/crashlog.hpp"
#include "client/viewer/systems.hpp"
#include "client/world/sun_light.hpp"
#include "engine/gltf/scene.hpp"
#include "engine/ui/world_text.hpp"

namespace client::viewer {

namespace {

// The floor is 400 by 400 units and lies around the origin, so from a camera near the origin its
// edges are far beyond the 55 units at which the fog ends.
constexpr float FLOOR_HALF = 200.0f;
constexpr float LABEL_HEIGHT = 0.35f;
constexpr float LABEL_ABOVE = 2.05f;
// Lower bound of the divisor in label_placement, so a subject with scale zero still gets finite
// label numbers.
constexpr float LABEL_MIN_SCALE = 0.01f;

engine::Mesh floor_mesh() {
  engine::Mesh m;
  const float h = FLOOR_HALF;
  // The winding 0, 2, 1 and 0, 3, 2 runs counter-clockwise seen from above, so both triangles face
  // up like their normals. Swapping two indices would turn the face down.
  m.set_positions({{-h, 0, -h}, {h, 0, -h}, {h, 0, h}, {-h, 0, h}})
      .set_normals(std::vector<glm::vec3>(4, glm::vec3(0, 1, 0)))
      .set_uv0({{0, 0}, {1, 0}, {1, 1}, {0, 1}})
      .set_indices({0, 2, 1, 0, 3, 2});
  return m;
}

}  // namespace

void setup_studio(
    engine::Commands commands, std::optional<engine::ResMut<engine::Assets<engine::Mesh>>> meshes,
    std::optional<engine::ResMut<engine::Assets<engine::StandardMaterial>>> materials) {
  // The island's sun and fill light and its ambient light.
  commands.spawn(sun_light(), sun_cascades(), engine::Transform::from_rotation(sun_rotation()));
  commands.spawn(fill_light(), engine::Transform::from_rotation(fill_rotation()));
  commands.insert_resource(island_ambient());

  // The floor needs both asset stores. Without either one it is left out, while the lights, camera
  // and status text are still spawned.
  if (meshes && materials) {
    engine::StandardMaterial floor;
    floor.base_color = engine::Color::srgb(0.055f, 0.06f, 0.065f);
    floor.perceptual_roughness = 0.95f;
    commands.spawn(engine::Mesh3d{(*meshes)->add(floor_mesh())},
                   engine::MeshMaterial3d{(*materials)->add(std::move(floor))}, engine::Transform{},
                   engine::Visibility::Inherited);
  }

  engine::DistanceFog fog;
  fog.color = engine::Color::srgb(0.03f, 0.035f, 0.05f);
  fog.start = 10.0f;
  fog.end = 55.0f;
  fog.directional_light_tint = false;
  // This pose looks from (3, 3, 3) at (0, 1, 0). It only lasts until orbit_input writes its own
  // pose from the Orbit resource.
  const glm::vec3 eye{3.0f, 3.0f, 3.0f};
  commands.spawn(ViewerCam{}, engine::Camera3d{}, fog,
                 engine::Transform::from_translation(eye).looking_at(eye + glm::vec3(-3, -2, -3)));

  engine::Node status;
  status.position_type = engine::PositionType::Absolute;
  status.left = engine::Val::px(10.0f);
  status.bottom = engine::Val::px(10.0f);
  commands.spawn(ViewerStatusText{}, std::move(status),
                 engine::Text{"", 13.0f, engine::Color::srgb(0.8f, 0.9f, 0.8f)},
                 engine::PointerIgnore{});
}

// A label is a child of its subject and inherits the subject's scale, so both numbers are divided
// by that scale to cancel it. At scale 2 the font size is 0.175 and the height 1.025, which the
// parent doubles back to 0.35 and 2.05.
LabelPlacement label_placement(float scale) {
  const float s = std::max(scale, LABEL_MIN_SCALE);
  return {LABEL_HEIGHT / s, LABEL_ABOVE / s};
}

void spawn_subjects(engine::Commands commands, engine::Res<ViewerRt> rt,
                    std::optional<engine::ResMut<engine::AssetServer>> server) {
  if (!server) return;
  const ViewerCfg& cfg = rt->cfg;
  for (const Subject& s : cfg.subjects) {
    const auto gltf = (*server)->load<engine::Gltf>(s.path);
    // The same file is requested in two forms: the whole glTF goes to SubjectWire, and its scene 0
    // is what SceneRoot shows.
    const auto scene = (*server)->load<engine::Scene>(s.path + "#" + engine::gltf_scene_label(0));
    std::optional<engine::Handle<engine::Gltf>> anim;
    if (cfg.anim) anim = (*server)->load<engine::Gltf>(*cfg.anim);
    engine::Transform at = engine::Transform::from_translation(s.pos);
    at.scale = glm::vec3(s.scale);
    auto subject = commands.spawn(SubjectTag{}, SubjectWire{gltf, anim, WIRE_TRIES},
                                  engine::Name("viewer:" + s.path), engine::SceneRoot{scene}, at,
                                  engine::Visibility::Inherited, GearAttach{},
                                  PreviewEquipment{s.equip}, WearSet{s.wear});
    // The female armour models follow a female body.
    if (s.path.find("body_f") != std::string::npos) {
      // The test searches the whole path, so a matching folder name counts too. Other subjects get
      // no Look at all.
      Look look;
      look.body = "f";
      subject.insert(std::move(look));
    }
    if (s.label && cfg.labels) {
      const LabelPlacement p = label_placement(s.scale);
      const std::string text = *s.label;
      subject.with_children([&](engine::ChildBuilder& b) {
        // A label is no object of the studio: it casts no shadow on the floor.
        b.spawn(ViewerLabel{}, engine::Text3d{text, p.font_size, engine::Color::white()},
                engine::Transform::from_xyz(0.0f, p.height, 0.0f), engine::Visibility::Inherited,
                engine::NotShadowCaster{}, engine::NotShadowReceiver{});
      });
    }
  }
}

// Yaw may grow without wrapping because it is used through sine and cosine. Pitch is held within
// the same limit above and below the horizon.
void orbit_turn(Orbit& o, glm::vec2 drag) {
  o.yaw += ORBIT_TURN_PER_PIXEL * drag.x;
  o.pitch =
      std::clamp(o.pitch + ORBIT_TURN_PER_PIXEL * drag.y, -ORBIT_PITCH_LIMIT, ORBIT_PITCH_LIMIT);
}

// The step grows with the distance, so a drag shifts the picture by a similar share at every zoom.
// At yaw 0 and pitch 0 a sideways drag moves the focus along x and a vertical one along z. The
// steeper the pitch, the more a vertical drag changes the height instead.
void orbit_pan(Orbit& o, glm::vec2 drag) {
  const float k = o.dist * ORBIT_PAN_PER_PIXEL;
  const float a = k * drag.x, b = k * drag.y;
  const float cy = std::cos(o.yaw), sy = std::sin(o.yaw), cp = std::cos(o.pitch);
  o.focus.x += a * cy - b * sy * cp;
  o.focus.z += -a * sy - b * cy * cp;
  o.focus.y += b * std::abs(std::sin(o.pitch)) * 0.5f;
}

// Each wheel unit multiplies the distance, so one step feels alike near and far, and equal turns
// in and out cancel unless a limit was hit. Zooming also pins the orbit, as a configured distance
// or focus does in Orbit::from.
void orbit_zoom(Orbit& o, float wheel) {
  o.dist = std::clamp(o.dist * std::pow(ORBIT_ZOOM_STEP, wheel), ORBIT_DIST_MIN, ORBIT_DIST_MAX);
  o.pinned = true;
}

// Movement stays level whatever the pitch: forward is the ground direction from the eye to the
// focus, which is -z at yaw 0, with right as +x. Opposite keys held together cancel out sideways,
// and the speed grows with the distance.
void orbit_move(Orbit& o, const MoveKeys& keys, float dt) {
  const float s = o.dist * ORBIT_MOVE_PER_SEC * dt;
  const float sy = std::sin(o.yaw), cy = std::cos(o.yaw);
  if (keys.forward) o.focus += s * glm::vec3(-sy, 0.0f, -cy);
  if (keys.back) o.focus += s * glm::vec3(sy, 0.0f, cy);
  if (keys.left) o.focus += s * glm::vec3(-cy, 0.0f, sy);
  if (keys.right) o.focus += s * glm::vec3(cy, 0.0f, -sy);
  if (keys.up) o.focus.y += s;
  if (keys.down) o.focus.y = std::max(o.focus.y - s, ORBIT_FOCUS_FLOOR);
}

// The direction has length 1, so the eye is exactly `dist` from the focus. Yaw 0 and pitch 0 put
// it on the +z side, and a positive pitch raises it.
glm::vec3 orbit_eye(const Orbit& o) {
  const float cp = std::cos(o.pitch);
  return o.focus +
         o.dist * glm::vec3(cp * std::sin(o.yaw), std::sin(o.pitch), cp * std::cos(o.yaw));
}

void orbit_input(engine::Res<engine::ButtonInput<engine::MouseButton>> mouse,
                 engine::Res<engine::ButtonInput<engine::KeyCode>> keys,
                 engine::MessageReader<engine::MouseWheel> wheel, engine::Res<engine::Time> time,
                 std::optional<engine::Res<engine::PrimaryWindow>> window,
                 std::optional<engine::Res<engine::CursorPosition>> cursor,
                 engine::ResMut<Orbit> orbit,
                 engine::Query<engine::Transform&, engine::With<ViewerCam>> cams,
                 engine::Local<OrbitDrag> drag) {
  if (!window) return;
  const std::optional<glm::vec2> now = cursor ? (*cursor)->position : std::nullopt;
  Orbit& o = *orbit;
  // Movement needs a cursor position from both this frame and the one before. The first frame of a
  // press therefore only records where the drag starts, and the view doesn't jump.
  const auto dragged = [&]() -> std::optional<glm::vec2> {
    if (drag->last && now) return *now - *drag->last;
    return std::nullopt;
  };
  if (mouse->pressed(engine::MouseButton::Left)) {
    if (const auto d = dragged()) orbit_turn(o, *d);
    // Stored even when there is no position, so a pointer that loses its position mid-drag starts
    // afresh on its return instead of adding the whole gap.
    drag->last = now;
  } else if (mouse->pressed(engine::MouseButton::Right) ||
             mouse->pressed(engine::MouseButton::Middle)) {
    if (const auto d = dragged()) orbit_pan(o, *d);
    drag->last = now;
  } else {
    drag->last.reset();
  }
  for (const engine::MouseWheel& w : wheel.read()) orbit_zoom(o, w.y);
  using engine::KeyCode;
  const MoveKeys move{keys->pressed(KeyCode::KeyW), keys->pressed(KeyCode::KeyS),
                      keys->pressed(KeyCode::KeyA), keys->pressed(KeyCode::KeyD),
                      keys->pressed(KeyCode::KeyQ), keys->pressed(KeyCode::KeyE)};
  orbit_move(o, move, time->delta_secs());
  // The orbit has already been updated here, so without exactly one camera only the pose is
  // skipped. The transform is rebuilt whole from the orbit, which makes Orbit the place to change
  // the view.
  if (cams.count() != 1) return;
  for (auto cam : cams)
    cam.get_mut() = engine::Transform::from_translation(orbit_eye(o)).looking_at(o.focus);
}

// Labels copy the camera's rotation and so lie parallel to the screen. This is right only while
// subjects are spawned unrotated, since the label's rotation is relative to its parent. Excluding
// ViewerCam keeps the written transforms apart from the one being read.
void billboard_labels(
    engine::Query<const engine::Transform&, engine::With<ViewerCam>> cams,
    engine::Query<engine::Transform&, engine::With<ViewerLabel>, engine::Without<ViewerCam>>
        labels) {
  const engine::Transform* cam = cams.single();
  if (cam == nullptr) return;
  for (auto label : labels)
    if (label.read().rotation != cam->rotation) label->rotation = cam->rotation;
}

// The common way out for a failed start in run, the timed quit and the finished clip listing.
void viewer_exit(int code) {
  hard_exit(code);
}

void viewer_quit(engine::ResMut<ViewerRt> rt, engine::Res<engine::Time> time) {
  // A limit of zero or less means no timed quit, and the negated test treats NaN the same way.
  if (!(rt->cfg.quit_after > 0.0f)) return;
  rt->elapsed += time->delta_secs();
  if (rt->elapsed >= rt->cfg.quit_after) viewer_exit(0);
}

// Gives an empty string for a subject without clips, which list_and_quit still prints as a blank
// line.
std::string clip_names_line(const SubjectAnim& anim) {
  std::string line;
  for (const SubjectClip& c : anim.clips) {
    if (!line.empty()) line += ", ";
    line += c.name;
  }
  return line;
}

void list_and_quit(
    engine::ResMut<ViewerRt> rt,
    engine::Query<engine::Entity, const SubjectAnim&, engine::With<SubjectTag>> subjects,
    WiringQuery wiring) {
  // Waits until the runtime is settled and no entity is left in the wiring query, since clip names
  // read earlier could be incomplete.
  if (!rt->cfg.list || rt->listed || !rt->settled() || !wiring.is_empty()) return;
  rt->listed = true;
  // In spawn order, so the lines follow the subjects as given.
  std::vector<std::pair<engine::Entity, std::string>> lines;
  // A subject that has no SubjectAnim isn't matched by the query and gets no line.
  for (auto [e, anim] : subjects) lines.emplace_back(e, clip_names_line(anim));
  std::sort(lines.begin(), lines.end());
  for (const auto& [e, line] : lines) std::printf("%s\n", line.c_str());
  viewer_exit(0);
}

}  // namespace client::viewer
