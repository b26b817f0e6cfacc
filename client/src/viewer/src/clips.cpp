// Wiring each subject's clips once its scene is in the world, and the keys that step them.

#include <algorithm>
#include <charconv>
#include <cstdio>

#include <fmt/format.h>

#include "client/core/env.hpp"
#include "client/core/text.hpp"
#include "client/viewer/systems.hpp"
#include "client/world/movement.hpp"
#include "client/world/walk_below.hpp"
#include "engine/log/log.hpp"

namespace client::viewer {

namespace {

constexpr std::string_view HELP =
    "[drag] orbit  [r-drag] pan  [wheel] zoom  [wasd/qe] move  [n/m] clip  [F8-F10] rigdbg";

// Nodes whose place the joint dump reports: the outside rig's root, hips, head and left hand, and
// the test model's two meshes.
bool dumped_joint(std::string_view name) {
  // The first four names must match exactly; the two mesh names may sit anywhere within a longer
  // name.
  return name == "Armature" || name == "mixamorig:Hips" || name == "mixamorig:Head" ||
         name == "mixamorig:LeftHand" || name.find("Alpha_Surface") != std::string_view::npos ||
         name.find("Alpha_Joints") != std::string_view::npos;
}

// Strips one leading '+', which from_chars would refuse, and then requires digits to the end: "+5"
// gives 5, while "", "+" and "3a" give nothing.
std::optional<std::size_t> parse_index(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  std::size_t v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

}  // namespace

// Builds the order in which clips are stepped through and numbered: named clips of both files
// sorted by name, then the model's own unnamed ones as "#i". With own animations A, B, C where
// only B is named "walk", the list is walk, #0, #2. Unnamed clips of the extra file are not
// offered.
std::vector<NamedClip> clip_list(const engine::Gltf& own, const engine::Gltf* extra) {
  std::vector<NamedClip> out(own.named_animations.begin(), own.named_animations.end());
  if (extra != nullptr)
    out.insert(out.end(), extra->named_animations.begin(), extra->named_animations.end());
  // The stable sort keeps the model's own clip ahead of one with the same name from the extra
  // file.
  std::stable_sort(out.begin(), out.end(),
                   [](const NamedClip& a, const NamedClip& b) { return a.first < b.first; });
  const std::size_t named = out.size();
  for (std::size_t i = 0; i < own.animations.size(); ++i) {
    const auto& h = own.animations[i];
    // Worked out anew each round because emplace_back may move the vector's storage. It bounds the
    // search to the named part.
    const auto end = out.begin() + static_cast<std::ptrdiff_t>(named);
    if (std::find_if(out.begin(), end, [&](const NamedClip& c) { return c.second == h; }) != end)
      continue;
    out.emplace_back("#" + std::to_string(i), h);
  }
  return out;
}

// Without clips or a request the default StartClip is returned. A request that starts with '#' is
// a zero-based position in the list; other text is looked for inside the names, ignoring case, and
// the first hit in list order wins.
StartClip choose_clip(std::span<const NamedClip> clips, const std::optional<std::string>& request) {
  StartClip out;
  if (clips.empty() || !request || request->empty()) return out;
  if (request->front() == '#') {
    // "#99" in a list of five gives 4, and "#x" falls back to 0. The list is known not to be empty
    // here, so size() - 1 cannot wrap.
    out.index =
        std::min(parse_index(std::string_view(*request).substr(1)).value_or(0), clips.size() - 1);
    return out;
  }
  const std::string want = unicode_lower(*request);
  for (std::size_t i = 0; i < clips.size(); ++i) {
    if (unicode_lower(clips[i].first).find(want) != std::string::npos) {
      out.index = i;
      return out;
    }
  }
  out.warning =
      fmt::format("[viewer] no clip matching '{}' — playing '{}'", *request, clips.front().first);
  return out;
}

// Stepping back is tested first, so it wins if keys for both directions go down in the same frame.
int clip_step(const engine::ButtonInput<engine::KeyCode>& keys) {
  using engine::KeyCode;
  if (keys.any_just_pressed({KeyCode::KeyM, KeyCode::ArrowLeft})) return -1;
  if (keys.any_just_pressed({KeyCode::KeyN, KeyCode::ArrowRight})) return 1;
  return 0;
}

// Only the sign of step counts, and the ends join: with five clips, back from 0 gives 4 and
// forward from 4 gives 0. The remainder also brings an out-of-range cur back into the list when
// stepping.
std::size_t stepped_clip(std::size_t cur, std::size_t count, int step) {
  if (count == 0) return 0;
  if (step < 0) return cur == 0 ? count - 1 : (cur - 1) % count;
  if (step > 0) return (cur + 1) % count;
  return cur;
}

std::string status_text(const SubjectAnim* first, bool loading) {
  std::string text(HELP);
  if (first != nullptr && !first->clips.empty()) {
    // Clamped for the lookup and shown counting from one, so index 0 of five reads "1/5".
    const std::size_t cur = std::min(first->cur, first->clips.size() - 1);
    text +=
        fmt::format("   — clip {}/{}: {}", cur + 1, first->clips.size(), first->clips[cur].name);
  } else if (loading) {
    text += "   — loading…";
  }
  return text;
}

// Takes each waiting subject through finding its player, building a graph of its clips and
// starting one. Until the scene and its player appear, each run uses up one try. Success and
// giving up both remove SubjectWire and are added to rt->wired, so a subject that cannot be
// animated is still counted.
void subject_wire(WireParams p) {
  const ViewerCfg& cfg = p.rt->cfg;
  std::uint64_t done = 0;
  std::vector<engine::Entity> stack;
  std::vector<engine::Entity> visited;
  for (auto [subject, wire_mut] : p.subjects) {
    SubjectWire& wire = wire_mut.bypass_change_detection();
    const auto give_up = [&] {
      p.commands.entity(subject).remove<SubjectWire>();
      ++done;
    };
    // With tries at 3 the third failed run gives up; a value of 0 gives up on the first. The test
    // before the decrement keeps the counter from going below zero.
    const auto count_down = [&] {
      const bool last = wire.tries <= 1;
      if (wire.tries > 0) --wire.tries;
      if (last) give_up();
    };
    const engine::Children* kids = p.children.get(subject);
    if (kids == nullptr || kids->empty()) {
      count_down();
      continue;
    }
    visited.clear();
    std::size_t skinned = 0, targets = 0;
    std::optional<engine::Entity> player;
    // Records each entity, even one that p.nodes does not know, so the census counts them all. If
    // several carry a player, the last one visited is kept.
    const auto visit = [&](engine::Entity e) {
      visited.push_back(e);
      if (const auto node = p.nodes.get(e)) {
        const auto& [entity, has_skin, has_target, has_player, name, global] = *node;
        skinned += has_skin ? 1 : 0;
        targets += has_target ? 1 : 0;
        if (has_player) player = e;
      }
      return false;
    };
    visit(subject);
    walk_below(p.children, subject, stack, visit);
    if (!player) {
      count_down();
      continue;
    }
    // From here on a shortfall ends the wiring at once instead of using up a try.
    const engine::Gltf* own = p.gltfs ? (*p.gltfs)->get(wire.gltf) : nullptr;
    if (own == nullptr || !p.graphs) {
      give_up();
      continue;
    }
    // Stays null if no extra file was asked for or it cannot be fetched; clip_list then offers the
    // model's own clips alone.
    const engine::Gltf* extra = wire.anim && p.gltfs ? (*p.gltfs)->get(*wire.anim) : nullptr;
    const std::vector<NamedClip> list = clip_list(*own, extra);
    if (list.empty()) {
      give_up();
      continue;
    }
    engine::AnimationGraph graph;
    SubjectAnim anim;
    anim.player = *player;
    // Keeps the order of list, so start.index, chosen from list, is valid for anim.clips too. Each
    // entry also stores its graph node, which the player needs to start the clip.
    for (const auto& [name, clip] : list)
      anim.clips.push_back({name, clip, graph.add_clip(clip, 1.0f)});
    p.commands.entity(*player).insert(
        engine::AnimationGraphHandle{(*p.graphs)->add(std::move(graph))});
    const StartClip start = choose_clip(list, cfg.clip);
    if (start.warning) std::fprintf(stderr, "%s\n", start.warning->c_str());
    anim.cur = start.index;

    engine::log::info("[viewer] census {}: {} ents, {} skinned, {} anim-targets",
                      engine::to_string(subject), visited.size(), skinned, targets);
    if (env_var("QUORVEL_JOINT_DUMP")) {
      for (const engine::Entity e : visited) {
        const auto node = p.nodes.get(e);
        if (!node) continue;
        const auto& [entity, has_skin, has_target, has_player, name, global] = *node;
        if (name == nullptr || !dumped_joint(name->str())) continue;
        const std::string at =
            global ? fmt::format("({:.3f}, {:.3f}, {:.3f})", global->translation().x,
                                 global->translation().y, global->translation().z)
                   : std::string("none");
        engine::log::info("[joints] {}: gt={} skinned={}", name->str(), at, has_skin);
      }
    }

    if (auto pl = p.players.get(*player)) {
      engine::AnimationPlayer& ap = pl->get_mut();
      ap.start(anim.clips[anim.cur].node).repeat();
      // Must follow start(), since pausing acts on what is already playing.
      if (cfg.paused) ap.pause_all();
    }
    engine::log::info("[viewer] wired {}: {} clips, playing '{}'", engine::to_string(subject),
                      anim.clips.size(), anim.clips[anim.cur].name);
    p.commands.entity(subject).remove<SubjectWire>();
    // SubjectAnim is inserted only with at least one clip, as an empty list gave up earlier;
    // clip_keys relies on this when it indexes clips.
    p.commands.entity(subject).insert(std::move(anim));
    ++done;
  }
  if (done > 0) p.rt->wired += done;
}

// Steps all subjects together, each wrapping within its own number of clips, and then refreshes
// the status line from the first subject the query yields. While the keyboard is captured neither
// happens.
void clip_keys(engine::Res<engine::ButtonInput<engine::KeyCode>> keys,
               std::optional<engine::Res<KeyboardCaptured>> captured, engine::Res<ViewerRt> rt,
               engine::Query<SubjectAnim&, engine::With<SubjectTag>> subjects,
               engine::Query<engine::AnimationPlayer&> players,
               engine::Query<engine::Text&, engine::With<ViewerStatusText>> status) {
  if (captured && (*captured)->captured) return;
  if (const int step = clip_step(*keys); step != 0) {
    for (auto anim : subjects) {
      anim->cur = stepped_clip(anim->cur, anim->clips.size(), step);
      if (auto pl = players.get(anim->player))
        pl->get_mut().start(anim->clips[anim->cur].node).repeat();
    }
  }
  const SubjectAnim* first = nullptr;
  for (auto anim : subjects) {
    if (first == nullptr) first = &anim.read();
  }
  const std::string text = status_text(first, !rt->settled());
  // Reads before writing, so the text component is touched only when its content differs.
  for (auto t : status)
    if (t.read().text != text) t->text = text;
}

}  // namespace client::viewer
