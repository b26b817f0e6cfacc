/*
 * Holds the whole game state in memory and turns client messages and elapsed time into replies,
 * without doing any network work itself. handle dispatches a request to its handler, tick moves
 * everything that depends on time, and both queue their results through send until take_outgoing
 * collects them. A connection goes through three stages: connected, logged in to an account, and
 * in the world with a character. Handlers check the stage they need by testing the optional
 * account and world fields, and world is set only for a connection that has an account.
 */
#include "game.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <utility>

#include "gear.hpp"
#include "inventory_requests.hpp"
#include "quorvel/equipment.hpp"
#include "quorvel/inventory.hpp"
#include "quorvel/island.hpp"
#include "quorvel/small_rules.hpp"
#include "trade.hpp"

namespace quorvel::standin {
namespace {

constexpr std::size_t MAX_PASSWORD = 64;
// Everything lives in memory: a client that loops on account creation must not exhaust it.
constexpr std::size_t MAX_ACCOUNTS = 1000;
// Counted in bytes, not characters; a longer line is dropped without a reply.
constexpr std::size_t MAX_CHAT = 200;
constexpr std::size_t CHAT_LOG_KEEP = 50;
constexpr std::int32_t STRENGTH = 10;
constexpr std::int32_t VITALITY = 10;

// A monster id as the client sends it: decimal digits only.
std::optional<std::uint32_t> parse_u32(const std::string& s) {
  // 4294967295 has ten digits, so ten is enough, and the largest ten-digit value still fits the
  // 64-bit sum; the range is checked afterwards. Leading zeros are accepted: "007" gives 7.
  if (s.empty() || s.size() > 10) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (v > 0xffffffffULL) return std::nullopt;
  return static_cast<std::uint32_t>(v);
}

std::string lower(std::string s) {
  // std::tolower is undefined for negative values other than EOF, hence the cast for bytes above
  // 127.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

Inventory add_all(Inventory inv,
                  std::initializer_list<std::pair<const char*, std::int32_t>> items) {
  for (const auto& [name, count] : items) (void)add_item(inv, name, count);
  return inv;
}

// The standing buildings: a house and a chapel, so "Warrior" and "Priest" may be created but
// "Rogue" (which needs a tavern) may not.
std::vector<HouseSnapshot> initial_houses() {
  return {
      HouseSnapshot{164, 498, HouseKind::House, HouseFacing::South, "standin", "Stand-in"},
      HouseSnapshot{151, 490, HouseKind::Chapel, HouseFacing::South, "standin", "Stand-in"},
  };
}

}  // namespace

// Lengths are in bytes. A colon is refused, which keeps the "account:character" keys built from
// two such names unambiguous.
bool valid_name(const std::string& name) {
  if (name.empty() || name.size() > 24) return false;
  if (name.front() == ' ' || name.back() == ' ') return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == ' ';
  });
}

Game::Game(GameConfig config)
    : config_(config),
      houses_(initial_houses()),
      monsters_(config.monsters),
      crowd_(config.crowd),
      crafter_(config.crafted),
      chest_items_(add_all(make_inventory(TRADE_CHEST_SLOTS, 0), {{"Stone_01", 2}})),
      chest_coins_(50) {
  // Needs houses_ already filled, because members are put on ground the houses leave free.
  crowd_.place(houses_);
}

void Game::send(ConnId to, ServerMessage msg) {
  out_.push_back(Outgoing{to, std::move(msg)});
}

// Shaping runs once per batch, at the last moment, so it covers messages queued by both handle and
// tick. The exchange hands over the queue and leaves an empty one behind.
std::vector<Outgoing> Game::take_outgoing() {
  crafter_.shape(out_);
  return std::exchange(out_, {});
}

// Starts or resets the connection with neither account nor world; the entry made here is what lets
// handle accept messages from this id.
void Game::connect(ConnId id) {
  conns_[id] = Conn{};
  send(id, ServerMessage::ConnectOk{std::string(PROTOCOL_VERSION), true});
}

