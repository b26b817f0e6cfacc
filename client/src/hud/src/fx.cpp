/*
 * Gives buttons their hover and press colours and updates the T-pose toggle and the admin button.
 * hud_fx_system stores a button's resting colour in BtnFx and derives the other two from it, so
 * other systems can recolour a button just by setting its background. For the T-pose, the click
 * system flips CharView::tpose and the visibility system turns it into the label.
 */
#include "client/hud/fx.hpp"

namespace client {
namespace {

constexpr float HOVER_LIGHTEN = 0.22f;
constexpr float PRESS_DARKEN = 0.7f;

void set_display(engine::Mut<engine::Node>& node, bool shown) {
  const engine::Display want = shown ? engine::Display::Flex : engine::Display::None;
  if (node.read().display != want) node->display = want;
}

}  // namespace

// Moves a channel 22% of the way to white: 0.5 becomes 0.61 and 1.0 stays 1.0, so the result
// cannot exceed 1 for channels in range. Alpha is kept.
engine::Color fx_hover_colour(const engine::Color& base) {
  const auto lift = [](float c) { return c + (1.0f - c) * HOVER_LIGHTEN; };
  return engine::Color::srgb(lift(base.r), lift(base.g), lift(base.b), base.a);
}

engine::Color fx_pressed_colour(const engine::Color& base) {
  return engine::Color::srgb(base.r * PRESS_DARKEN, base.g * PRESS_DARKEN, base.b * PRESS_DARKEN,
                             base.a);
}

void hud_fx_system(
    engine::Commands commands,
    engine::Query<engine::Entity, const engine::Interaction&, engine::BackgroundColor&,
                  engine::Opt<BtnFx&>, engine::Without<NoFx>>
        nodes) {
  for (auto [e, interaction, bg, fx] : nodes) {
    const engine::Color current = bg.read().color;
    if (!fx) {
      // Seen for the first time: remember its colour, colour it from the next frame on.
      commands.entity(e).insert(BtnFx{current});
      continue;
    }
    engine::Color base = fx->read().base;
    engine::Color hover = fx_hover_colour(base);
    engine::Color pressed = fx_pressed_colour(base);
    // Exact float comparison works here because the colours are recomputed by the same functions
    // from the same stored base.
    const bool ours = current == base || current == hover || current == pressed;
    if (interaction == engine::Interaction::None) {
      if (current == base) continue;
      if (ours) {
        bg->color = base;
      } else {
        // Another system gave the node a new colour: that is the new base.
        (*fx)->base = current;
      }
      continue;
    }
    // A foreign colour on a hovered or pressed button becomes the base at once, so the shade
    // written below already builds on it.
    if (!ours) {
      base = current;
      (*fx)->base = base;
      hover = fx_hover_colour(base);
      pressed = fx_pressed_colour(base);
    }
    const engine::Color want = interaction == engine::Interaction::Pressed ? pressed : hover;
    if (current != want) bg->color = want;
  }
}

// The Changed filter makes a held button flip the pose once, not on each frame.
void charview_tpose_click(engine::Query<const engine::Interaction&, engine::With<CharViewTpose>,
                                        engine::Changed<engine::Interaction>>
                              buttons,
                          engine::ResMut<CharView> view) {
  for (const engine::Interaction& i : buttons)
    if (i == engine::Interaction::Pressed) view->tpose = !view.read().tpose;
}

void charview_tpose_visibility(
    engine::ResMut<CharView> view,
    engine::Query<engine::Node&, engine::With<CharViewTposeWrap>> wraps,
    engine::Query<engine::Text&, engine::With<CharViewTposeText>> labels) {
  // Leaving the character view ends the T-pose.
  if (view.read().tpose && !view.read().active) view->tpose = false;
  // Read after the reset above, as is the label, so leaving the view hides the wrapper and
  // restores the plain label in one pass.
  const bool active = view.read().active;
  for (auto node : wraps) set_display(node, active);
  const char* label = view.read().tpose ? "T-Pose: ON" : "T-Pose";
  // Compared first: an unchanged text must not cost a layout pass.
  for (auto text : labels)
    if (text.read().text != label) text->text = label;
}

void admin_visibility_system(engine::Res<Session> session,
                             engine::Query<engine::Node&, engine::With<AdminOpenButton>> buttons) {
  for (auto node : buttons) set_display(node, session->is_admin);
}

}  // namespace client
