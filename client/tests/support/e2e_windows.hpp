#pragma once
// The game windows on the end-to-end screen: where their slots lie when they open at their default
// places, how a slot holding an item looks, and carrying an item from one slot to another with the
// pointer as a player does.

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "quorvel/island.hpp"
#include "support/e2e_road.hpp"
#include "support/e2e_view.hpp"

namespace quorvel::standin::e2e {

// The display draws at 1.3 times its units. A window's frame is 2 units, its title bar 28 and its
// body's padding 10; slots are 40 units square and 3 apart in a row.
inline constexpr float SCALE = 1.3f;
const Rgb SLOT_BG = srgb(0.08, 0.08, 0.10);

struct Pixel {
  int x = 0, y = 0;
};

// The middle of the inventory's slot i (the window opens at (60, 60); rows are 6 apart).
constexpr Pixel inventory_slot(int i) {
  return {int((60 + 2 + 10 + (i % 5) * 43 + 20) * SCALE),
          int((60 + 2 + 28 + 10 + (i / 5) * 46 + 20) * SCALE)};
}

// The middle of the Player window's main-hand tile: the window opens at (320, 60), 340 wide; the
// tile starts the row under the five-tile columns (212 high), that row's two tiles centred.
constexpr Pixel main_hand_tile() {
  return {int((320 + 2 + 10 + (340 - 4 - 20 - 83) / 2.0f + 20) * SCALE),
          int((60 + 2 + 28 + 10 + 212 + 6 + 20) * SCALE)};
}

// The inside of the slot around `at`, clear of its border.
inline Box slot_inside(Pixel at) {
  return {at.x - 20, at.y - 20, 40, 40};
}

// A slot holding an item: its icon covers much of the flat background.
inline bool holds_item(const Image& img, Pixel at) {
  return img.share_near(slot_inside(at), SLOT_BG, 10) < 0.9;
}

// A slot under the pointer: its top-left corner (the carried picture covers the other one) is
// lit. The press and the release count only over a slot that the client already sees there.
inline bool hovered(const Image& img, Pixel at) {
  return img.share_near({at.x - 18, at.y - 18, 12, 12}, SLOT_BG, 10) < 0.5;
}

inline std::string slot_seen(const Image& img, Pixel at) {
  return "slot at (" + std::to_string(at.x) + ", " + std::to_string(at.y) + ") with " +
         std::to_string(img.share_near(slot_inside(at), SLOT_BG, 10)) +
         " of its inside flat background";
}

// A game window that opens at its default place, (left, top) display units, `width` wide.
struct GameWindowAt {
  float left, top, width;

  // The title bar, clear of the title text and the close mark.
  Box title() const { return {int(left * SCALE) + 142, int(top * SCALE) + 8, 150, 26}; }
  bool shown(const Image& img) const { return coloured(img, title(), BUTTON); }
  // The window's standard slots, found by their flat background and size, in reading order.
  std::vector<Pixel> slots(const Image& img) const {
    const Box area{int(left * SCALE), int(top * SCALE), int(width * SCALE), 600};
    std::vector<Pixel> found;
    for (const Box& b : img.boxes({SLOT_BG}, 10, 49, 49, 3))
      if (area.contains(b.cx(), b.cy())) found.push_back({b.cx(), b.cy()});
    return found;
  }
};

inline constexpr GameWindowAt INVENTORY_WINDOW{60, 60, 260};
inline constexpr GameWindowAt TRADE_CHEST_WINDOW{620, 330, 300};
inline constexpr GameWindowAt CORPSE_WINDOW{900, 330, 300};

// The trade chest stands in the middle of its tile on the plaza, 3.5 from the spawn.
inline constexpr glm::vec2 PLAZA_CHEST{CHEST_TILE_X + 0.5f, CHEST_TILE_Z + 0.5f};

inline std::string chest_seen(const Image& img) {
  const auto slots = TRADE_CHEST_WINDOW.slots(img);
  std::string s = std::to_string(slots.size()) + " chest slots, filled:";
  for (std::size_t i = 0; i < slots.size(); ++i)
    if (holds_item(img, slots[i])) s += " " + std::to_string(i);
  return s + "; title bar " + (TRADE_CHEST_WINDOW.shown(img) ? "shown" : "not shown");
}

// The stand-in's monsters keep still, so the world can be clicked where the camera shows it.
class ItemRoad : public ClientRoad {
 protected:
  std::vector<std::string> extra_server_args() const override { return {"--wander", "0"}; }