void Game::disconnect(ConnId id) {
  conns_.erase(id);
  crafter_.left_world(id);
}

// Returns null for an unknown id, before a login, or if the account is gone. Handlers use it as
// their test for being logged in.
Game::Account* Game::account_of(ConnId id) {
  auto c = conns_.find(id);
  if (c == conns_.end() || !c->second.account) return nullptr;
  auto a = accounts_.find(*c->second.account);
  return a == accounts_.end() ? nullptr : &a->second;
}

Game::Character* Game::character_of(ConnId id) {
  auto c = conns_.find(id);
  Account* a = account_of(id);
  // `c` may be the end iterator, but a non-null account proves that the connection exists, so the
  // test order matters.
  if (!a || !c->second.world) return nullptr;
  for (auto& ch : a->characters)
    if (ch.summary.name == c->second.world->character) return &ch;
  return nullptr;
}

// The pointer leads into the account's character vector: do not keep it across creating or
// deleting a character, which can move the elements.
Bag* Game::bag_of(ConnId id) {
  Character* c = character_of(id);
  return c ? &c->bag : nullptr;
}

void Game::handle(ConnId id, const ClientMessage& msg) {
  // Messages from unknown ids end here. Handlers rely on it when they use conns_[id], which would
  // otherwise create an entry.
  if (!conns_.contains(id)) return;
  std::visit(
      [&](const auto& m) {
        using M = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<M, ClientMessage::Login>) {
          on_login(id, m);
        } else if constexpr (std::is_same_v<M, ClientMessage::CreateAccount>) {
          on_create_account(id, m);
        } else if constexpr (std::is_same_v<M, ClientMessage::ChangePassword>) {
          on_change_password(id, m);
        } else if constexpr (std::is_same_v<M, ClientMessage::AdminListAccounts> ||
                             std::is_same_v<M, ClientMessage::AdminCreateAccount> ||
                             std::is_same_v<M, ClientMessage::AdminSetAdmin>) {
          if (!refused_unless_admin(id))
            send(id,
                 ServerMessage::AdminActionFail{"The stand-in server does not manage accounts."});
        } else if constexpr (std::is_same_v<M, ClientMessage::CheatAddCoins>) {
          on_cheat_add_coins(id, m.amount);
        } else if constexpr (std::is_same_v<M, ClientMessage::CheatSetMoveSpeed>) {
          on_cheat_set_move_speed(id, m.run, m.walk);
        } else if constexpr (std::is_same_v<M, ClientMessage::ListCharacters>) {
          if (account_of(id)) send_character_list(id);
        } else if constexpr (std::is_same_v<M, ClientMessage::CreateCharacter>) {
          on_create_character(id, m);
        } else if constexpr (std::is_same_v<M, ClientMessage::SelectCharacter>) {
          on_select_character(id, m);
        } else if constexpr (std::is_same_v<M, ClientMessage::DeleteCharacter>) {
          on_delete_character(id, m);
        } else if constexpr (std::is_same_v<M, ClientMessage::LeaveWorld>) {
          // Ends the stay in the world but keeps the login, whereas Logout below clears both. The
          // crafter is told in either case so that its clock for this player stops.
          conns_[id].world.reset();
          crafter_.left_world(id);
        } else if constexpr (std::is_same_v<M, ClientMessage::Move>) {
          on_move(id, m);
        } else if constexpr (std::is_same_v<M, ClientMessage::SetRunning>) {
          if (auto& w = conns_[id].world) w->running = m.running;
        } else if constexpr (std::is_same_v<M, ClientMessage::Chat>) {
          on_chat(id, m, last_time_);
        } else if constexpr (std::is_same_v<M, ClientMessage::SetTarget>) {
          on_set_target(id, m);
        } else if constexpr (std::is_same_v<M, ClientMessage::AttackTarget>) {
          on_attack_target(id);
        } else if constexpr (std::is_same_v<M, ClientMessage::PlaceHouse>) {
          on_place_house(id, m);
        } else if constexpr (std::is_same_v<M, ClientMessage::DemolishHouse>) {
          on_demolish_house(id, m);
        } else if constexpr (is_inventory_request<M>) {
          // Passes the whole message rather than `m`, so one handler serves all inventory
          // requests.
          on_inventory_request(id, msg);
        } else if constexpr (std::is_same_v<M, ClientMessage::Logout>) {
          conns_[id] = Conn{};
          crafter_.left_world(id);
        } else if constexpr (std::is_same_v<M, ClientMessage::OpenVendor>) {
          on_open_vendor(id, m.npc_id);
        } else if constexpr (std::is_same_v<M, ClientMessage::BuyItem>) {
          on_buy_item(id, m);
        } else if constexpr (std::is_same_v<M, ClientMessage::SellItem>) {
          on_sell_item(id, m);
        } else if constexpr (std::is_same_v<M, ClientMessage::VendorBuyback>) {
          on_vendor_buyback(id, m);
        } else if constexpr (std::is_same_v<M, ClientMessage::ChestDeposit>) {
          on_chest_items(id, true, m.index, m.amount);
        } else if constexpr (std::is_same_v<M, ClientMessage::ChestWithdraw>) {
          on_chest_items(id, false, m.index, m.amount);
        } else if constexpr (std::is_same_v<M, ClientMessage::ChestDepositCoins>) {
          on_chest_coins(id, true, m.amount);
        } else if constexpr (std::is_same_v<M, ClientMessage::ChestWithdrawCoins>) {
          on_chest_coins(id, false, m.amount);
        } else if constexpr (std::is_same_v<M, ClientMessage::OpenHouseChest>) {
          on_open_house_chest(id, m.tx, m.ty);
        } else if constexpr (std::is_same_v<M, ClientMessage::HouseChestDeposit>) {
          on_house_chest_items(id, m.tx, m.ty, true, m.index, m.amount);
        } else if constexpr (std::is_same_v<M, ClientMessage::HouseChestWithdraw>) {
          on_house_chest_items(id, m.tx, m.ty, false, m.index, m.amount);
        } else if constexpr (std::is_same_v<M, ClientMessage::HouseChestDepositCoins>) {
          on_house_chest_coins(id, m.tx, m.ty, true, m.amount);
        } else if constexpr (std::is_same_v<M, ClientMessage::HouseChestWithdrawCoins>) {
          on_house_chest_coins(id, m.tx, m.ty, false, m.amount);
        } else if constexpr (std::is_same_v<M, ClientMessage::LootCorpse>) {
          on_loot_corpse(id, m.corpse_id);
        } else if constexpr (std::is_same_v<M, ClientMessage::LootCorpseItem>) {
          on_loot_corpse_item(id, m.corpse_id, m.index);
        }
        // Every other request is only logged.
      },
      msg.value);
}

