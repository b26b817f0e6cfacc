/*
 * Keeps the change-password overlay in step with pw_change_open in HudFlags and turns presses on
 * its buttons into a request to the server or a close. ensure_pw_change spawns or despawns the
 * overlay to match the flag. pw_change_system does not touch the overlay entity: on Cancel it
 * clears the flag and leaves the removal to the next run of ensure_pw_change.
 */
#include "client/frontend/pw_change/pw_change.hpp"

#include <string>
#include <string_view>

#include "client/frontend/widgets/theme.hpp"
#include "client/frontend/widgets/widgets.hpp"
#include "client/world/modal_overlay.hpp"
#include "client/world/ui_hovered.hpp"

namespace client {
namespace {

constexpr float OVERLAY_ALPHA = 0.6f;
constexpr float OVERLAY_GAP = 10.0f;
constexpr float TITLE_SIZE = 24.0f;
constexpr float TITLE_MARGIN = 10.0f;
constexpr float BUTTON_W = 220.0f;
constexpr float BUTTON_H = 40.0f;
constexpr float BUTTON_FONT_SIZE = 16.0f;
constexpr std::size_t PW_MAX_LEN = 32;

// The PwAction component is what pw_change_system reads. There is no MenuButton here, so
// button_hover_system leaves the colour alone.
void spawn_pw_button(engine::ChildBuilder& parent, std::string_view label, PwAction action) {
  engine::Node n;
  n.width = engine::Val::px(BUTTON_W);
  n.height = engine::Val::px(BUTTON_H);
  n.justify_content = engine::JustifyContent::Center;
  n.align_items = engine::AlignItems::Center;
  parent
      .spawn(std::move(n), engine::Interaction::None, action, BlocksClicks{},
             engine::BackgroundColor{ui_colour(theme::BUTTON)},
             engine::BorderRadius::all(BUTTON_RADIUS))
      .with_children([&](engine::ChildBuilder& b) {
        b.spawn(engine::Node{},
                engine::Text{std::string(label), BUTTON_FONT_SIZE, ui_colour(theme::TEXT)});
      });
}

// With no matching field the result is an empty string, so end() is not dereferenced.
template <class Q>
std::string first_value(const Q& fields) {
  auto it = fields.begin();
  return it == fields.end() ? std::string() : (*it).value;
}

}  // namespace

void ensure_pw_change(engine::Commands commands, engine::Res<HudFlags> flags,
                      engine::Query<engine::Entity, engine::With<PwChangeRoot>> roots) {
  // When the flag and the overlay already agree neither branch runs, so repeated runs do not stack
  // up overlays.
  const bool exists = !roots.is_empty();
  if (flags->pw_change_open && !exists) {
    // MenuRoot lets despawn_menu remove the overlay too; the flag must then be cleared as well, or
    // the overlay is built again.
    spawn_modal_overlay(commands, OVERLAY_GAP, OVERLAY_ALPHA)
        .insert(PwChangeRoot{}, MenuRoot{})
        .with_children([](engine::ChildBuilder& b) {
          engine::Node title;
          title.margin.bottom = engine::Val::px(TITLE_MARGIN);
          b.spawn(std::move(title),
                  engine::Text{"Change Password", TITLE_SIZE, ui_colour(theme::TEXT)});
          // Both fields are plain TextFields, so the markers inserted by id are what let
          // pw_change_system tell old from new.
          const engine::Entity old_pw =
              spawn_text_field(b, "current password", PW_MAX_LEN, TextFieldKind::Password);
          b.commands().entity(old_pw).insert(PwOldField{}, BlocksClicks{});
          const engine::Entity new_pw =
              spawn_text_field(b, "new password", PW_MAX_LEN, TextFieldKind::Password);
          b.commands().entity(new_pw).insert(PwNewField{}, BlocksClicks{});
          spawn_pw_button(b, "Submit", PwAction::Submit);
          spawn_pw_button(b, "Cancel", PwAction::Cancel);
        });
  } else if (!flags->pw_change_open && exists) {
    for (const engine::Entity e : roots) commands.entity(e).despawn();
  }
}

void pw_change_system(
    engine::Query<const engine::Interaction&, const PwAction&, engine::Changed<engine::Interaction>>
        buttons,
    engine::Query<const TextField&, engine::With<PwOldField>> old_field,
    engine::Query<const TextField&, engine::With<PwNewField>> new_field,
    engine::ResMut<HudFlags> flags, engine::ResMut<NetClient> net,
    engine::ResMut<TextFocus> focus) {
  for (auto [interaction, action] : buttons) {
    // Releasing or hovering also passes the Changed filter, so the state is checked too.
    if (interaction != engine::Interaction::Pressed) continue;
    switch (action) {
      case PwAction::Cancel:
        flags->pw_change_open = false;
        // The password fields are about to go, so the focus must not keep the id of one.
        focus->entity.reset();
        break;
      case PwAction::Submit:
        // Sent as typed; the server judges the passwords.
        net->send(
            quorvel::ClientMessage::ChangePassword{first_value(old_field), first_value(new_field)});
        // The flag stays set, so the overlay remains open after sending.
        break;
    }
  }
}

}  // namespace client
