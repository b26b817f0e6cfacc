#include "bag.hpp"

#include "quorvel/inventory.hpp"

namespace quorvel::standin {

Bag starting_bag() {
  Bag bag;
  bag.inventory = make_inventory(20, 0);
  (void)add_item(bag.inventory, "Bread", 5);
  (void)add_item(bag.inventory, "Pickaxe_01", 1);
  (void)add_item(bag.inventory, "Log_01", 3);
  // The deed waits in the last slot the inventory window shows, so the first free slots stay
  // where trades expect them.
  Inventory deed = make_inventory(1, 0);
  (void)add_item(deed, "House_Deed", 1);
  bag.inventory.slots[DEED_SLOT] = deed.slots.front();
  // A sword to wear beside it, so equipping can be tried at once.
  Inventory sword = make_inventory(1, 0);
  (void)add_item(sword, "Sword_04", 1);
  bag.inventory.slots[SWORD_SLOT] = sword.slots.front();
  bag.coins = 12345;
  return bag;
}

}  // namespace quorvel::standin