ServerMessage::LoginOk Game::login_reply(const Account& account) const {
  ServerMessage::LoginOk ok;
  for (const auto& c : account.characters) ok.characters.push_back(c.summary);
  ok.is_admin = account.is_admin;
  ok.max_characters = config_.max_characters;
  return ok;
}

void Game::on_login(ConnId id, const ClientMessage::Login& m) {
  // Accounts are stored under the lower-cased name, so "Tester" and "tester" log in to the same
  // one. An unknown name and a wrong password get the same reply.
  auto a = accounts_.find(lower(m.account_name));
  if (a == accounts_.end() || a->second.password != m.password) {
    send(id, ServerMessage::LoginFail{"Wrong account name or password."});
    return;
  }
  conns_[id] = Conn{a->first, std::nullopt, std::nullopt};
  send(id, login_reply(a->second));
}

void Game::on_create_account(ConnId id, const ClientMessage::CreateAccount& m) {
  if (!valid_name(m.account_name)) {
    send(id, ServerMessage::CreateAccountFail{
                 "Account names are 1 to 24 letters, digits, '_', '-' or inner blanks."});
    return;
  }
  if (m.password.empty() || m.password.size() > MAX_PASSWORD) {
    send(id, ServerMessage::CreateAccountFail{"Passwords are 1 to 64 bytes."});
    return;
  }
  std::string key = lower(m.account_name);
  if (accounts_.contains(key)) {
    send(id, ServerMessage::CreateAccountFail{"That account name is taken."});
    return;
  }
  if (accounts_.size() >= MAX_ACCOUNTS) {
    send(id, ServerMessage::CreateAccountFail{"The stand-in server holds no more accounts."});
    return;
  }
  // The configured name is lower-cased like the key, so its spelling may differ in case; with no
  // name configured nobody becomes an administrator here.
  const bool admin = config_.admin_account && lower(*config_.admin_account) == key;
  // The key is lower-cased while the account keeps the name as typed, which snapshots show. The
  // new account is logged in right away, without a separate Login.
  const Account& a = accounts_[key] = Account{m.account_name, m.password, admin, {}};
  conns_[id] = Conn{key, std::nullopt, std::nullopt};
  const auto ok = login_reply(a);
  send(id, ServerMessage::CreateAccountOk{ok.characters, ok.is_admin, ok.max_characters});
}

