#pragma once
// The frame shared by every game window, the table of window kinds, opening and closing windows
// from the display flags, their bodies' rebuild triggers, dragging by the title bar and the close
// buttons.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string_view>

#include <glm/vec2.hpp>

#include "client/core/state.hpp"
#include "client/hud/hud_types.hpp"
#include "client/world/actors.hpp"
#include "engine/asset/server.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/input/input.hpp"
#include "engine/ui/components.hpp"

namespace client {

enum class WindowKind : std::uint8_t {
  Inventory = 0,
  Player = 1,
  Vendor = 2,
  Admin = 3,
  TradeChest = 4,
  Corpse = 5,
  HouseChest = 6,
  Tune = 7,
};

struct WindowKindInfo {
  WindowKind kind;
  std::string_view title;  // the Vendor and Corpse windows prefer the snapshot's name
  float width;
  float left;
  float top;
};

inline constexpr std::array<WindowKindInfo, 8> WINDOW_KINDS{{
    {WindowKind::Inventory, "Inventory", 260, 60, 60},
    {WindowKind::Player, "Player", 340, 320, 60},
    {WindowKind::Vendor, "Vendor", 300, 620, 60},
    {WindowKind::Admin, "Admin", 320, 320, 160},
    {WindowKind::TradeChest, "Trade Chest", 300, 620, 330},
    {WindowKind::Corpse, "Corpse", 300, 900, 330},
    {WindowKind::HouseChest, "House Chest", 300, 900, 60},
    {WindowKind::Tune, "Tune", 300, 960, 160},
}};

constexpr const WindowKindInfo& window_info(WindowKind k) {
  return WINDOW_KINDS[static_cast<std::size_t>(k)];
}

// Reach limits on the ground plane; a distance equal to the limit is within reach.
inline constexpr float VENDOR_REACH = 10.0f;
inline constexpr float CORPSE_REACH = 6.0f;
inline constexpr float TRADE_CHEST_REACH = 6.0f;
inline constexpr float HOUSE_CHEST_OPEN_REACH = 8.0f;
inline constexpr float HOUSE_CHEST_KEEP_REACH = 10.0f;
inline constexpr glm::vec2 TRADE_CHEST_POS{162.5f, 502.5f};

// On a window's root.
struct GameWindow {
  std::optional<engine::Entity> body;
  WindowKind kind = WindowKind::Inventory;
};

// On a window's title bar: the window root it drags.
struct DragHandle {
  engine::Entity root;
};

struct WindowCloseButton {
  WindowKind kind = WindowKind::Inventory;
};

// Where a drag last left each window; kept for the whole run, never saved.
struct WindowPositions {
  std::map<WindowKind, glm::vec2> positions;
};

// The window being dragged and the pointer's offset from its corner when the drag began.
struct Dragging {
  std::optional<engine::Entity> window;
  glm::vec2 grab{0.0f};
};

// Spawns a window frame (root, title bar with close button, empty body) and returns the root.
engine::Entity spawn_window(engine::Commands& commands, WindowKind kind, std::string_view title,
                            float width, float left, float top);

// Where a window of `kind` opens: where it was last dragged to, else its default place.
glm::vec2 window_open_position(const WindowPositions& positions, WindowKind kind);

// Clears the vendor, trade chest, corpse and house chest flags whose object is gone or out of
// reach of the player at `player` (none: the local player is not in the world).
void close_out_of_reach(HudFlags& flags, const quorvel::WorldSnapshot& snapshot,
                        std::optional<glm::vec2> player);

// SipHash-1-3 with both keys zero.
std::uint64_t siphash13(std::span<const std::uint8_t> bytes);
// Changes whenever a slot's item or count or the chest's coins change.
std::uint64_t chest_signature(const std::optional<quorvel::ChestSnapshot>& chest);

// The pointer in display units from the cursor in logical pixels.
glm::vec2 display_pointer(glm::vec2 logical_cursor);

// What `ensure_windows` remembers between frames.
struct EnsureWindowsMemo {
  std::optional<std::pair<std::int32_t, std::int32_t>> health;
  std::uint64_t chest_sig = 0;
  // The body each window kind was last built into; a window opened since has a new body. A body
  // left empty by its builder (no chest, no loot yet) is not a new window.
  std::map<WindowKind, engine::Entity> built_bodies;
};

struct WindowSources {
  engine::Res<WorldState> world;
  engine::Res<VendorShop> shop;
  engine::Res<CorpseLootState> corpse;
  engine::Res<HouseChestState> house_chest;
  engine::Res<Session> session;
  engine::Res<WindowPositions> positions;
  using SystemParams = engine::ParamList<engine::Res<WorldState>, engine::Res<VendorShop>,
                                         engine::Res<CorpseLootState>, engine::Res<HouseChestState>,
                                         engine::Res<Session>, engine::Res<WindowPositions>>;
};

void ensure_windows(engine::Commands commands, WindowSources sources,
                    engine::Query<engine::Entity, const GameWindow&> windows,
                    engine::Query<const engine::Children&> children,
                    engine::Query<const EntityId&, const RenderTarget&> actors,
                    engine::ResMut<HudFlags> flags, engine::ResMut<PlayerData> player,
                    engine::ResMut<VendorUi> vendor_ui, engine::Local<EnsureWindowsMemo> memo,
                    std::optional<engine::ResMut<engine::AssetServer>> assets);

void window_drag_system(engine::Query<const engine::Interaction&, const DragHandle&> handles,
                        engine::Query<engine::Node&, const GameWindow&> roots,
                        engine::Res<engine::CursorPosition> cursor,
                        engine::Res<engine::ButtonInput<engine::MouseButton>> buttons,
                        engine::ResMut<Dragging> dragging,
                        engine::ResMut<WindowPositions> positions);

void window_close_system(engine::Query<const engine::Interaction&, const WindowCloseButton&,
                                       engine::Changed<engine::Interaction>>
                             buttons,
                         engine::ResMut<HudFlags> flags);

}  // namespace client
