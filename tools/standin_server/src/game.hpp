#pragma once

// The stand-in server's game: accounts, characters and a tiny island world kept in memory. It knows
// nothing of sockets: requests come in through `handle`, replies and pushes leave through
// `take_outgoing`, and `tick` advances time.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bag.hpp"
#include "crafted.hpp"
#include "crowd.hpp"
#include "gathering.hpp"
#include "monsters.hpp"
#include "quorvel/messages.hpp"

namespace quorvel::standin {

struct GameConfig {
  std::uint32_t max_characters = 3;
  double snapshot_interval = 0.25;  // seconds between snapshots to a player in the world
  int full_every = 8;               // every n-th snapshot is a full one
  float run_speed = 8.0f;
  float walk_speed = 4.0f;
  double swing_secs = 1.0;  // between two blows of an attacking player
  std::int32_t blow_damage = 12;
  std::int32_t kill_xp = 25;
  double mob_swing_secs = 1.5;  // between two blows of a monster hitting back
  std::int32_t mob_damage = 4;
  double heal_after_secs = 3.0;  // a wounded player heals fully after this long unhit
  // The account (any letter case) that is an administrator once created; none: no administrators.
  std::optional<std::string> admin_account;
  MonsterConfig monsters;
  CrowdConfig crowd;
  CraftedConfig crafted;  // tests only: hostile data after world entry
  // Seconds between changes of the house list (a building beside the plaza comes and goes); 0: off.
  double house_churn_secs = 0.0;
};

// Where a new character appears: the plaza by the campfire.
inline constexpr Vec2 SPAWN_POINT{160.0f, 500.0f};
// Where the client draws the campfire; "near the campfire" is measured from here.
inline constexpr Vec2 CAMPFIRE_POINT{160.0f, 498.0f};

class Game {
 public:
  explicit Game(GameConfig config = {});

  // A new connection: greets it with `ConnectOk`.
  void connect(ConnId id);
  // The connection is gone: its character leaves the world.
  void disconnect(ConnId id);
  void handle(ConnId id, const ClientMessage& msg);
  // Moves the players in the world and sends the snapshots that are due. `now_unix` stamps chat.
  void tick(double dt_secs, std::int64_t now_unix);

  std::vector<Outgoing> take_outgoing();

  // Read access for tests.
  std::optional<Vec2> player_position(ConnId id) const;
  std::vector<HouseKind> house_kinds() const;

 private:
  struct Character {
    CharacterSummary summary;
    Bag bag = starting_bag();
  };
  struct Account {
    std::string name;  // as first created
    std::string password;
    bool is_admin = false;
    std::vector<Character> characters;
  };
  struct InWorld {
    std::string character;  // name
    Vec2 position = SPAWN_POINT;
    Vec2 direction;
    float facing = 0.0f;
    // The client starts in running mode and reports only changes of it.
    bool running = true;
    double since_snapshot = 0.0;
    int snapshots_sent = 0;
    TargetType target_type = TargetType::None;
    std::string target_id;
    bool attacking = false;
    double swing_in = 0.0;    // seconds to the next blow
    double struck_in = 0.0;   // seconds to the fought monster's next blow
    std::int32_t wounds = 0;  // damage taken since the last heal
    double unhit_secs = 0.0;
    std::uint64_t houses_rev_sent = 0;  // the house list this client holds
    std::optional<NodeTile> gathering;  // the node being gathered at
    double gather_left = 0.0;
    std::uint64_t chest_rev_seen = 0;  // the chest revision last sent
  };
  struct Conn {
    std::optional<std::string> account;  // lower-case key of the logged-in account
    std::optional<InWorld> world;
    // Movement speeds an administrator set; they last as long as the log-in.
    std::optional<std::pair<float, float>> speeds;
  };