void Game::on_change_password(ConnId id, const ClientMessage::ChangePassword& m) {
  Account* a = account_of(id);
  if (!a) {
    send(id, ServerMessage::PasswordChangeFail{"Not logged in."});
  } else if (a->password != m.old_password) {
    send(id, ServerMessage::PasswordChangeFail{"The old password is wrong."});
  } else if (m.new_password.empty() || m.new_password.size() > MAX_PASSWORD) {
    send(id, ServerMessage::PasswordChangeFail{"Passwords are 1 to 64 bytes."});
  } else {
    a->password = m.new_password;
    send(id, ServerMessage::PasswordChangeOk{});
  }
}

// One entry per standing house, duplicates included; the class list is derived from it at the time
// of each request.
std::vector<HouseKind> Game::house_kinds() const {
  std::vector<HouseKind> kinds;
  for (const auto& h : houses_) kinds.push_back(h.kind);
  return kinds;
}

void Game::send_character_list(ConnId id) {
  const Account* a = account_of(id);
  if (!a) return;
  ServerMessage::CharacterList list;
  for (const auto& c : a->characters) list.characters.push_back(c.summary);
  list.max_characters = config_.max_characters;
  const auto kinds = house_kinds();
  for (auto cls : unlocked_classes(kinds)) list.unlocked_classes.emplace_back(cls);
  send(id, std::move(list));
}

void Game::on_create_character(ConnId id, const ClientMessage::CreateCharacter& m) {
  Account* a = account_of(id);
  if (!a) {
    send(id, ServerMessage::CreateCharacterFail{"Not logged in."});
    return;
  }
  if (!valid_name(m.character_name)) {
    send(id, ServerMessage::CreateCharacterFail{
                 "Character names are 1 to 24 letters, digits, '_', '-' or inner blanks."});
    return;
  }
  const auto kinds = house_kinds();
  const auto unlocked = unlocked_classes(kinds);
  if (std::find(unlocked.begin(), unlocked.end(), m.class_name) == unlocked.end()) {
    send(id, ServerMessage::CreateCharacterFail{"The class " + m.class_name +
                                                " is not available on this server."});
    return;
  }
  if (a->characters.size() >= config_.max_characters) {
    send(id, ServerMessage::CreateCharacterFail{"No free character slot."});
    return;
  }
  // Names are unique across all accounts, ignoring case. character_in_world depends on this, since
  // it compares the name without the account.
  const std::string key = lower(m.character_name);
  for (const auto& [_, other] : accounts_) {
    for (const auto& c : other.characters) {
      if (lower(c.summary.name) == key) {
        send(id, ServerMessage::CreateCharacterFail{"That character name is taken."});
        return;
      }
    }
  }
  // The look comes from the client, so it is sanitized before it is stored and shown to others.
  CharLook look = m.look;
  sanitize_look(look);
  a->characters.push_back(Character{
      CharacterSummary{m.character_name, m.class_name, 1, starting_gear(m.class_name), look}});
  send(id, ServerMessage::CreateCharacterOk{});
}

