#include "client/core/clipboard.hpp"

#include "engine/log/log.hpp"

namespace client {

bool copy_to_clipboard(const std::optional<engine::Res<engine::PrimaryWindow>>& window,
                       const std::string& text) {
  std::optional<std::string> error = "no window";
  if (window && (*window)->window) error = (*window)->window->set_clipboard_text(text);
  if (error) engine::log::warn("clipboard copy failed: {}", *error);
  return !error;
}

}  // namespace client
