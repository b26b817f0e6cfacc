// Layout tables: positions and sizes for the style combinations the screens and the display use.

#include <engine/ui/layout.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace engine {
namespace {

// Monospace stand-in for text: every character is half the font size wide, a line is the font
// size high, and lines break between words at the available width.
struct FakeText {
  std::string text;
  float size;
};

// Splits the text at each blank, then fills lines greedily up to limit: the settled width kw if it
// is not NaN, else the definite available width, 0 for min-content or infinity for max-content.
// The height arguments are ignored, and the size is used as stored, so a layout scale does not
// reach the text. "aaaa bbbb" at size 20 has two words of 40 and a blank of 10: limit 90 gives
// {90, 20}, limit 50 gives {40, 40}.
glm::vec2 fake_measure(const void* ctx, float kw, float, AvailableSpace aw, AvailableSpace) {
  const auto& t = *static_cast<const FakeText*>(ctx);
  const float cw = t.size / 2.0f;
  float limit = std::numeric_limits<float>::infinity();
  if (!std::isnan(kw))
    limit = kw;
  else if (aw.kind == AvailableSpace::Kind::Definite)
    limit = aw.value;
  else if (aw.kind == AvailableSpace::Kind::MinContent)
    limit = 0.0f;
  std::vector<float> words;
  std::size_t start = 0;
  while (start <= t.text.size()) {
    std::size_t end = t.text.find(' ', start);
    if (end == std::string::npos) end = t.text.size();
    words.push_back(static_cast<float>(end - start) * cw);
    start = end + 1;
  }
  // -1 stands for no word yet. The first word is placed whatever the limit, so a long word is
  // wider than the room rather than cut.
  float widest = 0.0f, line = -1.0f;
  int lines = 0;
  for (float w : words) {
    if (line < 0.0f) {
      line = w;
      lines = 1;
    } else if (line + cw + w <= limit + 0.001f) {
      line += cw + w;
    } else {
      widest = std::max(widest, line);
      line = w;
      ++lines;
    }
  }
  widest = std::max(widest, line);
  return {widest, static_cast<float>(lines) * t.size};
}

struct Rect {
  float x, y, w, h;
};

// Builds a tree by name and reads back absolute rectangles.
class Tree {
 public:
  using Id = LayoutTree::NodeId;
  // An empty parent name makes a root. A named parent must have been added before, since ids_.at
  // throws otherwise. Reusing a name redirects later lookups to the newer node.
  Id node(const std::string& name, Node style, const std::string& parent = "") {
    Id id = tree_.add(style);
    ids_[name] = id;
    parents_[id] = parent.empty() ? kNone : ids_.at(parent);
    if (parent.empty())
      roots_.push_back(id);
    else
      tree_.add_child(ids_.at(parent), id);
    return id;
  }
  // The tree is handed a bare pointer to the FakeText, so each one lives in its own allocation,
  // which stays put while texts_ grows.
  Id text(const std::string& name, std::string s, float size, Node style,
          const std::string& parent = "") {
    Id id = node(name, style, parent);
    texts_.push_back(std::make_unique<FakeText>(FakeText{std::move(s), size}));
    tree_.set_measure(id, fake_measure, texts_.back().get());
    return id;
  }
  void compute(glm::vec2 viewport, float scale = 1.0f) { tree_.compute(roots_, viewport, scale); }
  // LayoutTree gives positions relative to the parent, so the parents' positions are added on the
  // way up to the root, where kNone ends the walk. A child at 10 in a parent at 60 reads as 70.
  Rect rect(const std::string& name) const {
    Id id = ids_.at(name);
    glm::vec2 pos = tree_.result(id).position;
    for (Id p = parents_.at(id); p != kNone; p = parents_.at(p)) pos += tree_.result(p).position;
    const glm::vec2 size = tree_.result(id).size;
    return {pos.x, pos.y, size.x, size.y};
  }
  const LayoutResult& result(const std::string& name) const { return tree_.result(ids_.at(name)); }

