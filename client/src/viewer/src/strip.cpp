// Strips of screenshots, automatic framing and the gear report.

#include <algorithm>
#include <cmath>
#include <map>
#include <system_error>

#include <fmt/format.h>
#include <glm/trigonometric.hpp>

#include "client/core/env.hpp"
#include "client/core/numeric.hpp"
#include "client/viewer/systems.hpp"
#include "client/world/walk_below.hpp"
#include "engine/log/log.hpp"

namespace client::viewer {

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t SHOT_LEAD_FRAMES = 3;   // set-up, then two frames of the resumed clips
constexpr std::uint32_t SHOT_TRAIL_FRAMES = 2;  // after the request, before the next shot
// Lower bound for the strip's clip length, used as it is when no subject has a loaded clip of
// usable length.
constexpr float MIN_CLIP_SECS = 0.001f;

// Calls fn on each animation playing on each subject's player; subjects whose player is not found
// are passed over.
void for_each_animation(engine::Query<engine::AnimationPlayer&>& players,
                        engine::Query<const SubjectAnim&, engine::With<SubjectTag>>& subjects,
                        const auto& fn) {
  for (const SubjectAnim& anim : subjects)
    if (auto pl = players.get(anim.player))
      for (auto& [node, a] : pl->get_mut().playing_animations_mut()) fn(a);
}

std::string vec_text(glm::vec3 v) {
  return fmt::format("({:.3f}, {:.3f}, {:.3f})", v.x, v.y, v.z);
}

}  // namespace

std::string yaw_suffix(std::optional<float> yaw) {
  if (!yaw) return "";
  // Tenths of a degree, so yaws a tenth apart never share a file.
  const std::int32_t tenths = round_i32(*yaw * 10.0f);
  const std::int32_t whole = tenths / 10, rest = std::abs(tenths % 10);
  if (rest == 0) return fmt::format("_yaw{}", whole);
  // Integer division cuts toward zero, so -0.5 has tenths -5 but whole 0 and would lose its sign;
  // the minus is added by hand for that case. For -12.5, whole is -12 and carries the sign itself.
  return fmt::format("_yaw{}{}.{}", tenths < 0 && whole == 0 ? "-" : "", whole, rest);
}

// Plans one shot for each pair of yaw and time, all times of a yaw before the next yaw. Without
// yaws a single pass with no yaw leaves the camera's angle alone. A fixed time takes precedence
// over frames and is capped at the clip's length.
std::vector<ShotSpec> plan_shots(const StripCfg& cfg, float clip_len) {
  std::vector<std::optional<float>> yaws;
  for (const float y : cfg.yaws) yaws.emplace_back(y);
  if (yaws.empty()) yaws.emplace_back(std::nullopt);
  std::vector<float> times;
  if (cfg.time) {
    // One frame is handled apart because the spread below divides by frames - 1.
    times.push_back(std::min(*cfg.time, clip_len));
  } else if (cfg.frames == 1) {
    times.push_back(0.0f);
  } else {
    // Includes both ends of the clip: five frames over 2 seconds fall at 0, 0.5, 1, 1.5 and 2.
    for (std::uint32_t i = 0; i < cfg.frames; ++i)
      times.push_back(static_cast<float>(i) * clip_len / static_cast<float>(cfg.frames - 1));
  }
  std::vector<ShotSpec> out;
  std::map<std::string, int> used;
  for (const auto& yaw : yaws) {
    std::string suffix = yaw_suffix(yaw);
    // Yaws that round to the same suffix would overwrite each other's files, so repeats are
    // numbered: 90,90 gives "_yaw90" and "_yaw90_2".
    if (const int n = ++used[suffix]; n > 1) suffix += "_" + std::to_string(n);
    for (std::size_t k = 0; k < times.size(); ++k)
      out.push_back({cfg.dir / fmt::format("shot{}_f{:03}.png", suffix, k), yaw, times[k]});
  }
  return out;
}

// Counts a shot only if a successful result names its path and the file is there as well.
std::size_t shots_on_disk(std::span<const ShotSpec> shots,
                          std::span<const engine::ScreenshotResult> results) {
  std::size_t n = 0;
  for (const ShotSpec& s : shots) {
    const bool written = std::any_of(results.begin(), results.end(), [&](const auto& r) {
      return r.ok && fs::path(r.path) == s.path;
    });
    std::error_code ec;
    if (written && fs::is_regular_file(s.path, ec)) ++n;
  }
  return n;
}

