#include "client/frontend/widgets/widgets.hpp"

#include <array>
#include <optional>
#include <string>
#include <tuple>

#include "client/frontend/widgets/theme.hpp"
#include "engine/ui/font.hpp"

namespace client {
namespace {

using engine::Color;
using engine::Interaction;
using engine::Node;
using engine::Val;

struct ButtonColour {
  Interaction state;
  theme::Srgb colour;
};

constexpr std::array<ButtonColour, 3> BUTTON_COLOURS = {{
    {Interaction::Pressed, theme::BUTTON_PRESSED},
    {Interaction::Hovered, theme::BUTTON_HOVER},
    {Interaction::None, theme::BUTTON},
}};

// Width a field's label has inside the field: the laid-out width (or the set one, before the first
// layout) less padding and border.
float label_room(const engine::Node& n, const engine::ComputedNode* computed) {
  const auto px = [](engine::Val v) { return v.is_px() ? v.value : 0.0f; };
  const float width =
      computed != nullptr && computed->size.x > 0.0f ? computed->size.x : px(n.width);
  return width - px(n.padding.left) - px(n.padding.right) - px(n.border.left) - px(n.border.right);
}

}  // namespace

Color ui_colour(const theme::Srgb& c) {
  return Color::srgb(c.r, c.g, c.b, c.a);
}

Color button_colour(Interaction state) {
  for (const auto& row : BUTTON_COLOURS)
    if (row.state == state) return ui_colour(row.colour);
  return ui_colour(theme::BUTTON);
}

engine::Entity spawn_screen_root(engine::Commands& commands) {
  Node n;
  n.width = Val::percent(100);
  n.height = Val::percent(100);
  n.flex_direction = engine::FlexDirection::Column;
  n.justify_content = engine::JustifyContent::Center;
  n.align_items = engine::AlignItems::Center;
  n.row_gap = Val::px(ROW_GAP);
  return commands
      .spawn(std::move(n), MenuRoot{}, engine::BackgroundColor{ui_colour(theme::SCREEN_BG)})
      .id();
}

void spawn_title(engine::ChildBuilder& parent, std::string_view text, float font_size) {
  Node n;
  n.margin.bottom = Val::px(TITLE_MARGIN_BELOW);
  parent.spawn(std::move(n), engine::Text{std::string(text), font_size, ui_colour(theme::TEXT)});
}

engine::Entity spawn_menu_button(engine::ChildBuilder& parent, std::string_view label) {
  Node n;
  n.width = Val::px(BUTTON_WIDTH);
  n.height = Val::px(BUTTON_HEIGHT);
  n.justify_content = engine::JustifyContent::Center;
  n.align_items = engine::AlignItems::Center;
  auto button = parent.spawn(std::move(n), Interaction::None,
                             engine::BackgroundColor{ui_colour(theme::BUTTON)},
                             engine::BorderRadius::all(BUTTON_RADIUS));
  button.with_children([&](engine::ChildBuilder& b) {
    b.spawn(Node{}, engine::Text{std::string(label), BUTTON_FONT, ui_colour(theme::TEXT)});
  });
  return button.id();
}

engine::Entity spawn_action_button(engine::ChildBuilder& parent, std::string_view label,
                                   MenuAction action) {
  const engine::Entity button = spawn_menu_button(parent, label);
  parent.commands().entity(button).insert(MenuButton{}, action);
  return button;
}

engine::Entity spawn_text_field(engine::ChildBuilder& parent, std::string_view placeholder,
                                std::size_t max_len, TextFieldKind kind) {
  Node n;
  n.width = Val::px(FIELD_WIDTH);
  n.height = Val::px(FIELD_HEIGHT);
  n.padding = engine::UiRect::px(FIELD_PADDING_X, FIELD_PADDING_X, 0, 0);
  n.border = engine::UiRect::all(Val::px(FIELD_BORDER));
  n.align_items = engine::AlignItems::Center;
  n.overflow = engine::Overflow::clip();
  TextField field;
  field.placeholder = std::string(placeholder);
  field.max_len = max_len;
  field.kind = kind;
  auto e =
      parent.spawn(std::move(n), Interaction::None, std::move(field),
                   engine::BackgroundColor{ui_colour(theme::FIELD_BG)},
                   engine::NodeBorderColor{TRANSPARENT}, engine::BorderRadius::all(FIELD_RADIUS));
  e.with_children([&](engine::ChildBuilder& b) {
    b.spawn(Node{}, TextFieldLabel{},
            engine::Text{std::string(placeholder), FIELD_FONT,
                         ui_colour(theme::TEXT.with_alpha(PLACEHOLDER_ALPHA))});
  });
  return e.id();
}

void spawn_notice(engine::ChildBuilder& parent) {
  parent.spawn(Node{}, NoticeText{},
               engine::Text{std::string(), NOTICE_FONT, ui_colour(theme::NOTICE)});
}

void text_field_system(
    engine::Query<engine::Entity, TextField&, engine::Opt<const engine::Interaction&>,
                  engine::Opt<const engine::Children&>, engine::Opt<engine::NodeBorderColor&>,
                  engine::Opt<const engine::Node&>, engine::Opt<const engine::ComputedNode&>>
        fields,
    engine::Query<engine::Text&, engine::Opt<engine::Node&>, engine::With<TextFieldLabel>> labels,
    engine::ResMut<TextFocus> focus, engine::MessageReader<engine::KeyboardInput> keys,
    engine::Res<engine::ButtonInput<engine::MouseButton>> mouse,
    std::optional<engine::Res<engine::UiDrawOutput>> ui) {
  const auto focus_before = focus.read().entity;

  // 1. Focus by press; the last pressed field walked wins.
  bool clicked = false;
  for (auto [e, field, interaction, children, border, node, computed] : fields) {
    if (interaction != nullptr && *interaction == Interaction::Pressed) {
      focus->entity = e;
      clicked = true;
    }
  }

  // 2. A left press anywhere else drops the focus. This frame's keys were typed while the old field
  // had the focus, so they still go there; left unread they would be lost or typed into the next
  // field clicked.
  std::optional<engine::Entity> target = focus.read().entity;
  if (!clicked && mouse->just_pressed(engine::MouseButton::Left)) {
    target = focus_before;
    focus->entity.reset();
  }

  // 3. Typing into the target field, if it still is one. Keys typed with no field to take them are
  // dropped, so they cannot turn up in a field clicked in the next frame.
  auto item = target ? fields.get(*target) : std::nullopt;
  if (!item) {
    keys.clear();
  } else {
    auto& field = std::get<1>(*item);
    for (const engine::KeyboardInput& k : keys.read()) {
      if (k.state != engine::ButtonState::Pressed) continue;
      if (k.logical_key.is(engine::NamedKey::Backspace)) {
        if (!field.read().value.empty()) erase_last_char(field->value);
      } else if (k.logical_key.is_character()) {
        type_text(*field, k.logical_key.text);
      } else if (k.logical_key.is(engine::NamedKey::Space)) {
        // The space bar is a named key, not text; without this no name or chat line could hold a
        // space. Address fields still refuse it.
        type_text(*field, " ");
      }
    }
  }

  // 4. Display of every field, worked out each frame; only a real change is written, so an idle
  // screen does not lay its text out again.
  const auto focused = focus.read().entity;
  for (auto [e, field, interaction, children, border, node, computed] : fields) {
    const bool is_focus = focused && *focused == e;
    const TextField& f = field.read();
    if (children != nullptr) {
      for (const engine::Entity child : *children) {
        if (auto label = labels.get(child)) {
          auto& [text, label_node] = *label;
          const engine::Text& old = text.read();
          engine::Text shown{field_label(f, is_focus), old.font_size,
                             ui_colour(theme::TEXT.with_alpha(field_label_alpha(f)))};
          // Only a field that clips may shift its text; elsewhere the text would spill out on the
          // left.
          if (label_node && node != nullptr && !node->overflow.is_visible()) {
            float shift = 0.0f;
            if (ui) {
              const float room = label_room(*node, computed);
              const float width = (*ui)->fonts().measure(shown.text, shown.font_size).x;
              if (room > 0.0f && width > room) shift = room - width;
            }
            engine::Mut<engine::Node>& ln = *label_node;
            if (ln.read().margin.left.value != shift || ln.read().flex_shrink != 0.0f) {
              ln.get_mut().margin.left = engine::Val::px(shift);
              ln.get_mut().flex_shrink = 0.0f;  // a long text keeps its width (and its line)
            }
          }
          text.set_if_neq(std::move(shown));
        }
      }
    }
    if (border) border->set_if_neq(engine::NodeBorderColor{is_focus ? FOCUS_BORDER : TRANSPARENT});
  }
}

void button_hover_system(
    engine::Query<engine::Ref<engine::Interaction>, engine::BackgroundColor&,
                  engine::With<MenuButton>, engine::Changed<engine::Interaction>>
        buttons) {
  for (auto [interaction, background] : buttons) {
    // A new button keeps the background it was built with (the remember row is transparent)
    // until its state first changes.
    if (interaction.is_added()) continue;
    background->color = button_colour(*interaction);
  }
}

void update_notice(engine::Res<Session> session,
                   engine::Query<engine::Text&, engine::With<NoticeText>> notices) {
  for (auto text : notices) {
    if (text.read().text != session->notice) text->text = session->notice;
  }
}

void despawn_menu(engine::Commands commands,
                  engine::Query<engine::Entity, engine::With<MenuRoot>> roots) {
  for (const engine::Entity e : roots) commands.entity(e).despawn();
}

void close_pw_overlay(engine::ResMut<HudFlags> flags) {
  flags->pw_change_open = false;
}

}  // namespace client