 private:
  static constexpr Id kNone = ~Id{0};
  LayoutTree tree_;
  std::map<std::string, Id> ids_;
  std::map<Id, Id> parents_;
  std::vector<Id> roots_;
  std::vector<std::unique_ptr<FakeText>> texts_;
};

Node sized(float w, float h) {
  Node n;
  n.width = Val::px(w);
  n.height = Val::px(h);
  return n;
}

// Percentages resolve against the viewport for a root and against the parent's content box, inside
// its padding and border, for a child.
Node full() {
  Node n;
  n.width = Val::percent(100);
  n.height = Val::percent(100);
  return n;
}

struct Expect {
  std::string node;
  Rect rect;
};

// build just adds the nodes; the test runs compute. Nodes missing from expect are not checked. The
// name becomes part of the test's name, so it must be unique and hold just letters, digits and
// underscores.
struct LayoutCase {
  std::string name;
  glm::vec2 viewport;
  float scale;
  std::function<void(Tree&)> build;
  std::vector<Expect> expect;
};

std::vector<LayoutCase> layout_cases() {
  std::vector<LayoutCase> cases;

  // The column holds 48 + 20 + 64 + 40 plus two gaps of 14, 200 in all, so it starts at (600 -
  // 200) / 2 = 200. The button follows at 200 + 48 + 20 + 14 = 282: margin and gap add up. "Login"
  // is 5 x 24 = 120 wide and sits at x 340.
  cases.push_back({"screen_root_column_centred_with_gaps",
                   {800, 600},
                   1.0f,
                   [](Tree& t) {
                     Node root = full();
                     root.flex_direction = FlexDirection::Column;
                     root.justify_content = JustifyContent::Center;
                     root.align_items = AlignItems::Center;
                     root.row_gap = Val::px(14);
                     t.node("root", root);
                     Node title;
                     title.margin.bottom = Val::px(20);
                     t.text("title", "Login", 48, title, "root");
                     t.node("button", sized(240, 64), "root");
                     t.node("field", sized(300, 40), "root");
                   },
                   {{"root", {0, 0, 800, 600}},
                    {"title", {340, 200, 120, 48}},
                    {"button", {280, 282, 240, 64}},
                    {"field", {250, 360, 300, 40}}}});

  // With no width set, left and right of 0 stretch the row to 800. Its height comes from the bar,
  // so the top is 600 - 46 - 22 = 532.
  cases.push_back({"absolute_row_stretched_between_left_and_right",
                   {800, 600},
                   1.0f,
                   [](Tree& t) {
                     Node root = full();
                     root.position_type = PositionType::Absolute;
                     t.node("root", root);
                     Node row;
                     row.position_type = PositionType::Absolute;
                     row.left = Val::px(0);
                     row.right = Val::px(0);
                     row.bottom = Val::px(46);
                     row.justify_content = JustifyContent::Center;
                     t.node("row", row, "root");
                     t.node("bar", sized(280, 22), "row");
                   },
                   {{"row", {0, 532, 800, 22}}, {"bar", {260, 532, 280, 22}}}});

  // Three items and two gaps are 3 x 60 + 2 x 10 = 200, an exact fit, so the fourth item opens the
  // second line. That line starts at 40 + 5 = 45 and the automatic height is 85.
  cases.push_back({"wrap_with_row_and_column_gaps",
                   {800, 600},
                   1.0f,
                   [](Tree& t) {
                     Node root;
                     root.width = Val::px(200);
                     root.flex_wrap = FlexWrap::Wrap;
                     root.column_gap = Val::px(10);
                     root.row_gap = Val::px(5);
                     t.node("root", root);
                     for (int i = 0; i < 6; ++i)
                       t.node("c" + std::to_string(i), sized(60, 40), "root");
                   },
                   {{"root", {0, 0, 200, 85}},
                    {"c0", {0, 0, 60, 40}},
                    {"c2", {140, 0, 60, 40}},
                    {"c3", {0, 45, 60, 40}},
                    {"c5", {140, 45, 60, 40}}}});

  // The hidden node takes neither its 50 pixels nor a second gap, so c sits at 50 + 10 = 60 and
  // not at 120. The hidden node and its child read as empty rectangles.
  cases.push_back({"display_none_takes_no_space",
                   {800, 600},
                   1.0f,
                   [](Tree& t) {
                     Node root;
                     root.width = Val::px(300);
                     root.column_gap = Val::px(10);
                     t.node("root", root);
                     t.node("a", sized(50, 50), "root");
                     Node hidden = sized(50, 50);
                     hidden.display = Display::None;
                     t.node("b", hidden, "root");
                     t.node("b_child", sized(10, 10), "b");
                     t.node("c", sized(50, 50), "root");
                   },
                   {{"a", {0, 0, 50, 50}},
                    {"c", {60, 0, 50, 50}},
                    {"b", {0, 0, 0, 0}},
                    {"b_child", {0, 0, 0, 0}}}});

  // Sizes include padding and border: 268 - 2 x 4 - 2 x 1 leaves 258 for the image, which starts
  // at 4 + 1 = 5.
  cases.push_back({"percent_of_parent_inside_padding_and_border",
                   {800, 600},
                   1.0f,
                   [](Tree& t) {
                     Node frame = sized(268, 268);
                     frame.padding = UiRect::all(Val::px(4));
                     frame.border = UiRect::all(Val::px(1));
                     t.node("frame", frame);
                     t.node("image", full(), "frame");
                   },
                   {{"image", {5, 5, 258, 258}}}});

  cases.push_back({"bar_fill_percent_width",
                   {800, 600},
                   1.0f,
                   [](Tree& t) {
                     t.node("bar", sized(200, 8));
                     Node fill;
                     fill.width = Val::percent(50);
                     fill.height = Val::percent(100);
                     t.node("fill", fill, "bar");
                   },
                   {{"fill", {0, 0, 100, 8}}}});

  // "Bald" is 4 x 7 = 28 wide. UiRect::px takes the two horizontal edges first, so the button is
  // 28 + 20 by 14 + 10 and its label starts at (10, 5).
  cases.push_back({"auto_size_from_text_with_padding",
                   {800, 600},
                   1.0f,
                   [](Tree& t) {
                     Node root;
                     root.flex_direction = FlexDirection::Column;
                     root.align_items = AlignItems::Start;
                     t.node("root", root);
                     Node button;
                     button.padding = UiRect::px(10, 10, 5, 5);
                     t.node("button", button, "root");
                     t.text("label", "Bald", 14, Node{}, "button");
                   },
                   {{"button", {0, 0, 48, 24}}, {"label", {10, 5, 28, 14}}}});

  cases.push_back(
      {"space_between_spreads_two_texts",
       {800, 600},
       1.0f,
       [](Tree& t) {
         Node line;
         line.width = Val::px(300);
         line.justify_content = JustifyContent::SpaceBetween;
         t.node("line", line);
         t.text("label", "Health", 13, Node{}, "line");
         t.text("value", "35", 13, Node{}, "line");
       },
       {{"line", {0, 0, 300, 13}}, {"label", {0, 0, 39, 13}}, {"value", {287, 0, 13, 13}}}});

  // The button is 5 x 6 + 20 = 50 wide and 12 + 8 = 20 high. The name's own 84 pixels grow to the
  // rest, 360 - 50 - 8 = 302, and its 14 pixel line is centred at (20 - 14) / 2 = 3.
  cases.push_back(
      {"grow_fills_the_row_and_items_centre_on_the_cross_axis",
       {800, 600},
       1.0f,
       [](Tree& t) {
         Node row;
         row.width = Val::px(360);
         row.column_gap = Val::px(8);
         row.align_items = AlignItems::Center;
         t.node("row", row);
         Node grow;
         grow.flex_grow = 1.0f;
         t.text("name", "alpha (2 ch)", 14, grow, "row");
         Node button;
         button.padding = UiRect::px(10, 10, 4, 4);
         t.node("button", button, "row");
         t.text("grant", "Grant", 12, Node{}, "button");
       },
       {{"row", {0, 0, 360, 20}}, {"name", {0, 3, 302, 14}}, {"button", {310, 0, 50, 20}}}});

  // Each text is 90 wide on one line. Two are 80 too much for the row of 100, so both give up 40
  // and wrap at 50. In the row of 60 an equal share would be 30, but the longest word holds each
  // at 40, so d starts at 40 and ends at 80.
  cases.push_back({"shrink_stops_at_the_longest_word",
                   {800, 600},
                   1.0f,
                   [](Tree& t) {
                     Node row;
                     row.width = Val::px(100);
                     row.align_items = AlignItems::Start;
                     t.node("row", row);
                     t.text("a", "aaaa bbbb", 20, Node{}, "row");
                     t.text("b", "aaaa bbbb", 20, Node{}, "row");
                     Node narrow;
                     narrow.width = Val::px(60);
                     // top shifts this root from its normal place. Both roots start at the
                     // viewport's top left, so it lands at 100 and not at 140, below the first
                     // one.
                     narrow.top = Val::px(100);
                     narrow.align_items = AlignItems::Start;
                     t.node("narrow", narrow);
                     // Too little room: each text keeps its longest word and the row overflows.
                     t.text("c", "aaaa bbbb", 20, Node{}, "narrow");
                     t.text("d", "aaaa bbbb", 20, Node{}, "narrow");
                   },
                   {{"a", {0, 0, 50, 40}},
                    {"b", {50, 0, 50, 40}},
                    {"c", {0, 100, 40, 40}},
                    {"d", {40, 100, 40, 40}}}});

  // The two are 60 too wide. With shrink 0 on b, a gives up all of it, 80 - 60 = 20, and having no
  // content it has no minimum to stop at.
  cases.push_back({"empty_items_shrink_below_their_width",
                   {800, 600},
                   1.0f,
                   [](Tree& t) {
                     Node row;
                     row.width = Val::px(100);
                     t.node("row", row);
                     t.node("a", sized(80, 10), "row");
                     Node fixed = sized(80, 10);
                     fixed.flex_shrink = 0.0f;
                     t.node("b", fixed, "row");
                   },
                   {{"a", {0, 0, 20, 10}}, {"b", {20, 0, 80, 10}}}});

  // Two words with a blank are 90 and fit in 100; a third would make 140, so there are two lines.
  // The text is stretched to the column's width, though its widest line is 90.
  cases.push_back({"column_text_wraps_at_the_node_width",
                   {800, 600},
                   1.0f,
                   [](Tree& t) {
                     Node col;
                     col.width = Val::px(100);
                     col.flex_direction = FlexDirection::Column;
                     t.node("col", col);
                     t.text("text", "aaaa bbbb cccc", 20, Node{}, "col");
                   },
                   {{"col", {0, 0, 100, 40}}, {"text", {0, 0, 100, 40}}}});

  cases.push_back({"line_breaks_count_as_lines",
                   {800, 600},
                   1.0f,
                   [](Tree& t) {
                     // The stand-in breaks at blanks; three words that never fit one line.
                     Node col;
                     col.width = Val::px(40);
                     col.flex_direction = FlexDirection::Column;
                     col.align_items = AlignItems::Start;
                     t.node("col", col);
                     t.text("text", "abcd efgh ijkl", 20, Node{}, "col");
                   },
                   {{"text", {0, 0, 40, 60}}}});

  // The text's 140 on one line plus padding runs into the limit of 100. That leaves 84 inside,
  // less than the 90 for two words, so there are three lines and a height of 60 + 16 = 76.
  cases.push_back({"max_width_panel_wraps_its_text",
                   {800, 600},
                   1.0f,
                   [](Tree& t) {
                     Node panel;
                     panel.position_type = PositionType::Absolute;
                     panel.left = Val::px(10);
                     panel.top = Val::px(10);
                     panel.max_width = Val::px(100);
                     panel.padding = UiRect::all(Val::px(8));
                     t.node("panel", panel);
                     t.text("text", "aaaa bbbb cccc", 20, Node{}, "panel");
                   },
                   {{"panel", {10, 10, 100, 76}}, {"text", {18, 18, 84, 60}}}});

  // Half of 800 less 85 puts the left edge at 315, so the panel, 170 wide from its button, is
  // centred. The top is 600 - 96 - 40 = 464.
  cases.push_back({"negative_margin_with_percent_left",
                   {800, 600},
                   1.0f,
                   [](Tree& t) {
                     Node panel;
                     panel.position_type = PositionType::Absolute;
                     panel.left = Val::percent(50);
                     panel.bottom = Val::px(96);
                     panel.margin.left = Val::px(-85);
                     t.node("panel", panel);
                     t.node("button", sized(170, 40), "panel");
                   },
                   {{"panel", {315, 464, 170, 40}}}});

  // The squares may overlap, as absolute children take no room from each other. 50 percent places
  // the left edge of the text, not its middle, at 400.
  cases.push_back({"absolute_children_at_offsets_and_percent_left",
                   {800, 600},
                   1.0f,
                   [](Tree& t) {
                     t.node("root", full());
                     t.node("icon", sized(14, 14), "root");
                     Node sq = sized(9, 9);
                     sq.position_type = PositionType::Absolute;
                     sq.left = Val::px(0);
                     sq.top = Val::px(0);
                     sq.border = UiRect::all(Val::px(1));
                     t.node("sq1", sq, "icon");
                     // node takes the style by value, so changing sq here leaves sq1 as it was.
                     sq.left = Val::px(4);
                     sq.top = Val::px(4);
                     t.node("sq2", sq, "icon");
                     Node fps;
                     fps.position_type = PositionType::Absolute;
                     fps.left = Val::percent(50);
                     fps.top = Val::px(8);
                     t.text("fps", "60", 14, fps, "root");
                   },
                   {{"sq1", {0, 0, 9, 9}}, {"sq2", {4, 4, 9, 9}}, {"fps", {400, 8, 14, 14}}}});

  // With no inset set, an absolute child goes where the parent's alignment would put a lone item.
  // The content box is 80 x 80 from (10, 10): centred x is 10 + 30 = 40, end y is 10 + 60 = 70.
  cases.push_back({"absolute_without_insets_takes_the_static_position",
                   {800, 600},
                   1.0f,
                   [](Tree& t) {
                     Node box = sized(100, 100);
                     box.padding = UiRect::all(Val::px(10));
                     box.justify_content = JustifyContent::Center;
                     box.align_items = AlignItems::End;
                     t.node("box", box);
                     Node abs = sized(20, 20);
                     abs.position_type = PositionType::Absolute;
                     t.node("abs", abs, "box");
                   },
                   {{"abs", {40, 70, 20, 20}}}});

  // A root without a width is as wide as its content, here 10, not as the viewport. The minimum
  // raises the height from 10 to 180 and leaves the item's height alone.
  cases.push_back({"min_height_column",
                   {800, 600},
                   1.0f,
                   [](Tree& t) {
                     Node col;
                     col.flex_direction = FlexDirection::Column;
                     col.min_height = Val::px(180);
                     col.row_gap = Val::px(6);
                     t.node("col", col);
                     t.node("a", sized(10, 10), "col");
                   },
                   {{"col", {0, 0, 10, 180}}, {"a", {0, 0, 10, 10}}}});

  // 100 x 50 with padding 10 becomes 130 x 65 with 13. The child's 100 percent is not multiplied
  // again: it is the content box, 130 - 26 = 104 by 65 - 26 = 39.
  cases.push_back({"ui_scale_multiplies_pixels_not_percentages",
                   {800, 600},
                   1.3f,
                   [](Tree& t) {
                     Node box = sized(100, 50);
                     box.padding = UiRect::all(Val::px(10));
                     t.node("box", box);
                     t.node("inner", full(), "box");
                   },
                   {{"box", {0, 0, 130, 65}}, {"inner", {13, 13, 104, 39}}}});

  // A NaN or infinite size counts as automatic, so bad takes the 30 x 20 of its child, and an
  // infinite margin counts as 0. Negative padding and border count as 0 too, or the second box
  // would be smaller than its child.
  cases.push_back(
      {"broken_lengths_and_negative_padding",
       {800, 600},
       1.0f,
       [](Tree& t) {
         Node col;
         col.flex_direction = FlexDirection::Column;
         col.align_items = AlignItems::Start;
         t.node("col", col);
         Node bad;
         bad.width = Val::px(std::numeric_limits<float>::quiet_NaN());
         bad.height = Val::percent(std::numeric_limits<float>::infinity());
         bad.margin.left = Val::px(std::numeric_limits<float>::infinity());
         t.node("bad", bad, "col");
         t.node("inner", sized(30, 20), "bad");
         Node negative;
         negative.padding = UiRect::all(Val::px(-10));
         negative.border = UiRect::all(Val::px(-3));
         t.node("negative", negative, "col");
         t.node("inner2", sized(30, 20), "negative");
       },
       {{"bad", {0, 0, 30, 20}}, {"negative", {0, 20, 30, 20}}, {"inner2", {0, 20, 30, 20}}}});

  cases.push_back({"hidden_root_is_empty",
                   {800, 600},
                   1.0f,
                   [](Tree& t) {
                     Node root = full();
                     root.display = Display::None;
                     t.node("root", root);
                     t.node("child", sized(10, 10), "root");
                   },
                   {{"root", {0, 0, 0, 0}}, {"child", {0, 0, 0, 0}}}});

  // The border of 2 puts the bar at 62 with a width of 256. The title starts at 62 + 8 = 70 and
  // the close button at 62 + 256 - 8 - 18 = 292; centring in 28 gives y 62 + 7 = 69 and 62 + 5 =
  // 67. The body is its slot plus padding, 60 high, as a row gap needs two items to count.
  cases.push_back({"window_body_column_with_percent_width_title_bar",
                   {800, 600},
                   1.0f,
                   [](Tree& t) {
                     Node win;
                     win.position_type = PositionType::Absolute;
                     win.left = Val::px(60);
                     win.top = Val::px(60);
                     win.width = Val::px(260);
                     win.flex_direction = FlexDirection::Column;
                     win.border = UiRect::all(Val::px(2));
                     t.node("win", win);
                     Node bar;
                     bar.width = Val::percent(100);
                     bar.height = Val::px(28);
                     bar.padding = UiRect::px(8, 8, 0, 0);
                     bar.align_items = AlignItems::Center;
                     bar.justify_content = JustifyContent::SpaceBetween;
                     t.node("bar", bar, "win");
                     t.text("title", "Inventory", 14, Node{}, "bar");
                     t.node("close", sized(18, 18), "bar");
                     Node body;
                     body.flex_direction = FlexDirection::Column;
                     body.padding = UiRect::all(Val::px(10));
                     body.row_gap = Val::px(6);
                     t.node("body", body, "win");
                     t.node("slot", sized(40, 40), "body");
                   },
                   {{"win", {60, 60, 260, 2 + 28 + 60 + 2}},
                    {"bar", {62, 62, 256, 28}},
                    {"title", {70, 69, 63, 14}},
                    {"close", {292, 67, 18, 18}},
                    {"body", {62, 90, 256, 60}},
                    {"slot", {72, 100, 40, 40}}}});
  // The row's final height is less than its content's: its wrapping column must be laid out
  // again in that room, not taken over from the row's measurement at open height.
  cases.push_back({"wrapping_row_held_below_its_content_lays_out_its_items_again",
                   {400, 300},
                   1.0f,
                   [](Tree& t) {
                     Node root;
                     root.width = Val::px(400);
                     root.flex_direction = FlexDirection::Column;
                     t.node("root", root);
                     Node row;
                     row.flex_wrap = FlexWrap::Wrap;
                     // The row is held at 20 and the column stretches to that height. Two items of
                     // 10 fill it, so c opens a second column at x 10 and the node is 20 wide. At
                     // open height the three would stack 10 wide and 30 high.
                     row.max_height = Val::px(20);
                     t.node("row", row, "root");
                     Node col;
                     col.flex_direction = FlexDirection::Column;
                     col.flex_wrap = FlexWrap::Wrap;
                     t.node("col", col, "row");
                     for (const char* n : {"a", "b", "c"}) t.node(n, sized(10, 10), "col");
                   },
                   {{"row", {0, 0, 400, 20}}, {"col", {0, 0, 20, 20}}, {"c", {10, 0, 10, 10}}}});
  return cases;
}

class LayoutTable : public ::testing::TestWithParam<LayoutCase> {};

// Each case gets its own Tree, so no layout state passes between cases. compute has to follow
// build, as rect reads its results.
TEST_P(LayoutTable, PlacesNodes) {
  const LayoutCase& c = GetParam();
  Tree t;
  c.build(t);
  t.compute(c.viewport, c.scale);
  for (const Expect& e : c.expect) {
    SCOPED_TRACE(e.node);
    const Rect r = t.rect(e.node);
    EXPECT_NEAR(r.x, e.rect.x, 0.01f);
    EXPECT_NEAR(r.y, e.rect.y, 0.01f);
    EXPECT_NEAR(r.w, e.rect.w, 0.01f);
    EXPECT_NEAR(r.h, e.rect.h, 0.01f);
  }
}

INSTANTIATE_TEST_SUITE_P(Flexbox, LayoutTable, ::testing::ValuesIn(layout_cases()),
                         [](const ::testing::TestParamInfo<LayoutCase>& info) {
                           return info.param.name;
                         });

// A scroll container packed to the end keeps overflowing content reachable from the top, and its
// content size gives the scroll range.
TEST(LayoutScroll, EndPackedScrollContainerOverflowsDownwardOnly) {
  struct Row {
    int lines;
    float first_y;
    float content_h;
  };
  // The content box is 100 - 2 x 6 = 88 high. Two lines of 20 leave 48 above them, so the first
  // sits at 54. Ten lines need 200; packed to the end, the first would sit at 6 + 88 - 200 = -106,
  // where scrolling cannot reach, so they start at 6 and the range is 212 - 100 = 112.
  const Row rows[] = {
      {2, 6 + (88 - 40), 100},  // fits: packed at the bottom, no scroll range
      {10, 6, 6 + 200 + 6},     // overflows: starts at the top, range = content - visible
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.lines);
    Tree t;
    Node log = sized(420, 100);
    log.flex_direction = FlexDirection::Column;
    log.justify_content = JustifyContent::End;
    log.padding = UiRect::all(Val::px(6));
    log.overflow = Overflow::scroll_y();
    t.node("log", log);
    for (int i = 0; i < row.lines; ++i)
      t.text("line" + std::to_string(i), "chat line", 20, Node{}, "log");
    t.compute({800, 600});
    EXPECT_NEAR(t.rect("line0").y, row.first_y, 0.01f);
    EXPECT_NEAR(t.result("log").content_size.y, row.content_h, 0.01f);
    EXPECT_NEAR(t.result("log").size.y, 100, 0.01f);
  }
}

