/*
 * Turns combat messages into short-lived visuals: a flat arc that sweeps past the attacker's
 * target, and a number that rises and fades as UI text. Startup builds one arc mesh that the
 * swings share, while each swing gets a material of its own. While the game state is active,
 * spawn_fx creates entities from messages and update_fx counts them down, animates them and
 * despawns them at zero. The helpers between them work on plain values, so angles, texts and
 * placements depend only on their arguments.
 */
#include "client/world/effects.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "client/core/outside_data.hpp"
#include "client/core/state.hpp"
#include "client/world/camera.hpp"
#include "client/world/scene.hpp"
#include "engine/asset/mesh_instance.hpp"
#include "quorvel/island.hpp"

namespace client {
namespace {

// 24 steps across twice ARC_HALF_DEG make segments of 5 degrees, with 50 vertices and 144 indices
// in total.
constexpr std::uint32_t ARC_STEPS = 24;
constexpr float ARC_INNER = 0.7f;
constexpr float ARC_OUTER = 1.6f;
constexpr float ARC_HALF_DEG = 60.0f;

constexpr engine::Color DAMAGE_WHITE = engine::Color::srgb(1.0f, 1.0f, 1.0f);
constexpr engine::Color HEAL_GREEN = engine::Color::srgb(0.2f, 0.9f, 0.2f);
constexpr engine::Color XP_VIOLET = engine::Color::srgb(0.8f, 0.3f, 1.0f);

float deg(float d) {
  return d * std::numbers::pi_v<float> / 180.0f;
}

// The plane's second coordinate becomes world z; world y is the terrain height there plus the
// lift.
glm::vec3 above_ground(quorvel::Vec2 p, float lift) {
  return {p.x, quorvel::ground_height(p.x, p.y) + lift, p.y};
}

std::string decimal(std::int64_t v) {
  return std::to_string(v);
}

// An effect needs ground under every position it is drawn at; a report from the server without it
// is dropped whole.
bool positions_usable(const FxEvent& event) {
  const auto usable = [](quorvel::Vec2 p) { return server_ground_point(p.x, p.y).has_value(); };
  if (const auto* a = std::get_if<FxEvent::Attack>(&event.value))
    return usable(a->attacker_pos) && usable(a->target_pos);
  if (const auto* h = std::get_if<FxEvent::Heal>(&event.value)) return usable(h->target_pos);
  // std::get throws on any other alternative, so a new kind of event needs its own branch above
  // this line.
  return usable(std::get<FxEvent::Xp>(event.value).target_pos);
}

}  // namespace

// Builds a ring sector in the xz plane, centred on +x so that a rotation about y alone can aim it.
// Inner vertices get even indices and outer ones odd, which the index loop relies on.
engine::Mesh swing_arc_mesh() {
  std::vector<glm::vec3> positions;
  for (std::uint32_t i = 0; i <= ARC_STEPS; ++i) {
    // Step 0 lies at -60 degrees, step 12 at 0 and step 24 at +60; the inclusive loop supplies the
    // closing pair.
    const double theta = (static_cast<double>(i) / ARC_STEPS * 2.0 * ARC_HALF_DEG - ARC_HALF_DEG) *
                         std::numbers::pi / 180.0;
    const float c = static_cast<float>(std::cos(theta));
    const float s = static_cast<float>(std::sin(theta));
    positions.emplace_back(ARC_INNER * c, 0.0f, ARC_INNER * s);
    positions.emplace_back(ARC_OUTER * c, 0.0f, ARC_OUTER * s);
  }
  std::vector<std::uint32_t> indices;
  for (std::uint32_t i = 0; i < ARC_STEPS; ++i) {
    // First vertex of this segment: segment 1 starts at 2 and makes the triangles 2, 4, 3 and 3,
    // 4, 5.
    const std::uint32_t v = 2 * i;
    // Counter-clockwise seen from above, so the front faces point up with the normals.
    indices.insert(indices.end(), {v, v + 2, v + 1, v + 1, v + 2, v + 3});
  }
  // Taken before the vector is moved away, because normals and colors must match the vertex count.
  const std::size_t n = positions.size();
  engine::Mesh m;
  m.set_positions(std::move(positions))
      .set_normals(std::vector<glm::vec3>(n, glm::vec3(0.0f, 1.0f, 0.0f)))
      .set_colors(std::vector<glm::vec4>(n, glm::vec4(1.0f)))
      .set_indices(std::move(indices));
  return m;
}

engine::StandardMaterial swing_material() {
  engine::StandardMaterial m;
  m.base_color = SWING_COLOR;
  m.base_color.a = SWING_ALPHA;
  m.unlit = true;
  // Blending makes the alpha that update_fx lowers visible as a fade.
  m.alpha_mode = engine::AlphaMode::blend();
  m.cull_mode = engine::CullMode::Back;
  return m;
}

// Radians from the +x axis; a target straight along +y gives pi/2, and two equal positions give 0.
float attack_angle(glm::vec2 attacker, glm::vec2 target) {
  return std::atan2(target.y - attacker.y, target.x - attacker.x);
}

glm::quat swing_rotation(float angle, float p) {
  const float sweep = deg(p * 2.0f * ARC_HALF_DEG - ARC_HALF_DEG);
  return glm::angleAxis(-(angle + sweep), glm::vec3(0.0f, 1.0f, 0.0f));
}

std::optional<NumberSpec> number_for(const FxEvent& event) {
  if (const auto* a = std::get_if<FxEvent::Attack>(&event.value)) {
    // A hit without damage shows no number, though spawn_fx has already spawned its swing by then.
    if (a->damage <= 0) return std::nullopt;
    return NumberSpec{decimal(a->damage), DAMAGE_WHITE, 20.0f, above_ground(a->target_pos, 1.6f)};
  }
  if (const auto* h = std::get_if<FxEvent::Heal>(&event.value))
    return NumberSpec{"+" + decimal(h->amount), HEAL_GREEN, 18.0f,
                      above_ground(h->target_pos, 1.6f)};
  const auto& x = std::get<FxEvent::Xp>(event.value);
  return NumberSpec{"+" + decimal(x.amount) + " XP", XP_VIOLET, 18.0f,
                    above_ground(x.target_pos, 2.0f)};
}

// Anything above one second remaining counts as one, so a number stands still at full alpha until
// its last second. With 0.25 left, t is 0.75: it has risen three quarters of NUMBER_RISE and its
// alpha is 0.25.
std::optional<NumberPlacement> place_number(const engine::CameraView& camera, glm::vec3 pos,
                                            float remaining) {
  const float t = 1.0f - std::clamp(remaining, 0.0f, 1.0f);
  const auto p = engine::world_to_viewport(camera, pos + glm::vec3(0.0f, NUMBER_RISE * t, 0.0f));
  if (!p) return std::nullopt;
  return NumberPlacement{*p / WORLD_UI_SCALE, 1.0f - t};
}

void init_effects(engine::Commands commands, engine::ResMut<engine::Assets<engine::Mesh>> meshes) {
  commands.insert_resource(SwingMesh{meshes->add(swing_arc_mesh())});
}

void spawn_fx(engine::Commands commands, engine::MessageReader<FxEvent> events,
              std::optional<engine::Res<SwingMesh>> mesh,
              engine::ResMut<engine::Assets<engine::StandardMaterial>> materials) {
  // Until the arc exists the messages stay unread.
  if (!mesh) return;
  for (const FxEvent& ev : events.read()) {
    if (!positions_usable(ev)) {
      report_outside_data("server effect refused", "a position without ground under it");
      continue;
    }
    if (const auto* a = std::get_if<FxEvent::Attack>(&ev.value)) {
      const float angle =
          attack_angle({a->attacker_pos.x, a->attacker_pos.y}, {a->target_pos.x, a->target_pos.y});
      engine::Transform t =
          engine::Transform::from_translation(above_ground(a->attacker_pos, SWING_HEIGHT));
      t.rotation = glm::angleAxis(-angle, glm::vec3(0.0f, 1.0f, 0.0f));
      // The material is added per swing because update_fx writes the fade through its handle; a
      // shared one would fade all swings together.
      commands.spawn(GameEntity{}, SwordSwing{SWING_SECS, angle}, engine::Mesh3d{(*mesh)->mesh},
                     engine::MeshMaterial3d{materials->add(swing_material())}, t,
                     engine::Visibility::Inherited);
    }
    const auto spec = number_for(ev);
    if (!spec) continue;
    engine::Node node;
    node.position_type = engine::PositionType::Absolute;
    // Off screen until its first placement, so it never shows at the corner.
    node.left = engine::Val::px(OFF_SCREEN);
    node.top = engine::Val::px(0.0f);
    commands.spawn(GameEntity{}, FloatingNumber{spec->start, NUMBER_SECS}, std::move(node),
                   engine::Text{spec->text, spec->font_size, spec->color}, engine::PointerIgnore{});
  }
}

void update_fx(
    engine::Commands commands, engine::Res<engine::Time> time,
    engine::ResMut<engine::Assets<engine::StandardMaterial>> materials,
    engine::Query<engine::Entity, SwordSwing&, engine::Transform&, const engine::MeshMaterial3d&>
        swings,
    engine::Query<engine::Entity, FloatingNumber&, engine::Node&, engine::Text&> numbers,
    CameraQuery cameras, std::optional<engine::Res<engine::PrimaryWindow>> window,
    std::optional<engine::Res<engine::UiViewport>> viewport) {
  const float dt = time->delta_secs();
  for (auto [e, swing, t, mat] : swings) {
    swing->remaining -= dt;
    // Expired swings leave before any pose or alpha is computed for them.
    if (swing->remaining <= 0.0f) {
      commands.entity(e).despawn();
      continue;
    }
    const float p = 1.0f - std::clamp(swing->remaining / SWING_SECS, 0.0f, 1.0f);
    t->rotation = swing_rotation(swing->angle, p);
    if (engine::StandardMaterial* m = materials->get_mut(mat.material))
      m->base_color.a = SWING_ALPHA * (1.0f - p);
  }

  // Numbers wait, unchanged, until there is exactly one game camera.
  if (cameras.count() != 1) return;
  // The count check above is what makes this dereference valid.
  const auto [camera, global] = *cameras.single();
  glm::vec2 size{0.0f};
  // The window's logical size comes first and UiViewport stands in without a window; with neither,
  // the size stays zero.
  if (window && (*window)->window) {
    const glm::uvec2 s = (*window)->window->logical_size();
    size = {static_cast<float>(s.x), static_cast<float>(s.y)};
  } else if (viewport) {
    size = (*viewport)->size;
  }
  const engine::CameraView view = engine::camera_view(camera, global.matrix, size);
  for (auto [e, number, node, text] : numbers) {
    number->remaining -= dt;
    if (number->remaining <= 0.0f) {
      commands.entity(e).despawn();
      continue;
    }
    if (const auto placed = place_number(view, number->pos, number->remaining)) {
      node->left = engine::Val::px(placed->left_top.x);
      node->top = engine::Val::px(placed->left_top.y);
      text->color.a = placed->alpha;
    } else {
      // A number that cannot be projected is parked off screen but keeps counting down, and
      // returns if a later frame can place it.
      node->left = engine::Val::px(OFF_SCREEN);
    }
  }
}

void EffectsPlugin::build(engine::App& app) {
  app.add_message<FxEvent>();
  app.add_systems(engine::Startup, engine::system(init_effects));
  // Outside AppState::Game neither system runs, so the countdowns stop as well.
  app.add_systems(engine::Update,
                  engine::systems(spawn_fx, update_fx).run_if(engine::in_state(AppState::Game)));
}

}  // namespace client
