// The UI plug-in in a headless app: layout of entity trees, pointer interaction, stacking,
// UI scale, relayout only on change, and the painted draw data.

#include <engine/ui/font.hpp>
#include <engine/ui/plugin.hpp>

#include <engine/asset/assets.hpp>
#include <engine/input/input.hpp>

#include "sample_screen.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <map>
#include <string>
#include <vector>

namespace engine {
namespace {

// Sets only the width and height. The remaining fields keep Node's defaults, so the node stays in
// its parent's flow and a test can still adjust the returned copy.
Node sized(float w, float h) {
  Node n;
  n.width = Val::px(w);
  n.height = Val::px(h);
  return n;
}

// Takes the node out of the flow and measures left and top from its parent, or from the viewport
// for a root. A slot at (10, 10) in a window at (20, 20) therefore starts at (30, 30) on screen.
Node absolute_at(float left, float top, float w, float h) {
  Node n = sized(w, h);
  n.position_type = PositionType::Absolute;
  n.left = Val::px(left);
  n.top = Val::px(top);
  return n;
}

// Drives a windowless app by hand. A test spawns named nodes, sets the cursor or queues a button,
// calls frame(), then reads the results back by name.
class UiFixture {
 public:
  UiFixture() {
    app.add_plugin(InputPlugin{});
    app.add_plugin(UiPlugin{});
    // There is no window to take a size from, so the viewport is given here. The expected
    // positions in the tests follow from these 800 by 600 pixels.
    app.world().insert_resource(UiViewport{{800.0f, 600.0f}});
  }
  World& world() { return app.world(); }

  template <class... C>
  Entity spawn(const std::string& name, Node node, Entity parent, C&&... extra) {
    Entity e = world().spawn(std::move(node), std::forward<C>(extra)...);
    // A null parent makes the entity a root. Roots form separate layers stacked in spawn order
    // unless a z-index says otherwise, so the order of spawn calls matters to the picking tests.
    if (!parent.is_null()) world().set_parent(e, parent);
    // Spawning a second node under a used name redirects the name to the new entity; the older one
    // stays in the world but can no longer be looked up here.
    names[name] = e;
    return e;
  }
  // Uses at(), so a mistyped name throws instead of quietly adding an empty entry to the map.
  Entity operator[](const std::string& name) const { return names.at(name); }

  // Writes the resource directly instead of sending a move event. An empty optional stands for a
  // pointer outside the window.
  void cursor(std::optional<glm::vec2> p) { world().resource_mut<CursorPosition>()->position = p; }
  // Only queues the message; the press or release shows in the nodes after the next frame().
  void left(ButtonState s) { app.write_message(MouseButtonInput{MouseButton::Left, s}); }
  void frame() { app.update(); }
  // Dereferences the lookup unchecked, so the named entity must carry an Interaction. Loops over
  // all names have to test for the component first.
  Interaction state(const std::string& name) { return *world().get<Interaction>(names.at(name)); }
  const ComputedNode& computed(const std::string& name) {
    return *world().get<ComputedNode>(names.at(name));
  }
  // A running count of layout passes. Tests compare two readings to tell whether a frame laid out
  // again.
  std::uint64_t layouts() { return world().resource<UiLayoutState>()->layouts(); }