bool Game::character_in_world(const std::string& name) const {
  return std::any_of(conns_.begin(), conns_.end(), [&](const auto& c) {
    return c.second.world && c.second.world->character == name;
  });
}

void Game::on_select_character(ConnId id, const ClientMessage::SelectCharacter& m) {
  Account* a = account_of(id);
  if (!a) {
    send(id, ServerMessage::SelectCharacterFail{"Not logged in."});
    return;
  }
  auto c = std::find_if(a->characters.begin(), a->characters.end(),
                        [&](const Character& ch) { return ch.summary.name == m.character_name; });
  if (c == a->characters.end()) {
    send(id, ServerMessage::SelectCharacterFail{"No such character."});
    return;
  }
  Conn& conn = conns_[id];
  // Refuses a character that another connection is playing, but lets this connection select its
  // current one again, which starts a fresh stay.
  if (character_in_world(c->summary.name) &&
      !(conn.world && conn.world->character == c->summary.name)) {
    send(id, ServerMessage::SelectCharacterFail{"That character is already in the world."});
    return;
  }
  // emplace discards any earlier stay, so position, target, wounds and timers start from their
  // defaults.
  conn.world.emplace();
  conn.world->character = c->summary.name;
  // The key must equal the one snapshot_for builds, or the crafter would not find the player in
  // the snapshot. Registering before the batch is taken also means the messages below are shaped
  // as messages to a player in the world.
  crafter_.entered_world(id, *conn.account + ":" + lower(c->summary.name));
  send(id, ServerMessage::SelectCharacterOk{});
  send_player_data(id);
  send_snapshot(id, true);
  // The in-world display shows the admin button by this.
  send(id, ServerMessage::AdminStatus{a->is_admin});
}

void Game::on_delete_character(ConnId id, const ClientMessage::DeleteCharacter& m) {
  Account* a = account_of(id);
  if (!a) {
    send(id, ServerMessage::DeleteCharacterFail{"Not logged in."});
    return;
  }
  auto c = std::find_if(a->characters.begin(), a->characters.end(),
                        [&](const Character& ch) { return ch.summary.name == m.character_name; });
  if (c == a->characters.end()) {
    send(id, ServerMessage::DeleteCharacterFail{"No such character."});
    return;
  }
  // Holds for any connection, not just this one. Deleting a character in play would leave a stay
  // whose name character_of can no longer find.
  if (character_in_world(c->summary.name)) {
    send(id, ServerMessage::DeleteCharacterFail{"That character is in the world."});
    return;
  }
  a->characters.erase(c);
  send(id, ServerMessage::DeleteCharacterOk{});
  // The list screen does not ask again after a deletion, so the new list is pushed.
  send_character_list(id);
}

void Game::on_move(ConnId id, const ClientMessage::Move& m) {
  auto& w = conns_[id].world;
  if (!w) return;
  const float x = m.direction.x, y = m.direction.y;
  // Squares of huge components overflow to infinity, so they end up in the stop case below as
  // well; facing is then left as it was.
  const float len = std::sqrt(x * x + y * y);
  // Any float arrives here; a direction that is not a finite non-zero vector means stop.
  if (!std::isfinite(len) || len < 1e-6f) {
    w->direction = {};
    return;
  }
  // Normalized so that the client's vector sets a direction and never a speed: {3, 4} has length 5
  // and becomes {0.6, 0.8}.
  w->direction = {x / len, y / len};
  w->facing = std::atan2(w->direction.x, w->direction.y);
  stop_gather(id, *w);  // walking away ends gathering
}

