/*
 * Rewrites the queue of outgoing messages for players in the world, depending on which case names
 * were configured. Entering the world opens a record for the connection, tick advances its clock
 * and appends extra messages, and shape later goes through the same queue to alter, drop or add
 * messages. Player data seen by shape is kept in that record and replayed by tick, so both must
 * work on one queue, with shape last. Without configured cases no record is made and the queue
 * stays as it was.
 */
#include "crafted.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>
#include <utility>
#include <variant>

namespace quorvel::standin {

namespace {

// Finite, so a check for NaN or infinity lets it through, yet its square (1e60) overflows a float
// to infinity in distance maths.
constexpr float FAR = 1e30f;
// Just under the client's frame cap once the rest of the message is added.
constexpr std::size_t MEGA_TEXT = 1000000;

std::string mega_text(char c) {
  return std::string(MEGA_TEXT, c);
}

CharacterSnapshot odd_look_player(Vec2 near) {
  CharacterSnapshot c;
  c.key = "crafted:looks";
  c.account = "crafted";
  c.name = "Oddlook";
  c.class_name = "Warrior";
  c.level = 1;
  c.position = {near.x + 2.0f, near.y + 1.0f};
  c.health = c.max_health = 10;
  // Allowed characters, unknown names: there is no such part to load.
  c.look = {"m", "hair_nowhere", "brows_nowhere", "beard_nowhere", {1, 1, 1}, {0.5f, 0.3f, 0.2f}};
  c.running = true;
  return c;
}

}  // namespace

bool CraftedConfig::has(std::string_view name) const {
  return std::find(cases.begin(), cases.end(), name) != cases.end();
}

// Collects names in a local and moves it to `out` at the end, so a failed parse leaves `out`
// untouched. Matching is exact: empty text, a blank after a comma or a trailing comma yields a
// name that is not in the list and fails the whole parse. Repeated names are kept, which has()
// tolerates.
bool parse_crafted(const std::string& text, CraftedConfig& out) {
  CraftedConfig parsed;
  std::string_view rest = text;
  while (true) {
    const auto comma = rest.find(',');
    const std::string_view name = rest.substr(0, comma);
    if (std::find(CRAFTED_CASES.begin(), CRAFTED_CASES.end(), name) == CRAFTED_CASES.end())
      return false;
    parsed.cases.emplace_back(name);
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  out = std::move(parsed);
  return true;
}

Crafter::Crafter(CraftedConfig config) : config_(std::move(config)) {}

// Entering again replaces the record, which restarts the clock at zero and forgets the stored
// player data.
void Crafter::entered_world(ConnId id, std::string key) {
  if (!active()) return;
  Player p;
  p.key = std::move(key);
  players_[id] = std::move(p);
}

void Crafter::left_world(ConnId id) {
  players_.erase(id);
}

bool Crafter::in_window(const Player& p) const {
  return p.secs >= CRAFT_START && p.secs < CRAFT_START + CRAFT_WINDOW;
}

bool Crafter::silent(const Player& p) const {
  return config_.has("silence") && p.secs >= SILENCE_START && p.secs < SILENCE_START + SILENCE_SECS;
}

void Crafter::tick(double dt_secs, std::vector<Outgoing>& out) {
  for (auto& [id, p] : players_) {
    p.secs += dt_secs;
    if (p.secs < p.next_push) continue;
    // Counted from the current clock, not from the missed due time, so one long tick gives one
    // push instead of a burst. The first push comes at CRAFT_START, where next_push begins.
    p.next_push = p.secs + 0.5;
    if (config_.has("texts") && p.long_lines < 14) {
      // Fourteen lines of a megabyte each, private ones among them, two a second (all at once
      // would overflow the stand-in's own outbox).
      out.push_back({id, ServerMessage::Chat{std::string(1000, 's'), mega_text('t'),
                                             1700000000 + p.long_lines, p.long_lines % 2 == 0}});
      ++p.long_lines;
    }
    if (config_.has("positions") && in_window(p)) {
      out.push_back({id, ServerMessage::Attack{TargetType::Mob, "1", TargetType::Player, p.key, 7,
                                               "", Vec2{FAR, FAR}, Vec2{160, 500}}});
      out.push_back({id, ServerMessage::Heal{TargetType::Player, p.key, 3, Vec2{NAN, 500}}});
      out.push_back({id, ServerMessage::Xp{5, Vec2{-FAR, FAR}}});
    }
    // New player data again and again, as after every click in an open window.
    if ((config_.has("vendor") || config_.has("corpse")) && p.last_data)
      out.push_back({id, *p.last_data});
  }
}

void Crafter::shape_snapshot(Player& p, WorldSnapshot& s) {
  if (p.secs < CRAFT_START) return;
  const auto own = s.characters.find(p.key);
  // Copied before the edits below: the player may be moved to FAR or erased, and the odd-looking
  // neighbour must still stand beside the true position.
  const Vec2 home = own != s.characters.end() ? own->second.position : Vec2{160, 500};
  if (own != s.characters.end()) {
    CharacterSnapshot& me = s.characters.find(p.key)->second;
    if (config_.has("texts")) me.name = mega_text('n');
    if (config_.has("looks")) me.look.skin[1] = std::numeric_limits<float>::quiet_NaN();
    if (config_.has("positions") && in_window(p)) me.position = {FAR, FAR};
  }
  if (config_.has("missing-player") && in_window(p)) s.characters.erase(p.key);
  if (config_.has("looks")) s.characters.insert_or_assign("crafted:looks", odd_look_player(home));
  if (config_.has("keys")) {
    // Thousands of characters, none of them anywhere the client could draw.
    CharacterSnapshot c;
    c.class_name = "Warrior";
    c.position = {FAR, -FAR};
    for (int i = 0; i < 8000; ++i) {
      c.key = "k" + std::to_string(i);
      c.name = c.key;
      s.characters.insert_or_assign(c.key, c);
    }
  }
  if (config_.has("positions")) {
    MobSnapshot far;
    far.id = 900001;
    far.name = "Faraway";
    far.position = {FAR, FAR};
    s.mobs.insert_or_assign(far.id, far);
    CorpseSnapshot c;
    c.id = 900002;
    c.name = "Far corpse";
    // Still within the range of a 32-bit signed integer, unlike FAR, so a conversion to whole
    // tiles meets a valid but huge number.
    c.position = {2e9f, 2e9f};
    s.corpses.insert_or_assign(c.id, c);
  }
  if (config_.has("houses")) {
    // A hundred thousand houses on three tiles; the list changes every four seconds.
    const auto phase = static_cast<std::int32_t>(p.secs / 4.0) % 2;
    // The phase flips at multiples of four seconds: 10 s gives 2 % 2 = 0, 12 s gives 3 % 2 = 1.
    // The rows use x 100, 103 or 106 and move between 420 and 421, and the revision moves along by
    // one so that it differs whenever the list does.
    s.houses.clear();
    s.houses.reserve(100000);
    for (std::int32_t i = 0; i < 100000; ++i)
      s.houses.push_back(
          {100 + 3 * (i % 3), 420 + phase, HouseKind::House, HouseFacing::South, "", ""});
    s.houses_rev = houses_rev_ + static_cast<std::uint64_t>(phase);
  }
}

void Crafter::shape(std::vector<Outgoing>& out) {
  if (!active()) return;
  std::vector<Outgoing> shaped;
  shaped.reserve(out.size());
  for (Outgoing& o : out) {
    auto it = players_.find(o.to);
    if (it == players_.end()) {
      // Before the world: replies out of place follow a log-in.
      const bool login = std::holds_alternative<ServerMessage::LoginOk>(o.msg.value) ||
                         std::holds_alternative<ServerMessage::CreateAccountOk>(o.msg.value);
      const ConnId to = o.to;
      shaped.push_back(std::move(o));
      if (login && config_.has("out-of-place")) {
        shaped.push_back({to, ServerMessage::GatherStart{60, 200, 30.0f}});
        shaped.push_back(
            {to, ServerMessage::Chat{"Whisper", "crafted: before the world", 1, true}});
        shaped.push_back({to, ServerMessage::CorpseLoot{7, {}, 5}});
      }
      continue;
    }
    Player& p = it->second;
    // Drops whatever is addressed to the player, including pushes that tick has just queued; the
    // clock runs on in tick, so the silence ends by itself.
    if (silent(p)) continue;
    std::visit(
        [&](auto& m) {
          using M = std::decay_t<decltype(m)>;
          if constexpr (std::is_same_v<M, ServerMessage::WorldState>) {
            shape_snapshot(p, m.data);
          } else if constexpr (std::is_same_v<M, ServerMessage::PlayerData>) {
            p.last_data = m;
          } else if constexpr (std::is_same_v<M, ServerMessage::VendorStock>) {
            if (config_.has("vendor")) m.stock.assign(100000, StockEntry{"Bread", 1, true, {}});
          } else if constexpr (std::is_same_v<M, ServerMessage::CorpseLoot>) {
            if (config_.has("corpse")) m.items.assign(60000, ItemStack{"Bone", 1, 20, "Material"});
          }
        },
        o.msg.value);
    shaped.push_back(std::move(o));
  }
  out = std::move(shaped);
}

}  // namespace quorvel::standin
