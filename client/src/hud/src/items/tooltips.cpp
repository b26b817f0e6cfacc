/*
 * Shows one shared tooltip box next to the pointer for whatever node is being hovered.
 * tooltip_system picks the first node with an active interaction, gets its words from
 * tooltip_text_of, and places the root by tooltip_corner. The root is hidden when there is no
 * text, when the pointer is outside the window, or while an item stack is held.
 */
#include "client/hud/items/tooltips.hpp"

#include "client/hud/display.hpp"
#include "quorvel/items.hpp"

namespace client {
namespace {

constexpr float POINTER_GAP = 14.0f;

// Reads before writing, so a node that is already hidden is not touched again each frame.
void hide(engine::Mut<engine::Node>& node) {
  if (node.read().display != engine::Display::None) node->display = engine::Display::None;
}

}  // namespace

// An item takes precedence over a fixed text: if the node has both and the item has no definition,
// the result is empty and the fixed text is not used. Extra words go on a line of their own under
// the item's tooltip.
std::optional<std::string> tooltip_text_of(const TooltipItem* item, const TooltipText* text,
                                           bool detail) {
  if (item) {
    const quorvel::ItemDef* def = quorvel::item_by_name(item->item);
    if (!def) return std::nullopt;
    std::string out = def->full_tooltip(detail);
    if (!item->extra.empty()) out += "\n" + item->extra;
    return out;
  }
  if (text) return text->text;
  return std::nullopt;
}

// The pointer is in window units and the node in scaled interface units, hence the division. The
// gap is added afterwards: at a scale of 2, a pointer at 100 gives 50 + 14 = 64.
glm::vec2 tooltip_corner(glm::vec2 logical_pointer) {
  return logical_pointer / HUD_UI_SCALE + glm::vec2(POINTER_GAP);
}

void tooltip_system(engine::Query<const engine::Interaction&, engine::Opt<const TooltipItem&>,
                                  engine::Opt<const TooltipText&>,
                                  engine::Or<engine::With<TooltipItem>, engine::With<TooltipText>>>
                        nodes,
                    engine::Query<engine::Node&, engine::With<TooltipRoot>> roots,
                    engine::Query<engine::Text&, engine::With<TooltipBox>> boxes,
                    engine::Res<HeldItem> held,
                    engine::Res<engine::ButtonInput<engine::KeyCode>> keys,
                    engine::Res<engine::CursorPosition> cursor,
                    std::optional<engine::Res<engine::PrimaryWindow>> window) {
  auto root = roots.single();
  if (!root) return;

  std::optional<std::string> text;
  if (!held->stack) {
    const bool detail = keys->pressed(engine::KeyCode::Tab);
    for (auto [interaction, item, fixed] : nodes) {
      if (interaction == engine::Interaction::None) continue;
      text = tooltip_text_of(item, fixed, detail);
      // The search ends at the first hovered node even if that node yields no text.
      break;
    }
  }

  // The cursor position is empty while the pointer is outside the window; a window that reports a
  // smaller size (resized this frame) also counts.
  std::optional<glm::vec2> pointer = cursor->position;
  if (pointer && window && (*window)->window) {
    const glm::vec2 size((*window)->window->logical_size());
    if (pointer->x < 0 || pointer->y < 0 || pointer->x > size.x || pointer->y > size.y)
      pointer.reset();
  }
  if (!pointer || !text) {
    hide(*root);
    return;
  }

  const glm::vec2 at = tooltip_corner(*pointer);
  engine::Mut<engine::Node>& node = *root;
  // Each field is compared first and written only if it differs, so a resting pointer causes no
  // writes.
  if (node.read().left != engine::Val::px(at.x)) node->left = engine::Val::px(at.x);
  if (node.read().top != engine::Val::px(at.y)) node->top = engine::Val::px(at.y);
  if (node.read().display != engine::Display::Flex) node->display = engine::Display::Flex;

  auto box = boxes.single();
  if (box && box->read().text != *text) (*box)->text = *text;
}

}  // namespace client
