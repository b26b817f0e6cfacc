#pragma once
// The chat panel's rules, free of the ECS: which lines are shown, what Enter and Escape do to the
// input bar, wheel scrolling and the scrollbar thumb.

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "client/core/text_field.hpp"
#include "quorvel/records.hpp"

namespace client {

// "sender: text"; every line looks the same, whoever sent it.
std::string chat_line_text(const quorvel::ChatEntry& entry);

// The newest CHAT_CAP entries, oldest first.
std::span<const quorvel::ChatEntry> shown_chat_entries(const std::vector<quorvel::ChatEntry>& log);

enum class ChatKey { Enter, Escape, Other };

// What the bar's keys asked for in one frame.
struct ChatKeys {
  bool enter = false;
  bool escape = false;
};

// Folds this frame's key presses into the open flag. While closed, Enter only opens the bar
// (that Enter is not a send); while open, Enter and Escape are noted. `enter_may_open` is false
// while a password field holds the focus, so a password is never continued into the chat.
ChatKeys note_chat_keys(bool& chat_open, std::span<const ChatKey> presses,
                        bool enter_may_open = true);

// Whether Enter may open the chat while this field kind (or none) has the focus.
bool enter_may_open_chat(std::optional<TextFieldKind> focused_kind);

enum class BarView { Untouched, Shown, Hidden };

struct ChatBarStep {
  std::optional<std::string> send;    // the line to send, exactly as typed
  BarView view = BarView::Untouched;  // Shown also takes the focus and the keyboard
};

// One frame of the open or closed bar: sends the field's text on Enter (an empty field closes the
// bar instead), empties the field and closes on Escape.
ChatBarStep chat_bar_step(bool& chat_open, ChatKeys keys, std::string& field);

// The input text node: the typed text with a cursor mark, or the placeholder.
std::string chat_input_label(const TextField& field);

// Largest scroll offset of the log: content height above the visible height, never negative.
float chat_max_scroll(float content_h, float visible_h);

struct ChatScroll {
  float offset = 0.0f;
  bool pinned = true;
};

// One frame of the log's scrolling. `active`: the pointer is over the panel and the bar is open.
// Every wheel unit counts as 48 pixels; a pinned view sticks to the newest line.
ChatScroll chat_scroll_step(ChatScroll now, float max_offset, bool active, bool chat_open,
                            std::span<const float> wheel_dy);

struct ChatThumb {
  bool shown = false;
  float height = 0.0f;  // display pixels
  float top = 0.0f;
};

// The scrollbar: shown while hovered, open and scrollable by more than a pixel. `track_layout_h`
// is the track's laid-out height before the display's UI scale.
ChatThumb chat_thumb(float offset, float visible_h, float content_h, float track_layout_h,
                     bool hovered, bool chat_open);

}  // namespace client
