/*
 * Applies the presses made in the tuning window for worn and held grips and refreshes their
 * numbers. Nudges and resets edit the WornGrips and HeldGrips maps, copies put a pasteable snippet
 * on the clipboard, and the two label systems rewrite text once the grips have changed. An item
 * with no row of its own shows a grip found elsewhere, so its first nudge must store that grip
 * before changing it.
 */
#include "client/hud/tuning/tuning_buttons.hpp"

#include <fmt/format.h>

#include "client/core/clipboard.hpp"
#include "client/hud/admin/admin_window.hpp"
#include "client/world/grip_edit.hpp"
#include "engine/log/log.hpp"

namespace client {
namespace {

// Reads first and writes only on a difference, so matching text is not marked as changed.
void set_text(engine::Mut<engine::Text>& text, std::string value) {
  if (text.read().text != value) text->text = std::move(value);
}

}  // namespace

std::string worn_snippet(std::string_view key, const Grip& grip) {
  return fmt::format("// {}\n{}", key, grip_literal(grip));
}

std::string held_snippet(std::string_view item, std::string_view key, const Grip& grip) {
  return fmt::format("{{\n    // {}\n    \"{}\",\n    {},\n}},", item, key, grip_literal(grip));
}

void tuning_button_system(TuneButtons buttons, engine::ResMut<HudFlags> flags,
                          engine::ResMut<TuneState> state, engine::ResMut<WornGrips> worn,
                          engine::ResMut<HeldGrips> held, engine::Res<WeaponGrip> weapon,
                          engine::Res<ShieldGrip> shield, engine::Res<DaggerGrip> dagger,
                          std::optional<engine::Res<engine::PrimaryWindow>> window) {
  // Looks up the grip a held row displays, going through read() so that the lookup does not mark
  // HeldGrips as changed. The kind's numeric value picks the fallback grip, so the enum order must
  // agree with grip_by_index.
  const auto current_held = [&](const std::string& item, HeldGripKind kind) {
    return held_shown_grip(
        held.read().grips, item, kind,
        grip_by_index(static_cast<std::uint8_t>(kind), *weapon, *shield, *dagger));
  };

  for (const engine::Interaction& i : buttons.open)
    if (pressed(i)) flags->tune_open = !flags.read().tune_open;
  for (auto [i, tab] : buttons.tabs)
    if (pressed(i)) state->tab = tab.tab;

  for (auto [i, nudge] : buttons.worn_nudges) {
    if (!pressed(i)) continue;
    GripMap& grips = worn->grips;
    auto row = grips.find(nudge.key);
    // Seeds the new row with the grip on display, so the first nudge moves the item by one step
    // from where it was instead of from a zero grip.
    if (row == grips.end())
      row = grips.emplace(nudge.key, shown_grip(grips, nudge.key, nudge.slot)).first;
    nudge_grip(row->second, nudge.index, nudge.delta);
  }
  // Worn grips have no built-in rows: a reset drops the edited one.
  for (auto [i, reset] : buttons.worn_resets)
    if (pressed(i)) worn->grips.erase(reset.key);
  for (auto [i, copy] : buttons.worn_copies) {
    if (!pressed(i)) continue;
    const Grip grip = shown_grip(worn.read().grips, copy.key, copy.slot);
    if (copy_to_clipboard(window, worn_snippet(copy.key, grip)))
      engine::log::info("worn grip for {} copied to clipboard", copy.key);
  }

  for (auto [i, nudge] : buttons.held_nudges) {
    if (!pressed(i)) continue;
    // The first edit copies the grip the row showed (a shared row or a fallback) into a row of the
    // item's own.
    const Grip shown = current_held(nudge.item, nudge.kind);
    GripMap& grips = held->grips;
    auto row = grips.try_emplace(held_key(nudge.item, nudge.kind), shown).first;
    nudge_grip(row->second, nudge.index, nudge.delta);
  }
  // Held grips may have built-in rows, so a reset puts that row back if there is one. Otherwise
  // the edited row goes and the lookup falls through to a shared row or the fallback again.
  for (auto [i, reset] : buttons.held_resets) {
    if (!pressed(i)) continue;
    const std::string key = held_key(reset.item, reset.kind);
    const GripMap defaults = HeldGrips::defaults();
    if (const auto it = defaults.find(key); it != defaults.end())
      held->grips[key] = it->second;
    else
      held->grips.erase(key);
  }
  for (auto [i, copy] : buttons.held_copies) {
    if (!pressed(i)) continue;
    const std::string key = held_key(copy.item, copy.kind);
    if (copy_to_clipboard(window, held_snippet(copy.item, key, current_held(copy.item, copy.kind))))
      engine::log::info("held grip for {} copied to clipboard", copy.item);
  }
}

void worn_labels_system(engine::Res<WornGrips> worn,
                        engine::Query<engine::Text&, const WornValueLabel&> labels) {
  if (!worn.is_changed()) return;
  for (auto [text, label] : labels)
    set_text(text,
             signed_value(grip_value(shown_grip(worn->grips, label.key, label.slot), label.index)));
}

void held_labels_system(TuneGrips grips, engine::Query<engine::Text&, const HeldValueLabel&> labels,
                        engine::Query<engine::Text&, const HeldReadout&> readouts) {
  // This also covers the weapon, shield and dagger grips, because a label may be showing one of
  // those as its fallback.
  if (!grips.held_changed()) return;
  for (auto [text, label] : labels)
    set_text(text, signed_value(grip_value(grips.held_grip(label.item, label.kind), label.index)));
  for (auto [text, readout] : readouts)
    set_text(text, readout_text(grips.held_grip(readout.item, readout.kind)));
}

}  // namespace client
