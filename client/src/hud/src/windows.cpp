/*
 * Keeps the HUD's windows in line with HudFlags and the world, and handles dragging and closing
 * them. The flags are the source of truth: the close button and the reach checks change flags, and
 * ensure_windows then spawns or despawns to match. Bodies are filled separately from frames, and
 * redrawn when the data behind them differs from what was recorded at the last build. Dragging
 * stores each window's position, which is where that kind opens next time. Admin and Tune share
 * the frame, drag and close code but are neither opened nor filled by ensure_windows.
 */
#include "client/hud/windows.hpp"

#include <cstring>
#include <string>
#include <vector>

#include <glm/geometric.hpp>

#include "client/hud/components.hpp"
#include "client/hud/display.hpp"
#include "client/hud/items/chests.hpp"
#include "client/hud/items/corpse.hpp"
#include "client/hud/items/player_window.hpp"
#include "client/hud/items/slots.hpp"
#include "client/hud/items/vendor.hpp"
#include "client/world/scene.hpp"
#include "engine/ecs/hierarchy.hpp"

namespace client {
namespace {

constexpr float TITLE_HEIGHT = 28.0f;
constexpr float TITLE_PAD_X = 8.0f;
constexpr float TITLE_FONT = 14.0f;
constexpr float CLOSE_SIZE = 18.0f;
constexpr float FRAME_BORDER = 2.0f;
constexpr float BODY_PAD = 10.0f;
constexpr float BODY_GAP = 6.0f;

// The count must lie between 1 and 63, because a shift by 64 is undefined; the callers here use 13
// to 32.
std::uint64_t rotl(std::uint64_t x, int b) {
  return (x << b) | (x >> (64 - b));
}

// One SipHash round. Each step uses results of the ones before it, so the order is part of the
// algorithm, and the additions are meant to wrap.
void sip_round(std::uint64_t& v0, std::uint64_t& v1, std::uint64_t& v2, std::uint64_t& v3) {
  v0 += v1;
  v1 = rotl(v1, 13);
  v1 ^= v0;
  v0 = rotl(v0, 32);
  v2 += v3;
  v3 = rotl(v3, 16);
  v3 ^= v2;
  v0 += v3;
  v3 = rotl(v3, 21);
  v3 ^= v0;
  v2 += v1;
  v1 = rotl(v1, 17);
  v1 ^= v2;
  v2 = rotl(v2, 32);
}

// Lowest byte first, whatever the machine's own byte order: 258 in 4 bytes becomes 2, 1, 0, 0.
void put_le(std::vector<std::uint8_t>& out, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

float ground_distance(glm::vec2 a, glm::vec2 b) {
  return glm::length(a - b);
}

glm::vec2 vec(quorvel::Vec2 v) {
  return {v.x, v.y};
}

// Tells ensure_windows whether a kind should be on screen. Admin and Tune give false, which has no
// effect there because they are not in its managed list.
bool wanted(const HudFlags& f, WindowKind k) {
  switch (k) {
    case WindowKind::Inventory:
      return f.inventory_open;
    case WindowKind::Player:
      return f.player_open;
    case WindowKind::Vendor:
      return f.vendor.has_value();
    case WindowKind::TradeChest:
      return f.trade_chest_open;
    case WindowKind::Corpse:
      return f.corpse.has_value();
    case WindowKind::HouseChest:
      return f.house_chest.has_value();
    case WindowKind::Admin:
    case WindowKind::Tune:
      break;
  }
  return false;
}

// Uses the name of the vendor or corpse if the snapshot has it, and the kind's standard title
// otherwise.
std::string window_title(WindowKind k, const HudFlags& f, const quorvel::WorldSnapshot& snap) {
  if (k == WindowKind::Vendor && f.vendor) {
    if (auto it = snap.npcs.find(*f.vendor); it != snap.npcs.end()) return it->second.name.str();
  } else if (k == WindowKind::Corpse && f.corpse) {
    if (auto it = snap.corpses.find(*f.corpse); it != snap.corpses.end())
      return it->second.name.str();
  }
  return std::string(window_info(k).title);
}

}  // namespace

// SipHash-1-3: one round for each 8-byte block, three to finish. It serves to notice changed
// content, so equal bytes must give equal results within a run.
std::uint64_t siphash13(std::span<const std::uint8_t> bytes) {
  std::uint64_t v0 = 0x736f6d6570736575ULL;
  std::uint64_t v1 = 0x646f72616e646f6dULL;
  std::uint64_t v2 = 0x6c7967656e657261ULL;
  std::uint64_t v3 = 0x7465646279746573ULL;
  const std::size_t n = bytes.size();
  // Rounds down to a multiple of 8. With 13 bytes, whole is 8, so one full block is mixed and 5
  // bytes are left for the final word.
  const std::size_t whole = n & ~std::size_t{7};
  for (std::size_t i = 0; i < whole; i += 8) {
    std::uint64_t m = 0;
    for (int j = 0; j < 8; ++j) m |= std::uint64_t{bytes[i + j]} << (8 * j);
    v3 ^= m;
    sip_round(v0, v1, v2, v3);
    v0 ^= m;
  }
  // The length's low byte sits in the top byte of the final word. At most 7 bytes remain, filling
  // bits 0 to 55, so the two never overlap. The final word is mixed even when no bytes remain.
  std::uint64_t last = std::uint64_t{n & 0xff} << 56;
  for (std::size_t j = 0; j < n - whole; ++j) last |= std::uint64_t{bytes[whole + j]} << (8 * j);
  v3 ^= last;
  sip_round(v0, v1, v2, v3);
  v0 ^= last;
  v2 ^= 0xff;
  for (int i = 0; i < 3; ++i) sip_round(v0, v1, v2, v3);
  return v0 ^ v1 ^ v2 ^ v3;
}

// Reduces the chest's contents to one number, so that ensure_windows can spot a change without
// keeping a copy. With no chest the byte list is empty, while a chest with no slots still adds 8
// bytes for its coins.
std::uint64_t chest_signature(const std::optional<quorvel::ChestSnapshot>& chest) {
  std::vector<std::uint8_t> bytes;
  if (chest) {
    for (const auto& slot : chest->items.slots) {
      if (!slot) {
        // An empty slot still adds a byte, so moving an item from the first slot to the second
        // changes the signature.
        bytes.push_back(0);
        continue;
      }
      bytes.insert(bytes.end(), slot->name.begin(), slot->name.end());
      // Marks where the name ends and the count begins. The count has a fixed width of 4 bytes, so
      // it needs no end mark.
      bytes.push_back(0xFF);
      put_le(bytes, static_cast<std::uint32_t>(slot->count), 4);
    }
    put_le(bytes, static_cast<std::uint64_t>(chest->coins), 8);
  }
  return siphash13(bytes);
}

// Converts the cursor to the scaled units that window positions use. If the scale were 2, a cursor
// at 200 would be at 100 here.
glm::vec2 display_pointer(glm::vec2 logical_cursor) {
  return logical_cursor / HUD_UI_SCALE;
}

// A position stored by dragging wins over the kind's default.
glm::vec2 window_open_position(const WindowPositions& positions, WindowKind kind) {
  if (auto it = positions.positions.find(kind); it != positions.positions.end()) return it->second;
  const WindowKindInfo& info = window_info(kind);
  return {info.left, info.top};
}

// Builds the frame, title bar and an empty body through queued commands, and returns the root. The
// caller or a later run fills the body.
engine::Entity spawn_window(engine::Commands& commands, WindowKind kind, std::string_view title,
                            float width, float left, float top) {
  engine::Node root_style;
  root_style.position_type = engine::PositionType::Absolute;
  root_style.left = engine::Val::px(left);
  root_style.top = engine::Val::px(top);
  root_style.width = engine::Val::px(width);
  root_style.flex_direction = engine::FlexDirection::Column;
  root_style.border = engine::UiRect::all(engine::Val::px(FRAME_BORDER));
  // The root has to come first because the drag handle refers to it. Its body entity does not
  // exist yet, so GameWindow starts without one and is inserted again at the end.
  const engine::Entity root = commands
                                  .spawn(std::move(root_style), GameWindow{std::nullopt, kind},
                                         GameEntity{}, BlocksClicks{}, engine::Interaction::None,
                                         NoFx{}, engine::BackgroundColor{hud_colour::PANEL},
                                         engine::NodeBorderColor{hud_colour::FRAME})
                                  .id();

  engine::Node bar_style;
  bar_style.width = engine::Val::percent(100);
  bar_style.height = engine::Val::px(TITLE_HEIGHT);
  bar_style.padding = engine::UiRect::px(TITLE_PAD_X, TITLE_PAD_X, 0, 0);
  bar_style.align_items = engine::AlignItems::Center;
  bar_style.justify_content = engine::JustifyContent::SpaceBetween;
  auto bar = commands.spawn(std::move(bar_style), engine::Interaction::None, DragHandle{root},
                            engine::BackgroundColor{hud_colour::BUTTON});
  bar.with_children([&](engine::ChildBuilder& b) {
    b.spawn(engine::Node{}, engine::Text{std::string(title), TITLE_FONT, hud_colour::LIGHT_TEXT});
    engine::Node close_style;
    close_style.width = engine::Val::px(CLOSE_SIZE);
    close_style.height = engine::Val::px(CLOSE_SIZE);
    b.spawn(std::move(close_style), engine::Interaction::None, WindowCloseButton{kind},
            engine::Text{"x", TITLE_FONT, hud_colour::text_rank(0.6f)});
  });

  engine::Node body_style;
  body_style.flex_direction = engine::FlexDirection::Column;
  body_style.padding = engine::UiRect::all(engine::Val::px(BODY_PAD));
  body_style.row_gap = engine::Val::px(BODY_GAP);
  const engine::Entity body = commands.spawn(std::move(body_style)).id();

  // Replaces the GameWindow with one that knows its body. The bar is added before the body so that
  // the column places it on top.
  commands.entity(root).insert(GameWindow{body, kind}).add_child(bar.id()).add_child(body);
  return root;
}

// Clears the flags of windows whose object is too far away or gone. The cases differ when
// something is unknown: a vendor stays open if the player's position or the NPC is missing, and a
// corpse stays open without a position but not once it has left the snapshot. Both chests close
// when the position is unknown.
void close_out_of_reach(HudFlags& flags, const quorvel::WorldSnapshot& snap,
                        std::optional<glm::vec2> player) {
  if (flags.vendor && player) {
    if (auto it = snap.npcs.find(*flags.vendor);
        it != snap.npcs.end() && ground_distance(*player, vec(it->second.position)) > VENDOR_REACH)
      flags.vendor.reset();
  }
  if (flags.trade_chest_open &&
      (!player || ground_distance(*player, TRADE_CHEST_POS) > TRADE_CHEST_REACH))
    flags.trade_chest_open = false;
  if (flags.corpse) {
    auto it = snap.corpses.find(*flags.corpse);
    if (it == snap.corpses.end() ||
        (player && ground_distance(*player, vec(it->second.position)) > CORPSE_REACH))
      flags.corpse.reset();
  }
  if (flags.house_chest) {
    const Tile tile = *flags.house_chest;
    // Closing is the default: the chest stays open only if the player's position is known, a house
    // stands on that tile, and the tile is within reach.
    bool keep = false;
    if (player) {
      for (const auto& h : snap.houses) {
        if (h.tx != tile.first || h.ty != tile.second) continue;
        const glm::vec2 spot(static_cast<float>(tile.first), static_cast<float>(tile.second));
        keep = ground_distance(*player, spot) <= HOUSE_CHEST_KEEP_REACH;
        break;
      }
    }
    if (!keep) flags.house_chest.reset();
  }
}

// Runs in a fixed order: drop flags that are out of reach, despawn and spawn windows to match the
// flags, then refill bodies whose sources changed. What was drawn is recorded in the memo and
// VendorUi, and these records must be updated together with the build or a body would be redrawn
// each run or go stale.
void ensure_windows(engine::Commands commands, WindowSources src,
                    engine::Query<engine::Entity, const GameWindow&> windows,
                    engine::Query<const engine::Children&> children,
                    engine::Query<const EntityId&, const RenderTarget&> actors,
                    engine::ResMut<HudFlags> flags_res, engine::ResMut<PlayerData> player,
                    engine::ResMut<VendorUi> vendor_ui, engine::Local<EnsureWindowsMemo> memo,
                    std::optional<engine::ResMut<engine::AssetServer>> assets) {
  // Builders get the asset server without marking it as changed. It may be null when there is no
  // asset server.
  engine::AssetServer* server = assets ? &assets->bypass_change_detection() : nullptr;
  const quorvel::WorldSnapshot& snap = src.world->snapshot;
  std::optional<glm::vec2> me;
  if (auto lp = local_pos(*src.session, actors)) me = lp->second;

  // Steps 1-4: written back only on a real change, so readers' change checks stay quiet.
  HudFlags flags = flags_res.read();
  close_out_of_reach(flags, snap, me);
  if (!(flags == flags_res.read())) *flags_res = flags;

  // A window as found at the start of the run; the body is empty if its GameWindow has none.
  struct Open {
    engine::Entity root;
    std::optional<engine::Entity> body;
  };
  std::map<WindowKind, Open> open;
  for (auto [e, w] : windows) open.emplace(w.kind, Open{e, w.body});

  constexpr WindowKind managed[] = {WindowKind::Inventory, WindowKind::Player,
                                    WindowKind::Vendor,    WindowKind::TradeChest,
                                    WindowKind::Corpse,    WindowKind::HouseChest};
  for (const WindowKind k : managed) {
    const auto it = open.find(k);
    const bool want = wanted(flags, k);
    // Erasing the entry as well keeps the loop below from filling a body that is about to be
    // despawned.
    if (it != open.end() && !want) {
      commands.entity(it->second.root).despawn();
      open.erase(it);
    } else if (it == open.end() && want) {
      // The new window is not added to open, since its entities are only queued. A later run finds
      // it through the query and fills it.
      const glm::vec2 at = window_open_position(*src.positions, k);
      spawn_window(commands, k, window_title(k, flags, snap), window_info(k).width, at.x, at.y);
    }
  }

  // A character missing from the snapshot gives nullopt, and going to or from that state counts as
  // a change too.
  std::optional<std::pair<std::int32_t, std::int32_t>> health;
  if (auto it = snap.characters.find(src.session->char_key()); it != snap.characters.end())
    health = std::pair{it->second.health, it->second.max_health};
  const std::uint64_t sig = chest_signature(snap.chest);
  const bool player_news = player.read().received;
  const VendorUi& ui = vendor_ui.read();

  for (const auto& [kind, w] : open) {
    if (kind == WindowKind::Admin || kind == WindowKind::Tune || !w.body) continue;
    const engine::Children* kids = children.get(*w.body);
    const auto built = memo->built_bodies.find(kind);
    // A body is rebuilt from its own sources only: new player data reaches the windows drawn
    // from it, not the vendor's, the trade chest's or the corpse's, however long their lists.
    const bool reads_player = kind == WindowKind::Inventory || kind == WindowKind::Player ||
                              kind == WindowKind::HouseChest;
    // Comparing the body entity catches a window that was closed and reopened: its new body is
    // empty, though the data may be the same as before.
    bool rebuild = built == memo->built_bodies.end() || built->second != *w.body ||
                   (player_news && reads_player);
    switch (kind) {
      case WindowKind::Player:
        rebuild = rebuild || health != memo->health;
        break;
      case WindowKind::Vendor:
        // The vendor body depends on the chosen tab, the shop's revision and the vendor itself, so
        // a change in any of the three redraws it.
        rebuild = rebuild || static_cast<std::uint8_t>(ui.tab) != ui.built_tab ||
                  src.shop->rev != ui.built_shop_rev || flags.vendor != ui.built_vendor;
        break;
      case WindowKind::TradeChest:
        rebuild = rebuild || sig != memo->chest_sig;
        break;
      case WindowKind::Corpse:
        rebuild = rebuild || src.corpse->rev != ui.built_corpse_rev;
        break;
      case WindowKind::HouseChest:
        rebuild = rebuild || src.house_chest->rev != ui.built_house_chest_rev;
        break;
      default:
        break;
    }
    if (!rebuild) continue;
    // Builders add to the body, so the old children must go first or both sets would show.
    if (kids && !kids->list.empty()) commands.entity(*w.body).despawn_descendants();
    memo->built_bodies[kind] = *w.body;
    switch (kind) {
      case WindowKind::Inventory:
        build_inventory_content(commands, *w.body, player.read(), server);
        break;
      case WindowKind::Player:
        build_player_content(commands, *w.body, player.read(), server,
                             health ? std::optional(health->first) : std::nullopt);
        break;
      case WindowKind::Vendor:
        build_vendor_content(commands, *w.body, *src.shop, flags.vendor.value_or(""), ui, server);
        // Recorded only when the body is built, so a change that arrives while the window is
        // closed is still seen as a difference.
        vendor_ui->built_tab = static_cast<std::uint8_t>(ui.tab);
        vendor_ui->built_shop_rev = src.shop->rev;
        vendor_ui->built_vendor = flags.vendor;
        break;
      case WindowKind::TradeChest:
        build_chest_content(commands, *w.body, *src.world, server);
        break;
      case WindowKind::Corpse:
        build_corpse_content(commands, *w.body, *src.corpse, server);
        vendor_ui->built_corpse_rev = src.corpse->rev;
        break;
      case WindowKind::HouseChest:
        build_house_chest_content(commands, *w.body, *src.house_chest, player.read(), server);
        vendor_ui->built_house_chest_rev = src.house_chest->rev;
        break;
      default:
        break;
    }
  }

  // Updated whether or not the Player or TradeChest window is open. That loses nothing, because a
  // window opened later has a new body and is filled regardless.
  memo->health = health;
  memo->chest_sig = sig;
  // The news is marked as handled once the loop had a window to look at. Windows spawned in this
  // run do not count, so with no others open the flag stays set for the next one.
  if (!open.empty() && player_news) player->received = false;
}

// Works in two phases: a press on a title bar stores the window and the grab offset, and later
// runs move the window until the left button is released. Without a cursor position nothing
// happens, and a drag in progress stays as it is.
void window_drag_system(engine::Query<const engine::Interaction&, const DragHandle&> handles,
                        engine::Query<engine::Node&, const GameWindow&> roots,
                        engine::Res<engine::CursorPosition> cursor,
                        engine::Res<engine::ButtonInput<engine::MouseButton>> buttons,
                        engine::ResMut<Dragging> dragging,
                        engine::ResMut<WindowPositions> positions) {
  if (!cursor->position) return;
  const glm::vec2 pointer = display_pointer(*cursor->position);
  if (dragging.read().window) {
    const engine::Entity root = *dragging.read().window;
    if (buttons->pressed(engine::MouseButton::Left)) {
      // If the window was despawned during the drag nothing moves, and the drag ends on release as
      // usual.
      if (auto r = roots.get(root)) {
        auto& [node, window] = *r;
        // The offset keeps the grabbed point under the pointer. Grabbing at 130, 60 a window whose
        // corner is at 100, 40 stores 30, 20, and moving the pointer to 150, 70 then puts the
        // corner at 120, 50.
        const glm::vec2 at = pointer - dragging.read().grab;
        // Node and stored position are each written only when they differ, so holding the mouse
        // still marks neither as changed.
        if (node.read().left != engine::Val::px(at.x) || node.read().top != engine::Val::px(at.y)) {
          node->left = engine::Val::px(at.x);
          node->top = engine::Val::px(at.y);
        }
        const auto kept = positions.read().positions.find(window.kind);
        if (kept == positions.read().positions.end() || kept->second != at)
          positions->positions[window.kind] = at;
      }
    } else {
      *dragging = Dragging{};
    }
    // While a drag is under way, other title bars are not looked at.
    return;
  }
  for (auto [interaction, handle] : handles) {
    if (interaction != engine::Interaction::Pressed) continue;
    auto r = roots.get(handle.root);
    if (!r) continue;
    const engine::Node& style = std::get<0>(*r).read();
    // An edge not given in pixels is taken as 0.
    const glm::vec2 corner(style.left.is_px() ? style.left.value : 0.0f,
                           style.top.is_px() ? style.top.value : 0.0f);
    *dragging = Dragging{handle.root, pointer - corner};
    // One window at most is picked up, the first pressed handle that still has a root.
    break;
  }
}

// Changes flags and leaves the despawning to the systems that own the windows, such as
// ensure_windows or tuning_window_system. The Changed filter lets a press act once instead of on
// each run while the button is held.
void window_close_system(engine::Query<const engine::Interaction&, const WindowCloseButton&,
                                       engine::Changed<engine::Interaction>>
                             buttons,
                         engine::ResMut<HudFlags> flags) {
  for (auto [interaction, button] : buttons) {
    if (interaction != engine::Interaction::Pressed) continue;
    switch (button.kind) {
      case WindowKind::Inventory:
        flags->inventory_open = false;
        break;
      case WindowKind::Player:
        flags->player_open = false;
        break;
      case WindowKind::Vendor:
        flags->vendor.reset();
        break;
      case WindowKind::Admin:
        flags->admin_open = false;
        break;
      case WindowKind::TradeChest:
        flags->trade_chest_open = false;
        break;
      case WindowKind::Corpse:
        flags->corpse.reset();
        break;
      case WindowKind::HouseChest:
        flags->house_chest.reset();
        break;
      case WindowKind::Tune:
        flags->tune_open = false;
        break;
    }
  }
}

}  // namespace client
