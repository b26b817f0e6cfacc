// Layout trees from tests/browser/cases.json, laid out by LayoutTree and compared with the
// rectangles a browser produced for the same trees (tests/browser/expected.json, written by
// tests/browser/generate.mjs).

#include <engine/ui/layout.hpp>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace engine {
namespace {

using nlohmann::json;

json load(const std::string& file) {
  std::ifstream in(std::string(QUORVEL_UI_BROWSER_CASES) + "/" + file);
  if (!in) throw std::runtime_error("cannot read " + file);
  return json::parse(in);
}

// The text stand-in the page draws: words of (letters x size/2) by size, blanks size/2 wide,
// greedy line breaking at the available width.
struct Words {
  std::vector<float> widths;
  float space = 0.0f;
  float line = 0.0f;
};

glm::vec2 measure_words(const void* ctx, float kw, float, AvailableSpace aw, AvailableSpace) {
  const auto& t = *static_cast<const Words*>(ctx);
  float limit = std::numeric_limits<float>::infinity();
  if (!std::isnan(kw))
    limit = kw;
  else if (aw.kind == AvailableSpace::Kind::Definite)
    limit = aw.value;
  else if (aw.kind == AvailableSpace::Kind::MinContent)
    limit = 0.0f;
  // A negative line means no word has been placed. The first word is taken without a look at the
  // limit, so a word too long for the room overflows instead of leaving an empty line before it.
  float widest = 0.0f, line = -1.0f;
  int lines = 0;
  for (float w : t.widths) {
    if (line < 0.0f) {
      line = w;
      lines = 1;
    } else if (line + t.space + w <= limit + 0.001f) {
      line += t.space + w;
    } else {
      widest = std::max(widest, line);
      line = w;
      ++lines;
    }
  }
  // The loop closes a line when the next word starts a new one, so the last line is counted here.
  widest = std::max(widest, line);
  return {widest, static_cast<float>(lines) * t.line};
}

// A number is pixels, "auto" is automatic and "50%" is 50 percent. Any other string throws, so a
// typo in a case does not pass as a default.
Val length(const json& v) {
  if (v.is_number()) return Val::px(v.get<float>());
  const std::string s = v.get<std::string>();
  if (s == "auto") return Val::automatic();
  if (!s.empty() && s.back() == '%') return Val::percent(std::stof(s.substr(0, s.size() - 1)));
  throw std::runtime_error("bad length " + s);
}

// A single length holds for all four edges. An array needs four entries, as at() throws past the
// end.
UiRect edge_rect(const json& v) {
  if (!v.is_array()) return UiRect::all(length(v));
  return {length(v.at(0)), length(v.at(1)), length(v.at(2)), length(v.at(3))};
}

OverflowAxis overflow_axis(const std::string& s) {
  if (s == "clip") return OverflowAxis::Clip;
  if (s == "scroll") return OverflowAxis::Scroll;
  return OverflowAxis::Visible;
}

Node style_of(const json& n) {
  Node s;
  // An absent key leaves the Node's own default in place.
  auto val = [&](const char* key, Val& out) {
    if (n.contains(key)) out = length(n.at(key));
  };
  if (n.value("display", "flex") == "none") s.display = Display::None;
  if (n.value("position_type", "relative") == "absolute") s.position_type = PositionType::Absolute;
  val("left", s.left);
  val("right", s.right);
  val("top", s.top);
  val("bottom", s.bottom);
  val("width", s.width);
  val("height", s.height);
  val("min_width", s.min_width);
  val("min_height", s.min_height);
  val("max_width", s.max_width);
  val("max_height", s.max_height);
  if (n.value("flex_direction", "row") == "column") s.flex_direction = FlexDirection::Column;
  if (n.value("flex_wrap", "nowrap") == "wrap") s.flex_wrap = FlexWrap::Wrap;
  s.flex_grow = n.value("flex_grow", 0.0f);
  s.flex_shrink = n.value("flex_shrink", 1.0f);
  // Unknown words in the keyword fields fall to the last choice without an error, unlike a bad
  // length.
  const std::string justify = n.value("justify_content", "start");
  s.justify_content = justify == "center"          ? JustifyContent::Center
                      : justify == "end"           ? JustifyContent::End
                      : justify == "space_between" ? JustifyContent::SpaceBetween
                                                   : JustifyContent::Start;
  const std::string items = n.value("align_items", "stretch");
  s.align_items = items == "start"    ? AlignItems::Start
                  : items == "center" ? AlignItems::Center
                  : items == "end"    ? AlignItems::End
                                      : AlignItems::Stretch;
  const std::string self = n.value("align_self", "auto");
  s.align_self = self == "start"     ? AlignSelf::Start
                 : self == "center"  ? AlignSelf::Center
                 : self == "end"     ? AlignSelf::End
                 : self == "stretch" ? AlignSelf::Stretch
                                     : AlignSelf::Auto;
  if (n.contains("margin")) s.margin = edge_rect(n.at("margin"));
  if (n.contains("padding")) s.padding = edge_rect(n.at("padding"));
  if (n.contains("border")) s.border = edge_rect(n.at("border"));
  val("row_gap", s.row_gap);
  val("column_gap", s.column_gap);
  // An array sets the two axes apart. "scroll_y" is tested before the plain words because
  // overflow_axis would read it as Visible.
  if (n.contains("overflow")) {
    const json& o = n.at("overflow");
    if (o.is_array())
      s.overflow = {overflow_axis(o.at(0)), overflow_axis(o.at(1))};
    else if (o == "scroll_y")
      s.overflow = Overflow::scroll_y();
    else
      s.overflow = {overflow_axis(o), overflow_axis(o)};
  }
  return s;
}

// Indices in parent equal the tree's node ids, since add_node pushes one entry per add. The Words
// are held by pointer so that the address given to set_measure stays valid while the vector grows.
struct BuiltCase {
  LayoutTree tree;
  std::vector<LayoutTree::NodeId> roots;
  std::vector<std::int64_t> parent;  // per node in pre-order, -1 for roots
  std::vector<std::unique_ptr<Words>> words;
};

// Adds n and its subtree depth first, each node before its children, so ids follow the order of
// the expected rectangles. Font sizes are multiplied by scale here because measure_words answers
// in final pixels, while style lengths get the scale in compute.
LayoutTree::NodeId add_node(BuiltCase& b, const json& n, std::int64_t parent, float scale) {
  const LayoutTree::NodeId id = b.tree.add(style_of(n));
  b.parent.push_back(parent);
  if (parent >= 0) b.tree.add_child(static_cast<LayoutTree::NodeId>(parent), id);
  if (n.contains("text")) {
    auto w = std::make_unique<Words>();
    const float size = n.at("font").get<float>() * scale;
    const std::string text = n.at("text");
    std::size_t start = 0;
    // Going on while start equals the size keeps the empty word after a trailing blank and gives
    // empty text one word of width 0. "ab cde" at size 20 gives widths 20 and 30.
    while (start <= text.size()) {
      std::size_t end = text.find(' ', start);
      if (end == std::string::npos) end = text.size();
      w->widths.push_back(static_cast<float>(end - start) * size / 2.0f);
      start = end + 1;
    }
    w->space = size / 2.0f;
    w->line = size;
    b.tree.set_measure(id, measure_words, w.get());
    b.words.push_back(std::move(w));
  }
  for (const json& c : n.value("children", json::array())) add_node(b, c, id, scale);
  return id;
}

struct BrowserCase {
  std::string name;
  json tree;
  json expected;
};

std::vector<BrowserCase> browser_cases() {
  const json cases = load("cases.json");
  const json expected = load("expected.json");
  std::vector<BrowserCase> out;
  for (const json& c : cases.at("cases")) {
    const std::string name = c.at("name");
    // A case without rectangles is kept with a null value, so its test fails with a hint instead
    // of being left out.
    out.push_back({name, c, expected.contains(name) ? expected.at(name) : json()});
  }
  return out;
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// BrowserCase.
void PrintTo(const BrowserCase& c, std::ostream* os) {
  *os << c.name;
}

class BrowserLayout : public ::testing::TestWithParam<BrowserCase> {};

TEST_P(BrowserLayout, MatchesTheBrowserWithinATenthOfAPixel) {
  const BrowserCase& c = GetParam();
  ASSERT_TRUE(c.expected.is_array()) << "no browser rectangles: run tests/browser/generate.mjs";
  const float scale = c.tree.value("scale", 1.0f);
  BuiltCase b;
  for (const json& r : c.tree.at("roots")) b.roots.push_back(add_node(b, r, -1, scale));
  ASSERT_EQ(b.parent.size(), c.expected.size())
      << "cases.json changed: run tests/browser/generate.mjs";
  const json& vp = c.tree.at("viewport");
  b.tree.compute(b.roots, {vp.at(0).get<float>(), vp.at(1).get<float>()}, scale);

  std::vector<glm::vec2> origin(b.parent.size());
  // Result positions are relative to the parent. Pre-order puts a parent before its children, so
  // its origin is ready when theirs is added up. Hidden nodes pass through too, which keeps the
  // indices in step.
  for (std::size_t i = 0; i < b.parent.size(); ++i) {
    const LayoutResult& r = b.tree.result(static_cast<LayoutTree::NodeId>(i));
    origin[i] = r.position + (b.parent[i] >= 0 ? origin[static_cast<std::size_t>(b.parent[i])]
                                               : glm::vec2(0.0f));
    const json& e = c.expected[i];
    if (e.is_null()) continue;  // not displayed
    const float got[4] = {origin[i].x, origin[i].y, r.size.x, r.size.y};
    const char* what[4] = {"x", "y", "width", "height"};
    for (int k = 0; k < 4; ++k)
      EXPECT_NEAR(got[k], e[k].get<float>(), 0.1f) << "node " << i << " " << what[k];
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, BrowserLayout, ::testing::ValuesIn(browser_cases()),
                         [](const ::testing::TestParamInfo<BrowserCase>& info) {
                           // GoogleTest accepts only letters, digits and underscores here and
                           // wants each name once.
                           return info.param.name;
                         });

}  // namespace
}  // namespace engine
