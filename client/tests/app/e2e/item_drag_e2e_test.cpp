// End to end: in the inventory window a stack is dragged from one slot to another; the server hears
// the move and the window then shows the stack in its new slot.

#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "support/e2e_road.hpp"
#include "support/e2e_windows.hpp"

namespace quorvel::standin {
namespace {

using namespace e2e;
using namespace std::chrono_literals;

int slot_x(int i) {
  return inventory_slot(i).x;
}
int slot_y(int i) {
  return inventory_slot(i).y;
}

bool filled(const Image& img, int i) {
  return holds_item(img, inventory_slot(i));
}

std::string slots_seen(const Image& img) {
  std::string s = "slots filled:";
  for (int i = 0; i < 15; ++i)
    if (filled(img, i)) s += " " + std::to_string(i);
  return s;
}

// The bread starts in slot 0; slot 6 starts empty.
constexpr int FROM = 0;
constexpr int TO = 6;

TEST_F(ClientRoad, DraggingAStackMovesItToAnotherInventorySlot) {
  enter_world("dora", "Dora");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(display_->park_pointer()) << display_->last_error();
  ASSERT_TRUE(display_->key("i")) << display_->last_error();
  ASSERT_TRUE(wait_shot(
      "drag-before", "the bread in slot 0 and slot 6 empty",
      [&](const Image& img) { return filled(img, FROM) && !filled(img, TO); }, slots_seen));

  const auto x = [](int i) { return std::to_string(slot_x(i)); };
  const auto y = [](int i) { return std::to_string(slot_y(i)); };
  const auto before = Image::load_png(shots() / "drag-before.png");
  ASSERT_TRUE(before);
  // Press on the bread and move on while the button stays down; the stack then rides beside the
  // pointer. Each step waits for the client, so a slow frame cannot fold press and release into
  // one.
  ASSERT_TRUE(display_->run({"xdotool", "mousemove", x(FROM), y(FROM), "sleep", "0.5", "mousedown",
                             "1", "sleep", "0.5", "mousemove", x(TO + 1), y(TO + 1)}))
      << display_->last_error();
  // The bread's own colour, from the middle of its icon in slot 0.
  const Rgb bread = before->dominant({slot_x(FROM) - 6, slot_y(FROM) - 6, 12, 12});
  const Box beside{slot_x(TO + 1) + 14, slot_y(TO + 1) + 14, 26, 26};
  const auto bread_share = [&](const Image& img) { return img.share_near(beside, bread, 30); };
  ASSERT_TRUE(wait_shot(
      "drag-held", "the bread's picture beside the pointer at " + describe(beside),
      [&](const Image& img) { return bread_share(img) > 0.2; },
      [&](const Image& img) {
        return "bread-coloured share " + std::to_string(bread_share(img));
      }));
  // The release counts only over a slot the client already sees under the pointer: wait for the
  // target's hover colour (its top-left corner; the carried picture covers the other one).
  ASSERT_TRUE(display_->run({"xdotool", "mousemove", x(TO), y(TO)})) << display_->last_error();
  const Box corner{slot_x(TO) - 18, slot_y(TO) - 18, 12, 12};
  ASSERT_TRUE(wait_shot(
      "drag-over-target", "slot " + std::to_string(TO) + " hovered at " + describe(corner),
      [&](const Image& img) { return img.share_near(corner, SLOT_BG, 10) < 0.5; },
      [&](const Image& img) {
        return "slot-background share " + std::to_string(img.share_near(corner, SLOT_BG, 10));
      }));
  ASSERT_TRUE(display_->run({"xdotool", "mouseup", "1"})) << display_->last_error();
  ASSERT_TRUE(display_->park_pointer()) << display_->last_error();

  ASSERT_TRUE(wait_request("InventoryMove")) << server_log() << client_log();
  const std::string log = server_log();
  // From slot 0 to slot 6, the whole stack of five.
  EXPECT_NE(log.find("InventoryMove 0 6 5\n"), std::string::npos) << log;
  EXPECT_TRUE(wait_shot(
      "drag-after", "the bread in slot 6 and slot 0 empty",
      [&](const Image& img) { return filled(img, TO) && !filled(img, FROM); }, slots_seen));
  // The move was the only item request.
  EXPECT_EQ(log.find("EquipItem"), std::string::npos) << log;
}

}  // namespace
}  // namespace quorvel::standin
