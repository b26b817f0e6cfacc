/*
 * Works out which tiles a building covers and lets players place and demolish buildings, with one
 * more that comes and goes by itself. Placing runs its checks first and spends the deed only once
 * they have all passed; demolishing finds the house by its tile and gives materials back. All
 * three change houses_ and raise houses_rev_ together, since InWorld::houses_rev_sent records
 * which list a client holds.
 */
#include "houses.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>

#include "game.hpp"
#include "quorvel/inventory.hpp"

namespace quorvel::standin {

Footprint footprint_of(std::int32_t tx, std::int32_t ty, HouseKind kind, HouseFacing facing) {
  const std::int32_t w[] = {2, 4, 7}, d[] = {3, 6, 4};
  // The kind is clamped so that a larger value still indexes the tables. Index 1 is 4 wide and 6
  // deep, or 6 by 4 when facing East.
  const auto k = std::min<std::size_t>(static_cast<std::size_t>(kind), 2);
  Footprint fp{tx, ty, w[k], d[k]};
  if (facing == HouseFacing::East) std::swap(fp.width, fp.depth);
  return fp;
}

Footprint footprint_of(const HouseSnapshot& h) {
  return footprint_of(h.tx, h.ty, h.kind, h.facing);
}

std::vector<Footprint> footprints(std::span<const HouseSnapshot> houses) {
  std::vector<Footprint> out;
  out.reserve(houses.size());
  for (const auto& h : houses) out.push_back(footprint_of(h));
  return out;
}

namespace {

constexpr std::int32_t DEMOLISH_LOGS = 20;
constexpr std::int32_t DEMOLISH_STONES = 8;

const char* deed_for(HouseKind kind) {
  switch (kind) {
    case HouseKind::Chapel:
      return "Chapel_Deed";
    case HouseKind::Tavern:
      return "Tavern_Deed";
    default:
      return "House_Deed";
  }
}

bool same_name(std::string_view a, std::string_view b) {
  // Equal sizes are checked first, as std::equal would otherwise read past a shorter b.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // std::tolower is undefined for most negative values, hence the casts.
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

void Game::on_place_house(ConnId id, const ClientMessage::PlaceHouse& m) {
  const Account* a = account_of(id);
  const auto& w = conns_[id].world;
  if (!a || !w) {
    send(id, ServerMessage::PlaceHouseFail{"You are not in the world."});
    return;
  }
  // The kind arrives as a wire index; anything past Tavern is no house.
  if (static_cast<std::size_t>(m.kind) > static_cast<std::size_t>(HouseKind::Tavern) ||
      static_cast<std::size_t>(m.facing) > static_cast<std::size_t>(HouseFacing::East)) {
    send(id, ServerMessage::PlaceHouseFail{"No such building."});
    return;
  }
  Bag* bag = bag_of(id);
  const char* deed = deed_for(m.kind);
  if (!bag || count_item(bag->inventory, deed) < 1) {
    send(id, ServerMessage::PlaceHouseFail{std::string("You need a ") + deed + "."});
    return;
  }
  const Footprint fp = footprint_of(m.tx, m.ty, m.kind, m.facing);
  // Reach is measured to the footprint's middle, and the division by 2.0 keeps half tiles: x 100
  // with width 7 gives 103.5.
  const double cx = static_cast<double>(fp.x) + fp.width / 2.0;
  const double cz = static_cast<double>(fp.z) + fp.depth / 2.0;
  if (std::hypot(cx - w->position.x, cz - w->position.y) > PLACE_REACH) {
    send(id, ServerMessage::PlaceHouseFail{"That spot is too far away."});
    return;
  }
  if (!house_spot_valid(fp, footprints(houses_))) {
    send(id, ServerMessage::PlaceHouseFail{"A house cannot stand there."});
    return;
  }
  if (houses_.size() >= MAX_HOUSES) {
    send(id, ServerMessage::PlaceHouseFail{"The island holds no more buildings."});
    return;
  }
  (void)remove_item(bag->inventory, deed, 1);
  houses_.push_back(HouseSnapshot{m.tx, m.ty, m.kind, m.facing, a->name, w->character});
  ++houses_rev_;
  send_player_data(id);
}

void Game::on_demolish_house(ConnId id, const ClientMessage::DemolishHouse& m) {
  const Account* a = account_of(id);
  if (!a || !conns_[id].world) {
    send(id, ServerMessage::DemolishHouseFail{"You are not in the world."});
    return;
  }
  // Only the tile the house was placed at matches, not the others it covers.
  auto h = std::find_if(houses_.begin(), houses_.end(),
                        [&](const HouseSnapshot& s) { return s.tx == m.tx && s.ty == m.ty; });
  if (h == houses_.end()) {
    send(id, ServerMessage::DemolishHouseFail{"No house stands there."});
    return;
  }
  // Ownership goes by account name, so another character of the same account may demolish the
  // house too.
  if (!same_name(h->owner, a->name)) {
    send(id, ServerMessage::DemolishHouseFail{"That is not your house."});
    return;
  }
  houses_.erase(h);
  ++houses_rev_;
  // Part of the materials come back; the deed is lost. What does not fit is lost too.
  if (Bag* bag = bag_of(id)) {
    (void)add_item(bag->inventory, "Log_01", DEMOLISH_LOGS);
    (void)add_item(bag->inventory, "Stone_01", DEMOLISH_STONES);
    send_player_data(id);
  }
}

}  // namespace quorvel::standin

namespace quorvel::standin {

// A building beside the plaza stands up and comes down again, facing another way each time, so
// the client re-paves its ground over and over.
void Game::churn_houses(double dt_secs) {
  if (!(config_.house_churn_secs > 0.0)) return;
  churn_in_ -= dt_secs;
  if (churn_in_ > 0.0) return;
  churn_in_ = config_.house_churn_secs;
  // Each turn does one thing: a standing building comes down here, and the next goes up a whole
  // interval later.
  if (churned_) {
    std::erase(houses_, *churned_);
    churned_.reset();
    ++houses_rev_;
    return;
  }
  // The counter rises even when no spot is found: turns 0, 2, 4 face South and 1, 3 East.
  const HouseFacing facing = churns_++ % 2 == 0 ? HouseFacing::South : HouseFacing::East;
  const auto taken = footprints(houses_);
  // The first free spot on rings around a corner beside the plaza.
  constexpr std::int32_t X = 170, Z = 505, RINGS = 12;
  for (std::int32_t r = 0; r <= RINGS && !churned_; ++r) {
    for (std::int32_t dz = -r; dz <= r && !churned_; ++dz) {
      for (std::int32_t dx = -r; dx <= r && !churned_; ++dx) {
        // Skips the inside of the square, which smaller rings have already tried; r = 1 leaves the
        // 8 tiles around the corner.
        if (std::max(std::abs(dx), std::abs(dz)) != r) continue;
        const HouseSnapshot h{X + dx, Z + dz, HouseKind::House, facing, "standin", "Stand-in"};
        if (house_spot_valid(footprint_of(h), taken)) churned_ = h;
      }
    }
  }
  // churned_ must be emptied when nothing was built, or the next turn would take it for a standing
  // building.
  if (!churned_ || houses_.size() >= MAX_HOUSES) {
    churned_.reset();
    return;
  }
  houses_.push_back(*churned_);
  ++houses_rev_;
}

}  // namespace quorvel::standin
