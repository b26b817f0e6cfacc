/*
 * Renders a separate copy of the player's character into an image, with its own camera and light,
 * for the nodes marked PaperdollImage. The stage system builds this rig when the player window
 * opens and takes it down when it closes; the equipment and image systems bring later gear and the
 * picture to where they are shown. The drag system turns pointer input into yaw, height and
 * distance, from which the stage system poses the camera on its next run. The image handle in the
 * shared stage doubles as the sign that the rig exists.
 */
#include "client/hud/paperdoll.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "client/world/looks.hpp"
#include "client/world/scene.hpp"
#include "client/world/stage_light.hpp"
#include "engine/gltf/scene.hpp"
#include "engine/render/components.hpp"

namespace client {
namespace {

constexpr glm::vec3 LIGHT_OFFSET{4.0f, 8.0f, 6.0f};
constexpr float MODEL_SCALE = 1.14f;
constexpr float AIM_BASE = 0.95f;
constexpr float EYE_RISE = 0.22f;
constexpr float YAW_PER_PIXEL = 0.02f;
constexpr float HEIGHT_PER_PIXEL = 0.005f;
constexpr float ZOOM_PER_STEP = 0.2f;

// Eye and aim both rise with the height, so a change of height slides the camera without tilting
// it. The eye sits 0.22 higher per unit of distance, so zooming keeps the viewing angle too.
engine::Transform camera_pose(const PaperdollStage& s) {
  return engine::Transform::from_translation(paperdoll_eye(s.yaw, s.distance, s.height))
      .looking_at(paperdoll_aim(s.height), {0.0f, 1.0f, 0.0f});
}

// Call this with s.image empty: a second call would overwrite the light and camera ids while their
// entities live on. The model is built separately, because it can change while the rig stays.
void build_rig(engine::Commands& commands, engine::Assets<engine::Image>& images,
               PaperdollStage& s) {
  s.light = commands
                .spawn(PaperdollEntity{}, GameEntity{}, stage_light(),
                       engine::Transform::from_translation(PAPERDOLL_ORIGIN + LIGHT_OFFSET))
                .id();

  engine::Image target = engine::Image::new_render_target(PAPERDOLL_IMAGE_W, PAPERDOLL_IMAGE_H);
  target.srgb = true;
  const auto image = images.add(std::move(target));
  s.image = image;

  engine::Camera3d camera;
  camera.target = image;
  camera.order = -1;
  camera.is_active = true;
  camera.clear_color = STAGE_CLEAR;
  s.camera = commands.spawn(PaperdollEntity{}, GameEntity{}, camera, camera_pose(s)).id();
}

// Replaces the model whole, then records the class, look and equipment it was made from. The two
// systems below compare against these records to decide whether the model is still up to date.
void build_model(engine::Commands& commands, const WorldAssets& assets, PaperdollStage& s,
                 const std::string& class_name, const quorvel::CharLook& look,
                 const quorvel::EquipmentMap& equipment) {
  if (s.model) commands.entity(*s.model).despawn();
  const auto [scene, clips] = assets.hero_for(class_name, look.body);
  engine::Transform t = engine::Transform::from_translation(PAPERDOLL_ORIGIN);
  t.scale = glm::vec3(MODEL_SCALE);
  s.model = commands
                .spawn(PaperdollEntity{}, GameEntity{}, engine::SceneRoot{scene}, GearAttach{},
                       Look::from(look), PreviewEquipment{equipment}, AnimClips{clips}, AnimCtl{},
                       Moving{}, t, engine::Visibility::Inherited)
                .id();
  s.class_name = class_name;
  s.look = look;
  s.equipment = equipment;
}

// Yaw, height and distance are left alone, so the window opens again with the same view. Each id
// is emptied after its despawn, so none is left pointing at a dead entity.
void take_down(engine::Commands& commands, PaperdollStage& s) {
  for (auto* e : {&s.camera, &s.model, &s.light}) {
    if (*e) commands.entity(**e).despawn();
    e->reset();
  }
  // The target goes with its last holder: this handle, the camera and the window's image node.
  s.image.reset();
  s.equipment.reset();
}

void track(DollDrag& drag, std::optional<glm::vec2> pos, PaperdollStage& s, bool turns) {
  if (pos && drag.on) {
    const glm::vec2 d = *pos - drag.last;
    if (turns) s.yaw += YAW_PER_PIXEL * d.x;
    s.height =
        std::clamp(s.height - HEIGHT_PER_PIXEL * d.y, PAPERDOLL_MIN_HEIGHT, PAPERDOLL_MAX_HEIGHT);
  }
  drag.on = pos.has_value();
  if (pos) drag.last = *pos;
}

}  // namespace

glm::vec3 paperdoll_eye(float yaw, float distance, float height) {
  return {PAPERDOLL_ORIGIN.x + distance * std::sin(yaw), height + AIM_BASE + EYE_RISE * distance,
          PAPERDOLL_ORIGIN.z + distance * std::cos(yaw)};
}

glm::vec3 paperdoll_aim(float height) {
  return {PAPERDOLL_ORIGIN.x, height + AIM_BASE, PAPERDOLL_ORIGIN.z};
}

void paperdoll_drag_step(PaperdollStage& s, const DollPointer& in) {
  if (!s.image) return;

  // The press has to begin on the picture, but once the track is on, the held button alone keeps
  // it going. The left button turns and slides the view; the right one just slides it.
  if (in.left_down && (in.pressed || s.left_drag.on))
    track(s.left_drag, in.pos, s, true);
  else
    s.left_drag.on = false;

  // The toolkit presses nodes for the left button only, so a right press on the hovered picture
  // starts this track; it then runs while the button stays down, wherever the pointer goes.
  if (in.right_down && (s.right_drag.on || (in.right_just_down && in.pointed)))
    track(s.right_drag, in.pos, s, false);
  else
    s.right_drag.on = false;

  // Zooming needs the pointer on the picture, unlike the drags above, which may leave it.
  if (!in.pointed) return;
  for (const float y : in.wheel)
    s.distance =
        std::clamp(s.distance - ZOOM_PER_STEP * y, PAPERDOLL_MIN_DISTANCE, PAPERDOLL_MAX_DISTANCE);
}

// Falls back to a Warrior with the stage's default look while the snapshot lacks the player's own
// character, so there is a model to show at once.
std::pair<std::string, quorvel::CharLook> paperdoll_subject(const Session& session,
                                                            const quorvel::WorldSnapshot& snap) {
  if (auto it = snap.characters.find(session.char_key()); it != snap.characters.end())
    return {it->second.class_name.str(), it->second.look};
  return {"Warrior", PaperdollStage{}.look};
}

void paperdoll_stage_system(
    engine::Commands commands, PaperdollStageRes in, engine::ResMut<PaperdollStage> stage,
    engine::Query<engine::Transform&, engine::With<PaperdollEntity>> transforms) {
  const PaperdollStage& now = stage.read();
  // The image store is written only when the rig is built: a write marks it changed, and a
  // changed store makes the UI paint again.
  if (in.flags->player_open && in.assets && in.images) {
    PaperdollStage& s = *stage;
    // The rig comes first: its image handle is what the other systems test before they do any
    // work.
    if (!s.image) build_rig(commands, **in.images, s);
    auto [class_name, look] = paperdoll_subject(*in.session, in.world->snapshot);
    // A change of gear alone does not rebuild the model; paperdoll_equip_system passes that to the
    // existing one.
    if (!s.model || class_name != s.class_name || !same_look(look, s.look))
      build_model(commands, **in.assets, s, class_name, look, in.player->equipment);
    // A camera spawned in this run is not in the query yet, but build_rig has already given it the
    // right pose.
    if (s.camera)
      if (auto t = transforms.get(*s.camera)) {
        const engine::Transform want = camera_pose(s);
        const engine::Transform& have = t->read();
        // Written on a real difference, so a still camera does not count as changed each frame.
        if (have.translation != want.translation || have.rotation != want.rotation) **t = want;
      }
  } else if (!in.flags->player_open && now.image) {
    // The test on the image lets this run once per closing. A window that is open while the assets
    // are missing reaches neither branch.
    take_down(commands, *stage);
  }
}

void paperdoll_equip_system(
    engine::Res<PlayerData> player, engine::ResMut<PaperdollStage> stage,
    engine::Query<PreviewEquipment&, engine::With<PaperdollEntity>> models) {
  const PaperdollStage& s = stage.read();
  if (!s.model) return;
  const quorvel::EquipmentMap& want = player->equipment;
  // build_model records the equipment it used, so a fresh model passes here without a second
  // write.
  if (s.equipment && *s.equipment == want) return;
  auto preview = models.get(*s.model);
  if (!preview) return;  // spawned this frame; tried again next frame
  (*preview)->items = want;
  // Recorded after the model has its items. Were it set before the lookup above, a failed lookup
  // would look finished and the retry would not happen.
  stage->equipment = want;
}

// Compares on every run, so a window node made after the rig, or a rig made anew, still gets the
// current picture.
void paperdoll_image_system(engine::Res<PaperdollStage> stage,
                            engine::Query<engine::ImageNode&, engine::With<PaperdollImage>> nodes) {
  if (!stage->image) return;
  for (auto node : nodes)
    if (node.read().image != *stage->image) node->image = *stage->image;
}

void paperdoll_drag_system(
    engine::ResMut<PaperdollStage> stage,
    engine::Query<const engine::Interaction&, engine::With<PaperdollImage>> nodes,
    std::optional<engine::Res<engine::CursorPosition>> cursor,
    engine::Res<engine::ButtonInput<engine::MouseButton>> buttons,
    engine::MessageReader<engine::MouseWheel> wheel) {
  std::vector<float> amounts;
  // Read every frame, so messages that arrive while the doll is not pointed at are dropped.
  for (const engine::MouseWheel& m : wheel.read()) amounts.push_back(m.y);
  if (!stage.read().image) return;

  DollPointer in;
  if (cursor) in.pos = (*cursor)->position;
  for (const engine::Interaction& i : nodes) {
    // Pressed differs from None too, so a pressed picture also counts as pointed at.
    if (i != engine::Interaction::None) in.pointed = true;
    if (i == engine::Interaction::Pressed) in.pressed = true;
  }
  in.left_down = buttons->pressed(engine::MouseButton::Left);
  in.right_down = buttons->pressed(engine::MouseButton::Right);
  in.right_just_down = buttons->just_pressed(engine::MouseButton::Right);
  in.wheel = amounts;

  // Worked on a copy: the stage is written only when the view or a track changed.
  PaperdollStage s = stage.read();
  paperdoll_drag_step(s, in);
  const PaperdollStage& old = stage.read();
  if (s.yaw != old.yaw || s.height != old.height || s.distance != old.distance ||
      s.left_drag.on != old.left_drag.on || s.left_drag.last != old.left_drag.last ||
      s.right_drag.on != old.right_drag.on || s.right_drag.last != old.right_drag.last) {
    stage->yaw = s.yaw;
    stage->height = s.height;
    stage->distance = s.distance;
    stage->left_drag = s.left_drag;
    stage->right_drag = s.right_drag;
  }
}

}  // namespace client