// An answer may also be a failure: this only tells whether waiting is over, while shots_on_disk
// judges success. An empty list counts as answered.
bool shots_answered(std::span<const ShotSpec> shots,
                    std::span<const engine::ScreenshotResult> results) {
  return std::all_of(shots.begin(), shots.end(), [&](const ShotSpec& s) {
    return std::any_of(results.begin(), results.end(),
                       [&](const auto& r) { return fs::path(r.path) == s.path; });
  });
}

// Advances the strip by at most one step per call, with its place kept in StripState. It waits for
// the wiring, plans the shots, lets STRIP_SETTLE_FRAMES calls pass, and then takes the shots one
// at a time: pose, lead frames, request, answer, trail frames. After the last one strip_finish
// decides on the exit code.
void strip_driver(StripParams p) {
  StripState& st = *p.strip;
  if (!st.cfg) return;
  if (st.cfg->frames == 0 && !st.cfg->time) viewer_exit(0);
  if (!st.planned) {
    // The clips' lengths are read from SubjectAnim, so planning has to wait until no subject is
    // left to wire.
    if (!p.rt->settled() || !p.wiring.is_empty()) return;
    std::error_code ec;
    // An error here is not reported on the spot; the shots then missing from disk lead to exit
    // code 1.
    fs::create_directories(st.cfg->dir, ec);
    float len = MIN_CLIP_SECS;
    for (const SubjectAnim& anim : p.subjects) {
      const engine::AnimationClip* clip = p.clips && anim.cur < anim.clips.size()
                                              ? (*p.clips)->get(anim.clips[anim.cur].clip)
                                              : nullptr;
      // The longest current clip sets the spread for all subjects. A NaN duration is left out.
      if (clip != nullptr && !std::isnan(clip->duration())) len = std::max(len, clip->duration());
    }
    st.shots = plan_shots(*st.cfg, len);
    // Files of an earlier strip under the same names must not count as this run's.
    for (const ShotSpec& s : st.shots) fs::remove(s.path, ec);
    st.planned = true;
    st.settle = STRIP_SETTLE_FRAMES;
    engine::log::info("[viewer] strip: {} shots -> {}", st.shots.size(), st.cfg->dir.string());
  }
  if (st.settle > 0) {
    --st.settle;
    return;
  }
  // Without the screenshot resource no answer ever arrives, so each shot runs into its wait limit.
  const std::span<const engine::ScreenshotResult> results =
      p.shots ? std::span<const engine::ScreenshotResult>((*p.shots)->completed)
              : std::span<const engine::ScreenshotResult>();
  if (st.next < st.shots.size()) {
    const ShotSpec& shot = st.shots[st.next];
    // Phase 0 means a new shot begins. The trail countdown ends at 0 before next moves on, which
    // brings the following shot back here.
    if (st.phase == 0) {
      if (shot.yaw) {
        p.orbit->yaw = glm::radians(*shot.yaw);
        // Pinning also stops autoframe from moving the camera between shots.
        p.orbit->pinned = true;
      }
      for_each_animation(p.players, p.subjects, [&](engine::ActiveAnimation& a) {
        a.seek_to(shot.time);
        a.resume();
      });
      p.rt->listed = true;
      st.pending = true;
      st.phase = SHOT_LEAD_FRAMES;
      return;
    }
    // While pending, phase counts the lead frames: set to 3, it passes two calls at 2 and 1, and
    // the third call freezes the pose and requests the picture. After that phase counts the trail
    // frames.
    if (st.pending) {
      if (--st.phase > 0) return;
      for_each_animation(p.players, p.subjects, [](engine::ActiveAnimation& a) { a.pause(); });
      if (p.shots) (*p.shots)->request(shot.path.string());
      st.pending = false;
      st.phase = SHOT_TRAIL_FRAMES;
      st.waited = 0;
      return;
    }
    // The pose stays held until the renderer has taken it: a frame it skips draws nothing.
    if (!shots_answered(std::span(&shot, 1), results) && st.waited++ < STRIP_WAIT_FRAMES) return;
    if (--st.phase > 0) return;
    ++st.next;
    st.waited = 0;
    return;
  }
  if (const auto code = strip_finish(st.shots, results, ++st.waited)) viewer_exit(*code);
}

// Returns nothing as long as waiting makes sense, then 0 if all files were written and 1
// otherwise. Running past the limit ends the wait, but pictures that did arrive are still counted.
std::optional<int> strip_finish(std::span<const ShotSpec> shots,
                                std::span<const engine::ScreenshotResult> results,
                                std::uint32_t waited) {
  if (!shots_answered(shots, results) && waited <= STRIP_WAIT_FRAMES) return std::nullopt;
  const std::size_t on_disk = shots_on_disk(shots, results);
  engine::log::info("[viewer] strip done ({}/{} shots on disk)", on_disk, shots.size());
  return on_disk == shots.size() ? 0 : 1;
}