void Game::on_chat(ConnId id, const ClientMessage::Chat& m, std::int64_t now_unix) {
  const auto& w = conns_[id].world;
  if (!w || m.text.empty() || m.text.size() > MAX_CHAT) return;
  ChatEntry entry{w->character, m.text, now_unix};
  // Keeps the latest 50 lines for full snapshots; lines said meanwhile reach players as Chat
  // messages, the sender included.
  chat_log_.push_back(entry);
  if (chat_log_.size() > CHAT_LOG_KEEP) chat_log_.erase(chat_log_.begin());
  for (const auto& [to, conn] : conns_) {
    if (conn.world)
      send(to, ServerMessage::Chat{entry.sender.str(), entry.text.str(), entry.time, false});
  }
}

void Game::send_player_data(ConnId id) {
  const Character* c = character_of(id);
  if (!c) return;
  const Bag* bag = &c->bag;
  ServerMessage::PlayerData data;
  data.inventory = bag->inventory;
  data.equipment = c->summary.equipment;
  // Recomputed from the equipment on each send, so a change of gear needs another call to reach
  // the client.
  data.stats = stats_for(STRENGTH, VITALITY, data.equipment);
  data.coins = bag->coins;
  send(id, std::move(data));
}

ChestSnapshot Game::chest_snapshot() const {
  // It stands in the middle of its tile, where the client draws it.
  return ChestSnapshot{
      {static_cast<float>(CHEST_TILE_X) + 0.5f, static_cast<float>(CHEST_TILE_Z) + 0.5f},
      chest_items_,
      chest_coins_};
}

WorldSnapshot Game::snapshot_for(bool full) const {
  WorldSnapshot s;
  for (const auto& [_, conn] : conns_) {
    if (!conn.world) continue;
    // Dereferencing the account is valid because a world exists only on a connection that is
    // logged in.
    const auto a = accounts_.find(*conn.account);
    if (a == accounts_.end()) continue;
    for (const auto& c : a->second.characters) {
      if (c.summary.name != conn.world->character) continue;
      CharacterSnapshot cs;
      // The client finds its own character under "account:character", both lower-cased.
      cs.key = a->first + ":" + lower(c.summary.name);
      cs.name = c.summary.name;
      cs.account = a->second.name;
      cs.class_name = c.summary.class_name;
      cs.level = c.summary.level;
      cs.position = conn.world->position;
      cs.direction = conn.world->direction;
      cs.facing = conn.world->facing;
      // Health is reported as full; wounds reach the client through Attack and Heal messages
      // instead.
      cs.health = cs.max_health = stats_for(STRENGTH, VITALITY, c.summary.equipment).max_health;
      cs.near_campfire =
          std::hypot(cs.position.x - CAMPFIRE_POINT.x, cs.position.y - CAMPFIRE_POINT.y) < 6.0f;
      cs.equipment = c.summary.equipment;
      cs.look = c.summary.look;
      cs.running = conn.world->running;
      s.characters[cs.key] = std::move(cs);
    }
  }
  monsters_.fill(s);
  crowd_.fill(s);
  for (const auto& npc : island_npcs()) s.npcs[npc.id] = npc;
  s.depleted_nodes = depleted_.list();
  s.full = full;
  s.houses_rev = houses_rev_;
  s.chest_rev = chest_rev_;
  // General values; send_snapshot replaces both with the speeds of the receiving player.
  s.move_run_speed = config_.run_speed;
  s.move_walk_speed = config_.walk_speed;
  // A partial snapshot leaves out what did not change; the revisions tell the client to keep it.
  if (full) {
    s.houses = houses_;
    s.chest = chest_snapshot();
    s.chat_log = chat_log_;
  }
  return s;
}

