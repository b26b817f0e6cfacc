/*
 * Registers the HUD's resources and systems with the app. The HUD is set up on entering the Game
 * state and torn down on leaving it; in between, the Update systems run in the sets A to E, which
 * share one run condition. Systems pass data through the resources created here, and an explicit
 * order is given only where one system needs another's result in the same frame.
 */
#include "client/hud/hud_plugin.hpp"

#include "client/core/text_field.hpp"
#include "client/core/tune_state.hpp"
#include "client/hud/actionbar.hpp"
#include "client/hud/admin/admin_window.hpp"
#include "client/hud/admin/cheats.hpp"
#include "client/hud/chat.hpp"
#include "client/hud/components.hpp"
#include "client/hud/fx.hpp"
#include "client/hud/house_panel.hpp"
#include "client/hud/input.hpp"
#include "client/hud/items/clicks.hpp"
#include "client/hud/items/held.hpp"
#include "client/hud/items/tooltips.hpp"
#include "client/hud/labels.hpp"
#include "client/hud/paperdoll.hpp"
#include "client/hud/pause.hpp"
#include "client/hud/plates.hpp"
#include "client/hud/setup.hpp"
#include "client/hud/tuning/armor_tab.hpp"
#include "client/hud/tuning/tuning_buttons.hpp"
#include "client/hud/tuning/tuning_window.hpp"
#include "client/hud/windows.hpp"
#include "client/world/ui_hovered.hpp"
#include "client/world/world_labels.hpp"
#include "client/world/world_plugin.hpp"

namespace client {

void HudPlugin::build(engine::App& app) {
  using engine::system;
  // Created while the app is built, so they exist before any system asks for them. They are not
  // tied to the Game state: nothing in this function resets them when it is left. WorldState,
  // Session and NetClient, which the house systems also take, are not in this list and have to be
  // in the app by other means.
  app.init_resource<HeldItem>()
      .init_resource<VendorUi>()
      .init_resource<UiHovered>()
      .init_resource<ChatLog>()
      .init_resource<ChatExtras>()
      .init_resource<ChatPinned>()
      .init_resource<FpsMode>()
      .init_resource<Dragging>()
      .init_resource<WindowPositions>()
      .init_resource<VendorShop>()
      .init_resource<CorpseLootState>()
      .init_resource<HouseChestState>()
      .init_resource<WorldLabels>()
      .init_resource<HudFlags>()
      .init_resource<SelectedHouse>()
      .init_resource<AdminState>()
      .init_resource<SpeedTune>()
      .init_resource<TuneState>()
      .init_resource<PaperdollStage>();

  app.add_systems(engine::OnEnter(AppState::Game), system(setup_hud));
  app.add_systems(engine::OnExit(AppState::Game), system(teardown_hud));

  // The condition sits on the sets, so a system added to one of them needs no state check of its
  // own. A HUD system left out of all five would also run outside the game, where the HUD nodes
  // have been torn down.
  app.configure_sets(engine::Update,
                     engine::sets(HudSet::A, HudSet::B, HudSet::C, HudSet::D, HudSet::E)
                         .run_if(engine::in_state(AppState::Game)));
  // Hover test, world picking, this input handler and house placement run in that order.
  app.add_systems(engine::Update,
                  system(ui_hover_system).in_set(HudSet::A).in_set(ClickFlow::Hover));
  // Belongs to two sets for two reasons: HudSet::A brings the Game condition, ClickFlow::HudInput
  // its place in the click order.
  app.add_systems(engine::Update,
                  system(hud_input_system).in_set(HudSet::A).in_set(ClickFlow::HudInput));
  // Chat input waits for TextInputSet::Fields, so the line it takes on Enter is the field's value
  // as those systems left it this frame. It is the only one in this group with an order of its
  // own.
  app.add_systems(engine::Update,
                  engine::systems(system(chat_input_system).after(TextInputSet::Fields),
                                  chat_input_scroll_system, update_chat_log, chat_scroll_system,
                                  chat_scrollbar_system, gather_bar_system, actionbar_icon_system,
                                  actionbar_click_system, update_player_plate, update_target_plate,
                                  update_world_labels, fps_overlay, server_notice_system)
                      .in_set(HudSet::A));
  app.add_systems(engine::Update, engine::systems(apply_icon_paths, ensure_windows,
                                                  window_drag_system, window_close_system)
                                      .in_set(HudSet::A));
  app.add_systems(engine::Update,
                  engine::systems(admin_visibility_system,
                                  system(game_field_capture).after(TextInputSet::Fields))
                      .in_set(HudSet::B));
  // A press and its release in one frame pick up and put back (a move onto the same slot).
  app.add_systems(engine::Update,
                  engine::systems(slot_click_system, mouse_click_system, held_drop_system)
                      .chain()
                      .in_set(HudSet::A));
  app.add_systems(
      engine::Update,
      engine::systems(vendor_tab_system, held_item_follow, held_item_visual).in_set(HudSet::A));
  // The label is derived from the flag on each run, so a click handled after the visibility system
  // shows up one frame later at worst.
  app.add_systems(
      engine::Update,
      engine::systems(charview_tpose_visibility, charview_tpose_click).in_set(HudSet::C));
  app.add_systems(engine::Update,
                  engine::systems(ensure_pause_menu, pause_menu_system).in_set(HudSet::C));
  app.add_systems(engine::Update, engine::systems(admin_window_system, admin_button_system,
                                                  grip_labels_system, speed_labels_system)
                                      .in_set(HudSet::C));
  app.add_systems(engine::Update,
                  engine::systems(tuning_window_system, tuning_button_system, worn_labels_system,
                                  held_labels_system, armor_button_system, armor_labels_system)
                      .in_set(HudSet::C));
  // No order is needed among these four: they meet through the selection and the flag, and the
  // ensure_ systems compare those with the nodes on each run. A change made too late for one run
  // is picked up by the next.
  app.add_systems(engine::Update, engine::systems(ensure_house_panel, house_panel_system,
                                                  ensure_demolish_confirm, demolish_confirm_system)
                                      .in_set(HudSet::C));
  app.add_systems(engine::Update, system(tooltip_system).in_set(HudSet::D));
  // Chained, so the four run in the listed order and a later one works on what the earlier ones
  // wrote.
  app.add_systems(engine::Update, engine::chain(paperdoll_stage_system, paperdoll_equip_system,
                                                paperdoll_image_system, paperdoll_drag_system)
                                      .in_set(HudSet::D));
  // Picks up any node that has an Interaction and a BackgroundColor, with no registration by
  // whoever spawns it. A button that does its own hover colouring needs NoFx, or its colours are
  // taken as a new base.
  app.add_systems(engine::Update, system(hud_fx_system).in_set(HudSet::E));
}

}  // namespace client
