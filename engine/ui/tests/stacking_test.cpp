// Stacking order of roots, local and global z-indices, and the pointer interaction rule.

#include <engine/ui/stacking.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace engine {
namespace {

// One row of the table. A node is known by its index in nodes, and bottom_to_top lists those
// indices from the first painted to the last.
struct StackCase {
  std::string name;
  std::vector<StackInput> nodes;
  std::vector<std::uint32_t> bottom_to_top;
};

// The parent is an index into the same vector, with -1 for a root. The empty global z keeps the
// node within its parent's stacking.
StackInput at(std::int32_t parent, std::int32_t z = 0) {
  return StackInput{parent, z, std::nullopt};
}
StackInput lifted(std::int32_t parent, std::int32_t global_z) {
  return StackInput{parent, 0, global_z};
}

// In the sibling case the children 1 to 4 have z 1, -1, 0, -1, so 2 and 4 come first in their
// given order, then 3, then 1. In the last case node 2 leaves its parent 1 and sorts among the
// roots at 50, taking its child 3 along: 0 at -10, then 1 with 4, then 5, then 2 with 3.
std::vector<StackCase> stack_cases() {
  return {
      {"later_roots_lie_above_earlier_ones", {at(-1), at(0), at(-1), at(2)}, {0, 1, 2, 3}},
      {"children_after_their_parent_in_child_order", {at(-1), at(0), at(1), at(0)}, {0, 1, 2, 3}},
      {"local_z_sorts_siblings_keeping_ties_in_order",
       {at(-1), at(0, 1), at(0, -1), at(0, 0), at(0, -1)},
       {0, 2, 4, 3, 1}},
      {"root_z_index_orders_roots", {at(-1, 5), at(0), at(-1, 0)}, {2, 0, 1}},
      // A display tree: world-label layer lifted below everything, tooltip lifted above windows.
      {"global_z_lifts_a_subtree_to_the_root_level",
       {lifted(-1, -10), at(-1), lifted(1, 50), at(2), at(1), at(-1)},
       {0, 1, 4, 5, 2, 3}},
  };
}

class StackTable : public ::testing::TestWithParam<StackCase> {};

TEST_P(StackTable, PaintOrder) {
  const StackCase& c = GetParam();
  EXPECT_EQ(stacking_order(c.nodes), c.bottom_to_top);
}

// GoogleTest uses the name as a test suffix, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Ui, StackTable, ::testing::ValuesIn(stack_cases()),
                         [](const ::testing::TestParamInfo<StackCase>& i) { return i.param.name; });

TEST(UiInteractionRule, PressOnlyOnTheFrameTheButtonGoesDown) {
  using I = Interaction;
  struct Row {
    const char* what;
    I current;
    bool under;
    PointerButton left;
    I expected;
  };
  // The flags read, in order: button is down now, went down this frame, went up this frame. A
  // click within one frame sets both edges although the button is already up.
  const PointerButton up{}, down{true, true, false}, held{true, false, false},
      released{false, false, true}, click_in_one_frame{false, true, true};
  const Row rows[] = {
      {"pointer arrives", I::None, true, up, I::Hovered},
      {"pointer leaves", I::Hovered, false, up, I::None},
      {"press under pointer", I::Hovered, true, down, I::Pressed},
      {"press elsewhere", I::None, false, down, I::None},
      {"held on the node", I::Pressed, true, held, I::Pressed},
      {"held after leaving the node", I::Pressed, false, held, I::Pressed},
      {"dragging onto a node does not press it", I::None, true, held, I::Hovered},
      {"release over the node", I::Pressed, true, released, I::Hovered},
      {"release elsewhere", I::Pressed, false, released, I::None},
      {"press and release within one frame still presses", I::Hovered, true, click_in_one_frame,
       I::Pressed},
      {"next frame after a one-frame click", I::Pressed, true, up, I::Hovered},
  };
  // Each row is a single step from a given state, so rows do not depend on one another.
  for (const Row& r : rows)
    EXPECT_EQ(next_interaction(r.current, r.under, r.left), r.expected) << r.what;
}

}  // namespace
}  // namespace engine
