/*
 * Sends asset messages to the engine log, as errors or as warnings.
 */
#include "log.hpp"

#include "engine/log/log.hpp"

namespace engine {
void log_asset_error(const std::string& line) {
  log::write(log::Level::Error, line);
}
void log_asset_warning(const std::string& line) {
  log::write(log::Level::Warn, line);
}
}  // namespace engine
