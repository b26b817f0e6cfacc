/*
 * Debug view for checking how two-handed actors hold their weapons: it draws rig bones and weapon
 * shafts, can freeze all animation at a chosen time, and logs distances between hands, body and
 * shaft. The RigDebug resource ties the systems together: the environment or the keys set it, and
 * the freeze, attack, drawing and report systems act on it. Plain functions do the geometry and
 * the text, while the systems fetch entities and pass them in as BoneRecord and Shaft values.
 * Weapons are collected for the whole world, so a distance limit decides which shafts matter to an
 * actor.
 */
#include "client/world/rig_debug.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include <fmt/format.h>
#include <glm/geometric.hpp>

#include "client/core/env.hpp"
#include "client/core/text.hpp"
#include "client/world/walk_below.hpp"
#include "engine/log/log.hpp"

namespace client {

namespace {

constexpr engine::Color BONE_LEFT = engine::Color::srgb(0.35f, 0.85f, 1.0f);
constexpr engine::Color BONE_RIGHT = engine::Color::srgb(1.0f, 0.55f, 0.25f);
constexpr engine::Color BONE_OTHER = engine::Color::srgb(0.85f, 0.85f, 0.85f);
constexpr engine::Color GRIP_OK = engine::Color::srgb(0.3f, 1.0f, 0.4f);
constexpr engine::Color GRIP_OFF = engine::Color::srgb(1.0f, 0.15f, 0.15f);
constexpr engine::Color SHAFT = engine::Color::srgb(1.0f, 0.2f, 0.8f);
constexpr engine::Color HINT = engine::Color::srgb(1.0f, 0.9f, 0.4f);
constexpr float CROSS_HALF = 0.03f;
constexpr float SHAFT_HALF = 0.75f;
constexpr float SHAFT_SPHERE = 0.05f;
constexpr int SHAFT_SPHERE_SEGMENTS = 32;
constexpr int SEGMENT_SAMPLES = 32;

// A straight line between two bones, standing in for a limb or the trunk when its distance to a
// shaft is measured.
struct BodySegment {
  std::string_view name, from, to;
};
constexpr std::array<BodySegment, 3> BODY_SEGMENTS = {{
    {"arm_l", "shoulder_l", "hand_l"},
    {"arm_r", "shoulder_r", "hand_r"},
    {"torso", "hips", "neck"},
}};
constexpr std::array<std::string_view, 5> REPORTED_BONES = {"hips", "spine_pivot", "shoulder_l",
                                                            "shoulder_r", "neck"};

bool is_rig_bone(std::string_view name) {
  return std::find(RIG_BONES.begin(), RIG_BONES.end(), name) != RIG_BONES.end();
}

// Goes by the suffix of the bone at the child end, so the line from the neck to shoulder_l already
// has the left colour.
engine::Color bone_color(std::string_view child) {
  if (child.ends_with("_l")) return BONE_LEFT;
  if (child.ends_with("_r")) return BONE_RIGHT;
  return BONE_OTHER;
}

// Refills out with the rig bones below one actor. Records of the previous actor are dropped, so
// pointers from find_bone must not be kept across calls.
void collect_bones(engine::Entity actor, const engine::Query<const engine::Children&>& children,
                   const RigBoneQuery& bones, std::vector<engine::Entity>& stack,
                   std::vector<BoneRecord>& out) {
  out.clear();
  walk_below(children, actor, stack, [&](engine::Entity e) {
    const auto item = bones.get(e);
    if (!item) return false;
    const auto& [name, global, parent] = *item;
    if (is_rig_bone(name.str()))
      out.push_back(BoneRecord{name.str(), e, global.translation(),
                               parent ? std::optional(parent->get()) : std::nullopt});
    return false;
  });
}

// These are the shafts of all matching weapons, not those of one actor; users filter them by
// RIG_NEAR_SHAFT.
std::vector<Shaft> collect_shafts(const RigWeaponQuery& weapons) {
  std::vector<Shaft> out;
  for (const engine::GlobalTransform& g : weapons) out.push_back(shaft_world(g.matrix));
  return out;
}

std::string vec3_text(glm::vec3 v) {
  return fmt::format("({:.3f},{:.3f},{:.3f})", v.x, v.y, v.z);
}

// Names as a list literal: ["hips", "neck"], quotes and backslashes escaped.
std::string quoted_list(std::span<const std::string> names) {
  std::string out = "[";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += ", ";
    out += '"';
    for (const char c : names[i]) {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    out += '"';
  }
  out += ']';
  return out;
}

// Only raises a request on each two-handed actor; the flag is not cleared here.
void ask_attack(engine::Query<AnimCtl&, engine::With<TwoHanded>>& actors) {
  for (auto ctl : actors) ctl->attack_pending = true;
}

}  // namespace

// The mere presence of rigdbg turns the view on, and the text "freeze" anywhere in it also
// freezes. The pose time is read only in that case: "freeze" with "0.25" gives an enabled, frozen
// state at 0.25 s, and an unreadable time gives 0.
RigDebug rig_debug_from(const std::optional<std::string>& rigdbg,
                        const std::optional<std::string>& pose_t) {
  RigDebug dbg;
  if (!rigdbg) return dbg;
  dbg.enabled = true;
  dbg.frozen = rigdbg->find("freeze") != std::string::npos;
  // A time that is not finite would seek every clip to nowhere: it counts as unparsable.
  if (pose_t) dbg.pose_t = parse_float(*pose_t).value_or(0.0f);
  return dbg;
}

RigDebug rig_debug_from_env() {
  return rig_debug_from(env_var("QUORVEL_RIGDBG"), env_var("QUORVEL_POSE_T"));
}

RigKeys rig_keys(const engine::ButtonInput<engine::KeyCode>& keys) {
  using engine::KeyCode;
  RigKeys k;
  k.toggle = keys.just_pressed(KeyCode::F8);
  k.freeze = keys.just_pressed(KeyCode::F9);
  k.attack = keys.just_pressed(KeyCode::F10);
  k.back = keys.any_just_pressed({KeyCode::Comma, KeyCode::Minus});
  k.forward = keys.any_just_pressed({KeyCode::Period, KeyCode::Equal, KeyCode::NumpadAdd});
  return k;
}

// The toggle is handled first, so the other keys pressed in the same frame already see the new
// state. Switching off also unfreezes, which lets rig_debug_freeze resume the players, and returns
// an outcome without a hint, which makes the caller remove it.
RigKeyOutcome apply_rig_keys(RigDebug& dbg, const RigKeys& keys) {
  if (keys.toggle) {
    dbg.enabled = !dbg.enabled;
    if (!dbg.enabled) dbg.frozen = false;
  }
  if (!dbg.enabled) return {};
  if (keys.freeze) {
    dbg.frozen = !dbg.frozen;
    // Attacks are repeated only for a frozen pose, so unfreezing ends the repetition.
    if (!dbg.frozen) dbg.attack = false;
  }
  RigKeyOutcome out{.attack = keys.attack, .hint = true};
  // When frozen, an attack is also kept as a standing request for rig_debug_attack_env, and the
  // pose time returns to the start so that the swing can be stepped through from its beginning.
  if (keys.attack && dbg.frozen) {
    dbg.attack = true;
    dbg.pose_t = 0.0f;
  }
  if (dbg.frozen) {
    // Stepping works on a frozen pose only and stays between 0 and RIG_POSE_MAX_SECS.
    if (keys.back) dbg.pose_t = std::max(dbg.pose_t - RIG_STEP_SECS, 0.0f);
    if (keys.forward) dbg.pose_t = std::min(dbg.pose_t + RIG_STEP_SECS, RIG_POSE_MAX_SECS);
  }
  return out;
}

std::string rig_hint_text(const RigDebug& dbg) {
  return fmt::format("RIG DBG  t={:.3f}s{}   [F8] bones  [F9] freeze  [,/.] step  [F10] attack",
                     dbg.pose_t, dbg.frozen ? "  (FROZEN)" : "");
}

// Derives the shaft from a weapon's world matrix: its centre lies 0.05 below the origin on the
// local y axis. For the identity matrix the centre is y = -0.05, the start y = -0.8 and the end y
// = 0.7.
Shaft shaft_world(const glm::mat4& world) {
  const engine::GlobalTransform g(world);
  Shaft s;
  s.center = g.transform_point(glm::vec3(0.0f, -0.05f, 0.0f));
  // Only the rotation is used, so a scaled weapon does not stretch the direction or the shaft's
  // fixed length.
  const glm::vec3 up = g.compute_transform().rotation * glm::vec3(0.0f, 1.0f, 0.0f);
  const float len = glm::length(up);
  s.dir = len > 0.0f ? up / len : glm::vec3(0.0f, 1.0f, 0.0f);
  s.start = s.center - SHAFT_HALF * s.dir;
  s.end = s.center + SHAFT_HALF * s.dir;
  return s;
}

// Projects p onto the line and clamps to the ends. With a = (0,0,0), b = (2,0,0) and p = (3,1,0)
// the raw value is 6 / 4 = 1.5, which becomes t = 1 and the point b. A segment of no length yields
// a and t = 0 instead of dividing by zero.
SegmentPoint closest_on_segment(glm::vec3 p, glm::vec3 a, glm::vec3 b) {
  const glm::vec3 ab = b - a;
  const float len2 = glm::dot(ab, ab);
  const float t = len2 > 0.0f ? std::clamp(glm::dot(p - a, ab) / len2, 0.0f, 1.0f) : 0.0f;
  return {a + t * ab, t};
}

// Distance to the endless line through the shaft, and it relies on dir having unit length. For an
// upright shaft centred at the origin, (0.3, 2, 0) gives 0.3, although the shaft itself ends at y
// = 0.75; use closest_on_segment where the ends matter.
float axis_distance(glm::vec3 p, const Shaft& shaft) {
  const glm::vec3 v = p - shaft.center;
  return glm::length(v - glm::dot(v, shaft.dir) * shaft.dir);
}

// Tries 33 evenly spaced points, both ends included, so i = 8 means u = 0.25. The result is the
// smallest sampled distance and can lie slightly above the true minimum; on a tie the point nearer
// to a wins.
SegmentMin segment_min(glm::vec3 a, glm::vec3 b, const Shaft& shaft) {
  SegmentMin best{std::numeric_limits<float>::max(), 0.0f};
  for (int i = 0; i <= SEGMENT_SAMPLES; ++i) {
    const float u = static_cast<float>(i) / SEGMENT_SAMPLES;
    const glm::vec3 p = a + u * (b - a);
    const float d = glm::length(p - closest_on_segment(p, shaft.start, shaft.end).point);
    if (d < best.min) best = {d, u};
  }
  return best;
}

// The first match wins. The pointer leads into the caller's records and is valid only as long as
// they are unchanged.
const BoneRecord* find_bone(std::span<const BoneRecord> bones, std::string_view name) {
  for (const BoneRecord& b : bones)
    if (b.name == name) return &b;
  return nullptr;
}

void draw_actor_rig(engine::Gizmos& gizmos, std::span<const BoneRecord> bones, bool two_handed,
                    std::span<const Shaft> shafts) {
  for (const BoneRecord& b : bones) {
    if (!b.parent) continue;
    // A bone whose parent is not among the records, such as the topmost rig bone, gets no line,
    // only its cross.
    for (const BoneRecord& p : bones) {
      if (p.entity != *b.parent) continue;
      gizmos.line(p.pos, b.pos, bone_color(b.name));
      break;
    }
  }
  for (const BoneRecord& b : bones) {
    for (int axis = 0; axis < 3; ++axis) {
      glm::vec3 d(0.0f);
      d[axis] = CROSS_HALF;
      gizmos.line(b.pos - d, b.pos + d, BONE_OTHER);
    }
  }
  // The left hand is checked only for two-handed actors, as it is the hand that should reach the
  // shaft in addition to the right one.
  if (!two_handed) return;
  const BoneRecord* hand = find_bone(bones, "hand_l");
  if (hand == nullptr) return;
  for (const Shaft& s : shafts) {
    const glm::vec3 near = closest_on_segment(hand->pos, s.start, s.end).point;
    const float d = glm::length(hand->pos - near);
    // A shaft this far off most likely belongs to someone else, so no misleading grip line is
    // drawn to it.
    if (d > RIG_NEAR_SHAFT) continue;
    gizmos.line(hand->pos, near, d <= RIG_GRIP_OK ? GRIP_OK : GRIP_OFF);
  }
}

void draw_shaft(engine::Gizmos& gizmos, const Shaft& shaft) {
  gizmos.line(shaft.start, shaft.end, SHAFT);
  gizmos.sphere(shaft.end, SHAFT_SPHERE, SHAFT, SHAFT_SPHERE_SEGMENTS);
}

// Lets a report through when the frozen pose time differs from the last one reported, and
// otherwise on every RIG_REPORT_EVERY-th call, so an unchanged pose does not flood the log. The
// gate does not set last itself: rig_debug_report does so after real output, and until then each
// call with a frozen pose is due.
bool RigReportGate::due(const RigDebug& dbg) {
  if (!dbg.enabled || !dbg.frozen) return false;
  counter += 1;
  if (counter < RIG_REPORT_EVERY && last && *last == dbg.pose_t) return false;
  counter = 0;
  return true;
}

// Compares the clip's channels with the targets found on the rig. A channel whose id matches no
// target moves nothing there and is listed as an orphan: 20 channels with 18 matches are reported
// as 18 bound, 2 orphan.
std::vector<std::string> rig_binding_lines(
    const engine::AnimationClip* clip, const std::unordered_set<engine::AnimationTargetId>& targets,
    std::span<const std::string> target_names) {
  if (clip == nullptr) return {"[rigdbg] BIND idle_2h: clip asset NOT loaded"};
  // Orphans are held back because the summary line comes first and needs the finished count.
  std::vector<std::string> orphans;
  std::size_t bound = 0;
  for (const auto& [id, curves] : clip->curves()) {
    if (targets.count(id) != 0) {
      ++bound;
    } else {
      orphans.push_back("[rigdbg]   orphan target " + id.debug_string());
    }
  }
  const std::size_t channels = clip->curves().size();
  std::vector<std::string> out;
  out.push_back(fmt::format("[rigdbg] BIND idle_2h: {} channels, {} bound, {} orphan", channels,
                            bound, channels - bound));
  for (auto& o : orphans) out.push_back(std::move(o));
  out.push_back("[rigdbg]   rig targets: " + quoted_list(target_names));
  return out;
}

// Returns nothing unless both hands were found; rig_debug_report takes an empty result to mean
// that this pose has not been reported yet.
std::vector<std::string> rig_geometry_lines(float pose_t, std::span<const BoneRecord> bones,
                                            std::span<const Shaft> shafts) {
  const BoneRecord* hand_l = find_bone(bones, "hand_l");
  const BoneRecord* hand_r = find_bone(bones, "hand_r");
  if (hand_l == nullptr || hand_r == nullptr) return {};
  std::vector<std::string> out;
  out.push_back(fmt::format("[rigdbg] t={:.3f} hand_l={} hand_r={}", pose_t, vec3_text(hand_l->pos),
                            vec3_text(hand_r->pos)));
  for (const std::string_view name : REPORTED_BONES)
    if (const BoneRecord* b = find_bone(bones, name))
      out.push_back(fmt::format("[rigdbg]   {}={}", name, vec3_text(b->pos)));
  for (const Shaft& s : shafts) {
    const glm::vec3 near = closest_on_segment(hand_l->pos, s.start, s.end).point;
    // Nearness is judged against the shaft with its ends, whereas the hand distances printed below
    // are to its endless axis, so a hand beyond the tip can still show a small value.
    if (glm::length(hand_l->pos - near) > RIG_NEAR_SHAFT) continue;
    out.push_back(
        fmt::format("[rigdbg]   shaft c={} dir={}", vec3_text(s.center), vec3_text(s.dir)));
    out.push_back(fmt::format("[rigdbg]   hand_l->shaft={:.3f}  hand_r->shaft={:.3f}",
                              axis_distance(hand_l->pos, s), axis_distance(hand_r->pos, s)));
    for (const BodySegment& seg : BODY_SEGMENTS) {
      const BoneRecord* a = find_bone(bones, seg.from);
      const BoneRecord* b = find_bone(bones, seg.to);
      // A rig without one of the two bones simply lacks this line; the other segments are still
      // reported.
      if (a == nullptr || b == nullptr) continue;
      const SegmentMin m = segment_min(a->pos, b->pos, s);
      out.push_back(fmt::format("[rigdbg]   seg {}: min={:.3f} at t={:.2f}", seg.name, m.min, m.u));
    }
  }
  return out;
}

// Leaves the keys alone while something else, such as a text field, has captured the keyboard.
// Otherwise it applies them to a copy of the state, then keeps the on-screen hint in step with
// whether the view is on.
void rig_debug_input(engine::Commands commands,
                     engine::Res<engine::ButtonInput<engine::KeyCode>> keys,
                     std::optional<engine::Res<KeyboardCaptured>> captured,
                     engine::ResMut<RigDebug> dbg,
                     engine::Query<engine::Entity, engine::With<RigDebugHint>> hints,
                     engine::Query<AnimCtl&, engine::With<TwoHanded>> two_handed) {
  if (captured && (*captured)->captured) return;
  const RigKeys pressed = rig_keys(*keys);
  RigDebug next = *dbg;
  const RigKeyOutcome out = apply_rig_keys(next, pressed);
  // Writing only on a real difference keeps the resource from counting as changed every frame.
  if (next.pose_t != dbg->pose_t || next.enabled != dbg->enabled || next.frozen != dbg->frozen ||
      next.attack != dbg->attack)
    *dbg = next;
  if (!out.hint) {
    for (const engine::Entity e : hints) commands.entity(e).despawn();
    return;
  }
  if (out.attack) ask_attack(two_handed);
  // At most one hint is spawned at a time. It starts blank, and rig_debug_hint fills in the text.
  if (hints.is_empty()) {
    engine::Node node;
    node.position_type = engine::PositionType::Absolute;
    node.left = engine::Val::percent(38.0f);
    node.top = engine::Val::px(10.0f);
    commands.spawn(RigDebugHint{}, std::move(node), engine::Text{"", 13.0f, HINT},
                   engine::PointerIgnore{});
  }
}

void rig_debug_hint(engine::Res<RigDebug> dbg,
                    engine::Query<engine::Text&, engine::With<RigDebugHint>> hints) {
  if (!dbg->enabled) return;
  const std::string text = rig_hint_text(*dbg);
  // The text is read first and written only if it differs, so an unchanged hint is not marked as
  // changed.
  for (auto t : hints)
    if (t.read().text != text) t->text = text;
}

// Pauses and seeks the playing animations again each frame while frozen, so clips started
// meanwhile are held too and a stepped pose time takes effect. The paused flag remembers that
// players were stopped, so they are resumed once after unfreezing or switching off, and not on
// every later frame.
void rig_debug_freeze(engine::ResMut<RigDebug> dbg,
                      engine::Query<engine::AnimationPlayer&> players) {
  if (dbg->enabled && dbg->frozen) {
    for (auto player : players) {
      for (auto& [node, anim] : player->playing_animations_mut()) {
        anim.pause();
        anim.seek_to(dbg->pose_t);
      }
    }
    if (!dbg->paused) dbg->paused = true;
  } else if (dbg->paused) {
    for (auto player : players) player->resume_all();
    dbg->paused = false;
  }
}

// Repeats the attack request at a fixed interval while frozen, either because F10 asked for it or
// because the environment variable is set. The next time counts from now, so a long frame does not
// cause a burst of catch-up requests.
void rig_debug_attack_env(engine::Res<RigDebug> dbg, engine::Res<engine::Time> time,
                          engine::Query<AnimCtl&, engine::With<TwoHanded>> two_handed,
                          engine::Local<float> next) {
  if (!dbg->enabled || !dbg->frozen) return;
  if (!dbg->attack && !env_var("QUORVEL_ATTACK")) return;
  const float now = time->elapsed_secs();
  if (now < *next) return;
  *next = now + RIG_ATTACK_EVERY_SECS;
  ask_attack(two_handed);
}

void rig_debug_draw(engine::Res<RigDebug> dbg, std::optional<engine::ResMut<engine::Gizmos>> gizmos,
                    RigActorQuery actors, engine::Query<const engine::Children&> children,
                    RigBoneQuery bones, RigWeaponQuery weapons) {
  if (!dbg->enabled || !gizmos) return;
  engine::Gizmos& g = **gizmos;
  // Collected once for all actors; each actor's drawing then picks the shafts near its hand.
  const std::vector<Shaft> shafts = collect_shafts(weapons);
  std::vector<engine::Entity> stack;
  std::vector<BoneRecord> records;
  for (auto [actor, two_handed] : actors) {
    collect_bones(actor, children, bones, stack, records);
    draw_actor_rig(g, records, two_handed, shafts);
  }
  for (const Shaft& s : shafts) draw_shaft(g, s);
}

// Logs the clip binding and the geometry for each actor, but only when the gate says a report is
// due.
void rig_debug_report(engine::Res<RigDebug> dbg, RigReportParams world,
                      engine::Local<RigReportGate> gate) {
  if (!gate->due(*dbg)) return;
  const std::vector<Shaft> shafts = collect_shafts(world.weapons);
  std::vector<engine::Entity> stack;
  std::vector<BoneRecord> records;
  bool reported = false;
  for (auto [actor, clips] : world.actors) {
    collect_bones(actor, world.children, world.bones, stack, records);
    // Binding is checked only for actors with a two-handed idle clip. The ids and names are
    // gathered in the same walk, and a nameless target shows up in the list as an empty string.
    if (clips.idle_2h().valid()) {
      std::unordered_set<engine::AnimationTargetId> ids;
      std::vector<std::string> names;
      walk_below(world.children, actor, stack, [&](engine::Entity e) {
        if (const auto item = world.targets.get(e)) {
          const auto& [target, name] = *item;
          ids.insert(target.id);
          names.push_back(name ? name->str() : std::string());
        }
        return false;
      });
      const engine::AnimationClip* clip =
          world.clips ? (*world.clips)->get(clips.idle_2h()) : nullptr;
      for (const std::string& line : rig_binding_lines(clip, ids, names))
        engine::log::info("{}", line);
    }
    const std::vector<std::string> lines = rig_geometry_lines(dbg->pose_t, records, shafts);
    if (!lines.empty()) reported = true;
    for (const std::string& line : lines) engine::log::info("{}", line);
  }
  // Recorded only if some actor produced geometry, so while the hands are still missing the report
  // is tried again on the next frame and not held back by the gate.
  if (reported) gate->last = dbg->pose_t;
}

}  // namespace client
