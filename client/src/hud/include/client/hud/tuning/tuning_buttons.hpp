#pragma once
// What the Tune window's buttons do for held items and rigid worn pieces: the display's "Tune"
// button, the tab buttons, the "-"/"+", Reset and Copy buttons of the grip rows, and the refresh
// of their value texts. Edits go straight into `HeldGrips` and `WornGrips`, which the world reads
// every frame; nothing is saved or sent.

#include <optional>
#include <string>
#include <string_view>

#include "client/core/display_state.hpp"
#include "client/core/tune_state.hpp"
#include "client/hud/components.hpp"
#include "client/hud/nudge_rows.hpp"
#include "client/hud/tuning/tuning_window.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/ui/components.hpp"
#include "engine/window/window.hpp"

namespace client {

// The clipboard text of a worn grip: a comment line naming the key, then the grip literal.
std::string worn_snippet(std::string_view key, const Grip& grip);
// One entry of the held grip table in source form over five lines: "{", a comment naming the
// item, the key, the grip literal, "},".
std::string held_snippet(std::string_view item, std::string_view key, const Grip& grip);

struct TuneButtons {
  PressQuery<engine::With<TuningOpenButton>> open;
  PressQuery<const TuneTabButton&> tabs;
  PressQuery<const WornNudge&> worn_nudges;
  PressQuery<const WornReset&> worn_resets;
  PressQuery<const WornCopy&> worn_copies;
  PressQuery<const HeldNudge&> held_nudges;
  PressQuery<const HeldReset&> held_resets;
  PressQuery<const HeldCopy&> held_copies;
  using SystemParams = engine::ParamList<
      PressQuery<engine::With<TuningOpenButton>>, PressQuery<const TuneTabButton&>,
      PressQuery<const WornNudge&>, PressQuery<const WornReset&>, PressQuery<const WornCopy&>,
      PressQuery<const HeldNudge&>, PressQuery<const HeldReset&>, PressQuery<const HeldCopy&>>;
};

void tuning_button_system(TuneButtons buttons, engine::ResMut<HudFlags> flags,
                          engine::ResMut<TuneState> state, engine::ResMut<WornGrips> worn,
                          engine::ResMut<HeldGrips> held, engine::Res<WeaponGrip> weapon,
                          engine::Res<ShieldGrip> shield, engine::Res<DaggerGrip> dagger,
                          std::optional<engine::Res<engine::PrimaryWindow>> window);

void worn_labels_system(engine::Res<WornGrips> worn,
                        engine::Query<engine::Text&, const WornValueLabel&> labels);

void held_labels_system(TuneGrips grips, engine::Query<engine::Text&, const HeldValueLabel&> labels,
                        engine::Query<engine::Text&, const HeldReadout&> readouts);

}  // namespace client
