/*
 * Makes the FxEvent message type known to the app.
 */
#include "client/core/fx_event.hpp"

#include "engine/app/app.hpp"

namespace client {

void EffectsPlugin::build(engine::App& app) { app.add_message<FxEvent>(); }

}  // namespace client