void Game::send_snapshot(ConnId id, bool full) {
  WorldSnapshot s = snapshot_for(full);
  // A changed house list or chest travels in the next snapshot, partial or not.
  if (auto& w = conns_[id].world) {
    // The comparison has to come before the revision is stored. If a player was last sent revision
    // 4 and the list is at 5, this partial snapshot carries the houses and the next one leaves
    // them out unless they change again; the chest works the same way. A full snapshot already has
    // both, but still updates the marks.
    if (!full && w->houses_rev_sent != houses_rev_) s.houses = houses_;
    w->houses_rev_sent = houses_rev_;
    if (!full && w->chest_rev_seen != chest_rev_) s.chest = chest_snapshot();
    w->chest_rev_seen = chest_rev_;
  }
  const auto [run, walk] = speeds_of(id);
  s.move_run_speed = run;
  s.move_walk_speed = walk;
  send(id, ServerMessage::WorldState{std::move(s)});
}

// The player strikes at once; the monster answers half its pace later.
void Game::start_fight(InWorld& w, const GameConfig& config) {
  // Zero makes the first blow due on the next tick. With mob_swing_secs at 2 the monster answers
  // after 1 second.
  w.swing_in = 0.0;
  w.struck_in = config.mob_swing_secs / 2.0;
}

void Game::on_set_target(ConnId id, const ClientMessage::SetTarget& m) {
  auto& w = conns_[id].world;
  if (!w) return;
  w->target_type = m.target_type;
  w->target_id = m.target_id;
  // Choosing a target ends the fight with the last one unless the click asks for an attack.
  const bool attack = m.attack && m.target_type == TargetType::Mob;
  // A running fight keeps its timers when another monster is chosen, so repeated attack clicks do
  // not bring extra blows.
  if (attack && !w->attacking) start_fight(*w, config_);
  w->attacking = attack;
  // Choosing a tree or rock starts gathering there; choosing anything else ends it.
  if (m.target_type == TargetType::Node)
    start_gather(id, *w, m.target_id);
  else
    stop_gather(id, *w);
}

void Game::on_attack_target(ConnId id) {
  auto& w = conns_[id].world;
  // The target's existence is not checked here; swing ends the fight if the id is unreadable or
  // the monster is gone.
  if (!w || w->target_type != TargetType::Mob) return;
  if (!w->attacking) start_fight(*w, config_);
  w->attacking = true;
}

void Game::send_to_world(const ServerMessage& msg) {
  for (const auto& [to, conn] : conns_) {
    if (conn.world) send(to, msg);
  }
}

// One blow when one is due. The stand-in does not ask for reach: a selected monster is hit
// wherever it stands.
void Game::swing(ConnId id, InWorld& w, double dt_secs) {
  if (!w.attacking) return;
  w.swing_in -= dt_secs;
  if (w.swing_in > 0.0) return;
  // Restarts the full interval instead of carrying over the excess, so a tick delivers at most one
  // blow.
  w.swing_in = config_.swing_secs;
  const auto mob_id = parse_u32(w.target_id);
  const auto a = accounts_.find(*conns_[id].account);
  if (!mob_id || a == accounts_.end()) {
    w.attacking = false;
    return;
  }
  const std::string key = a->first + ":" + lower(w.character);
  const auto blow = monsters_.hit(*mob_id, config_.blow_damage, w.character);
  if (!blow) {
    w.attacking = false;  // dead or never there
    return;
  }
  send_to_world(ServerMessage::Attack{TargetType::Player, key, TargetType::Mob, w.target_id,
                                      config_.blow_damage, "", w.position, blow->target.position});
  if (blow->corpse) {
    send(id, ServerMessage::Xp{config_.kill_xp, blow->target.position});
    // A kill ends the fight for everyone with the same target, this player included. Since
    // strike_back runs after swing, the dead monster gets no last blow at this player.
    for (auto& [_, other] : conns_) {
      if (other.world && other.world->target_type == TargetType::Mob &&
          other.world->target_id == w.target_id)
        other.world->attacking = false;
    }
  }
}

