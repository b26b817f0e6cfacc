#pragma once
#include <string>

namespace engine {
// One line per failed load; the game goes on without the asset.
void log_asset_error(const std::string& line);
}  // namespace engine
