/*
 * Carries out a player's trade: vendor purchases, sales and buybacks, moves between the bag and a
 * chest, and the looting of corpses. A handler first checks that the player is in the world and
 * close enough, then that the goods, coins and room are there, and only then changes bag, purse or
 * store, so a refusal moves nothing. Sales are remembered per character and vendor, and that
 * record feeds both the stock list and later buybacks. After a change the handler sends the
 * player's new data, since the client's indexes refer to the slots and rows it was last told
 * about.
 */
#include "trade.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "game.hpp"
#include "quorvel/coins.hpp"
#include "quorvel/inventory.hpp"
#include "quorvel/island.hpp"
#include "quorvel/items.hpp"

namespace quorvel::standin {
namespace {

constexpr std::int64_t I64_MAX = std::numeric_limits<std::int64_t>::max();

// Needs b >= 0, because I64_MAX - b would itself overflow for a negative b. The test runs before
// the sum since signed overflow is undefined: with a = I64_MAX - 5 and b = 10, a exceeds I64_MAX -
// 10, so the result is I64_MAX.
std::int64_t add_sat(std::int64_t a, std::int64_t b) {
  return a > I64_MAX - b ? I64_MAX : a + b;
}

bool same_ascii_ci(std::string_view a, std::string_view b) {
  // The sizes are compared first because std::equal reads as many characters of b as a has, and
  // would run past the end of a shorter b.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // std::tolower is undefined for negative values other than EOF, which a plain char can
           // hold for non-ASCII bytes; hence the cast to unsigned char.
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// Lowercases the name for use in the buyback key, so "Bjorn" and "bjorn" lead to the same rows.
// Every access to buyback_ has to go through it, or a sale would be filed where the stock list
// does not look.
std::string character_key(const std::string& name) {
  std::string k = name;
  for (char& c : k) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return k;
}

// Moves up to `amount` of the stack in `from[index]` into `to`, the whole stack for 0 (what the
// chest windows send for a plain drag or click); nothing when it does not all fit.
bool move_stack(Inventory& from, std::uint64_t index, std::int32_t amount, Inventory& to) {
  if (amount < 0 || index >= from.slots.size() || !from.slots[index]) return false;
  // Name and count are copied out because the slot may be empty once remove_from_slot has run,
  // while add_item still needs the name.
  const std::string name = from.slots[index]->name.str();
  const std::int32_t count = from.slots[index]->count;
  // For a stack of 7, an amount of 0 gives 7, 3 gives 3 and 20 gives 7.
  const std::int32_t n = amount == 0 ? count : std::min(amount, count);
  // Room is tested for all n before anything is removed; the other order could take items out of
  // one inventory with no place for them in the other.
  if (n <= 0 || !has_space_for(to, name, n)) return false;
  remove_from_slot(from, index, n);
  (void)add_item(to, name, n);
  return true;
}

}  // namespace

const std::vector<NpcSnapshot>& island_npcs() {
  // Built on the first call and constant afterwards, so the pointers find_npc hands out into this
  // vector stay valid while the server runs.
  static const std::vector<NpcSnapshot> npcs{
      NpcSnapshot{"smith", "Smith", 10, {156.0f, 496.0f}, 0.0f, true},
      NpcSnapshot{"elder", "Elder", 20, {167.0f, 504.0f}, 3.14159f, false},
  };
  return npcs;
}

// The id must match exactly, case included; an unknown id gives null, which callers test before
// use.
const NpcSnapshot* find_npc(std::string_view id) {
  for (const auto& n : island_npcs())
    if (n.id == id) return &n;
  return nullptr;
}

// Every shop gets the same list, built anew on each call. on_buy_item looks its prices up here
// too, so what a player is charged is what the stock message showed.
std::vector<StockEntry> vendor_stock(std::string_view npc_id) {
  const NpcSnapshot* npc = find_npc(npc_id);
  if (!npc || !npc->has_shop) return {};
  std::vector<StockEntry> stock;
  // The price is dereferenced without a test, so a name added to this list must be one
  // base_buy_price knows.
  for (const char* name : {"Pickaxe_01", "Axe_01", "Bread", "Cheese"})
    stock.push_back(StockEntry{name, static_cast<std::int32_t>(*base_buy_price(name)), true, {}});
  // The first tier's gear, priced by the catalogue.
  std::size_t gear = 0;
  for (const ItemDef* def : drop_pool(5)) {
    // Post-increment compares the old value: gear 0 to 5 pass and the seventh item ends the loop,
    // leaving at most six.
    if (gear++ == 6) break;
    stock.push_back(StockEntry{
        std::string(def->name), static_cast<std::int32_t>(vendor_price(*def)), true, {}});
  }
  // A deed is paid in building materials.
  stock.push_back(StockEntry{"House_Deed", 0, true, {{"Log_01", 2}, {"Stone_01", 1}}});
  // Shown by real vendors as sold out; the window leaves it out.
  stock.push_back(StockEntry{"Stone_01", 8, false, {}});
  return stock;
}

std::optional<std::int64_t> sell_value(const ItemStack& stack) {
  const auto anchor = item_sell_anchor(stack.name);
  if (!anchor || stack.count <= 0) return std::nullopt;
  // Multiplying before dividing rounds once for the whole stack: 3 items with an anchor of 7 fetch
  // 21 / 4 = 5, where rounding per item would give 1 * 3 = 3. A result of 0 is still a value, not
  // a refusal.
  return *anchor * stack.count / 4;
}

float distance(Vec2 a, Vec2 b) {
  return std::hypot(a.x - b.x, a.y - b.y);
}

// ---- vendors ----

std::optional<std::string> Game::vendor_refusal(ConnId id, const std::string& npc_id) const {
  // Looks the connection up with find, since operator[] would insert an entry and cannot be used
  // in a const method.
  const auto c = conns_.find(id);
  if (c == conns_.end() || !c->second.world) return "You are not in the world.";
  const NpcSnapshot* npc = find_npc(npc_id);
  if (!npc || !npc->has_shop) return "There is no such vendor.";
  // A distance of exactly VENDOR_REACH is still close enough.
  if (distance(c->second.world->position, npc->position) > VENDOR_REACH)
    return "You are too far away from the vendor.";
  return std::nullopt;
}

// Does not check reach or shop itself; callers run vendor_refusal first. Sent again after a sale
// or buyback because the row indexes have then changed.
void Game::send_vendor_stock(ConnId id, const std::string& npc_id) {
  const auto& w = conns_[id].world;
  if (!w) return;
  ServerMessage::VendorStock offer{npc_id, vendor_stock(npc_id), {}};
  // find keeps a mere look at the shop from creating an empty buyback list for the character.
  if (auto it = buyback_.find({character_key(w->character), npc_id}); it != buyback_.end())
    offer.buyback = it->second;
  send(id, std::move(offer));
}

void Game::on_open_vendor(ConnId id, const std::string& npc_id) {
  if (auto refusal = vendor_refusal(id, npc_id)) {
    // Opening, selling and buying back share BuyItemFail with buying as their refusal message.
    send(id, ServerMessage::BuyItemFail{*refusal});
    return;
  }
  send_vendor_stock(id, npc_id);
}

void Game::on_buy_item(ConnId id, const ClientMessage::BuyItem& m) {
  if (auto refusal = vendor_refusal(id, m.vendor_id)) {
    send(id, ServerMessage::BuyItemFail{*refusal});
    return;
  }
  Bag* bag = bag_of(id);
  if (!bag) return;
  const auto stock = vendor_stock(m.vendor_id);
  const auto entry = std::find_if(stock.begin(), stock.end(), [&](const StockEntry& e) {
    // Entries that are not buyable count as absent, so asking for the sold-out Stone_01 is
    // answered as if it were not stocked.
    return e.item_name == m.item_name && e.buyable;
  });
  if (entry == stock.end()) {
    send(id, ServerMessage::BuyItemFail{"The vendor does not sell that."});
    return;
  }
  // Has to come before the products below: a negative amount would make the price negative and add
  // coins. The upper bound also keeps count * amount small, at most 2 * 100 = 200 logs for deeds.
  if (m.amount < 1 || m.amount > MAX_BUY) {
    send(id,
         ServerMessage::BuyItemFail{"You can buy 1 to " + std::to_string(MAX_BUY) + " at a time."});
    return;
  }
  // Widened before multiplying: a cost of 30,000,000 times 100 is 3,000,000,000, too large for 32
  // bits.
  const std::int64_t price = std::int64_t{entry->cost_copper} * m.amount;
  if (price > bag->coins) {
    send(id, ServerMessage::BuyItemFail{"Not enough coins."});
    return;
  }
  for (const auto& [name, count] : entry->cost_items) {
    // Three deeds, for example, need 6 Log_01 and 3 Stone_01 in the bag.
    if (std::int64_t{count_item(bag->inventory, name)} < std::int64_t{count} * m.amount) {
      const ItemDef* def = item_by_name(name);
      send(id, ServerMessage::BuyItemFail{"You need " + std::to_string(count * m.amount) + "x " +
                                          (def ? std::string(def->display_name) : name) + "."});
      return;
    }
  }
  // The payment in items frees room before the purchase needs it.
  Inventory after = bag->inventory;
  // The payment comes out of the copy, so finding the bag full afterwards leaves the real
  // inventory untouched.
  for (const auto& [name, count] : entry->cost_items) remove_item(after, name, count * m.amount);
  if (!has_space_for(after, m.item_name, m.amount)) {
    send(id, ServerMessage::BuyItemFail{"Your bag is full."});
    return;
  }
  (void)add_item(after, m.item_name, m.amount);
  // Nothing can fail from here on, so goods and coins change together.
  bag->inventory = std::move(after);
  bag->coins -= price;
  send_player_data(id);
}

// Sells the whole stack in the slot; the request names no amount.
void Game::on_sell_item(ConnId id, const ClientMessage::SellItem& m) {
  if (auto refusal = vendor_refusal(id, m.vendor_id)) {
    send(id, ServerMessage::BuyItemFail{*refusal});
    return;
  }
  Bag* bag = bag_of(id);
  if (!bag) return;
  auto& slots = bag->inventory.slots;
  if (m.index >= slots.size() || !slots[m.index]) {
    send(id, ServerMessage::BuyItemFail{"There is nothing to sell in that slot."});
    return;
  }
  // A copy, because the slot is cleared before the buyback row is written from it.
  const ItemStack sold = *slots[m.index];
  const auto value = sell_value(sold);
  if (!value) {
    send(id, ServerMessage::BuyItemFail{"The vendor does not buy that."});
    return;
  }
  slots[m.index].reset();
  bag->coins = add_sat(bag->coins, *value);
  // The world can be dereferenced here because vendor_refusal has already turned away players
  // without one. operator[] starts the list at a character's first sale to this vendor.
  auto& rows = buyback_[{character_key(conns_[id].world->character), m.vendor_id}];
  rows.push_back(BuybackEntry{sold.name.str(), sold.count,
                              static_cast<std::int32_t>(std::min<std::int64_t>(
                                  *value, std::numeric_limits<std::int32_t>::max()))});
  // The newest row is last, so the eleventh sale pushes out the oldest and every remaining index
  // drops by one.
  if (rows.size() > BUYBACK_KEEP) rows.erase(rows.begin());
  send_player_data(id);
  send_vendor_stock(id, m.vendor_id);
}

void Game::on_vendor_buyback(ConnId id, const ClientMessage::VendorBuyback& m) {
  if (auto refusal = vendor_refusal(id, m.vendor_id)) {
    send(id, ServerMessage::BuyItemFail{*refusal});
    return;
  }
  Bag* bag = bag_of(id);
  if (!bag) return;
  auto& rows = buyback_[{character_key(conns_[id].world->character), m.vendor_id}];
  // A character who never sold here has an empty list, so even index 0 is refused.
  if (m.index >= rows.size()) {
    send(id, ServerMessage::BuyItemFail{"There is nothing to buy back there."});
    return;
  }
  const BuybackEntry row = rows[m.index];
  if (row.cost_copper > bag->coins) {
    send(id, ServerMessage::BuyItemFail{"Not enough coins."});
    return;
  }
  if (!has_space_for(bag->inventory, row.item_name, row.amount)) {
    send(id, ServerMessage::BuyItemFail{"Your bag is full."});
    return;
  }
  (void)add_item(bag->inventory, row.item_name, row.amount);
  bag->coins -= row.cost_copper;
  // Each row can be bought back once, as a whole; rows after it move down by one.
  rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(m.index));
  send_player_data(id);
  send_vendor_stock(id, m.vendor_id);
}

// ---- the trade chest ----
// There is no refusal message for the trade chest: a request that cannot be done changes nothing.

void Game::on_chest_items(ConnId id, bool deposit, std::uint64_t index, std::int32_t amount) {
  Bag* bag = bag_of(id);
  const auto& w = conns_[id].world;
  if (!bag || !w) return;
  // Half a tile is added so the reach is measured from the middle of the chest's tile.
  const Vec2 chest{static_cast<float>(CHEST_TILE_X) + 0.5f,
                   static_cast<float>(CHEST_TILE_Z) + 0.5f};
  if (distance(w->position, chest) > CHEST_REACH) return;
  const bool moved = deposit ? move_stack(bag->inventory, index, amount, chest_items_)
                             : move_stack(chest_items_, index, amount, bag->inventory);
  if (!moved) return;
  // Raised only after a real move, so refused requests leave the revision alone.
  ++chest_rev_;
  send_player_data(id);
}

void Game::on_chest_coins(ConnId id, bool deposit, std::int64_t amount) {
  Bag* bag = bag_of(id);
  const auto& w = conns_[id].world;
  if (!bag || !w || amount <= 0) return;
  const Vec2 chest{static_cast<float>(CHEST_TILE_X) + 0.5f,
                   static_cast<float>(CHEST_TILE_Z) + 0.5f};
  if (distance(w->position, chest) > CHEST_REACH) return;
  // References chosen by direction let the same lines below serve deposit and withdrawal.
  std::int64_t& from = deposit ? bag->coins : chest_coins_;
  std::int64_t& to = deposit ? chest_coins_ : bag->coins;
  // Asking for 500 when the source holds 120 moves 120; a source below 0 counts as empty.
  const std::int64_t n = std::min(amount, std::max<std::int64_t>(from, 0));
  if (n <= 0) return;
  from -= n;
  to = add_sat(to, n);
  ++chest_rev_;
  send_player_data(id);
}

// ---- house chests ----

Game::HouseStore* Game::house_store(ConnId id, std::int32_t tx, std::int32_t ty,
                                    std::string& reason) {
  // The checks run in order and the first failure sets the reason. Null means refused, and the
  // caller then sends that reason to the player.
  const auto& w = conns_[id].world;
  const Account* a = account_of(id);
  if (!w || !a) {
    reason = "You are not in the world.";
    return nullptr;
  }
  const auto house = std::find_if(houses_.begin(), houses_.end(),
                                  [&](const HouseSnapshot& h) { return h.tx == tx && h.ty == ty; });
  if (house == houses_.end()) {
    reason = "There is no house there.";
    return nullptr;
  }
  if (house->kind != HouseKind::House) {
    reason = "Only a house has a chest.";
    return nullptr;
  }
  // Ownership belongs to the account, not the character, so any character of the owner's account
  // may open the chest.
  if (!same_ascii_ci(house->owner, a->name)) {
    reason = "That is not your house.";
    return nullptr;
  }
  if (distance(w->position, Vec2{static_cast<float>(tx), static_cast<float>(ty)}) >
      HOUSE_CHEST_REACH) {
    reason = "You are too far away from the house.";
    return nullptr;
  }
  // try_emplace leaves an existing store as it is, so the slots are laid out only on the first
  // permitted visit and later visits find their contents again.
  auto [it, fresh] = house_stores_.try_emplace({tx, ty});
  if (fresh) it->second.items = make_inventory(HOUSE_CHEST_SLOTS, 0);
  return &it->second;
}

void Game::on_open_house_chest(ConnId id, std::int32_t tx, std::int32_t ty) {
  std::string reason;
  HouseStore* store = house_store(id, tx, ty, reason);
  if (!store) {
    send(id, ServerMessage::HouseChestFail{reason});
    return;
  }
  send(id, ServerMessage::HouseChest{tx, ty, store->items, store->coins});
}

void Game::on_house_chest_items(ConnId id, std::int32_t tx, std::int32_t ty, bool deposit,
                                std::uint64_t index, std::int32_t amount) {
  std::string reason;
  HouseStore* store = house_store(id, tx, ty, reason);
  Bag* bag = bag_of(id);
  if (!store || !bag) {
    send(id, ServerMessage::HouseChestFail{reason});
    return;
  }
  const bool moved = deposit ? move_stack(bag->inventory, index, amount, store->items)
                             : move_stack(store->items, index, amount, bag->inventory);
  if (!moved) {
    send(id, ServerMessage::HouseChestFail{deposit ? "That does not fit in the chest."
                                                   : "That does not fit in your bag."});
    return;
  }
  // Both sides have changed: the chest's contents go out first, then the player's data.
  send(id, ServerMessage::HouseChest{tx, ty, store->items, store->coins});
  send_player_data(id);
}

void Game::on_house_chest_coins(ConnId id, std::int32_t tx, std::int32_t ty, bool deposit,
                                std::int64_t amount) {
  std::string reason;
  HouseStore* store = house_store(id, tx, ty, reason);
  Bag* bag = bag_of(id);
  if (!store || !bag) {
    send(id, ServerMessage::HouseChestFail{reason});
    return;
  }
  std::int64_t& from = deposit ? bag->coins : store->coins;
  std::int64_t& to = deposit ? store->coins : bag->coins;
  // Both values are raised to at least 0 before the smaller is taken: an amount of -5 gives 0, and
  // 80 from a purse of 30 gives 30.
  const std::int64_t n =
      std::min(std::max<std::int64_t>(amount, 0), std::max<std::int64_t>(from, 0));
  if (n <= 0) return;
  from -= n;
  to = add_sat(to, n);
  send(id, ServerMessage::HouseChest{tx, ty, store->items, store->coins});
  send_player_data(id);
}

// ---- corpses ----

void Game::on_loot_corpse(ConnId id, std::uint32_t corpse_id) {
  Bag* bag = bag_of(id);
  const auto& w = conns_[id].world;
  if (!bag || !w) return;
  CorpseSnapshot* corpse = monsters_.corpse(corpse_id);
  if (!corpse) {
    send(id, ServerMessage::CorpseLootFail{"That corpse is gone."});
    return;
  }
  if (distance(w->position, corpse->position) > CORPSE_REACH) {
    send(id, ServerMessage::CorpseLootFail{"You are too far away from the corpse."});
    return;
  }
  // The coins go straight to the purse; the items wait for the looter to take them.
  const std::int64_t coins = std::max<std::int64_t>(corpse->coins, 0);
  // Emptied as it is paid out, so opening the corpse again lists the items but yields 0 coins.
  corpse->coins = 0;
  bag->coins = add_sat(bag->coins, coins);
  send(id, ServerMessage::CorpseLoot{corpse_id, corpse->items, coins});
  // Without coins the player's own data is unchanged, and the loot message is answer enough.
  if (coins > 0) send_player_data(id);
}

void Game::on_loot_corpse_item(ConnId id, std::uint32_t corpse_id, std::uint64_t index) {
  Bag* bag = bag_of(id);
  const auto& w = conns_[id].world;
  if (!bag || !w) return;
  CorpseSnapshot* corpse = monsters_.corpse(corpse_id);
  if (!corpse) {
    send(id, ServerMessage::CorpseLootFail{"That corpse is gone."});
    return;
  }
  if (distance(w->position, corpse->position) > CORPSE_REACH) {
    send(id, ServerMessage::CorpseLootFail{"You are too far away from the corpse."});
    return;
  }
  if (index >= corpse->items.size()) {
    send(id, ServerMessage::CorpseLootFail{"There is nothing there."});
    return;
  }
  // A reference into the corpse's list, so it must not be used after the erase below.
  const ItemStack& item = corpse->items[index];
  if (!has_space_for(bag->inventory, item.name, item.count)) {
    send(id, ServerMessage::CorpseLootFail{"Your bag is full."});
    return;
  }
  (void)add_item(bag->inventory, item.name, item.count);
  corpse->items.erase(corpse->items.begin() + static_cast<std::ptrdiff_t>(index));
  // The remaining items are sent again because indexes after the taken one have shifted; the coins
  // are 0 since this step pays none.
  send(id, ServerMessage::CorpseLoot{corpse_id, corpse->items, 0});
  send_player_data(id);
}

}  // namespace quorvel::standin
