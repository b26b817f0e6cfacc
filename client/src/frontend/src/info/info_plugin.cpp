/*
 * Wires the info screen into the app: its resources are created once, its interface is built on
 * entering the Info state and torn down on leaving, and its update systems run only while that
 * state is active.
 */
#include "client/frontend/info/info_plugin.hpp"

#include "client/core/state.hpp"
#include "client/frontend/info/info.hpp"
#include "client/frontend/info/info_stage.hpp"
#include "client/frontend/widgets/widgets.hpp"

namespace client {

void InfoScreenPlugin::build(engine::App& app) {
  using engine::in_state;
  using engine::OnEnter;
  using engine::OnExit;
  using engine::Update;

  // The tab, pick and model list outlive the screen's visits.
  app.init_resource<InfoState>().init_resource<InfoStage>().init_resource<ModelBrowser>();
  app.add_systems(OnEnter(AppState::Info), engine::system(setup_info));
  app.add_systems(OnExit(AppState::Info), engine::system(despawn_menu));
  app.add_systems(OnExit(AppState::Info), engine::system(cleanup_info));
  // These systems share ModelBrowser and InfoState: the buttons change them, the labels and view
  // read them.
  app.add_systems(Update, engine::systems(update_info, ensure_info_stage, info_model_buttons,
                                          info_model_labels, info_model_view)
                              .run_if(in_state(AppState::Info)));
}

}  // namespace client
