/*
 * Opens, fills and closes the admin window, and keeps the grip numbers in it current. The window
 * system compares the open flag with the window that exists, then the selected tab with the tab
 * last built, and rebuilds the body when these differ. Grip tabs get buttons and labels tagged
 * with a grip index and a value index. A press on such a button edits a grip resource elsewhere,
 * and the label system then rewrites the texts without a rebuild.
 */
#include "client/hud/admin/admin_window.hpp"

#include <array>

#include "client/hud/admin/cheats.hpp"
#include "client/hud/display.hpp"
#include "client/hud/nudge_rows.hpp"
#include "client/world/grip_edit.hpp"

namespace client {
namespace {

constexpr float TAB_FONT = 13.0f;

struct TabInfo {
  std::uint8_t tab;
  std::string_view label;
};
constexpr std::array<TabInfo, 4> TABS{{
    {ADMIN_TAB_WEAPON, "Weapon"},
    {ADMIN_TAB_SHIELD, "Shield"},
    {ADMIN_TAB_DAGGER, "Dagger"},
    {ADMIN_TAB_CHEAT, "Cheat"},
}};

// Writes after a comparison, so a text that already holds the value is not marked as changed.
void set_text(engine::Mut<engine::Text>& text, std::string value) {
  if (text.read().text != value) text->text = std::move(value);
}

}  // namespace

const Grip& AdminGrips::read(std::uint8_t grip) const {
  return grip_by_index(grip, weapon.read(), shield.read(), dagger.read());
}

// Gives mutable access to one grip and leaves the other two resources untouched, so change
// detection sees just the edited one. An index other than 1 or 2 means the weapon.
Grip& AdminGrips::write(std::uint8_t grip) {
  switch (grip) {
    case 1:
      return shield->grip;
    case 2:
      return dagger->grip;
    default:
      return weapon->grip;
  }
}

const Grip& AdminGripsView::read(std::uint8_t grip) const {
  return grip_by_index(grip, *weapon, *shield, *dagger);
}

bool AdminGripsView::any_changed() const {
  return weapon.is_changed() || shield.is_changed() || dagger.is_changed();
}

// Reads the defaults from freshly constructed resources, so a reset follows their initial values
// with no second table to maintain. The result is returned by value because the three locals end
// with the call.
Grip default_admin_grip(std::uint8_t grip) {
  const WeaponGrip weapon;
  const ShieldGrip shield;
  const DaggerGrip dagger;
  return grip_by_index(grip, weapon, shield, dagger);
}

std::string_view grip_tab_hint(std::uint8_t grip) {
  switch (grip) {
    case 1:
      return "Off-hand shield offset.\nNudge until it sits right, then\nreport the numbers below.";
    case 2:
      return "Off-hand dagger offset.\nNudge until it sits right, then\nreport the numbers below.";
    default:
      return "Held weapon offset.\nNudge until it sits right, then\nreport the numbers below.";
  }
}

engine::Entity tab_button(engine::ChildBuilder& parent, std::uint8_t tab, std::string_view label,
                          bool selected) {
  return spawn_tab_button(parent, label, selected, TAB_FONT, AdminTabButton{tab});
}

// The argument order differs from GripNudge, which takes the grip first, then the value index and
// the delta.
engine::Entity nudge_button(engine::ChildBuilder& parent, std::uint8_t value, float delta,
                            std::uint8_t grip) {
  return spawn_nudge_button(parent, delta, GripNudge{grip, value, delta});
}

// Appends to the body without clearing it; the caller has to remove the old content first. Texts
// start with the current values, so a new tab is right even if no grip changes afterwards.
void build_grip_tab(engine::Commands& commands, engine::Entity body, std::uint8_t g,
                    const Grip& grip, std::string_view hint) {
  commands.entity(body).with_children([&](engine::ChildBuilder& b) {
    b.spawn(engine::Node{}, engine::Text{std::string(hint), nudge_style::HINT_FONT,
                                         hud_colour::text_rank(nudge_style::HINT_ALPHA)});
    for (std::uint8_t i = 0; i < GRIP_VALUE_COUNT; ++i) {
      const float step = grip_nudge_step(i);
      // Both buttons and the label carry the same grip and value index, which ties a press to the
      // number it alters.
      spawn_value_row(b, grip_value_label(i), signed_value(grip_value(grip, i)),
                      GripNudge{g, i, -step}, GripNudge{g, i, step}, GripValueLabel{g, i});
    }
    b.spawn(engine::Node{}, GripReadout{g},
            engine::Text{readout_text(grip), nudge_style::READOUT_FONT, nudge_style::TEAL});
    spawn_reset_copy_row(b, GripReset{g}, GripCopy{g});
  });
}

void admin_window_system(engine::Commands commands, engine::Res<HudFlags> flags,
                         AdminGripsView grips, engine::Res<WindowPositions> positions,
                         engine::ResMut<AdminState> state,
                         engine::Query<engine::Entity, const GameWindow&> windows) {
  std::optional<std::pair<engine::Entity, std::optional<engine::Entity>>> window;
  for (auto [e, w] : windows)
    if (w.kind == WindowKind::Admin) window.emplace(e, w.body);

  // Spawning and filling take separate runs. This run only queues the frame and resets `built`, so
  // a later run finds the window and fills its empty body, even if the same tab was built in the
  // previous window.
  if (!window) {
    if (!flags->admin_open) return;
    const glm::vec2 at = window_open_position(*positions, WindowKind::Admin);
    const WindowKindInfo& info = window_info(WindowKind::Admin);
    spawn_window(commands, WindowKind::Admin, info.title, info.width, at.x, at.y);
    state->built = AdminState::NOTHING_BUILT;
    return;
  }
  if (!flags->admin_open) {
    commands.entity(window->first).despawn();
    return;
  }
  const std::uint8_t tab = state.read().tab;
  // The sentinel is tested by itself, so a fresh window gets built even if the tab's number equals
  // it. Going from Shield to Cheat, `built` still holds the shield tab, so the body is rebuilt
  // once and the next run returns here.
  if (state.read().built != AdminState::NOTHING_BUILT && state.read().built == tab) return;
  if (!window->second) return;
  const engine::Entity body = *window->second;

  // This removes the tab row as well, which is why the row is spawned again with the new selection
  // highlighted.
  commands.entity(body).despawn_descendants();
  engine::Node row;
  row.column_gap = engine::Val::px(nudge_style::GAP);
  commands.entity(body).with_children([&](engine::ChildBuilder& b) {
    b.spawn(std::move(row)).with_children([&](engine::ChildBuilder& r) {
      for (const TabInfo& t : TABS) tab_button(r, t.tab, t.label, t.tab == tab);
    });
  });
  switch (tab) {
    case ADMIN_TAB_SHIELD:
    case ADMIN_TAB_DAGGER:
      // The tab number doubles as the grip index, so the shield and dagger tab constants must
      // agree with the indices AdminGrips uses.
      build_grip_tab(commands, body, tab, grips.read(tab), grip_tab_hint(tab));
      break;
    case ADMIN_TAB_CHEAT:
      build_cheat_content(commands, body);
      break;
    default:
      build_grip_tab(commands, body, ADMIN_TAB_WEAPON, grips.read(ADMIN_TAB_WEAPON),
                     grip_tab_hint(ADMIN_TAB_WEAPON));
      break;
  }
  // Stores the selected number itself, even when the default case showed the weapon tab for an
  // unknown one; otherwise that tab would be rebuilt on every run.
  state->built = tab;
}

void grip_labels_system(AdminGripsView grips,
                        engine::Query<engine::Text&, const GripValueLabel&> values,
                        engine::Query<engine::Text&, const GripReadout&> readouts) {
  if (!grips.any_changed()) return;
  for (auto [text, label] : values)
    set_text(text, signed_value(grip_value(grips.read(label.grip), label.value)));
  for (auto [text, readout] : readouts) set_text(text, readout_text(grips.read(readout.grip)));
}

}  // namespace client
