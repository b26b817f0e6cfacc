#pragma once
// A smaller look of the shared text field, used where a screen packs fields into a tighter space.

#include <cstddef>
#include <string_view>

#include "client/core/text_field.hpp"
#include "engine/ecs/ecs.hpp"

namespace client {

struct CompactFieldLook {
  float width = 300.0f;
  float height = 34.0f;
  float padding_x = 8.0f;
  float font_size = 14.0f;
};

// A text field with its label child (showing the placeholder at first); returns the field.
engine::Entity spawn_compact_field(engine::ChildBuilder& parent, const CompactFieldLook& look,
                                   std::string_view placeholder, std::size_t max_len,
                                   TextFieldKind kind);

}  // namespace client
