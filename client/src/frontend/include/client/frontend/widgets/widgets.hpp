#pragma once
// The front-end screens' shared widgets (screen root, title, menu button, text field, notice
// line) and the systems that make them live.

#include <cstddef>
#include <string_view>

#include "client/core/display_state.hpp"
#include "client/core/state.hpp"
#include "client/core/text_field.hpp"
#include "client/frontend/widgets/menu_action.hpp"
#include "client/frontend/widgets/theme.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/input/input.hpp"
#include "engine/ui/components.hpp"
#include "engine/ui/plugin.hpp"
#include "engine/ui/stacking.hpp"

namespace client {

// Root of a screen (and of the password-change overlay); removed with its subtree when a screen
// state is left.
struct MenuRoot {};
// A clickable button whose background follows the pointer.
struct MenuButton {};
// The notice line's text.
struct NoticeText {};
// The text child that displays a text field.
struct TextFieldLabel {};

// Widget measurements and colours.
inline constexpr float ROW_GAP = 14.0f;
inline constexpr float TITLE_MARGIN_BELOW = 20.0f;
inline constexpr float BUTTON_WIDTH = 240.0f;
inline constexpr float BUTTON_HEIGHT = 64.0f;
inline constexpr float BUTTON_RADIUS = 6.0f;
inline constexpr float BUTTON_FONT = 22.0f;
inline constexpr float FIELD_WIDTH = 300.0f;
inline constexpr float FIELD_HEIGHT = 40.0f;
inline constexpr float FIELD_PADDING_X = 10.0f;
inline constexpr float FIELD_BORDER = 2.0f;
inline constexpr float FIELD_RADIUS = 4.0f;
inline constexpr float FIELD_FONT = 18.0f;
inline constexpr float NOTICE_FONT = 16.0f;
inline constexpr engine::Color FOCUS_BORDER = engine::Color::srgb(0.3f, 0.5f, 0.7f);
inline constexpr engine::Color TRANSPARENT{0.0f, 0.0f, 0.0f, 0.0f};

// A palette colour as an engine colour.
engine::Color ui_colour(const theme::Srgb& c);

// The menu button background for an interaction state.
engine::Color button_colour(engine::Interaction state);

// Spawns the screen root at the top level and returns it.
engine::Entity spawn_screen_root(engine::Commands& commands);
void spawn_title(engine::ChildBuilder& parent, std::string_view text, float font_size);
// A 240 x 64 button with its label; the caller adds `MenuButton` and the `MenuAction`.
engine::Entity spawn_menu_button(engine::ChildBuilder& parent, std::string_view label);
// The same button with `MenuButton` and `action` added: what a screen's buttons are.
engine::Entity spawn_action_button(engine::ChildBuilder& parent, std::string_view label,
                                   MenuAction action);
// A text field with its label child; returns the field (the node with `TextField`).
engine::Entity spawn_text_field(engine::ChildBuilder& parent, std::string_view placeholder,
                                std::size_t max_len, TextFieldKind kind);
void spawn_notice(engine::ChildBuilder& parent);

// Focus by press, focus loss by a left press elsewhere, typing into the focused field, and the
// display of every field.
// A text wider than a clipping field is shifted left so that its end, with the caret, stays in
// view.
void text_field_system(
    engine::Query<engine::Entity, TextField&, engine::Opt<const engine::Interaction&>,
                  engine::Opt<const engine::Children&>, engine::Opt<engine::NodeBorderColor&>,
                  engine::Opt<const engine::Node&>, engine::Opt<const engine::ComputedNode&>>
        fields,
    engine::Query<engine::Text&, engine::Opt<engine::Node&>, engine::With<TextFieldLabel>> labels,
    engine::ResMut<TextFocus> focus, engine::MessageReader<engine::KeyboardInput> keys,
    engine::Res<engine::ButtonInput<engine::MouseButton>> mouse,
    std::optional<engine::Res<engine::UiDrawOutput>> ui);

void button_hover_system(
    engine::Query<engine::Ref<engine::Interaction>, engine::BackgroundColor&,
                  engine::With<MenuButton>, engine::Changed<engine::Interaction>>
        buttons);

void update_notice(engine::Res<Session> session,
                   engine::Query<engine::Text&, engine::With<NoticeText>> notices);

void despawn_menu(engine::Commands commands,
                  engine::Query<engine::Entity, engine::With<MenuRoot>> roots);

void close_pw_overlay(engine::ResMut<HudFlags> flags);

}  // namespace client
