#pragma once
// The Tune window's armour-tweak tab: its ten rows over the tweak's values, the "-"/"+", Reset and
// Copy buttons and the refresh of its value texts. Edits go straight into `ArmorTweaks`, which the
// world applies to the armour's vertices.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "client/core/armor_tweaks.hpp"
#include "client/hud/nudge_rows.hpp"
#include "client/hud/tuning/tuning_window.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/ui/components.hpp"
#include "engine/window/window.hpp"

namespace client {

// Row index: 0 inflate, 1-3 offset x, y, z, 4-6 rotation x, y, z (degrees), 7-9 scale x, y, z.
inline constexpr std::size_t ARMOR_VALUE_COUNT = 10;
// A nudge never takes a scale below this.
inline constexpr float ARMOR_SCALE_MIN = 0.2f;
std::string_view armor_value_label(std::size_t index);  // "Inflate", "Move X" .. "Scale Z"
float armor_nudge_step(std::size_t index);
float armor_value(const ArmorTweak& tweak, std::size_t index);
void nudge_armor(ArmorTweak& tweak, std::size_t index, float delta);

// The tweak a stem shows: its row, else the neutral tweak.
ArmorTweak shown_tweak(const ArmorTweaks& tweaks, std::string_view stem);

std::string armor_value_text(float v);  // "+0.250", "-0.125"

// The clipboard text of a stem's tweak: a comment line holding the stem in the form the
// "QUORVEL_ARMOR_TWEAK" switch reads (every value exact), then the script entry named by the
// stem's slot word, with the mirror mark for boots.
std::string armor_snippet(std::string_view stem, const ArmorTweak& tweak);

void armor_button_system(PressQuery<const ArmorNudge&> nudges, PressQuery<const ArmorReset&> resets,
                         PressQuery<const ArmorCopy&> copies, engine::ResMut<ArmorTweaks> tweaks,
                         std::optional<engine::Res<engine::PrimaryWindow>> window);

void armor_labels_system(engine::Res<ArmorTweaks> tweaks,
                         engine::Query<engine::Text&, const ArmorValueLabel&> labels);

}  // namespace client