  void send(ConnId to, ServerMessage msg);
  Account* account_of(ConnId id);
  // The character that the connection plays and its belongings; none outside the world.
  Character* character_of(ConnId id);
  Bag* bag_of(ConnId id);
  void on_login(ConnId id, const ClientMessage::Login& m);
  void on_create_account(ConnId id, const ClientMessage::CreateAccount& m);
  void on_change_password(ConnId id, const ClientMessage::ChangePassword& m);
  void on_create_character(ConnId id, const ClientMessage::CreateCharacter& m);
  void on_select_character(ConnId id, const ClientMessage::SelectCharacter& m);
  void on_delete_character(ConnId id, const ClientMessage::DeleteCharacter& m);
  void on_move(ConnId id, const ClientMessage::Move& m);
  void on_chat(ConnId id, const ClientMessage::Chat& m, std::int64_t now_unix);
  void on_set_target(ConnId id, const ClientMessage::SetTarget& m);
  void on_attack_target(ConnId id);
  // Cheats (admin.cpp): for administrators only.
  bool refused_unless_admin(ConnId id);
  void on_cheat_add_coins(ConnId id, std::int64_t amount);
  void on_cheat_set_move_speed(ConnId id, float run, float walk);
  // The run and walk speeds of the connection's player.
  std::pair<float, float> speeds_of(ConnId id) const;
  void on_place_house(ConnId id, const ClientMessage::PlaceHouse& m);        // houses.cpp
  void on_demolish_house(ConnId id, const ClientMessage::DemolishHouse& m);  // houses.cpp
  void start_gather(ConnId id, InWorld& w, const std::string& node_id);      // gathering.cpp
  void stop_gather(ConnId id, InWorld& w);
  void gather_tick(ConnId id, InWorld& w, double dt_secs);
  static void start_fight(InWorld& w, const GameConfig& config);
  void swing(ConnId id, InWorld& w, double dt_secs);
  void strike_back(ConnId id, InWorld& w, double dt_secs);
  void recover(ConnId id, InWorld& w, double dt_secs);
  void send_to_world(const ServerMessage& msg);
  void churn_houses(double dt_secs);  // houses.cpp

  // Vendors, the trade chest, house chests and corpse loot (trade.cpp).
  struct HouseStore {
    Inventory items;
    std::int64_t coins = 0;
  };
  void on_open_vendor(ConnId id, const std::string& npc_id);
  void on_buy_item(ConnId id, const ClientMessage::BuyItem& m);
  void on_sell_item(ConnId id, const ClientMessage::SellItem& m);
  void on_vendor_buyback(ConnId id, const ClientMessage::VendorBuyback& m);
  void send_vendor_stock(ConnId id, const std::string& npc_id);
  // The vendor's refusal when the vendor is unknown or out of reach.
  std::optional<std::string> vendor_refusal(ConnId id, const std::string& npc_id) const;
  void on_chest_items(ConnId id, bool deposit, std::uint64_t index, std::int32_t amount);
  void on_chest_coins(ConnId id, bool deposit, std::int64_t amount);
  // The caller's own house chest at the tile, or the reason it may not be used.
  HouseStore* house_store(ConnId id, std::int32_t tx, std::int32_t ty, std::string& reason);
  void on_open_house_chest(ConnId id, std::int32_t tx, std::int32_t ty);
  void on_house_chest_items(ConnId id, std::int32_t tx, std::int32_t ty, bool deposit,
                            std::uint64_t index, std::int32_t amount);
  void on_house_chest_coins(ConnId id, std::int32_t tx, std::int32_t ty, bool deposit,
                            std::int64_t amount);
  void on_loot_corpse(ConnId id, std::uint32_t corpse_id);
  void on_loot_corpse_item(ConnId id, std::uint32_t corpse_id, std::uint64_t index);
  void send_character_list(ConnId id);
  void send_player_data(ConnId id);
  // InventoryMove, UseItem, EquipItem, UnequipItem and MoveEquipment (inventory_requests.cpp).
  void on_inventory_request(ConnId id, const ClientMessage& msg);
  void send_snapshot(ConnId id, bool full);
  ServerMessage::LoginOk login_reply(const Account& account) const;
  bool character_in_world(const std::string& name) const;
  WorldSnapshot snapshot_for(bool full) const;
  ChestSnapshot chest_snapshot() const;

  GameConfig config_;
  std::map<std::string, Account> accounts_;  // by lower-case name
  std::map<ConnId, Conn> conns_;
  std::vector<HouseSnapshot> houses_;
  std::uint64_t houses_rev_ = 1;  // changes with every placed or demolished house
  NodeRegrowth depleted_;
  Monsters monsters_;
  Crowd crowd_;
  Crafter crafter_;
  double churn_in_ = 0.0;
  std::optional<HouseSnapshot> churned_;  // the coming and going building while it stands
  int churns_ = 0;
  std::vector<ChatEntry> chat_log_;
  Inventory chest_items_;
  std::int64_t chest_coins_ = 0;
  std::uint64_t chest_rev_ = 1;
  std::map<std::pair<std::int32_t, std::int32_t>, HouseStore> house_stores_;
  // What each character sold to each vendor, oldest first: (character, vendor) -> rows.
  std::map<std::pair<std::string, std::string>, std::vector<BuybackEntry>> buyback_;
  std::int64_t last_time_ = 0;
  std::vector<Outgoing> out_;
};

// Account and character names: 1 to 24 bytes of ASCII letters, digits, '_', '-' and inner blanks.
// Keeps log lines and labels plain.
bool valid_name(const std::string& name);

}  // namespace quorvel::standin
