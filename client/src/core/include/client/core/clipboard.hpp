#pragma once
// Copy buttons put their texts on the system clipboard through the primary window.

#include <optional>
#include <string>

#include "engine/ecs/system.hpp"
#include "engine/window/window.hpp"

namespace client {

// Puts `text` on the clipboard. On failure (no window, or the window system refuses) logs the
// warning "clipboard copy failed: {reason}" and returns false; nothing else happens.
bool copy_to_clipboard(const std::optional<engine::Res<engine::PrimaryWindow>>& window,
                       const std::string& text);

}  // namespace client
