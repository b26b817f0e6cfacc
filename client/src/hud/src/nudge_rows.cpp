/*
 * Builds two small pieces for interface rows: a text cell of fixed width, and a copy symbol drawn
 * from two outlined squares, so that it needs no image.
 */
#include "client/hud/nudge_rows.hpp"

namespace client {
namespace {

constexpr float GLYPH_BOX = 14.0f;
constexpr float GLYPH_SQUARE = 9.0f;

}  // namespace

engine::EntityCommands spawn_text_cell(engine::ChildBuilder& parent, float width, std::string text,
                                       float font, engine::Color colour) {
  engine::Node n;
  n.width = engine::Val::px(width);
  return parent.spawn(std::move(n), engine::Text{std::move(text), font, colour});
}

void spawn_copy_glyph(engine::ChildBuilder& parent) {
  engine::Node box;
  box.width = engine::Val::px(GLYPH_BOX);
  box.height = engine::Val::px(GLYPH_BOX);
  parent.spawn(std::move(box)).with_children([](engine::ChildBuilder& b) {
    // The offsets 0 and 14 - 9 = 5 put one square in the top left corner and the other in the
    // bottom right, overlapping by 4 pixels each way.
    for (const float at : {0.0f, GLYPH_BOX - GLYPH_SQUARE}) {
      engine::Node square;
      square.position_type = engine::PositionType::Absolute;
      square.left = engine::Val::px(at);
      square.top = engine::Val::px(at);
      square.width = engine::Val::px(GLYPH_SQUARE);
      square.height = engine::Val::px(GLYPH_SQUARE);
      square.border = engine::UiRect::all(engine::Val::px(1));
      b.spawn(std::move(square), engine::NodeBorderColor{hud_colour::LIGHT_TEXT});
    }
  });
}

}  // namespace client
