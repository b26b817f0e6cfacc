#pragma once
// The pause menu on the end-to-end screen: Escape in the world opens it, its five buttons stand in
// a column (resume, characters, settings, log out, quit).

#include <optional>
#include <string>
#include <vector>

#include "support/e2e_road.hpp"

namespace quorvel::standin::e2e {

// The pause buttons: 220 x 44 display units at the world's display scale of 1.3.
inline std::vector<Box> pause_buttons(const Image& img) {
  return img.boxes(HUD_BUTTON, TOLERANCE, 286, 57, 3);
}

class PauseRoad : public ClientRoad {
 protected:
  std::optional<Image> open_pause(const std::string& name) {
    EXPECT_TRUE(display_->key("Escape")) << display_->last_error();
    return wait_shot(
        name, "the five pause buttons in a column",
        [](const Image& img) { return pause_buttons(img).size() == 5; },
        [](const Image& img) { return "pause buttons " + describe(pause_buttons(img)); });
  }

  // From the character list with one row: selects it and joins, until the front-end is gone.
  void join_again(const Image& list, const std::string& prefix) {
    const Widgets chars(list);
    ASSERT_EQ(chars.rows.size(), 1u) << chars.text();
    click(chars.rows[0]);
    ASSERT_TRUE(wait_shot(
        prefix + "selected-again", "the row selected",
        [&](const Image& img) { return coloured(img, chars.rows[0], CHOSEN); },
        [](const Image& img) { return Widgets(img).text(); }));
    click(chars.small_buttons[0]);  // "Join Server"
    ASSERT_TRUE(wait_screen(prefix + "in-the-world-again", NO_SCREEN));
  }
};

}  // namespace quorvel::standin::e2e
