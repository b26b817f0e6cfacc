#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <chrono>
#include <set>
#include <utility>
#include <vector>

#include "engine/ecs/entity.hpp"
#include "quorvel/build.hpp"
#include "quorvel/records.hpp"
#include "quorvel/snapshot.hpp"
#include "quorvel/types.hpp"

namespace client {

// The project version of the top-level CMakeLists.txt, handed in by the build so it is written
// once.
inline constexpr std::string_view CLIENT_VERSION = QUORVEL_CLIENT_VERSION;

// "C" + client build + "S" + shared build.
std::string build_label();
// "QuorvelGame (" + build label + ")".
std::string window_title();

// The application state; the order is used in comparisons.
enum class AppState : std::uint8_t {
  Intro,
  JoinServer,
  Login,
  Characters,
  CreateCharacter,
  Settings,
  Info,
  Accounts,
  Game,
};

std::string_view app_state_name(AppState s);

// Login and every later state: where a lost connection sends the player back to the server choice.
constexpr bool is_connected_state(AppState s) {
  return static_cast<std::uint8_t>(s) >= static_cast<std::uint8_t>(AppState::Login);
}

// The state that the settings screen returns to.
struct SettingsReturn {
  AppState state = AppState::Intro;
};

// The log-in session and the front-end screens' shared state.
struct Session {
  std::string server_addr;
  std::string account;
  std::string character;
  std::vector<quorvel::CharacterSummary> characters;
  std::string notice;
  std::vector<std::string> unlocked_classes;
  std::string create_class;
  quorvel::CharLook create_look{{}, {}, {}, {}, {1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f}};
  std::ptrdiff_t selected = 0;
  std::uint64_t characters_rev = 0;
  std::uint32_t max_characters = 0;
  bool account_creation_open = false;
  bool is_admin = false;

  // The local player's key in the world snapshot: account and character lower-cased, joined by ":".
  std::string char_key() const;
};

struct WorldState {
  quorvel::WorldSnapshot snapshot;
  bool received = false;
  std::uint64_t rev = 0;
};

struct PlayerData {
  quorvel::Stats stats;
  std::optional<quorvel::Inventory> inventory;
  quorvel::EquipmentMap equipment;
  std::int64_t coins = 0;
  bool received = false;
};

struct CurrentTarget {
  quorvel::TargetType target_type = quorvel::TargetType::None;
  std::string target_id;
};

struct GatherProgress {
  std::optional<std::chrono::steady_clock::time_point> started;
  std::int32_t tx = 0;
  std::int32_t ty = 0;
  float duration_secs = 0.0f;
};

using Tile = std::pair<std::int32_t, std::int32_t>;

struct DepletedNodes {
  std::set<Tile> tiles;
};

// The text field that receives typing; none at start.
struct TextFocus {
  std::optional<engine::Entity> entity;
};

// The house whose panel is open.
struct SelectedHouse {
  std::optional<Tile> tile;
};

// The admin window's selected tab (0 "Weapon", 1 "Shield", 2 "Dagger", 3 "Cheat") and the tab its
// open window shows; NOTHING_BUILT asks for a fresh build.
struct AdminState {
  static constexpr std::uint8_t NOTHING_BUILT = 255;
  std::uint8_t tab = 0;
  std::uint8_t built = NOTHING_BUILT;
};

struct VendorShop {
  std::string npc_id;
  std::vector<quorvel::StockEntry> stock;
  std::vector<quorvel::BuybackEntry> buyback;
  std::uint64_t rev = 0;
};

struct AdminAccounts {
  std::vector<quorvel::AdminAccountInfo> accounts;
  std::uint64_t rev = 0;
};

struct CorpseLootState {
  std::optional<std::uint32_t> corpse;
  std::vector<quorvel::ItemStack> items;
  std::int64_t coins = 0;
  std::uint64_t rev = 0;
};

struct HouseChestState {
  std::optional<Tile> tile;
  std::optional<quorvel::Inventory> items;
  std::int64_t coins = 0;
  std::uint64_t rev = 0;
};

}  // namespace client
