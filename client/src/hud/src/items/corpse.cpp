/*
 * Fills the corpse window from CorpseLootState: a line for looted coins, then the items in rows of
 * five, each slot tagged with the index that a click sends back in its loot request.
 */
#include "client/hud/items/corpse.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "client/hud/display.hpp"
#include "client/hud/items/slots.hpp"
#include "engine/ecs/hierarchy.hpp"
#include "engine/ui/components.hpp"
#include "quorvel/coins.hpp"

namespace client {

void build_corpse_content(engine::Commands& commands, engine::Entity body,
                          const CorpseLootState& loot, engine::AssetServer* assets) {
  // Without a corpse the body gets no children at all.
  if (!loot.corpse) return;
  commands.entity(body).with_children([&](engine::ChildBuilder& b) {
    if (loot.coins > 0) {
      engine::Node line;
      line.margin.bottom = engine::Val::px(4);
      b.spawn(std::move(line),
              engine::Text{"Looted " + quorvel::format_coins(loot.coins) + " to your purse.", 11.0f,
                           hud_colour::text_rank(0.65f)});
    }
    if (loot.items.empty()) {
      b.spawn(engine::Node{}, engine::Text{"Empty.", 12.0f, hud_colour::text_rank(0.6f)});
      // Leaves only the lambda, skipping rows and hint; a coin line above stays.
      return;
    }
    for (std::size_t start = 0; start < loot.items.size(); start += 5) {
      engine::Node row;
      row.flex_direction = engine::FlexDirection::Row;
      row.column_gap = engine::Val::px(3);
      row.margin.bottom = engine::Val::px(3);
      b.spawn(std::move(row)).with_children([&](engine::ChildBuilder& r) {
        // The last row is cut short rather than padded: 7 items give rows of 5 and 2.
        for (std::size_t i = start; i < std::min(start + 5, loot.items.size()); ++i)
          spawn_item_slot(r, loot.items[i], assets).insert(CorpseSlot{i});
      });
    }
    b.spawn(engine::Node{},
            engine::Text{"click an item to take it", 11.0f, hud_colour::text_rank(0.5f)});
  });
}

}  // namespace client
