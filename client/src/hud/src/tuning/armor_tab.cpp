/*
 * Turns button presses on the armour tab into edits of an ArmorTweaks map keyed by stem, and keeps
 * the displayed numbers in step. One table gives each adjustable value its label, step and place
 * in an ArmorTweak; buttons and labels carry an index into it. A stem with no row counts as a
 * default ArmorTweak, so a reset simply erases the row.
 */
#include "client/hud/tuning/armor_tab.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "client/core/clipboard.hpp"
#include "client/world/equipment.hpp"
#include "engine/log/log.hpp"

namespace client {
namespace {

enum class Field : std::uint8_t { Inflate, Offset, Rotate, Scale };

struct ArmorRow {
  std::string_view label;
  // Size of one nudge; the tab's minus and plus buttons carry -step and +step.
  float step;
  Field field;
  // Component of the field's vector, 0 to 2; Inflate is a single number and ignores it.
  int axis;
};
// The position of a row is its value index, so reordering changes what the indexes mean. Too few
// rows would still compile, leaving empty labels and zero steps at the end.
constexpr std::array<ArmorRow, ARMOR_VALUE_COUNT> ARMOR_ROWS{{
    {"Inflate", 0.002f, Field::Inflate, 0},
    {"Move X", 0.005f, Field::Offset, 0},
    {"Move Y", 0.005f, Field::Offset, 1},
    {"Move Z", 0.005f, Field::Offset, 2},
    {"Rot X", 2.0f, Field::Rotate, 0},
    {"Rot Y", 2.0f, Field::Rotate, 1},
    {"Rot Z", 2.0f, Field::Rotate, 2},
    {"Scale X", 0.05f, Field::Scale, 0},
    {"Scale Y", 0.05f, Field::Scale, 1},
    {"Scale Z", 0.05f, Field::Scale, 2},
}};

// The pointer refers into t and is null past the table's end. Index 5, for example, is Rot Y and
// gives t.rotate[1].
float* value_of(ArmorTweak& t, std::size_t index) {
  if (index >= ARMOR_VALUE_COUNT) return nullptr;
  const ArmorRow& row = ARMOR_ROWS[index];
  switch (row.field) {
    case Field::Inflate:
      return &t.inflate;
    case Field::Offset:
      return &t.offset[row.axis];
    case Field::Rotate:
      return &t.rotate[row.axis];
    case Field::Scale:
      return &t.scale[row.axis];
  }
  return nullptr;
}

void set_text(engine::Mut<engine::Text>& text, std::string value) {
  if (text.read().text != value) text->text = std::move(value);
}

}  // namespace

std::string_view armor_value_label(std::size_t index) {
  return index < ARMOR_VALUE_COUNT ? ARMOR_ROWS[index].label : std::string_view{};
}

float armor_nudge_step(std::size_t index) {
  return index < ARMOR_VALUE_COUNT ? ARMOR_ROWS[index].step : 0.0f;
}

float armor_value(const ArmorTweak& tweak, std::size_t index) {
  ArmorTweak copy = tweak;
  const float* v = value_of(copy, index);
  return v ? *v : 0.0f;
}

void nudge_armor(ArmorTweak& tweak, std::size_t index, float delta) {
  float* v = value_of(tweak, index);
  if (!v) return;
  *v += delta;
  // Scale is held at ARMOR_SCALE_MIN or above after the step; the other fields have no bound.
  if (ARMOR_ROWS[index].field == Field::Scale) *v = std::max(ARMOR_SCALE_MIN, *v);
}

ArmorTweak shown_tweak(const ArmorTweaks& tweaks, std::string_view stem) {
  const auto it = tweaks.tweaks.find(stem);
  return it == tweaks.tweaks.end() ? ArmorTweak{} : it->second;
}

std::string armor_value_text(float v) {
  return fmt::format("{:+.3f}", v);
}

// The two lines order the values differently: the first puts scale before offset and rotate, the
// second puts it last. A stem with no slot name serves as its own key.
std::string armor_snippet(std::string_view stem, const ArmorTweak& t) {
  const std::string name = armor_stem_slot(stem).value_or(std::string(stem));
  const bool mirror = stem.find("_feet_") != std::string_view::npos;
  // The shortest digits that read back to the same floats.
  const std::string env = fmt::format("{}:{},{},{},{},{},{},{},{},{},{}", stem, t.inflate,
                                      t.scale.x, t.scale.y, t.scale.z, t.offset.x, t.offset.y,
                                      t.offset.z, t.rotate.x, t.rotate.y, t.rotate.z);
  return fmt::format(
      "// QUORVEL_ARMOR_TWEAK=\"{}\"\n\"{}\": {{ inflate: {:.3f}, {}offset: [{:.3f}, {:.3f}, "
      "{:.3f}], rotate: [{:.1f}, {:.1f}, {:.1f}], scale: [{:.2f}, {:.2f}, {:.2f}] }},",
      env, name, t.inflate, mirror ? "mirror: true, " : "", t.offset.x, t.offset.y, t.offset.z,
      t.rotate.x, t.rotate.y, t.rotate.z, t.scale.x, t.scale.y, t.scale.z);
}

void armor_button_system(PressQuery<const ArmorNudge&> nudges, PressQuery<const ArmorReset&> resets,
                         PressQuery<const ArmorCopy&> copies, engine::ResMut<ArmorTweaks> tweaks,
                         std::optional<engine::Res<engine::PrimaryWindow>> window) {
  for (auto [i, nudge] : nudges) {
    if (!pressed(i)) continue;
    // The first nudge starts from a default row, which is what shown_tweak displayed until then.
    ArmorTweak& tweak = tweaks->tweaks.try_emplace(nudge.stem).first->second;
    nudge_armor(tweak, nudge.index, nudge.delta);
  }
  for (auto [i, reset] : resets)
    if (pressed(i)) tweaks->tweaks.erase(reset.stem);
  // Copies come after nudges and resets, so the snippet includes edits made in the same run.
  for (auto [i, copy] : copies) {
    if (!pressed(i)) continue;
    if (copy_to_clipboard(window, armor_snippet(copy.stem, shown_tweak(tweaks.read(), copy.stem))))
      engine::log::info("armor tweak for {} copied to clipboard", copy.stem);
  }
}

void armor_labels_system(engine::Res<ArmorTweaks> tweaks,
                         engine::Query<engine::Text&, const ArmorValueLabel&> labels) {
  if (!tweaks.is_changed()) return;
  for (auto [text, label] : labels)
    set_text(text, armor_value_text(armor_value(shown_tweak(*tweaks, label.stem), label.index)));
}

}  // namespace client
