#pragma once
// The settings screen: full screen, vertical sync and the frame limit, each change saved to the
// options file and applied to the running window at once.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "client/core/options.hpp"
#include "client/core/state.hpp"
#include "client/frontend/widgets/menu_actions.hpp"
#include "client/frontend/widgets/widgets.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/window/window.hpp"

namespace client {

// The frame-limit value text.
struct SettingsValuesText {};

inline constexpr std::uint32_t FRAME_LIMIT_MIN = 30;
inline constexpr std::uint32_t FRAME_LIMIT_MAX = 360;
inline constexpr std::uint32_t FRAME_LIMIT_STEP = 10;

// One press of "-" or "+". A value outside 30..360 (from the file) is only brought inside by a
// press.
std::uint32_t frame_limit_down(std::uint32_t limit);
std::uint32_t frame_limit_up(std::uint32_t limit);

// What one frame's presses did: whether an option changed, and where "Back" leads.
struct SettingsOutcome {
  bool changed = false;
  std::optional<AppState> next;
};
SettingsOutcome apply_settings_actions(std::span<const MenuAction> pressed, Options& options,
                                       AppState settings_return);

std::string fullscreen_label(bool on);
std::string vsync_label(bool on);
std::string frame_limit_label(std::uint32_t limit);

void setup_settings(engine::Commands commands, engine::Res<Options> options);

void update_settings(MenuActionQuery buttons, engine::ResMut<Options> options,
                     engine::ResMut<engine::NextState<AppState>> next,
                     engine::Res<SettingsReturn> settings_return,
                     std::optional<engine::ResMut<engine::PrimaryWindow>> window);

void update_settings_labels(
    engine::Res<Options> options,
    engine::Query<const MenuAction&, const engine::Children&, engine::With<MenuButton>> buttons,
    engine::Query<engine::Entity, engine::With<SettingsValuesText>> value_texts,
    engine::Query<engine::Text&, engine::Without<NoticeText>> texts);

}  // namespace client