// The monster a player fights hits back while the fight lasts.
void Game::strike_back(ConnId id, InWorld& w, double dt_secs) {
  if (!w.attacking) return;
  w.struck_in -= dt_secs;
  if (w.struck_in > 0.0) return;
  // Reset before the lookups, so a missing monster just skips this blow; clearing `attacking` is
  // left to swing.
  w.struck_in = config_.mob_swing_secs;
  const auto mob_id = parse_u32(w.target_id);
  const MobSnapshot* mob = mob_id ? monsters_.find(*mob_id) : nullptr;
  const auto a = accounts_.find(*conns_[id].account);
  if (!mob || a == accounts_.end()) return;
  const std::string key = a->first + ":" + lower(w.character);
  send_to_world(ServerMessage::Attack{TargetType::Mob, w.target_id, TargetType::Player, key,
                                      config_.mob_damage, "", mob->position, w.position});
  // Wounds add up until recover clears them, and resetting unhit_secs restarts its waiting time.
  w.wounds += config_.mob_damage;
  w.unhit_secs = 0.0;
}

// Wounds heal in one go once the player has not been hit for a while.
void Game::recover(ConnId id, InWorld& w, double dt_secs) {
  if (w.wounds <= 0) return;
  w.unhit_secs += dt_secs;
  if (w.unhit_secs < config_.heal_after_secs) return;
  const auto a = accounts_.find(*conns_[id].account);
  const std::string key =
      a == accounts_.end() ? std::string() : a->first + ":" + lower(w.character);
  // Three hits of 4 followed by a quiet spell of heal_after_secs give one Heal of 12.
  send(id, ServerMessage::Heal{TargetType::Player, key, w.wounds, w.position});
  w.wounds = 0;
}

void Game::tick(double dt_secs, std::int64_t now_unix) {
  // Stored even when no time has passed, because chat lines are stamped with it.
  last_time_ = now_unix;
  // Written so that NaN is refused along with zero and negative steps.
  if (!(dt_secs > 0.0)) return;
  // Caps a stall at one second, so that players do not leap across the map in one step.
  dt_secs = std::min(dt_secs, 1.0);
  // The world moves first, so the snapshots sent in the loop below show this tick's monsters and
  // crowd.
  monsters_.tick(dt_secs, houses_);
  crowd_.tick(dt_secs, houses_);
  crafter_.tick(dt_secs, out_);
  churn_houses(dt_secs);
  depleted_.tick(dt_secs);
  for (auto& [id, conn] : conns_) {
    if (!conn.world) continue;
    InWorld& w = *conn.world;
    gather_tick(id, w, dt_secs);
    swing(id, w, dt_secs);
    strike_back(id, w, dt_secs);
    recover(id, w, dt_secs);
    const auto [run, walk] = speeds_of(id);
    const float speed = w.running ? run : walk;
    // The whole step is taken or refused, without sliding along the shore, and just the tile at
    // its end is tested.
    const Vec2 next{w.position.x + w.direction.x * speed * static_cast<float>(dt_secs),
                    w.position.y + w.direction.y * speed * static_cast<float>(dt_secs)};
    // The player stays on land: a step into the water is not taken.
    const auto kind = tile_kind(static_cast<std::int32_t>(std::floor(next.x)),
                                static_cast<std::int32_t>(std::floor(next.y)));
    // floor and not a plain cast picks the tile, since -0.5 belongs to tile -1 and a cast would
    // give 0.
    if (kind != TileKind::Water) w.position = next;
    w.since_snapshot += dt_secs;
    if (w.since_snapshot >= config_.snapshot_interval) {
      w.since_snapshot = 0.0;
      ++w.snapshots_sent;
      // With full_every at 10 the 10th, 20th and so on are full; 0 turns this off and also avoids
      // a modulo by zero. The snapshot sent on entering is not counted.
      send_snapshot(id, config_.full_every > 0 && w.snapshots_sent % config_.full_every == 0);
    }
  }
}

// Empty when the id is unknown or the connection is not in the world.
std::optional<Vec2> Game::player_position(ConnId id) const {
  auto c = conns_.find(id);
  if (c == conns_.end() || !c->second.world) return std::nullopt;
  return c->second.world->position;
}

}  // namespace quorvel::standin
