/*
 * Holds the chat's decisions as plain functions that touch no UI nodes: key handling, the visible
 * part of the log, scrolling and thumb geometry. Within a frame note_chat_keys comes first, as
 * chat_bar_step acts on the keys it returns; both change the caller's open flag by reference.
 */
#include "client/hud/chat_rules.hpp"

#include <algorithm>
#include <cmath>

#include "client/core/display_state.hpp"

namespace client {

namespace {
constexpr float WHEEL_STEP_PX = 48.0f;
constexpr float PIN_SLACK_PX = 0.5f;
constexpr float MIN_THUMB_PX = 16.0f;
constexpr float UI_SCALE = 1.3f;  // the display's scale while the world is shown
}  // namespace

std::string chat_line_text(const quorvel::ChatEntry& entry) {
  std::string line;
  line.reserve(entry.sender.size() + 2 + entry.text.size());
  line += entry.sender;
  line += ": ";
  line += entry.text;
  return line;
}

// The span points into the given vector, so it must not be used after that vector changes or dies.
// The size test keeps the unsigned subtraction from wrapping on a short log.
std::span<const quorvel::ChatEntry> shown_chat_entries(const std::vector<quorvel::ChatEntry>& log) {
  const std::size_t skip = log.size() > CHAT_CAP ? log.size() - CHAT_CAP : 0;
  return std::span<const quorvel::ChatEntry>(log).subspan(skip);
}

ChatKeys note_chat_keys(bool& chat_open, std::span<const ChatKey> presses, bool enter_may_open) {
  ChatKeys keys;
  // Fixed before the loop, so once an Enter opens the chat, later presses of the same batch are
  // still ignored: Enter, Enter opens it and returns no keys.
  const bool was_open = chat_open;
  for (ChatKey key : presses) {
    if (!was_open) {
      if (key == ChatKey::Enter && enter_may_open) chat_open = true;
      continue;
    }
    keys.enter = keys.enter || key == ChatKey::Enter;
    keys.escape = keys.escape || key == ChatKey::Escape;
  }
  return keys;
}

bool enter_may_open_chat(std::optional<TextFieldKind> focused_kind) {
  return focused_kind != TextFieldKind::Password;
}

ChatBarStep chat_bar_step(bool& chat_open, ChatKeys keys, std::string& field) {
  ChatBarStep step;
  if (!chat_open) return step;
  step.view = BarView::Shown;
  if (keys.enter) {
    std::string taken = std::move(field);
    // A moved-from string has no guaranteed content, so it is cleared explicitly. Enter with text
    // sends it and leaves the chat open; Enter on an empty field closes it.
    field.clear();
    if (taken.empty()) {
      chat_open = false;
    } else {
      step.send = std::move(taken);
    }
  }
  if (keys.escape) {
    field.clear();
    chat_open = false;
  }
  if (!chat_open) step.view = BarView::Hidden;
  return step;
}

std::string chat_input_label(const TextField& field) {
  return field.value.empty() ? field.placeholder : field.value + "_";
}

float chat_max_scroll(float content_h, float visible_h) {
  const float max = content_h - visible_h;
  return max > 0.0f ? max : 0.0f;
}

// With a maximum of 200 and offset 200, a step of 1 gives 152 and unpins; a step of -1 then clamps
// to 200 and pins again. Closing the chat pins it, so the next inactive call jumps to the end.
ChatScroll chat_scroll_step(ChatScroll now, float max_offset, bool active, bool chat_open,
                            std::span<const float> wheel_dy) {
  if (active) {
    for (float dy : wheel_dy) {
      now.offset = std::min(max_offset, std::max(0.0f, now.offset - WHEEL_STEP_PX * dy));
    }
    now.pinned = now.offset >= max_offset - PIN_SLACK_PX;
    if (now.pinned) now.offset = max_offset;
  } else if (now.pinned) {
    now.offset = max_offset;
  }
  if (!chat_open) now.pinned = true;
  return now;
}

ChatThumb chat_thumb(float offset, float visible_h, float content_h, float track_layout_h,
                     bool hovered, bool chat_open) {
  ChatThumb thumb;
  const float max = content_h - visible_h;
  if (!(hovered && chat_open && max > 1.0f)) return thumb;
  thumb.shown = true;
  // Brings the layout height into the unscaled units of the result. A layout height of 260 gives a
  // track of 200; with 200 of 400 visible the thumb is 100 high, and at offset 100 its top is 50.
  const float track = track_layout_h / UI_SCALE;
  // Before the layout has sized the track it can be shorter than the least thumb: the track wins.
  float h = std::max(visible_h * track / content_h, MIN_THUMB_PX);
  h = std::min(h, track);
  if (!(h >= 0.0f)) h = 0.0f;
  float f = offset / max;
  f = std::min(std::max(f, 0.0f), 1.0f);
  // NaN passes through both clamps, and it is the one value unequal to itself.
  if (!(f == f)) f = 0.0f;
  thumb.height = h;
  thumb.top = std::max(track - h, 0.0f) * f;
  return thumb;
}

}  // namespace client