  // Carries the item in the slot at `from` onto the slot or tile at `to`. The steps wait for
  // screenshots showing that the client took the one before, so slow frames cannot fold the press
  // and the release into one: the item's picture riding beside the pointer (6 units right of and
  // below it), then the target hovered. Screenshots are kept as `name`-*.
  // Clicks the plaza's trade chest from the spawn until its window shows, at its default place,
  // with the stones in its first slot and nothing else; that window's slots (the screenshot is
  // kept as `name`.png). Opening asks the server nothing, so the click is repeated while the
  // models may still be loading. The window then covers the chest.
  std::vector<Pixel> open_plaza_chest(const std::string& name) {
    const auto at = seen_from(spawn_follow(), ground(PLAZA_CHEST, 0.9f));
    EXPECT_TRUE(at);
    if (!at) return {};
    const auto open = [&](const Image& img) {
      const auto slots = TRADE_CHEST_WINDOW.slots(img);
      return TRADE_CHEST_WINDOW.shown(img) && slots.size() == 15 && holds_item(img, slots[0]) &&
             std::none_of(slots.begin() + 1, slots.end(),
                          [&](Pixel s) { return holds_item(img, s); });
    };
    std::optional<Image> opened;
    std::string seen = "no screenshot";
    const bool shown = eventually(
        [&] {
          EXPECT_TRUE(display_->click(int(at->x), int(at->y))) << display_->last_error();
          EXPECT_TRUE(display_->park_pointer()) << display_->last_error();
          return eventually(
              [&] {
                opened = display_->screenshot(shots() / (name + ".png"));
                seen = opened ? chest_seen(*opened) : display_->last_error();
                return opened && open(*opened);
              },
              std::chrono::seconds(3));
        },
        std::chrono::seconds(60));
    EXPECT_TRUE(shown) << "expected the Trade Chest window with its stones in the first slot, "
                       << "found " << seen << "\nserver log:\n"
                       << server_log() << "client log:\n"
                       << client_log();
    return shown ? TRADE_CHEST_WINDOW.slots(*opened) : std::vector<Pixel>{};
  }

  void drag(const std::string& name, Pixel from, Pixel to) {
    const auto x = [](Pixel s) { return std::to_string(s.x); };
    const auto y = [](Pixel s) { return std::to_string(s.y); };
    // The carried picture's corner that lies beyond the source slot.
    const Box corner{from.x + 28, from.y + 28, 16, 16};
    const auto bare = display_->screenshot(shots() / (name + "-before.png"));
    ASSERT_TRUE(bare) << display_->last_error();
    ASSERT_TRUE(display_->run({"xdotool", "mousemove", x(from), y(from), "mousedown", "1"}))
        << display_->last_error();
    ASSERT_TRUE(wait_shot(
        name + "-held", "the item's picture beside the pointer at " + describe({corner}),
        [&](const Image& img) { return img.share_changed(*bare, corner, 24) > 0.3; },
        [&](const Image& img) {
          return "changed share " + std::to_string(img.share_changed(*bare, corner, 24));
        }));
    ASSERT_TRUE(display_->run({"xdotool", "mousemove", x(to), y(to)})) << display_->last_error();
    ASSERT_TRUE(wait_shot(
        name + "-over-target", "the target hovered",
        [&](const Image& img) { return hovered(img, to); },
        [&](const Image& img) { return slot_seen(img, to); }));
    ASSERT_TRUE(display_->run({"xdotool", "mouseup", "1"})) << display_->last_error();
    ASSERT_TRUE(display_->park_pointer()) << display_->last_error();
  }
};

}  // namespace quorvel::standin::e2e
