/*
 * Builds the Cheat tab and answers the admin window's buttons, from tabs and grips to coins and
 * move speeds. Buttons carry their effect as component data, so the button system needs no
 * knowledge of the layout. Speeds live in SpeedTune, which is filled from the world snapshot
 * before its first use; a nudge works on those values and sends run and walk together. A separate
 * label system takes over speeds that changed on the server and rewrites the value texts. The
 * small functions in between do the arithmetic and text without touching the ECS.
 */
#include "client/hud/admin/cheats.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include <fmt/format.h>

#include "client/core/clipboard.hpp"
#include "client/hud/display.hpp"
#include "client/hud/nudge_rows.hpp"
#include "client/world/grip_edit.hpp"
#include "engine/log/log.hpp"
#include "quorvel/messages.hpp"

namespace client {
namespace {

// Half of the 0.01 step that speeds are rounded to, so float noise does not pass for a change
// while a real step of 0.01 does.
constexpr float SEEN_SLACK = 0.005f;
constexpr float COIN_BUTTON_H = 32.0f;
constexpr float COIN_FONT = 14.0f;
constexpr float NOTE_FONT = 11.0f;
constexpr float NOTE_MARGIN = 10.0f;
constexpr engine::Color NOTE_COLOUR = engine::Color::srgb(0.6f, 0.62f, 0.66f, 1.0f);
constexpr float SPEED_LABEL_W = 40.0f;
constexpr float SPEED_VALUE_W = 44.0f;
constexpr float SPEED_VALUE_FONT = 14.0f;
constexpr float SPEED_BUTTON_W = 46.0f;
constexpr float SPEED_BUTTON_H = 28.0f;
constexpr float SPEED_BUTTON_FONT = 12.0f;
constexpr std::string_view SPEED_NOTE =
    "Move speed (tiles/sec) — applies server-side, session-only";

// Amounts are in copper, the unit CheatAddCoins is sent in: one silver is 100 and one gold is
// 10000.
struct CoinGrant {
  std::string_view label;
  std::int64_t copper;
};
constexpr std::array<CoinGrant, 3> COIN_GRANTS{{
    {"+1 Gold", 10000},
    {"+1 Silver", 100},
    {"+1 Copper", 1},
}};

struct SpeedStep {
  std::string_view label;
  float delta;
};
// Split into two lists because the value cell sits between them: "-1", "-.25", value, "+.25",
// "+1". The outer buttons take the larger steps.
constexpr std::array<SpeedStep, 2> SPEED_DOWN{{{"-1", -1.0f}, {"-.25", -0.25f}}};
constexpr std::array<SpeedStep, 2> SPEED_UP{{{"+.25", 0.25f}, {"+1", 1.0f}}};

// NaN, infinities, zero and negative speeds are refused.
bool sendable(float speed) {
  return std::isfinite(speed) && speed > 0.0f;
}

// A full-width button of `height` with its label centred.
engine::Node wide_button(float height) {
  engine::Node n;
  n.width = engine::Val::percent(100);
  n.height = engine::Val::px(height);
  n.justify_content = engine::JustifyContent::Center;
  n.align_items = engine::AlignItems::Center;
  return n;
}

void spawn_label(engine::ChildBuilder& b, std::string_view text, float font) {
  b.spawn(engine::Node{}, engine::Text{std::string(text), font, hud_colour::LIGHT_TEXT});
}

void speed_button(engine::ChildBuilder& parent, std::uint8_t which, const SpeedStep& step) {
  engine::Node n;
  n.width = engine::Val::px(SPEED_BUTTON_W);
  n.height = engine::Val::px(SPEED_BUTTON_H);
  n.justify_content = engine::JustifyContent::Center;
  n.align_items = engine::AlignItems::Center;
  spawn_button_box(parent, std::move(n), hud_colour::BUTTON, SpeedNudge{which, step.delta})
      .with_children(
          [&](engine::ChildBuilder& b) { spawn_label(b, step.label, SPEED_BUTTON_FONT); });
}

}  // namespace

// Fills the values once. Later calls return false and change nothing, so speeds already being
// edited are not overwritten from here.
bool fill_speed_tune(SpeedTune& tune, float server_run, float server_walk) {
  if (tune.ready) return false;
  tune.run = tune.seen_run = server_run;
  tune.walk = tune.seen_walk = server_walk;
  tune.ready = true;
  return true;
}

// Adopts the server's pair when it lies beyond the slack from both the last seen and the current
// values. With 4.00 seen and current, 4.003 is ignored and 4.50 is adopted. Either speed is enough
// to trigger this, and then both are replaced, so the pair stays consistent.
bool adopt_server_speeds(SpeedTune& tune, float sr, float sw) {
  const bool moved =
      std::abs(sr - tune.seen_run) > SEEN_SLACK || std::abs(sw - tune.seen_walk) > SEEN_SLACK;
  const bool differs =
      std::abs(sr - tune.run) > SEEN_SLACK || std::abs(sw - tune.walk) > SEEN_SLACK;
  if (!moved || !differs) return false;
  tune.run = tune.seen_run = sr;
  tune.walk = tune.seen_walk = sw;
  return true;
}

float nudged_speed(float v, float delta) {
  // Rounding to hundredths keeps repeated nudges from piling up float error: 1.234 plus 0.25 is
  // 1.484, which becomes 1.48.
  return std::round((v + delta) * 100.0f) / 100.0f;
}

// Works on copies, so a refused nudge leaves the tune as it was. Both speeds are checked because
// the message carries both: a run of 0.25 nudged by -0.25 gives 0.00 and returns nullopt, and a
// good run is also refused while walk is not sendable.
std::optional<std::pair<float, float>> speeds_to_send(const SpeedTune& tune, std::uint8_t which,
                                                      float delta) {
  float run = tune.run;
  float walk = tune.walk;
  // A selector other than SPEED_WALK falls to run.
  float& v = which == SPEED_WALK ? walk : run;
  v = nudged_speed(v, delta);
  if (!sendable(run) || !sendable(walk)) return std::nullopt;
  return std::pair{run, walk};
}

std::string speed_text(float v) {
  return fmt::format("{:.2f}", v);
}

std::string speeds_snippet(float run, float walk) {
  return fmt::format("run = {:.2f} tiles/sec, walk = {:.2f} tiles/sec", run, walk);
}

// Each of the three fields ends in a comma, so the text can be pasted between other members of an
// initialiser.
std::string admin_grip_snippet(const Grip& grip) {
  return grip_translation_field(grip) + ",\n" + grip_rotation_field(grip) + ",\n" +
         grip_scale_field(grip) + ",";
}

engine::Entity cheat_button(engine::ChildBuilder& parent, std::int64_t copper,
                            std::string_view label) {
  auto button =
      spawn_button_box(parent, wide_button(COIN_BUTTON_H), hud_colour::BUTTON, CheatCoins{copper});
  button.with_children([&](engine::ChildBuilder& b) { spawn_label(b, label, COIN_FONT); });
  return button.id();
}

// The row is spawned through Commands and has no parent yet; the caller must attach the returned
// entity.
engine::Entity speed_row(engine::Commands& commands, std::string_view label, std::uint8_t which) {
  engine::Node row;
  row.column_gap = engine::Val::px(nudge_style::GAP);
  row.align_items = engine::AlignItems::Center;
  auto entity = commands.spawn(std::move(row));
  entity.with_children([&](engine::ChildBuilder& r) {
    spawn_text_cell(r, SPEED_LABEL_W, std::string(label), nudge_style::ROW_FONT,
                    hud_colour::LIGHT_TEXT);
    for (const SpeedStep& s : SPEED_DOWN) speed_button(r, which, s);
    // The "0.00" is a placeholder. SpeedLabel marks the cell so that speed_labels_system can find
    // it and write the real speed.
    spawn_text_cell(r, SPEED_VALUE_W, "0.00", SPEED_VALUE_FONT, hud_colour::LIGHT_TEXT)
        .insert(SpeedLabel{which});
    for (const SpeedStep& s : SPEED_UP) speed_button(r, which, s);
  });
  return entity.id();
}

// Adds a column to the body and leaves existing children, such as the tab row, in place. Coin
// buttons and the note are built inside the column, while the speed rows and the copy button are
// spawned apart and joined at the end.
void build_cheat_content(engine::Commands& commands, engine::Entity body) {
  engine::Node column;
  column.flex_direction = engine::FlexDirection::Column;
  column.row_gap = engine::Val::px(nudge_style::GAP);
  auto col = commands.spawn(std::move(column));
  col.with_children([](engine::ChildBuilder& c) {
    for (const CoinGrant& g : COIN_GRANTS) cheat_button(c, g.copper, g.label);
    engine::Node note;
    note.margin.top = engine::Val::px(NOTE_MARGIN);
    c.spawn(std::move(note), engine::Text{std::string(SPEED_NOTE), NOTE_FONT, NOTE_COLOUR});
  });
  commands.entity(body).add_child(col.id());
  const engine::Entity run = speed_row(commands, "Run", SPEED_RUN);
  const engine::Entity walk = speed_row(commands, "Walk", SPEED_WALK);
  // Spawned through Commands rather than a ChildBuilder, so the button's parts, including
  // Interaction and BlocksClicks, are listed here by hand.
  auto copy = commands.spawn(wide_button(COIN_BUTTON_H), SpeedCopy{}, BlocksClicks{},
                             engine::Interaction::None, engine::BackgroundColor{hud_colour::BUTTON},
                             engine::BorderRadius::all(nudge_style::RADIUS));
  copy.with_children(
      [](engine::ChildBuilder& b) { spawn_label(b, "Copy speeds to clipboard", COIN_FONT); });
  // The order of these calls is the order on screen: run, walk, then copy, below the note.
  col.add_child(run).add_child(walk).add_child(copy.id());
}

void admin_button_system(AdminButtons buttons, engine::ResMut<HudFlags> flags,
                         engine::ResMut<AdminState> state, AdminGrips grips,
                         engine::ResMut<SpeedTune> speeds, engine::Res<WorldState> world,
                         engine::ResMut<NetClient> net,
                         std::optional<engine::Res<engine::PrimaryWindow>> window) {
  const quorvel::WorldSnapshot& snap = world->snapshot;
  // Has to come before the nudge loop, so that a first press starts from the snapshot's speeds and
  // not from an unfilled tune.
  if (!speeds.read().ready) fill_speed_tune(*speeds, snap.move_run_speed, snap.move_walk_speed);

  for (const engine::Interaction& i : buttons.open)
    if (pressed(i)) flags->admin_open = !flags.read().admin_open;
  // Just records the choice; admin_window_system notices that it differs from the built tab and
  // rebuilds the body.
  for (auto [i, tab] : buttons.tabs)
    if (pressed(i)) state->tab = tab.tab;
  // Mutable access is taken after the press test, so idle runs do not mark a grip as changed and
  // set off a label refresh.
  for (auto [i, nudge] : buttons.nudges)
    if (pressed(i)) nudge_grip(grips.write(nudge.grip), nudge.value, nudge.delta);
  for (auto [i, reset] : buttons.resets)
    if (pressed(i)) grips.write(reset.grip) = default_admin_grip(reset.grip);
  for (auto [i, copy] : buttons.copies) {
    // The press is tested first, so the clipboard is left alone otherwise, and the log line
    // appears only when the copy succeeded.
    if (pressed(i) && copy_to_clipboard(window, admin_grip_snippet(grips.read(copy.grip))))
      engine::log::info("grip values copied to clipboard");
  }
  for (auto [i, coins] : buttons.coins)
    if (pressed(i)) net->send(quorvel::ClientMessage::CheatAddCoins{coins.copper});
  for (auto [i, nudge] : buttons.speeds) {
    if (!pressed(i)) continue;
    const auto send = speeds_to_send(speeds.read(), nudge.which, nudge.delta);
    if (!send) {
      // The nudge is worked out again for the message, since a refused one returns no numbers. The
      // speed that was not nudged is shown as it stands.
      engine::log::warn(
          "admin_button_system: move speeds not sent: run {} and walk {} after the nudge, each "
          "must be a finite number above 0",
          nudge.which == SPEED_RUN ? nudged_speed(speeds.read().run, nudge.delta)
                                   : speeds.read().run,
          nudge.which == SPEED_WALK ? nudged_speed(speeds.read().walk, nudge.delta)
                                    : speeds.read().walk);
      continue;
    }
    SpeedTune& tune = *speeds;
    tune.run = tune.seen_run = send->first;
    tune.walk = tune.seen_walk = send->second;
    // Both speeds go out even if one was nudged, because a single message sets the pair.
    net->send(quorvel::ClientMessage::CheatSetMoveSpeed{send->first, send->second});
  }
  for (const engine::Interaction& i : buttons.speed_copies) {
    if (pressed(i) &&
        copy_to_clipboard(window, speeds_snippet(speeds.read().run, speeds.read().walk)))
      engine::log::info("move speeds copied to clipboard");
  }
}

void speed_labels_system(engine::Res<WorldState> world, engine::ResMut<SpeedTune> speeds,
                         engine::Query<engine::Text&, const SpeedLabel&> labels) {
  // The snapshot is read on each run, as a server-side change of speed arrives through it and not
  // through a button.
  const float sr = world->snapshot.move_run_speed;
  const float sw = world->snapshot.move_walk_speed;
  if (!speeds.read().ready) {
    fill_speed_tune(*speeds, sr, sw);
    // Labels are left for the next run, so a new row can show its placeholder a little longer.
    return;
  }
  {
    // The check runs on a copy and writes back only after an adoption; passing the resource itself
    // would mark it as changed on each run.
    SpeedTune tune = speeds.read();
    if (adopt_server_speeds(tune, sr, sw)) *speeds = tune;
  }
  for (auto [text, label] : labels) {
    std::string want =
        speed_text(label.which == SPEED_WALK ? speeds.read().walk : speeds.read().run);
    if (text.read().text != want) text->text = std::move(want);
  }
}

}  // namespace client