// A scrolling item may shrink below its content; a visible or clipping one may not.
TEST(LayoutScroll, ScrollingItemsHaveNoAutomaticMinimum) {
  // The items are 5 x 40 = 200 high in a column of 100. A scrolling list shrinks to 100; otherwise
  // its automatic minimum, the content height, keeps it at 200 and it overflows the column.
  for (OverflowAxis ov : {OverflowAxis::Visible, OverflowAxis::Clip, OverflowAxis::Scroll}) {
    Tree t;
    Node col = sized(100, 100);
    col.flex_direction = FlexDirection::Column;
    t.node("col", col);
    Node list;
    list.flex_direction = FlexDirection::Column;
    list.overflow.y = ov;
    t.node("list", list, "col");
    for (int i = 0; i < 5; ++i) t.node("i" + std::to_string(i), sized(50, 40), "list");
    t.compute({800, 600});
    const float expected = ov == OverflowAxis::Scroll ? 100.0f : 200.0f;
    EXPECT_NEAR(t.rect("list").h, expected, 0.01f) << static_cast<int>(ov);
  }
}

}  // namespace
}  // namespace engine

namespace engine {
namespace {

// Nested rows and columns (wrapping rows, stretched and start-aligned columns, growing texts):
// how often a text is measured must not grow with the depth of the tree above it.
struct CountedText {
  FakeText text;
  int calls = 0;
};

// The callback receives its context as const. Casting that away is allowed because add_nested
// creates the objects as non-const. The answer is fake_measure's; just the count is added.
glm::vec2 counted_measure(const void* ctx, float kw, float kh, AvailableSpace aw,
                          AvailableSpace ah) {
  auto& t = *const_cast<CountedText*>(static_cast<const CountedText*>(ctx));
  ++t.calls;
  return fake_measure(&t.text, kw, kh, aw, ah);
}

// Adds three children under parent and goes down until depth + 1 equals levels, where they become
// texts: 2 levels give 9 texts, 8 levels give 3^8 = 6561. levels must be greater than depth on
// entry, or the recursion has no end. The texts vector owns the measure contexts, so it must still
// be alive when the tree is computed.
void add_nested(LayoutTree& tree, std::vector<std::unique_ptr<CountedText>>& texts,
                LayoutTree::NodeId parent, int depth, int levels) {
  for (int c = 0; c < 3; ++c) {
    if (depth + 1 == levels) {
      Node leaf;
      leaf.padding = UiRect::px(6, 6, 2, 2);
      leaf.flex_grow = c == 0 ? 1.0f : 0.0f;
      const auto id = tree.add(leaf);
      tree.add_child(parent, id);
      texts.push_back(
          std::make_unique<CountedText>(CountedText{{"entry number " + std::to_string(c), 13}}));
      tree.set_measure(id, counted_measure, texts.back().get());
      continue;
    }
    Node inner;
    // Wrapping rows and columns take turns by depth. Among the columns c varies growth and
    // alignment, so growing, start-aligned and stretched ones stand side by side.
    if (depth % 2 == 0) {
      inner.flex_wrap = FlexWrap::Wrap;
      inner.column_gap = Val::px(6);
      inner.padding = UiRect::all(Val::px(6));
    } else {
      inner.flex_direction = FlexDirection::Column;
      inner.align_items = c == 1 ? AlignItems::Start : AlignItems::Stretch;
      inner.flex_grow = c == 0 ? 1.0f : 0.0f;
    }
    const auto id = tree.add(inner);
    tree.add_child(parent, id);
    add_nested(tree, texts, id, depth + 1, levels);
  }
}

// most is the largest count for one text, not a sum, so the same limit of 4 serves 9 texts and
// 6561. If each level merely doubled the measuring below it, a text under 8 levels would be
// measured 2^8 = 256 times.
TEST(LayoutCost, TextsAreMeasuredABoundedNumberOfTimesAtAnyDepth) {
  for (int levels : {2, 4, 6, 8}) {
    SCOPED_TRACE(levels);
    LayoutTree tree;
    std::vector<std::unique_ptr<CountedText>> texts;
    Node root;
    root.width = Val::px(600);
    root.flex_direction = FlexDirection::Column;
    const std::vector<LayoutTree::NodeId> roots{tree.add(root)};
    add_nested(tree, texts, roots[0], 0, levels);
    tree.compute(roots, {800, 600}, 1.0f);
    int most = 0;
    for (const auto& t : texts) most = std::max(most, t->calls);
    EXPECT_LE(most, 4);
  }
}

// The tree keeps what it resolved of the styles between layouts: after any change it must lay out
// exactly like a tree built at once from the final styles (their pixel lengths multiplied by the
// scale and laid out at scale 1).
TEST(LayoutRelayout, AChangedTreeLaysOutLikeAFreshOne) {
  using Id = LayoutTree::NodeId;
  // Static, so the lambdas below can name them without a capture, and both trees can hold their
  // addresses.
  static const FakeText kLong{"a few words that wrap", 20.0f}, kShort{"ok", 10.0f};
  // texts mirrors the measures set on the tree, because the fresh tree must get the same ones.
  // Setting them through text() keeps the two in step.
  struct Kept {
    LayoutTree tree;
    std::map<Id, const FakeText*> texts;
    void text(Id id, const FakeText* t) {
      tree.set_measure(id, t ? fake_measure : nullptr, t);
      if (t)
        texts[id] = t;
      else
        texts.erase(id);
    }
  };
  // Ids are used as plain numbers, counting up from 0 in the order of the add calls: 0 is the
  // root, 1 the long text, 2 the row, 3 the short text inside it. The changes below rely on these
  // numbers, so the order must stay.
  const auto build = [](Kept& k) {
    LayoutTree& t = k.tree;
    Node root;
    root.width = Val::px(300);
    root.flex_direction = FlexDirection::Column;
    root.padding = UiRect::all(Val::px(10));
    t.add(root);
    Node text;
    text.margin = UiRect::all(Val::px(5));
    k.text(t.add(text), &kLong);  // 1
    Node row;
    row.column_gap = Val::px(4);
    t.add(row);  // 2
    t.add_child(0, 1);
    t.add_child(0, 2);
    k.text(t.add(Node{}), &kShort);  // 3
    t.add_child(2, 3);
  };
  // Does by hand what compute does with its scale: pixel lengths are multiplied, percentages and
  // automatic lengths stay. A padding of 8 at 1.5 becomes 12. A further pixel length in Node would
  // have to be listed here too, or the scaled cases would differ.
  const auto scaled = [](Node n, float sc) {
    for (Val* v : {&n.left, &n.right, &n.top, &n.bottom, &n.width, &n.height, &n.min_width,
                   &n.min_height, &n.max_width, &n.max_height, &n.row_gap, &n.column_gap})
      if (v->is_px()) v->value *= sc;
    for (UiRect* r : {&n.margin, &n.padding, &n.border})
      for (Val* v : {&r->left, &r->right, &r->top, &r->bottom})
        if (v->is_px()) v->value *= sc;
    return n;
  };
  // apply runs between two layouts of the kept tree; scale is that of the second, the first being
  // at 1.
  struct Change {
    const char* name;
    float scale;
    std::function<void(Kept&)> apply;
  };
  const std::vector<Change> changes = {
      {"nothing", 1.0f, [](Kept&) {}},
      {"nothing but the scale", 2.0f, [](Kept&) {}},
      {"a length becomes a percentage", 1.0f,
       [](Kept& k) {
         Node n = k.tree.style(3);
         n.width = Val::percent(50);
         k.tree.set_style(3, n);
       }},
      {"a style at a new scale", 1.5f,
       [](Kept& k) {
         Node n = k.tree.style(2);
         n.padding = UiRect::all(Val::px(8));
         k.tree.set_style(2, n);
       }},
      {"a text loses its measure", 1.0f, [](Kept& k) { k.text(1, nullptr); }},
      {"a node becomes a text", 1.0f, [](Kept& k) { k.text(2, &kLong); }},
      {"a child is added", 1.0f,
       [](Kept& k) {
         Node n;
         n.width = Val::px(40);
         n.height = Val::px(30);
         k.tree.add_child(2, k.tree.add(n));
       }},
      {"children are reordered", 1.0f,
       [](Kept& k) {
         const Id order[] = {2, 1};
         k.tree.set_children(0, order);
       }},
      {"cleared and built again", 1.0f,
       [&build](Kept& k) {
         // texts is cleared with the tree, so it names no measure from before. build needs ids to
         // start from 0 again after clear. Hiding node 1 then checks that nothing of its former
         // size is left.
         k.tree.clear();
         k.texts.clear();
         build(k);
         Node n = k.tree.style(1);
         n.display = Display::None;
         k.tree.set_style(1, n);
       }},
  };
  const std::vector<Id> roots{0};
  for (const Change& c : changes) {
    SCOPED_TRACE(c.name);
    Kept kept;
    build(kept);
    // This first layout fills what the tree keeps between layouts. Without it the second would
    // start from nothing, and stale values could not show up.
    kept.tree.compute(roots, {800, 600}, 1.0f);
    c.apply(kept);
    kept.tree.compute(roots, {800, 600}, c.scale);

    LayoutTree fresh;
    const auto n = static_cast<Id>(kept.tree.size());
    // Adding in id order gives both trees the same ids. All nodes are added before any is linked,
    // since a child can have a higher id than its parent.
    for (Id id = 0; id < n; ++id) fresh.add(scaled(kept.tree.style(id), c.scale));
    for (Id id = 0; id < n; ++id) {
      for (Id ch : kept.tree.children(id)) fresh.add_child(id, ch);
      if (auto t = kept.texts.find(id); t != kept.texts.end())
        fresh.set_measure(id, fake_measure, t->second);
    }
    // The lengths already carry the scale, so it is 1 here. Both trees measure the same FakeText
    // objects, whose sizes are not scaled on either side.
    fresh.compute(roots, {800, 600}, 1.0f);
    for (Id id = 0; id < n; ++id) {
      SCOPED_TRACE(id);
      // Compared without a tolerance: the scales 1, 1.5 and 2 keep these small whole pixel lengths
      // exact in float. Positions may stay relative to the parent, as both trees have the same
      // parents.
      EXPECT_EQ(kept.tree.result(id).position, fresh.result(id).position);
      EXPECT_EQ(kept.tree.result(id).size, fresh.result(id).size);
    }
  }
}

}  // namespace
}  // namespace engine
