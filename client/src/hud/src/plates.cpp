/*
 * Brings the player plate, target plate, FPS text and server notice up to date from shared
 * resources. The systems get their values mostly from the plate rules and pass them to three small
 * setters. Those compare through read() first and write on a difference, so change detection does
 * not see an unchanged node as new.
 */
#include "client/hud/plates.hpp"

namespace client {

namespace {

// Display::None also takes the node out of the layout, so its neighbours close the gap.
void show(engine::Mut<engine::Node>& node, bool shown) {
  const engine::Display want = shown ? engine::Display::Flex : engine::Display::None;
  if (node.read().display != want) node->display = want;
}

void set_width(engine::Mut<engine::Node>& node, float percent) {
  const engine::Val want = engine::Val::percent(percent);
  if (!(node.read().width == want)) node->width = want;
}

void set_text(engine::Mut<engine::Text>& text, std::string value) {
  if (text.read().text != value) text->text = std::move(value);
}

}  // namespace

// The two text queries exclude each other's marker, which proves that no entity is in both; each
// needs write access to Text.
void update_player_plate(
    engine::Res<WorldState> world, engine::Res<Session> session,
    engine::Query<engine::Text&, engine::With<PlayerPlateText>, engine::Without<PlayerBuffText>>
        names,
    engine::Query<engine::Text&, engine::With<PlayerBuffText>, engine::Without<PlayerPlateText>>
        buffs,
    engine::Query<engine::Node&, engine::Has<PlayerHpBar>, engine::Has<PlayerXpBar>,
                  engine::Has<BuffIconBread>, engine::Has<BuffIconCampfire>,
                  engine::Or<engine::With<PlayerHpBar>, engine::With<PlayerXpBar>,
                             engine::With<BuffIconBread>, engine::With<BuffIconCampfire>>>
        parts) {
  // Until the first snapshot, and while the own character is missing from it, the plate keeps what
  // it last showed.
  if (!world->received) return;
  const auto& chars = world->snapshot.characters;
  const auto it = chars.find(session->char_key());
  if (it == chars.end()) return;
  const quorvel::CharacterSnapshot& me = it->second;

  if (auto name = names.single()) set_text(*name, level_title(me.name, me.level));
  // Worked out once, so the countdown and the bread icon below agree on whether the buff has
  // ended.
  const double remaining = buff_remaining(me.food_buff_end, now_secs_f64());
  if (auto buff = buffs.single()) set_text(*buff, buff_text(remaining));

  // One query covers all four parts, since separate ones would each want write access to Node. The
  // flags tell which part a node is.
  for (auto [node, hp, xp, bread, campfire] : parts) {
    if (hp) set_width(node, health_percent(me.health, me.max_health));
    if (xp) set_width(node, xp_percent(me.level, me.xp));
    if (bread) show(node, remaining > 0.0);
    if (campfire) show(node, me.near_campfire);
  }
}

void update_target_plate(engine::Res<WorldState> world, engine::Res<CurrentTarget> target,
                         TargetPlateNodes nodes) {
  auto plate = nodes.plates.single();
  if (!plate) return;
  const std::optional<TargetView> view = resolve_target(world->snapshot, *target);
  // The plate is hidden before the early return, so a lost target cannot stay on screen. Its old
  // title stays in the hidden node until the next target.
  show(*plate, view.has_value());
  if (!view) return;
  if (auto title = nodes.titles.single()) set_text(*title, view->title);
  // Hides the bar for nodes and corpses, whose view says they have none.
  if (auto bg = nodes.bar_bgs.single()) show(*bg, view->health_bar);
  if (auto bar = nodes.bars.single())
    set_width(*bar, health_percent(view->health, view->max_health));
}

void fps_overlay(engine::Res<engine::ButtonInput<engine::KeyCode>> keys,
                 engine::Res<engine::Time> time, engine::ResMut<FpsMode> mode,
                 engine::Local<FpsAccum> acc,
                 engine::Query<engine::Text&, engine::With<FpsText>> texts,
                 std::optional<engine::Res<engine::PresentedFrames>> presented) {
  if (keys->just_pressed(engine::KeyCode::F1)) mode->mode = next_fps_mode(mode.read().mode);
  FpsAccum& a = *acc;
  // Frames seen are the ones the renderer drew; without a renderer every frame counts.
  std::uint32_t drawn = 1;
  if (presented) {
    drawn = static_cast<std::uint32_t>((*presented)->count - a.presented);
    // Stored before the check for the text node, so frames drawn while that node is missing are
    // not counted later in one lump.
    a.presented = (*presented)->count;
  }
  auto text = texts.single();
  if (!text) return;
  a.add_frame(time->delta_secs(), drawn);
  std::string want = fps_text(mode.read().mode, a.fps, a.ms);
  // Compared with the node too: a node made anew on re-entering the world starts empty.
  if (want != a.shown || (*text).read().text != want) {
    // The kept copy is not enough to skip the write, so both it and the node are brought to the
    // new text.
    a.shown = want;
    set_text(*text, std::move(want));
  }
}

void server_notice_system(std::optional<engine::Res<ServerWatch>> watch,
                          engine::Query<engine::Node&, engine::With<ServerNotice>> rows,
                          engine::Query<engine::Text&, engine::With<ServerNoticeText>> texts) {
  const std::string_view notice = watch ? (*watch)->notice() : std::string_view{};
  // An empty notice hides the row and leaves the old text in it; the text is set again before it
  // can matter.
  for (auto row : rows) show(row, !notice.empty());
  if (notice.empty()) return;
  for (auto text : texts) set_text(text, std::string(notice));
}

}  // namespace client