void WorldBox::add(const engine::Aabb& local, const glm::mat4& world) {
  const glm::vec3 c = local.center(), h = local.half_extents();
  // All eight corners are transformed because under a rotation the box's own min and max no longer
  // bound it. The bits of i choose the signs: i = 5 gives +x, -y, +z.
  for (int i = 0; i < 8; ++i) {
    const glm::vec3 corner =
        c + glm::vec3((i & 1) ? h.x : -h.x, (i & 2) ? h.y : -h.y, (i & 4) ? h.z : -h.z);
    const glm::vec3 p = glm::vec3(world * glm::vec4(corner, 1.0f));
    min = glm::min(min, p);
    max = glm::max(max, p);
  }
}

Framing framing(const WorldBox& box) {
  Framing f;
  f.center = (box.min + box.max) * 0.5f;
  // Half the box's diagonal: a box of 2 by 2 by 1 has diagonal 3 and radius 1.5. The distance
  // grows with it but is clamped, so tiny and huge models stay within the camera's range.
  f.radius = 0.5f * glm::length(box.max - box.min);
  f.dist = std::clamp(FRAME_DIST_PER_RADIUS * f.radius, FRAME_DIST_MIN, FRAME_DIST_MAX);
  return f;
}

// Fits the camera once to the combined world box of all subjects and their descendants. Labels are
// kept out by the query, as they would widen the box.
void autoframe(engine::ResMut<ViewerRt> rt, engine::ResMut<Orbit> orbit,
               engine::Query<engine::Entity, engine::With<SubjectTag>> subjects,
               engine::Query<const engine::Children&> children,
               engine::Query<const engine::Mesh3d&, const engine::GlobalTransform&,
                             engine::Without<ViewerLabel>>
                   meshes,
               std::optional<engine::Res<engine::Assets<engine::Mesh>>> store) {
  if (rt->framed || !rt->settled()) return;
  WorldBox box;
  std::vector<engine::Entity> stack;
  const auto widen = [&](engine::Entity e) {
    if (const auto m = meshes.get(e); m && store) {
      const auto& [mesh3d, global] = *m;
      if (const engine::Mesh* mesh = (*store)->get(mesh3d.mesh))
        if (const auto aabb = mesh->compute_aabb()) box.add(*aabb, global.matrix);
    }
    return false;
  };
  for (const engine::Entity s : subjects) {
    // The subject's own mesh is added here, and walk_below then handles what hangs under it.
    widen(s);
    walk_below(children, s, stack, widen);
  }
  // Boxes appear once the meshes are loaded and placed; try again next frame until then.
  if (box.empty()) return;
  // Set before the pinned test, so a pinned camera also ends the search and the framing is logged
  // just once.
  rt->framed = true;
  const Framing f = framing(box);
  engine::log::info("[viewer] autoframe: center={} radius={:.2f}", vec_text(f.center), f.radius);
  if (orbit->pinned) return;
  orbit->focus = f.center;
  orbit->dist = f.dist;
}

// Counts calls only while set is true and answers true on the single call that reaches
// GEAR_REPORT_FRAME; the equality keeps later calls quiet.
bool GearCounter::due(bool set) {
  if (!set) return false;
  return ++frames == GEAR_REPORT_FRAME;
}

void gear_dbg(engine::Query<engine::Entity, const engine::GlobalTransform&,
                            engine::Opt<const engine::Parent&>, engine::With<WeaponModel>>
                  weapons,
              engine::Query<engine::Entity, const engine::GlobalTransform&,
                            engine::Opt<const engine::Parent&>, engine::With<WornPiece>>
                  worn,
              engine::Query<const engine::Name&> names, engine::Local<GearCounter> counter) {
  // Asked on each run, since due() does the counting; the Local keeps the count between runs.
  if (!counter->due(env_var("QUORVEL_GEARDBG").has_value())) return;
  // Gives the parent's name in quotes, or a bare none both for a missing parent and for one
  // without a name.
  const auto parent_name = [&](const engine::Parent* parent) -> std::string {
    if (parent == nullptr) return "none";
    const engine::Name* n = names.get(parent->get());
    return n ? "'" + n->str() + "'" : std::string("none");
  };
  for (auto [e, global, parent] : weapons)
    engine::log::info("[gear] weapon {} at {} parent={}", engine::to_string(e),
                      vec_text(global.translation()), parent_name(parent));
  for (auto [e, global, parent] : worn)
    engine::log::info("[gear] worn {} at {} parent={}", engine::to_string(e),
                      vec_text(global.translation()), parent_name(parent));
}

}  // namespace client::viewer
