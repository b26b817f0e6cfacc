#include "bag.hpp"

#include "quorvel/inventory.hpp"

namespace quorvel::standin {

Bag starting_bag() {
  Bag bag;
  bag.inventory = make_inventory(20, 0);
  (void)add_item(bag.inventory, "Bread", 5);
  (void)add_item(bag.inventory, "Pickaxe_01", 1);
  (void)add_item(bag.inventory, "Log_01", 3);
  bag.coins = 12345;
  return bag;
}

}  // namespace quorvel::standin
