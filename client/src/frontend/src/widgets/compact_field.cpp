/*
 * Spawns a text field whose size, side padding and font size come from a CompactFieldLook, with
 * the same components as spawn_text_field, so text_field_system drives both alike.
 */
#include "client/frontend/widgets/compact_field.hpp"

#include <string>

#include "client/frontend/widgets/theme.hpp"
#include "client/frontend/widgets/widgets.hpp"

namespace client {

engine::Entity spawn_compact_field(engine::ChildBuilder& parent, const CompactFieldLook& look,
                                   std::string_view placeholder, std::size_t max_len,
                                   TextFieldKind kind) {
  engine::Node n;
  n.width = engine::Val::px(look.width);
  n.height = engine::Val::px(look.height);
  n.padding = engine::UiRect::px(look.padding_x, look.padding_x, 0, 0);
  n.border = engine::UiRect::all(engine::Val::px(FIELD_BORDER));
  n.align_items = engine::AlignItems::Center;
  // text_field_system shifts a long text to keep its end in view only in a field that clips.
  n.overflow = engine::Overflow::clip();
  TextField field;
  field.placeholder = std::string(placeholder);
  field.max_len = max_len;
  field.kind = kind;
  auto e =
      parent.spawn(std::move(n), engine::Interaction::None, std::move(field),
                   engine::BackgroundColor{ui_colour(theme::FIELD_BG)},
                   engine::NodeBorderColor{TRANSPARENT}, engine::BorderRadius::all(FIELD_RADIUS));
  e.with_children([&](engine::ChildBuilder& b) {
    // The marker is how text_field_system finds this label; the placeholder shows until that
    // system first rewrites it.
    b.spawn(engine::Node{}, TextFieldLabel{},
            engine::Text{std::string(placeholder), look.font_size,
                         ui_colour(theme::TEXT.with_alpha(PLACEHOLDER_ALPHA))});
  });
  return e.id();
}

}  // namespace client
