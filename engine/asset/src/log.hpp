#pragma once
#include <string>

namespace engine {
// One line per failed load; the game goes on without the asset.
void log_asset_error(const std::string& line);
// A part of a file that was left out while the rest loaded.
void log_asset_warning(const std::string& line);
}  // namespace engine
