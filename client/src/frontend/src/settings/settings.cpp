/*
 * Builds the settings screen and carries button presses through to the stored options, the save
 * and the window. update_settings collects the pressed actions, lets apply_settings_actions edit a
 * copy of Options, and writes the copy back if an option action was among them. That write is what
 * update_settings_labels waits for before it rewrites the texts, using the same label functions as
 * setup_settings.
 */
#include "client/frontend/settings/settings.hpp"

#include <algorithm>
#include <limits>
#include <string>

#include "client/core/window_settings.hpp"
#include "client/frontend/widgets/theme.hpp"

namespace client {
namespace {

constexpr float SCREEN_TITLE_SIZE = 48.0f;
constexpr float ROW_COLUMN_GAP = 10.0f;
constexpr float SMALL_BUTTON = 48.0f;
constexpr float SMALL_BUTTON_FONT = 22.0f;
constexpr float VALUE_FONT = 20.0f;

std::string_view on_off(bool on) {
  return on ? "On" : "Off";
}

// MenuButton brings in the hover colours of button_hover_system; the label is a child entity.
void add_small_button(engine::ChildBuilder& parent, std::string_view label, MenuAction action) {
  engine::Node n;
  n.width = engine::Val::px(SMALL_BUTTON);
  n.height = engine::Val::px(SMALL_BUTTON);
  n.justify_content = engine::JustifyContent::Center;
  n.align_items = engine::AlignItems::Center;
  parent
      .spawn(std::move(n), engine::Interaction::None, MenuButton{}, action,
             engine::BackgroundColor{ui_colour(theme::BUTTON)})
      .with_children([&](engine::ChildBuilder& b) {
        b.spawn(engine::Node{},
                engine::Text{std::string(label), SMALL_BUTTON_FONT, ui_colour(theme::TEXT)});
      });
}

}  // namespace

// Compares before subtracting because the type is unsigned: with a step of 10, a limit of 4 would
// wrap to 4294967290, but here it becomes 0 and is then lifted to FRAME_LIMIT_MIN.
std::uint32_t frame_limit_down(std::uint32_t limit) {
  const std::uint32_t lowered = limit > FRAME_LIMIT_STEP ? limit - FRAME_LIMIT_STEP : 0;
  return std::max(FRAME_LIMIT_MIN, lowered);
}

// Checks against the top of the type first, so the sum cannot wrap to a small number: with a step
// of 10, 4294967290 is above 4294967285 and becomes the top value, which the last line cuts to
// FRAME_LIMIT_MAX.
std::uint32_t frame_limit_up(std::uint32_t limit) {
  constexpr std::uint32_t top = std::numeric_limits<std::uint32_t>::max();
  const std::uint32_t raised = limit > top - FRAME_LIMIT_STEP ? top : limit + FRAME_LIMIT_STEP;
  return std::min(FRAME_LIMIT_MAX, raised);
}

// Applies the actions in order to the caller's options and reports what has to follow. Back only
// fills in next and does not end the loop, so option changes in the same batch still count.
SettingsOutcome apply_settings_actions(std::span<const MenuAction> pressed, Options& options,
                                       AppState settings_return) {
  SettingsOutcome out;
  for (const MenuAction a : pressed) {
    switch (a) {
      case MenuAction::Back:
        out.next = settings_return;
        break;
      case MenuAction::ToggleFullscreen:
        options.fullscreen = !options.fullscreen;
        out.changed = true;
        break;
      case MenuAction::ToggleVsync:
        options.vsync = !options.vsync;
        out.changed = true;
        break;
      case MenuAction::FrameLimitDown:
        options.frame_limit = frame_limit_down(options.frame_limit);
        out.changed = true;
        break;
      case MenuAction::FrameLimitUp:
        options.frame_limit = frame_limit_up(options.frame_limit);
        out.changed = true;
        break;
      default:
        break;
    }
  }
  return out;
}

std::string fullscreen_label(bool on) {
  return "Fullscreen: " + std::string(on_off(on));
}
std::string vsync_label(bool on) {
  return "VSync: " + std::string(on_off(on));
}
std::string frame_limit_label(std::uint32_t limit) {
  return "Frame Limit: " + std::to_string(limit);
}

void setup_settings(engine::Commands commands, engine::Res<Options> options) {
  const Options o = *options;
  const engine::Entity root = spawn_screen_root(commands);
  commands.entity(root).with_children([&](engine::ChildBuilder& b) {
    spawn_title(b, "Settings", SCREEN_TITLE_SIZE);
    spawn_action_button(b, fullscreen_label(o.fullscreen), MenuAction::ToggleFullscreen);
    spawn_action_button(b, vsync_label(o.vsync), MenuAction::ToggleVsync);
    engine::Node row;
    row.align_items = engine::AlignItems::Center;
    row.column_gap = engine::Val::px(ROW_COLUMN_GAP);
    b.spawn(std::move(row)).with_children([&](engine::ChildBuilder& r) {
      add_small_button(r, "-", MenuAction::FrameLimitDown);
      // This text sits beside the buttons, not under one, so it needs its own marker for
      // update_settings_labels to find it.
      r.spawn(engine::Node{}, SettingsValuesText{},
              engine::Text{frame_limit_label(o.frame_limit), VALUE_FONT, ui_colour(theme::TEXT)});
      add_small_button(r, "+", MenuAction::FrameLimitUp);
    });
    spawn_action_button(b, "Back", MenuAction::Back);
    spawn_notice(b);
  });
}

void update_settings(MenuActionQuery buttons, engine::ResMut<Options> options,
                     engine::ResMut<engine::NextState<AppState>> next,
                     engine::Res<SettingsReturn> settings_return,
                     std::optional<engine::ResMut<engine::PrimaryWindow>> window) {
  const std::vector<MenuAction> pressed = actions(buttons);
  if (pressed.empty()) return;

  // Work on a copy so that Options is marked changed only when an option really changed.
  Options edited = options.read();
  const SettingsOutcome out = apply_settings_actions(pressed, edited, settings_return->state);
  // The state change comes before the early return, since Back alone changes no option.
  if (out.next) next->set(*out.next);
  if (!out.changed) return;

  *options = edited;
  edited.save();
  // Without a window the new options are still stored and saved.
  if (window && window->read().window) {
    // The same two mappings that open the window at start-up.
    const engine::WindowSettings wanted = client_window_settings(edited);
    engine::Window& w = *window->read().window;
    w.set_mode(wanted.mode);
    w.set_present_mode(wanted.present_mode);
  }
}

void update_settings_labels(
    engine::Res<Options> options,
    engine::Query<const MenuAction&, const engine::Children&, engine::With<MenuButton>> buttons,
    engine::Query<engine::Entity, engine::With<SettingsValuesText>> value_texts,
    engine::Query<engine::Text&, engine::Without<NoticeText>> texts) {
  // setup_settings already spawned the texts from the current options, so an unchanged Options
  // needs no work.
  if (!options.is_changed()) return;
  const Options& o = *options;

  for (auto [action, children] : buttons) {
    std::string label;
    // The other buttons, such as - and +, keep the label they were spawned with.
    if (action == MenuAction::ToggleFullscreen)
      label = fullscreen_label(o.fullscreen);
    else if (action == MenuAction::ToggleVsync)
      label = vsync_label(o.vsync);
    else
      continue;
    // The text lives on a child entity of the button; a child that the texts query does not match
    // is skipped.
    for (const engine::Entity child : children)
      if (auto text = texts.get(child)) text->get_mut().text = label;
  }

  if (value_texts.count() != 1) return;
  for (const engine::Entity e : value_texts)
    if (auto text = texts.get(e)) text->get_mut().text = frame_limit_label(o.frame_limit);
}

}  // namespace client
