#pragma once

#include "engine/app/app.hpp"
#include "options.hpp"

namespace client {

// Registers the application state, the client-wide resources, the options, the feature plug-ins
// and the per-frame connection systems and frame limiter, in start-up order.
void add_client_core(engine::App& app, Options options);

}  // namespace client
