#pragma once
// The tooltip panel beside the pointer: an item's catalogue text (with detail while Tab is held)
// or a node's fixed text, hidden while an item is carried.

#include <optional>
#include <string>

#include <glm/vec2.hpp>

#include "client/hud/components.hpp"
#include "client/hud/items/slots.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/input/input.hpp"
#include "engine/ui/components.hpp"
#include "engine/window/window.hpp"

namespace client {

// What a hovered node shows: none for an item the catalogue does not know (its fixed text is then
// not used either).
std::optional<std::string> tooltip_text_of(const TooltipItem* item, const TooltipText* text,
                                           bool detail);

// The panel's corner in display pixels for a pointer in logical pixels.
glm::vec2 tooltip_corner(glm::vec2 logical_pointer);

void tooltip_system(engine::Query<const engine::Interaction&, engine::Opt<const TooltipItem&>,
                                  engine::Opt<const TooltipText&>,
                                  engine::Or<engine::With<TooltipItem>, engine::With<TooltipText>>>
                        nodes,
                    engine::Query<engine::Node&, engine::With<TooltipRoot>> roots,
                    engine::Query<engine::Text&, engine::With<TooltipBox>> boxes,
                    engine::Res<HeldItem> held,
                    engine::Res<engine::ButtonInput<engine::KeyCode>> keys,
                    engine::Res<engine::CursorPosition> cursor,
                    std::optional<engine::Res<engine::PrimaryWindow>> window);

}  // namespace client