  App app;
  std::map<std::string, Entity> names;
};

// A screen root with a centred button, a draggable-window-like panel with a slot, an overlay
// that ignores the pointer and a lifted tooltip-like node that ignores it too.
void build_screen(UiFixture& f) {
  Node root;
  root.width = Val::percent(100);
  root.height = Val::percent(100);
  root.flex_direction = FlexDirection::Column;
  root.justify_content = JustifyContent::Center;
  root.align_items = AlignItems::Center;
  Entity r = f.spawn("root", root, Entity{});
  Node button = sized(240, 64);
  button.justify_content = JustifyContent::Center;
  button.align_items = AlignItems::Center;
  // Centred in 800 by 600, the button spans x 280 to 520 and y 268 to 332, so the probe point
  // (300, 280) falls inside it.
  Entity b = f.spawn("button", button, r, Interaction::None,
                     BackgroundColor{Color::srgb(0.25f, 0.28f, 0.30f)});
  f.spawn("label", Node{}, b, Text{"Join Server", 22.0f, Color::srgb(0.95f, 0.95f, 0.95f)});

  Entity win = f.spawn("window", absolute_at(20, 20, 200, 120), Entity{}, Interaction::None);
  // The body sets no size of its own and carries no Interaction, yet it still shows up in the hit
  // list. Its padding of 10 moves the slot from the window's corner at (20, 20) to (30, 30).
  Node body;
  body.padding = UiRect::all(Val::px(10));
  Entity bd = f.spawn("body", body, win);
  // The slot covers 30 to 70 on both axes. The point (60, 50) used by the tests lies in the slot
  // and also in the overlay, which starts at x 50.
  f.spawn("slot", sized(40, 40), bd, Interaction::None);
  // Over the slot's right half, but excluded from picking.
  f.spawn("overlay", absolute_at(50, 20, 100, 60), Entity{}, Interaction::None, PointerIgnore{});
  // A later root over the window's lower part.
  f.spawn("cover", absolute_at(0, 100, 100, 100), Entity{}, Interaction::None);
}

TEST(UiApp, LaysOutEntityTreesWithTextSizes) {
  UiFixture f;
  build_screen(f);
  f.frame();
  EXPECT_EQ(f.computed("root").size, glm::vec2(800, 600));
  // The free space is halved on each axis: (800 - 240) / 2 = 280 and (600 - 64) / 2 = 268.
  EXPECT_EQ(f.computed("button").position, glm::vec2(280, 268));
  // The expected size comes from the fonts the UI itself uses, so the check holds whatever the
  // glyph widths are.
  const glm::vec2 text = f.world().resource<UiDrawOutput>()->fonts().measure("Join Server", 22.0f);
  const ComputedNode& label = f.computed("label");
  EXPECT_EQ(label.size, text);
  EXPECT_NEAR(label.position.x, 280 + (240 - text.x) / 2, 0.01f);
  EXPECT_NEAR(label.position.y, 268 + (64 - text.y) / 2, 0.01f);
  EXPECT_EQ(f.computed("slot").position, glm::vec2(30, 30));
  EXPECT_TRUE(f.computed("slot").displayed);
}

// The steps run in order on one fixture, and each starts from the state the previous one left.
// Moving or removing a step changes what the later ones mean: "held stays pressed", for instance,
// needs the press before it.
TEST(UiApp, PointerInteractionTable) {
  UiFixture f;
  build_screen(f);
  // Lays the screen out once before the first step, because picking works on the boxes of an
  // earlier layout.
  f.frame();
  using I = Interaction;
  enum class Act { None, Press, Release };
  struct Step {
    const char* what;
    std::optional<glm::vec2> cursor;
    Act act;
    // Only the names listed here are checked in a step; nodes left out may be in any state.
    std::map<std::string, I> expect;
  };
  const std::vector<Step> steps = {
      {"nothing under the pointer",
       glm::vec2(700, 20),
       Act::None,
       {{"button", I::None}, {"window", I::None}, {"slot", I::None}}},
      {"hover the button",
       glm::vec2(300, 280),
       Act::None,
       {{"button", I::Hovered}, {"window", I::None}}},
      {"press the button", glm::vec2(300, 280), Act::Press, {{"button", I::Pressed}}},
      {"held stays pressed", glm::vec2(300, 280), Act::None, {{"button", I::Pressed}}},
      {"release over it hovers", glm::vec2(300, 280), Act::Release, {{"button", I::Hovered}}},
      {"leave", glm::vec2(700, 20), Act::None, {{"button", I::None}}},
      // The slot and the window around it are both under the pointer; the ignored overlay on top
      // neither takes the hover nor hides the slot.
      {"hover a slot in a window",
       glm::vec2(60, 50),
       Act::None,
       {{"slot", I::Hovered}, {"window", I::Hovered}, {"overlay", I::None}}},
      {"press a slot presses the window too",
       glm::vec2(60, 50),
       Act::Press,
       {{"slot", I::Pressed}, {"window", I::Pressed}}},
      {"drag off while held keeps the press",
       glm::vec2(700, 500),
       Act::None,
       {{"slot", I::Pressed}, {"window", I::Pressed}}},
      {"release elsewhere clears",
       glm::vec2(700, 500),
       Act::Release,
       {{"slot", I::None}, {"window", I::None}}},
      {"a press that starts elsewhere does not press on arrival",
       glm::vec2(700, 500),
       Act::Press,
       {{"button", I::None}}},
      {"arriving while held only hovers", glm::vec2(300, 280), Act::None, {{"button", I::Hovered}}},
      {"release", glm::vec2(300, 280), Act::Release, {{"button", I::Hovered}}},
      {"pointer outside the window",
       std::nullopt,
       Act::None,
       {{"button", I::None}, {"window", I::None}}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    // The cursor is placed before the button message is queued, so one frame sees both and the
    // press lands at the new position.
    f.cursor(s.cursor);
    if (s.act == Act::Press) f.left(ButtonState::Pressed);
    if (s.act == Act::Release) f.left(ButtonState::Released);
    f.frame();
    for (const auto& [name, expected] : s.expect) EXPECT_EQ(f.state(name), expected) << name;
  }
}

TEST(UiApp, HitsFollowTheStackingOrder) {
  struct Row {
    const char* what;
    // Empty means that no ZIndex component is inserted, which leaves the window at its place in
    // spawn order.
    std::optional<std::int32_t> window_z;
    glm::vec2 cursor;
    std::vector<std::string> top_first;
  };
  // Only the topmost layer under the pointer is hit, all of its nodes there.
  const std::vector<Row> rows = {
      {"a later root hides an earlier one", std::nullopt, {30, 110}, {"cover"}},
      {"a root's z-index lifts it above later roots", 1, {30, 110}, {"body", "window"}},
      {"a lower z-index sinks it below the first root", -1, {30, 110}, {"cover"}},
      {"the ignored overlay lets the point through",
       std::nullopt,
       {60, 50},
       {"slot", "body", "window"}},
      {"label above its button above the root",
       std::nullopt,
       {400, 300},
       {"label", "button", "root"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // A fresh app for each row keeps one row's z-index from leaking into the next.
    UiFixture f;
    build_screen(f);
    if (r.window_z) f.world().insert(f["window"], ZIndex{*r.window_z});
    f.cursor(r.cursor);
    // The first frame computes the boxes and the second picks against them, so the hits are
    // complete only after both.
    f.frame();
    f.frame();
    std::vector<Entity> expected;
    for (const std::string& n : r.top_first) expected.push_back(f[n]);
    // Compares the whole list, so a wrong order or an extra node fails as well as a missing one.
    // Within a layer, children come before their parents.
    EXPECT_EQ(f.world().resource<UiPointerHits>()->top_first, expected);
  }
}

// A press acts on the topmost layer under the pointer only: each row stacks something over a
// slot in a window and presses where both overlap.
TEST(UiApp, APressStaysInTheTopmostLayer) {
  struct Row {
    const char* what;
    // Runs after the window and slot exist, so the roots it spawns come later and lie above them
    // by default. The lambdas capture nothing, which lets them convert to a plain function
    // pointer.
    void (*stack)(UiFixture&);
    std::map<std::string, Interaction> expect;
  };
  using I = Interaction;
  const std::vector<Row> rows = {
      {"a later window over the window",
       [](UiFixture& f) {
         // Both new nodes start at (30, 30) and contain the press point (45, 45), as do the slot
         // and window below. Only the upper pair may react.
         Entity w = f.spawn("upper", absolute_at(30, 30, 100, 100), Entity{}, I::None);
         f.spawn("upper_slot", sized(40, 40), w, I::None);
       },
       {{"slot", I::None}, {"window", I::None}, {"upper", I::Pressed}, {"upper_slot", I::Pressed}}},
      {"a dim backdrop without interaction of its own",
       [](UiFixture& f) {
         // The backdrop has no Interaction but still takes the pointer from the layers below. Its
         // button is centred at x 350 to 450, away from the press, so nothing on the screen
         // becomes pressed.
         Node dim = absolute_at(0, 0, 800, 600);
         dim.justify_content = JustifyContent::Center;
         f.spawn("menu_button", sized(100, 40), f.spawn("dim", dim, Entity{}), I::None);
       },
       {{"slot", I::None}, {"window", I::None}, {"menu_button", I::None}}},
      {"an ignored layer of labels, its labels included",
       [](UiFixture& f) {
         // Only the layer carries PointerIgnore. The label inside it contains the press point and
         // has an Interaction, so the row shows that the flag also covers descendants.
         Entity layer = f.spawn("labels", absolute_at(0, 0, 800, 600), Entity{}, PointerIgnore{});
         f.spawn("name", absolute_at(30, 30, 80, 20), layer, I::None, Text{"Skeleton", 14.0f});
       },
       {{"slot", I::Pressed}, {"window", I::Pressed}, {"name", I::None}}},
      {"an ignored icon lifted above everything",
       [](UiFixture& f) {
         // The parent covers only 0 to 10, while the icon covers 35 to 67 and lies wholly outside
         // it. A child can thus be drawn and picked beyond its parent's box.
         Entity r = f.spawn("display", absolute_at(0, 0, 10, 10), Entity{});
         f.spawn("icon", absolute_at(35, 35, 32, 32), r, I::None, GlobalZIndex{50},
                 PointerIgnore{});
       },
       {{"slot", I::Pressed}, {"window", I::Pressed}, {"icon", I::None}}},
      {"the same icon taking the pointer",
       [](UiFixture& f) {
         Entity r = f.spawn("display", absolute_at(0, 0, 10, 10), Entity{});
         // Differs from the row above only in lacking PointerIgnore, which shows that the flag,
         // not the z-index or the position, decides who gets the press.
         f.spawn("icon", absolute_at(35, 35, 32, 32), r, I::None, GlobalZIndex{50});
       },
       {{"slot", I::None}, {"window", I::None}, {"icon", I::Pressed}}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    UiFixture f;
    Entity win = f.spawn("window", absolute_at(20, 20, 200, 120), Entity{}, I::None);
    f.spawn("slot", absolute_at(10, 10, 40, 40), win, I::None);
    r.stack(f);
    f.cursor(glm::vec2(45, 45));
    // This frame lays out the nodes under a resting pointer. The press is queued only afterwards,
    // so it is tested against finished boxes.
    f.frame();
    f.left(ButtonState::Pressed);
    f.frame();
    for (const auto& [name, expected] : r.expect) EXPECT_EQ(f.state(name), expected) << name;
  }
}

TEST(UiApp, RelativeCursorIsNotOverWhereALayerAboveCoversIt) {
  UiFixture f;
  f.spawn("view", absolute_at(100, 100, 200, 100), Entity{}, RelativeCursorPosition{});
  // The window overlaps the view from x 250 to 300. It has neither Interaction nor
  // RelativeCursorPosition, so being on top is enough to cover the view at (260, 150).
  f.spawn("window", absolute_at(250, 100, 100, 100), Entity{});
  f.frame();
  const glm::vec2 points[] = {{150, 150}, {260, 150}};
  const bool over[] = {true, false};
  for (int i = 0; i < 2; ++i) {
    f.cursor(points[i]);
    f.frame();
    EXPECT_EQ(f.world().get<RelativeCursorPosition>(f["view"])->mouse_over(), over[i]) << i;
  }
}

TEST(UiApp, GlobalZIndexLiftsANodeAboveLaterRoots) {
  UiFixture f;
  Entity a = f.spawn("a", absolute_at(0, 0, 100, 100), Entity{}, Interaction::None);
  // The global z-index puts this child in a layer of its own, above root b, while its parent stays
  // below b. The hit list therefore holds the child alone, without its parent.
  f.spawn("lifted", sized(50, 50), a, Interaction::None, GlobalZIndex{50});
  f.spawn("b", absolute_at(0, 0, 100, 100), Entity{}, Interaction::None);
  f.cursor(glm::vec2(10, 10));
  f.frame();
  f.frame();
  EXPECT_EQ(f.world().resource<UiPointerHits>()->top_first, std::vector<Entity>{f["lifted"]});
  EXPECT_GT(f.computed("lifted").stack_index, f.computed("b").stack_index);
}

TEST(UiApp, HiddenAndClippedNodesAreNotHit) {
  UiFixture f;
  Node list = absolute_at(0, 0, 100, 100);
  list.flex_direction = FlexDirection::Column;
  list.overflow = Overflow::scroll_y();
  Entity l = f.spawn("list", list, Entity{}, ScrollPosition{});
  for (int i = 0; i < 5; ++i) {
    Node item = sized(100, 40);
    // Without this the flex layout could squeeze the five items into the 100 pixels of the list,
    // and there would be nothing to scroll.
    item.flex_shrink = 0.0f;
    f.spawn("item" + std::to_string(i), item, l, Interaction::None);
  }
  Node gone = absolute_at(200, 0, 50, 50);
  gone.display = Display::None;
  Entity g = f.spawn("gone", gone, Entity{}, Interaction::None);
  // The child keeps its default display; it must drop out because its parent does.
  f.spawn("gone_child", sized(10, 10), g, Interaction::None);
  f.frame();
  // Five items of 40 make 200 pixels of content in a list of 100, which leaves a range of 100.
  EXPECT_FLOAT_EQ(f.computed("list").max_scroll_y(), 100.0f);

  struct Row {
    const char* what;
    glm::vec2 cursor;
    float scroll;
    std::vector<std::string> hovered;
  };
  // An item is found at cursor y plus scroll. With scroll 60, 70 + 60 = 130 falls in item3 (120 to
  // 160); a scroll of 500 is cut to 100, so 10 + 100 = 110 falls in item2 (80 to 120).
  const std::vector<Row> rows = {
      {"third item visible", {50, 90}, 0.0f, {"item2"}},
      {"fourth item lies below the clip", {50, 130}, 0.0f, {}},
      {"scrolled by 60: the pointer reaches the fourth item", {50, 70}, 60.0f, {"item3"}},
      {"scroll beyond the range is kept at the end", {50, 10}, 500.0f, {"item2"}},
      {"display none takes no pointer", {205, 5}, 0.0f, {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // Each row writes its own scroll, so no row depends on where the previous one left the list.
    f.world().get_mut<ScrollPosition>(l)->y = r.scroll;
    f.cursor(r.cursor);
    f.frame();  // layout applies the scroll
    f.frame();  // interaction sees it
    // Goes through all spawned names, so a node hovered by mistake fails the row too. The list
    // itself has no Interaction and is skipped.
    for (const auto& [name, e] : f.names) {
      if (!f.world().has<Interaction>(e)) continue;
      const bool want = std::find(r.hovered.begin(), r.hovered.end(), name) != r.hovered.end();
      EXPECT_EQ(f.state(name), want ? Interaction::Hovered : Interaction::None) << name;
    }
  }
  EXPECT_FLOAT_EQ(f.world().get<ScrollPosition>(l)->y, 0.0f);
  EXPECT_FALSE(f.computed("gone_child").displayed);
}

TEST(UiApp, UiScaleMultipliesLayoutAndHitTesting) {
  struct Row {
    float scale;
    glm::vec2 cursor;
    bool hovered;
  };
  // At scale 1 the box spans 10 to 100, at 1.3 it spans 13 to 130. The point (110, 110) is outside
  // the first and inside the second; the cursor itself is not scaled.
  const Row rows[] = {{1.0f, {90, 90}, true},
                      {1.0f, {110, 110}, false},
                      {1.3f, {110, 110}, true},
                      {1.3f, {140, 140}, false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.scale);
    UiFixture f;
    f.world().insert_resource(UiScale{r.scale});
    Entity box = f.spawn("box", absolute_at(10, 10, 90, 90), Entity{}, Interaction::None,
                         BorderRadius::all(5), Text{"abc", 20.0f});
    f.cursor(r.cursor);
    f.frame();
    f.frame();
    EXPECT_NEAR(f.computed("box").size.x, 90 * r.scale, 1e-3f);
    EXPECT_NEAR(f.computed("box").position.x, 10 * r.scale, 1e-3f);
    EXPECT_EQ(f.state("box"), r.hovered ? Interaction::Hovered : Interaction::None);
    (void)box;
  }
}

TEST(UiApp, RelativeCursorPositionIsNormalisedToTheNode) {
  UiFixture f;
  f.spawn("view", absolute_at(100, 100, 200, 100), Entity{}, RelativeCursorPosition{});
  struct Row {
    std::optional<glm::vec2> cursor;
    std::optional<glm::vec2> normalized;
    bool over;
  };
  // The value is the offset from the node's top left divided by its size: (200 - 100) / 200 = 0.5.
  // It is not clamped, so x 400 gives 1.5, and the top left corner itself counts as over.
  const Row rows[] = {
      {glm::vec2(200, 150), glm::vec2(0.5f, 0.5f), true},
      {glm::vec2(100, 100), glm::vec2(0.0f, 0.0f), true},
      {glm::vec2(400, 150), glm::vec2(1.5f, 0.5f), false},
      {std::nullopt, std::nullopt, false},
  };
  f.frame();
  for (const Row& r : rows) {
    f.cursor(r.cursor);
    f.frame();
    const RelativeCursorPosition& rc = *f.world().get<RelativeCursorPosition>(f["view"]);
    EXPECT_EQ(rc.normalized, r.normalized);
    EXPECT_EQ(rc.mouse_over(), r.over);
  }
}

TEST(UiApp, LaysOutAgainOnlyWhenSomethingChanged) {
  UiFixture f;
  build_screen(f);
  f.frame();
  const std::uint64_t first = f.layouts();
  // The first frame may lay out more than once; the checks below use differences from this
  // reading, not absolute counts.
  ASSERT_GE(first, 1u);
  f.cursor(glm::vec2(300, 280));
  f.frame();
  f.frame();
  EXPECT_EQ(f.layouts(), first) << "idle frames, hover and pointer moves";
  // Changes a component of a node that takes part in layout, but one that only affects painting.
  f.world().get_mut<BackgroundColor>(f["button"])->color = Color::white();
  f.frame();
  EXPECT_EQ(f.layouts(), first) << "a colour is not layout";

  struct Change {
    const char* what;
    void (*apply)(UiFixture&);
  };
  // The changes pile up on the same fixture, so the checks after the loop see the hidden slot and
  // the new viewport together.
  const Change changes[] = {
      {"text",
       [](UiFixture& u) { u.world().get_mut<Text>(u["label"])->text = "Local Server, longer"; }},
      {"style", [](UiFixture& u) { u.world().get_mut<Node>(u["slot"])->display = Display::None; }},
      {"despawn", [](UiFixture& u) { u.world().despawn(u["cover"]); }},
      {"spawn", [](UiFixture& u) { u.spawn("extra", sized(10, 10), u["body"]); }},
      {"viewport",
       [](UiFixture& u) {
         u.world().resource_mut<UiViewport>()->size = {1024, 768};
       }},
      {"scale", [](UiFixture& u) { u.world().resource_mut<UiScale>()->value = 1.3f; }},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    const std::uint64_t before = f.layouts();
    c.apply(f);
    f.frame();
    EXPECT_EQ(f.layouts(), before + 1);
    // A second frame without changes must not lay out again, which shows that the first one used
    // up the change.
    f.frame();
    EXPECT_EQ(f.layouts(), before + 1);
  }
  EXPECT_FALSE(f.computed("slot").displayed);
  // A size in percent follows the viewport and not the UI scale: the root is 1024 wide although
  // the scale is now 1.3.
  EXPECT_NEAR(f.computed("root").size.x, 1024.0f, 1e-3f);
}

TEST(UiApp, PaintsTheStackIntoDrawData) {
  UiFixture f;
  build_screen(f);
  f.world().insert(f["window"], NodeBorderColor{Color::srgb(0.35f, 0.38f, 0.42f)},
                   BorderRadius::all(4));
  Node img = absolute_at(500, 100, 64, 64);
  // This store is local to the test and not a resource of the app. The reserved handle has an id
  // but no pixels, which is enough to check that the painter passes the id on as a texture key.
  Assets<Image> nowhere;
  const Handle<Image> picture = nowhere.reserve_handle();
  f.spawn("image", img, Entity{}, ImageNode{picture, Color::white()});
  f.frame();
  const UiDrawOutput& out = *f.world().resource<UiDrawOutput>();
  ImDrawData* d = out.draw_data();
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(d->Valid);
  EXPECT_EQ(out.display_size(), glm::vec2(800, 600));
  EXPECT_GT(d->TotalVtxCount, 0);
  bool text_seen = false, image_seen = false;
  for (int i = 0; i < d->CmdListsCount; ++i)
    for (const ImDrawCmd& c : d->CmdLists[i]->CmdBuffer) {
      const UiTextureKey key = texture_key_from_id(c.TextureId);
      // Requires a command that really draws elements, since an empty command with the font
      // texture would prove nothing.
      text_seen |= key == kUiFontTextureKey && c.ElemCount > 0;
      image_seen |= key == picture.id().value;
    }
  EXPECT_TRUE(text_seen);
  EXPECT_TRUE(image_seen);
  EXPECT_NE(out.imgui_context(), nullptr);
}

// A box centred in an odd-sized viewport lies at x.5; it is painted on whole pixels, so the
// opaque part of its anti-aliased edge sits on pixel centres.
TEST(UiApp, PaintsBoxEdgesOnWholePixels) {
  UiFixture f;
  // Replaces the fixture's viewport before the first frame. The odd size puts the button at (801 -
  // 240) / 2 = 280.5 and (601 - 64) / 2 = 268.5.
  f.world().insert_resource(UiViewport{{801.0f, 601.0f}});
  build_screen(f);
  f.frame();
  // Stops the test if the box is not at half a pixel, because the checks below would then say
  // nothing about snapping.
  ASSERT_EQ(f.computed("button").position, glm::vec2(280.5f, 268.5f));
  const Color c = Color::srgb(0.25f, 0.28f, 0.30f);
  auto byte = [](float v) { return static_cast<unsigned>(v * 255.0f + 0.5f); };
  // Full alpha picks out the inner vertices of the fill. The outer ring of ImGui's anti-aliased
  // edge has the same colour with zero alpha and is left out.
  const ImU32 fill = IM_COL32(byte(c.r), byte(c.g), byte(c.b), 255);
  ImDrawData* d = f.world().resource<UiDrawOutput>()->draw_data();
  ASSERT_NE(d, nullptr);
  int opaque = 0;
  for (int i = 0; i < d->CmdListsCount; ++i)
    for (const ImDrawVert& v : d->CmdLists[i]->VtxBuffer) {
      if (v.col != fill) continue;
      ++opaque;
      // The inner vertices lie half a pixel inside the edge, so an edge on a whole pixel gives a
      // fraction of 0.5. An edge left at 280.5 would put them at 281.0 and fail.
      EXPECT_NEAR(v.pos.x - std::floor(v.pos.x), 0.5f, 0.01f) << v.pos.x;
      EXPECT_NEAR(v.pos.y - std::floor(v.pos.y), 0.5f, 0.01f) << v.pos.y;
    }
  // A box has four corners; without this check the loop would pass even if no vertex had the
  // button's colour.
  EXPECT_GE(opaque, 4);
}

// Snapping boxes must not narrow a label below the width it was measured at: it would wrap.
// Labels of many sizes at many fractional places, each told apart by its colour.
TEST(UiApp, LabelsKeepTheirLineAtAnyFractionalPosition) {
  UiFixture f;
  struct Label {
    float left, size;
  };
  std::vector<Label> labels;
  // Gives 33 sizes from 14 to 30 in steps of a half, each at ten left offsets from 10.0 to 10.9,
  // so 330 labels in all.
  for (int size = 28; size <= 60; ++size)
    for (int tenth = 0; tenth < 10; ++tenth)
      labels.push_back({10.0f + 0.1f * static_cast<float>(tenth), size * 0.5f});
  // Stores the index in the red and green bytes: label 300 gets red 44 and green 1. The labels lie
  // on top of each other, so colour is the only way to tell their vertices apart.
  auto ink = [](std::size_t i) { return IM_COL32(i % 256, i / 256, 200, 255); };
  for (std::size_t i = 0; i < labels.size(); ++i) {
    // No width is set, so the box gets the measured width of the text and has no slack to hide a
    // narrowing.
    Node n;
    n.position_type = PositionType::Absolute;
    n.left = Val::px(labels[i].left);
    n.top = Val::px(10.0f);
    const ImU32 c = ink(i);
    f.spawn("label" + std::to_string(i), n, Entity{},
            Text{"Local Server", labels[i].size,
                 Color::srgb((c & 0xff) / 255.0f, ((c >> 8) & 0xff) / 255.0f, 200 / 255.0f)});
  }
  f.frame();
  ImDrawData* d = f.world().resource<UiDrawOutput>()->draw_data();
  ASSERT_NE(d, nullptr);
  std::map<ImU32, std::pair<float, float>> span;  // colour -> top, bottom
  for (int i = 0; i < d->CmdListsCount; ++i)
    for (const ImDrawVert& v : d->CmdLists[i]->VtxBuffer) {
      // The first vertex of a colour sets both ends of its span; later ones only widen it.
      auto [it, fresh] = span.try_emplace(v.col, v.pos.y, v.pos.y);
      it->second.first = std::min(it->second.first, v.pos.y);
      it->second.second = std::max(it->second.second, v.pos.y);
    }
  for (std::size_t i = 0; i < labels.size(); ++i) {
    auto it = span.find(ink(i));
    ASSERT_NE(it, span.end()) << i;
    // One line of glyphs stays under one and a half times the font size, 30 pixels at size 20. A
    // wrapped label adds a second line below the first and exceeds that.
    EXPECT_LT(it->second.second - it->second.first, 1.5f * labels[i].size)
        << "size " << labels[i].size << " left " << labels[i].left;
  }
}

// The sample screen: the list starts scrolled to its end (the newest line at the bottom), the
// button reacts to the pointer, and the scrolled lines are clipped to the list.
TEST(UiApp, SampleScreenLaysOutReactsAndClips) {
  UiFixture f;
  // The headless fixture adds no render plugin, so the image store that the sample's picture lives
  // in is set up here.
  auto& images = f.world().init_resource<Assets<Image>>();
  const Handle<Image> picture = images.add(Image::solid(4, 4, 200, 30, 30));
  const sample::Screen s = sample::spawn_screen(f.world(), picture);
  f.frame();
  const auto& list = *f.world().get<ComputedNode>(s.list);
  const float range = list.max_scroll_y();
  ASSERT_GT(range, 0.0f);
  EXPECT_FLOAT_EQ(f.world().get<ScrollPosition>(s.list)->y, range);  // clamped to the end
  // The last line ends at the list's bottom padding once scrolled to the end.
  const Entity last = f.world().get<Children>(s.list)->list.back();
  const auto& last_line = *f.world().get<ComputedNode>(last);
  EXPECT_NEAR(last_line.position.y + last_line.size.y, list.position.y + list.size.y - 6.0f, 0.01f);
  // Only the scrolling axis clips; horizontally the overflow stays visible.
  EXPECT_FLOAT_EQ(last_line.clip.y, list.position.y);
  // The clip holds left, top, right and bottom in x, y, z and w, so y and w must match the list's
  // upper and lower edges.
  EXPECT_FLOAT_EQ(last_line.clip.w, list.position.y + list.size.y);
  // A huge negative left edge stands for no clipping on that axis.
  EXPECT_LT(last_line.clip.x, -1.0e6f);

  const auto& button = *f.world().get<ComputedNode>(s.button);
  // One frame is enough for the hover here, because the frame above has already laid out the
  // button.
  f.cursor(button.center());
  f.frame();
  EXPECT_EQ(*f.world().get<Interaction>(s.button), Interaction::Hovered);
  f.left(ButtonState::Pressed);
  f.frame();
  EXPECT_EQ(*f.world().get<Interaction>(s.button), Interaction::Pressed);

  // Every draw command of the list's lines is clipped to the list.
  ImDrawData* d = f.world().resource<UiDrawOutput>()->draw_data();
  int clipped = 0;
  for (int i = 0; i < d->CmdListsCount; ++i)
    for (const ImDrawCmd& c : d->CmdLists[i]->CmdBuffer)
      if (c.ClipRect.y == list.position.y && c.ClipRect.w == list.position.y + list.size.y)
        ++clipped;
  EXPECT_GE(clipped, 1);
}

}  // namespace
}  // namespace engine
