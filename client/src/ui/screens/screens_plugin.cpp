#include "ui/screens/screens_plugin.hpp"

#include "state.hpp"

namespace client {

void ScreensPlugin::build(engine::App& app) { app.init_resource<AdminAccounts>(); }

}  // namespace client
