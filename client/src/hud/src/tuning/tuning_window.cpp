/*
 * Opens, closes and fills the tuning window from the gear the local player has equipped. Each run
 * lists a tab per tunable item, corrects the selected tab if its item has gone, and rebuilds the
 * body when the tabs, the selection or the body letter differ from what was last drawn. The chosen
 * tab decides whether held, worn or armour rows are spawned, and those rows carry the components
 * that the button and label systems act on. The grip lookups shared with those systems are here
 * too, so a new row and a later refresh agree on the value.
 */
#include "client/hud/tuning/tuning_window.hpp"

#include <array>

#include <fmt/format.h>

#include "client/hud/admin/admin_window.hpp"
#include "client/hud/display.hpp"
#include "client/hud/nudge_rows.hpp"
#include "client/hud/tuning/armor_tab.hpp"
#include "client/world/equipment.hpp"
#include "client/world/grip_edit.hpp"
#include "quorvel/items.hpp"

namespace client {
namespace {

using quorvel::EquipSlot;

constexpr float TAB_GAP = 5.0f;
constexpr float TAB_FONT = 12.0f;
constexpr float HEADER_FONT = 13.0f;
constexpr std::string_view NOTHING_WORN = "Nothing worn.\nEquip gear to tune it.";

// The worn slots in tab order.
constexpr std::array<EquipSlot, 7> WORN_SLOTS{EquipSlot::Head,  EquipSlot::Chest,  EquipSlot::Legs,
                                              EquipSlot::Hands, EquipSlot::Wrists, EquipSlot::Feet,
                                              EquipSlot::Back};

// Null means there is nothing to tune, either because the slot is empty or because the lookup by
// name found no item.
const quorvel::ItemDef* equipped(const quorvel::EquipmentMap& equipment, EquipSlot slot) {
  const auto it = equipment.find(quorvel::slot_key(slot));
  return it == equipment.end() ? nullptr : quorvel::item_by_name(it->second);
}

// The pointer refers into tabs, so it is good only while that vector lives and is not modified.
// Null means the tab is not listed.
const TuneTabEntry* entry_of(const std::vector<TuneTabEntry>& tabs, const TuneTab& tab) {
  for (const TuneTabEntry& e : tabs)
    if (e.tab == tab) return &e;
  return nullptr;
}

std::string slot_label_of(EquipSlot slot) {
  return std::string(quorvel::slot_label(slot));
}

void spawn_header(engine::ChildBuilder& b, std::string_view label, std::string_view name) {
  b.spawn(engine::Node{},
          engine::Text{fmt::format("{}: {}", label, name), HEADER_FONT, nudge_style::TEAL});
}

void build_held(engine::ChildBuilder& b, const TuneTab::Held& held,
                const quorvel::EquipmentMap& equipment, const TuneTabEntry& entry,
                const TuneGrips& grips) {
  // Shield and Dagger are both off-hand kinds, so anything but Weapon reads the off-hand slot.
  const EquipSlot slot =
      held.kind == HeldGripKind::Weapon ? EquipSlot::MainHand : EquipSlot::OffHand;
  const quorvel::ItemDef* item = equipped(equipment, slot);
  if (!item) return;
  const std::string name(item->name);
  const Grip grip = grips.held_grip(name, held.kind);
  spawn_header(b, entry.label, entry.display_name);
  for (std::uint8_t i = 0; i < GRIP_VALUE_COUNT; ++i) {
    const float step = grip_nudge_step(i);
    // The row gets its starting text here, since the label system stays idle until a grip changes.
    // The first nudge is the minus button, the second the plus button.
    spawn_value_row(b, grip_value_label(i), signed_value(grip_value(grip, i)),
                    HeldNudge{name, held.kind, i, -step}, HeldNudge{name, held.kind, i, step},
                    HeldValueLabel{name, held.kind, i});
  }
  b.spawn(engine::Node{}, HeldReadout{name, held.kind},
          engine::Text{readout_text(grip), nudge_style::READOUT_FONT, nudge_style::TEAL});
  spawn_reset_copy_row(b, HeldReset{name, held.kind}, HeldCopy{name, held.kind});
}

void build_worn(engine::ChildBuilder& b, EquipSlot slot, const quorvel::EquipmentMap& equipment,
                const TuneTabEntry* entry, const TuneGrips& grips) {
  const quorvel::ItemDef* item = equipped(equipment, slot);
  if (!item) return;
  const std::string key(item->name);
  const Grip grip = shown_grip(grips.worn->grips, key, slot);
  // The entry may be null, in which case the slot's own label heads the rows.
  spawn_header(b, entry ? entry->label : slot_label_of(slot), item->display_name);
  for (std::uint8_t i = 0; i < GRIP_VALUE_COUNT; ++i) {
    const float step = grip_nudge_step(i);
    spawn_value_row(b, grip_value_label(i), signed_value(grip_value(grip, i)),
                    WornNudge{key, slot, i, -step}, WornNudge{key, slot, i, step},
                    WornValueLabel{key, slot, i});
  }
  spawn_reset_copy_row(b, WornReset{key}, WornCopy{key, slot});
}

void build_armor(engine::ChildBuilder& b, EquipSlot slot, const quorvel::EquipmentMap& equipment,
                 const TuneTabEntry* entry, std::string_view body, const ArmorTweaks& tweaks) {
  const quorvel::ItemDef* item = equipped(equipment, slot);
  if (!item) return;
  // Rows are keyed by stem, not by item name, so items that resolve to the same stem share one
  // tweak. The stem depends on the body letter too, and an item without one draws nothing.
  const auto stem = armor_stem(item->name, body);
  if (!stem) return;
  const ArmorTweak tweak = shown_tweak(tweaks, *stem);
  spawn_header(b, entry ? entry->label : slot_label_of(slot), item->display_name);
  for (std::uint8_t i = 0; i < ARMOR_VALUE_COUNT; ++i) {
    const float step = armor_nudge_step(i);
    spawn_value_row(b, armor_value_label(i), armor_value_text(armor_value(tweak, i)),
                    ArmorNudge{*stem, i, -step}, ArmorNudge{*stem, i, step},
                    ArmorValueLabel{*stem, i});
  }
  spawn_reset_copy_row(b, ArmorReset{*stem}, ArmorCopy{*stem});
}

}  // namespace

std::string_view held_bone(HeldGripKind kind) {
  return kind == HeldGripKind::Weapon ? "hand_r" : "hand_l";
}

// An item called sword held as Weapon gives sword@hand_r. Shield and Dagger both give hand_l, so
// for one item they share a row. Nudges, resets and copies must all build the key here or they
// would miss each other's rows.
std::string held_key(std::string_view item, HeldGripKind kind) {
  return std::string(item) + "@" + std::string(held_bone(kind));
}

Grip held_shown_grip(const GripMap& held, std::string_view item, HeldGripKind kind,
                     const Grip& fallback) {
  return held_grip_on(held, item, held_bone(kind), std::nullopt, fallback);
}

// Returns a reference into one of the three grip resources, chosen by the kind's numeric value.
const Grip& TuneGrips::fallback(HeldGripKind kind) const {
  return grip_by_index(static_cast<std::uint8_t>(kind), *weapon, *shield, *dagger);
}

Grip TuneGrips::held_grip(std::string_view item, HeldGripKind kind) const {
  return held_shown_grip(held->grips, item, kind, fallback(kind));
}

// The fallback grips count as well, since an item with no row displays one of them.
bool TuneGrips::held_changed() const {
  return held.is_changed() || weapon.is_changed() || shield.is_changed() || dagger.is_changed();
}

// The item's own edited row wins, then the default grip of the slot's mount, then a plain Grip.
Grip shown_grip(const GripMap& worn, std::string_view key, EquipSlot slot) {
  if (const auto it = worn.find(key); it != worn.end()) return it->second;
  if (const auto mount = mount_default_grip(slot)) return *mount;
  return Grip{};
}

// The order here is the order of the buttons, and the first entry is the tab chosen when the
// selection is no longer valid. Both hands come before the worn slots.
std::vector<TuneTabEntry> tune_tabs(const quorvel::EquipmentMap& equipment, std::string_view body) {
  std::vector<TuneTabEntry> tabs;
  if (const quorvel::ItemDef* item = equipped(equipment, EquipSlot::MainHand))
    tabs.push_back({TuneTab{TuneTab::Held{HeldGripKind::Weapon}}, "Main Hand",
                    std::string(item->display_name)});
  if (const quorvel::ItemDef* item = equipped(equipment, EquipSlot::OffHand)) {
    // An off-hand item that is not a shield is tuned as a dagger, whatever it is.
    const HeldGripKind kind =
        item->hand == quorvel::HandKind::Shield ? HeldGripKind::Shield : HeldGripKind::Dagger;
    tabs.push_back({TuneTab{TuneTab::Held{kind}}, "Off Hand", std::string(item->display_name)});
  }
  for (const EquipSlot slot : WORN_SLOTS) {
    const quorvel::ItemDef* item = equipped(equipment, slot);
    if (!item) continue;
    // A worn item with an armour stem for this body gets the Armor tab, and one without gets the
    // Worn tab. The same item could therefore change tab type with the body letter.
    const TuneTab tab =
        armor_stem(item->name, body) ? TuneTab{TuneTab::Armor{slot}} : TuneTab{TuneTab::Worn{slot}};
    tabs.push_back({tab, slot_label_of(slot), std::string(item->display_name)});
  }
  return tabs;
}

// Keeps a tab that is still listed, otherwise takes the first, and gives nullopt when nothing is
// equipped.
std::optional<TuneTab> validated_tab(const std::optional<TuneTab>& tab,
                                     const std::vector<TuneTabEntry>& tabs) {
  if (tabs.empty()) return std::nullopt;
  if (tab && entry_of(tabs, *tab)) return tab;
  return tabs.front().tab;
}

// Only the first local player's look is used. Any value other than f, or no look at all, counts as
// m.
std::string body_letter(const engine::Query<const Look&, engine::With<LocalPlayer>>& looks) {
  for (const Look& look : looks) return look.body == "f" ? "f" : "m";
  return "m";
}

void tuning_window_system(engine::Commands commands, engine::Res<HudFlags> flags,
                          engine::Res<PlayerData> player, TuneGrips grips,
                          engine::Res<ArmorTweaks> tweaks,
                          engine::Query<const Look&, engine::With<LocalPlayer>> looks,
                          engine::Query<engine::Entity, const GameWindow&> windows,
                          engine::Res<WindowPositions> positions, engine::ResMut<TuneState> state) {
  std::optional<engine::Entity> root;
  std::optional<engine::Entity> body;
  for (auto [e, w] : windows) {
    if (w.kind != WindowKind::Tune) continue;
    root = e;
    body = w.body;
  }
  if (root && !flags->tune_open) {
    commands.entity(*root).despawn();
    return;
  }
  // The spawn is a queued command, so root stays empty in this run and the body is filled in a
  // later one. Clearing last makes sure the empty body is not mistaken for one already drawn with
  // the same tabs.
  if (!root && flags->tune_open) {
    const glm::vec2 at = window_open_position(*positions, WindowKind::Tune);
    const WindowKindInfo& info = window_info(WindowKind::Tune);
    spawn_window(commands, WindowKind::Tune, info.title, info.width, at.x, at.y);
    state->last.reset();
  }

  const std::string body_kind = body_letter(looks);
  const quorvel::EquipmentMap& equipment = player->equipment;
  std::vector<TuneTabEntry> tabs = tune_tabs(equipment, body_kind);
  // Runs even while the window is closed, and writes only on a difference so that TuneState is not
  // marked as changed each time.
  if (const auto tab = validated_tab(state.read().tab, tabs); tab != state.read().tab)
    state->tab = tab;

  if (!root || !body) return;
  const std::optional<TuneTab>& selected = state.read().tab;
  // Edited grip and tweak values are deliberately absent from this comparison. The label systems
  // update those in place, so a nudge does not tear down the button being pressed.
  if (const auto& last = state.read().last;
      last && last->tab == selected && last->tabs == tabs && last->body == body_kind)
    return;

  commands.entity(*body).despawn_descendants();
  commands.entity(*body).with_children([&](engine::ChildBuilder& b) {
    engine::Node row;
    row.flex_wrap = engine::FlexWrap::Wrap;
    row.column_gap = engine::Val::px(TAB_GAP);
    row.row_gap = engine::Val::px(TAB_GAP);
    b.spawn(std::move(row)).with_children([&](engine::ChildBuilder& r) {
      for (const TuneTabEntry& e : tabs)
        spawn_tab_button(r, e.label, selected == e.tab, TAB_FONT, TuneTabButton{e.tab});
    });
    if (!selected) {
      b.spawn(engine::Node{}, engine::Text{std::string(NOTHING_WORN), nudge_style::HINT_FONT,
                                           hud_colour::text_rank(nudge_style::HINT_ALPHA)});
      return;
    }
    // The selection was validated against this same list, so the entry is found here.
    const TuneTabEntry* entry = entry_of(tabs, *selected);
    if (const auto* held = selected->as<TuneTab::Held>()) {
      if (entry) build_held(b, *held, equipment, *entry, grips);
    } else if (const auto* worn = selected->as<TuneTab::Worn>()) {
      build_worn(b, worn->slot, equipment, entry, grips);
    } else if (const auto* armor = selected->as<TuneTab::Armor>()) {
      build_armor(b, armor->slot, equipment, entry, body_kind, *tweaks);
    }
  });
  // Must come last, because it moves tabs away after the children have been built from them.
  state->last = TuneBuilt{selected, std::move(tabs), body_kind};
}

}  // namespace client
