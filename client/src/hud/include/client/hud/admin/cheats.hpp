#pragma once
// What the administrators' window does: every press on its buttons and on the display's admin
// button, the "Cheat" tab (coin grants, run and walk speeds, their copy), and the speeds it shows,
// which follow the ones the server reports.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "client/core/display_state.hpp"
#include "client/core/net.hpp"
#include "client/core/state.hpp"
#include "client/hud/admin/admin_window.hpp"
#include "client/hud/components.hpp"
#include "client/hud/nudge_rows.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/ui/components.hpp"
#include "engine/window/window.hpp"

namespace client {

// The run and walk speeds (tiles per second) the window shows and sends; `seen_*` are the server's
// speeds when last adopted, or the speeds last sent. Never reset while the program runs.
struct SpeedTune {
  float run = 0.0f;
  float walk = 0.0f;
  float seen_run = 0.0f;
  float seen_walk = 0.0f;
  bool ready = false;
};

inline constexpr std::uint8_t SPEED_RUN = 0;
inline constexpr std::uint8_t SPEED_WALK = 1;

struct CheatCoins {
  std::int64_t copper = 0;
};
struct SpeedNudge {
  std::uint8_t which = SPEED_RUN;
  float delta = 0.0f;
};
struct SpeedLabel {
  std::uint8_t which = SPEED_RUN;
};
struct SpeedCopy {};

// Takes the server's speeds the first time (returns true then); nothing once ready.
bool fill_speed_tune(SpeedTune& tune, float server_run, float server_walk);
// Adopts the server's speeds when they moved away from what was last seen and differ from the
// shown ones (by more than 0.005 each way); true when adopted.
bool adopt_server_speeds(SpeedTune& tune, float server_run, float server_walk);
// The shown speed after a nudge: (v + delta) to two decimals, halves away from zero.
float nudged_speed(float v, float delta);
// The run and walk speeds to send after nudging one of them; none when either would not be a
// finite number above 0, which the server must never be asked for.
std::optional<std::pair<float, float>> speeds_to_send(const SpeedTune& tune, std::uint8_t which,
                                                      float delta);

// "6.00".
std::string speed_text(float v);
// "run = 8.00 tiles/sec, walk = 4.00 tiles/sec".
std::string speeds_snippet(float run, float walk);
// Three lines of field initialisers for pasting into a default grip, each ending with a comma.
std::string admin_grip_snippet(const Grip& grip);

// Spawns one coin-grant button under `parent`.
engine::Entity cheat_button(engine::ChildBuilder& parent, std::int64_t copper,
                            std::string_view label);
// Spawns one speed row ("Run" or "Walk", four buttons and the speed label); its entity.
engine::Entity speed_row(engine::Commands& commands, std::string_view label, std::uint8_t which);
// Fills the window body with the "Cheat" tab.
void build_cheat_content(engine::Commands& commands, engine::Entity body);

struct AdminButtons {
  PressQuery<engine::With<AdminOpenButton>> open;
  PressQuery<const AdminTabButton&> tabs;
  PressQuery<const GripNudge&> nudges;
  PressQuery<const GripReset&> resets;
  PressQuery<const GripCopy&> copies;
  PressQuery<const CheatCoins&> coins;
  PressQuery<const SpeedNudge&> speeds;
  PressQuery<engine::With<SpeedCopy>> speed_copies;
  using SystemParams =
      engine::ParamList<PressQuery<engine::With<AdminOpenButton>>,
                        PressQuery<const AdminTabButton&>, PressQuery<const GripNudge&>,
                        PressQuery<const GripReset&>, PressQuery<const GripCopy&>,
                        PressQuery<const CheatCoins&>, PressQuery<const SpeedNudge&>,
                        PressQuery<engine::With<SpeedCopy>>>;
};

void admin_button_system(AdminButtons buttons, engine::ResMut<HudFlags> flags,
                         engine::ResMut<AdminState> state, AdminGrips grips,
                         engine::ResMut<SpeedTune> speeds, engine::Res<WorldState> world,
                         engine::ResMut<NetClient> net,
                         std::optional<engine::Res<engine::PrimaryWindow>> window);

void speed_labels_system(engine::Res<WorldState> world, engine::ResMut<SpeedTune> speeds,
                         engine::Query<engine::Text&, const SpeedLabel&> labels);

}  // namespace client
