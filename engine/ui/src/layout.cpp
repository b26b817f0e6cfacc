// Flexbox layout following the CSS Flexible Box algorithm as browsers run it, restricted to the
// properties of engine::Node. Sizes are border-box; every node is a flex container.

#include <engine/ui/layout.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace engine {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
// Rounding left over from subtracting paddings and margins; far below a visible difference.
constexpr float kFitSlack = 0.01f;

inline bool has(float v) {
  return !std::isnan(v);
}
inline float or0(float v) {
  return has(v) ? v : 0.0f;
}
inline bool same(float a, float b) {
  return (std::isnan(a) && std::isnan(b)) || a == b;
}

inline float resolve(Val v, float basis, float scale) {
  if (!std::isfinite(v.value)) return kNaN;  // a broken length counts as automatic
  switch (v.kind) {
    case ValKind::Px:
      return v.value * scale;
    case ValKind::Percent:
      return has(basis) ? basis * v.value / 100.0f : kNaN;
    case ValKind::Auto:
      break;
  }
  return kNaN;
}

// CSS clamping: the minimum wins over the maximum.
inline float clampf(float v, float mn, float mx) {
  if (has(mx) && v > mx) v = mx;
  if (has(mn) && v < mn) v = mn;
  return v;
}

struct Edges {
  float l = 0, r = 0, t = 0, b = 0;
  float h() const { return l + r; }
  float v() const { return t + b; }
};

// Padding, border and margin percentages resolve against the containing block's width.
[[gnu::always_inline]] inline Edges edges(const UiRect& r, float basis, float scale) {
  return {or0(resolve(r.left, basis, scale)), or0(resolve(r.right, basis, scale)),
          or0(resolve(r.top, basis, scale)), or0(resolve(r.bottom, basis, scale))};
}

inline Edges as_edges(const glm::vec4& v) {
  return {v.x, v.y, v.z, v.w};
}
inline glm::vec4 as_vec4(const Edges& e) {
  return {e.l, e.r, e.t, e.b};
}

// Padding and border widths cannot be negative (margins can).
[[gnu::always_inline]] inline Edges spacing(const UiRect& r, float basis, float scale) {
  Edges e = edges(r, basis, scale);
  return {std::max(0.0f, e.l), std::max(0.0f, e.r), std::max(0.0f, e.t), std::max(0.0f, e.b)};
}

inline AlignItems resolve_align(AlignItems container, AlignSelf self) {
  switch (self) {
    case AlignSelf::Auto:
      return container;
    case AlignSelf::Start:
      return AlignItems::Start;
    case AlignSelf::Center:
      return AlignItems::Center;
    case AlignSelf::End:
      return AlignItems::End;
    case AlignSelf::Stretch:
      return AlignItems::Stretch;
  }
  return container;
}

// Keeps the largest value; a NaN sticks, so it never passes a comparison later.
template <class ItemT>
inline void note_need(ItemT& it, float v) {
  it.need = std::isnan(v) || std::isnan(it.need) ? kNaN : std::max(it.need, v);
}

inline AvailableSpace shrink_avail(AvailableSpace a, float by) {
  if (a.is_definite()) return AvailableSpace::definite(std::max(0.0f, a.value - by));
  return a;
}

}  // namespace

bool LayoutTree::has_percent(const Node& s) {
  auto p = [](Val v) { return v.kind == ValKind::Percent; };
  auto pr = [&p](const UiRect& r) { return p(r.left) || p(r.right) || p(r.top) || p(r.bottom); };
  return p(s.width) || p(s.height) || p(s.min_width) || p(s.min_height) || p(s.max_width) ||
         p(s.max_height) || p(s.left) || p(s.right) || p(s.top) || p(s.bottom) || pr(s.margin) ||
         pr(s.padding) || pr(s.border) || p(s.row_gap) || p(s.column_gap);
}

bool LayoutTree::has_own_size(const Node& s) {
  return !s.width.is_auto() || !s.height.is_auto() || !s.min_width.is_auto() ||
         !s.min_height.is_auto() || !s.max_width.is_auto() || !s.max_height.is_auto();
}

LayoutTree::NodeId LayoutTree::add(const Node& style) {
  if (used_ == nodes_.size()) nodes_.emplace_back();
  LayoutNode& n = nodes_[used_];
  n.style = style;
  n.children.clear();
  if (used_ == results_.size()) {
    results_.emplace_back();
    measures_.emplace_back();
    prep_.emplace_back();
    info_.emplace_back();
  }
  results_[used_] = LayoutResult{};
  measures_[used_] = Measure{};
  const auto id = static_cast<NodeId>(used_++);
  info_[id] = NodeInfo{};
  prepare(id);
  structure_changed_ = true;
  return id;
}

void LayoutTree::set_style(NodeId id, const Node& style) {
  nodes_[id].style = style;
  prepare(id);
  structure_changed_ = true;  // the children's percentage flags may change
}

void LayoutTree::clear() {
  used_ = 0;
  items_.clear();
  structure_changed_ = true;
}

void LayoutTree::set_children(NodeId id, std::span<const NodeId> children) {
  nodes_[id].children.assign(children.begin(), children.end());
  structure_changed_ = true;
}

void LayoutTree::prepare(NodeId id) {
  // What an item's parent reads of it, packed densely and resolved once instead of at every
  // measurement (lengths only without percentages).
  const Node& st = nodes_[id].style;
  Prepared& p = prep_[id];
  NodeInfo& f = info_[id];
  const float sc = prep_scale_;
  f.skip = st.display == Display::None ? 1 : (st.position_type == PositionType::Absolute ? 2 : 0);
  f.pct = has_percent(st);
  f.sized = has_own_size(st);
  f.scrolls = st.overflow.x == OverflowAxis::Scroll || st.overflow.y == OverflowAxis::Scroll;
  f.insets = !st.left.is_auto() || !st.right.is_auto() || !st.top.is_auto() || !st.bottom.is_auto();
  p.align_self = st.align_self;
  p.grow = std::max(0.0f, st.flex_grow);
  p.shrink = std::max(0.0f, st.flex_shrink);
  if (!f.pct) {
    p.margin = as_vec4(edges(st.margin, kNaN, sc));
    p.padding = as_vec4(spacing(st.padding, kNaN, sc));
    p.border = as_vec4(spacing(st.border, kNaN, sc));
    p.size = {resolve(st.width, kNaN, sc), resolve(st.height, kNaN, sc)};
    p.min_size = {resolve(st.min_width, kNaN, sc), resolve(st.min_height, kNaN, sc)};
    p.max_size = {resolve(st.max_width, kNaN, sc), resolve(st.max_height, kNaN, sc)};
  }
}

void LayoutTree::prepare_structure() {
  kids_.clear();
  for (std::size_t i = 0; i < used_; ++i) {
    const std::vector<NodeId>& ch = nodes_[i].children;
    NodeInfo& f = info_[i];
    f.first_child = static_cast<std::uint32_t>(kids_.size());
    f.child_count = static_cast<std::uint32_t>(ch.size());
    kids_.insert(kids_.end(), ch.begin(), ch.end());
  }
  for (std::size_t i = 0; i < used_; ++i) {
    NodeInfo& f = info_[i];
    f.percent_children = false;
    if (f.leaf) continue;
    for (NodeId c : kids(static_cast<NodeId>(i)))
      f.percent_children = f.percent_children || info_[c].pct;
  }
  for (std::size_t i = 0; i < used_; ++i) {
    NodeInfo& f = info_[i];
    f.percent_grandchildren = false;
    if (f.leaf) continue;
    for (NodeId c : kids(static_cast<NodeId>(i)))
      f.percent_grandchildren = f.percent_grandchildren || info_[c].percent_children;
  }
  structure_changed_ = false;
}

void LayoutTree::compute(std::span<const NodeId> roots, glm::vec2 viewport, float scale) {
  scale_ = scale > 0.0f && std::isfinite(scale) ? scale : 1.0f;
  if (scale_ != prep_scale_) {
    prep_scale_ = scale_;
    for (std::size_t i = 0; i < used_; ++i) prepare(static_cast<NodeId>(i));
  }
  if (structure_changed_) prepare_structure();
  if (caches_.size() < used_) caches_.resize(used_);
  if (++pass_ == 0) {  // wrapped: no entry may look current
    for (NodeInfo& f : info_) f.cache_pass = 0;
    pass_ = 1;
  }
  saved_of_.assign(used_, 0);
  saved_used_ = 0;
  saved_items_.clear();
  saved_lines_.clear();
  static const Node kViewport{};
  for (NodeId root : roots) {
    if (nodes_[root].style.display == Display::None) {
      hide_subtree(root);
      continue;
    }
    layout_absolute(root, glm::vec2(0.0f), viewport, kViewport, glm::vec2(0.0f), viewport);
  }
}

void LayoutTree::hide_subtree(NodeId id) {
  results_[id] = LayoutResult{};
  for (NodeId c : nodes_[id].children) hide_subtree(c);
}

// The per-call state of one flex container: its resolved box, axes and the span of its items
// on items_ (and of its lines on lines_).
struct LayoutTree::Container {
  NodeId id;
  const Node* s;
  bool perform, content_only, row, wrap;
  Edges pad, bor;
  float pb_main, pb_cross, pb_main_start, pb_cross_start;
  float min_main, max_main, min_cross, max_cross;
  float inner_main, inner_cross;
  bool definite_main, definite_cross;  // for percentages of the items
  AvailableSpace avail_main, avail_cross;
  glm::vec2 child_parent;  // percentage basis of the items (NaN where indefinite)
  float main_gap, cross_gap;
  std::size_t base, count, line_base, line_count;

  float M(glm::vec2 v) const { return row ? v.x : v.y; }
  float C(glm::vec2 v) const { return row ? v.y : v.x; }
  glm::vec2 make(float main, float cross) const {
    return row ? glm::vec2(main, cross) : glm::vec2(cross, main);
  }
  std::uint8_t indefinite(bool main_definite, bool cross_definite) const {
    const std::uint8_t m = main_definite ? 0 : (row ? kIndefiniteW : kIndefiniteH);
    const std::uint8_t x = cross_definite ? 0 : (row ? kIndefiniteH : kIndefiniteW);
    return static_cast<std::uint8_t>(m | x);
  }
  float m_main(const Item& it) const {
    return row ? it.margin[0] + it.margin[1] : it.margin[2] + it.margin[3];
  }
  float m_cross(const Item& it) const {
    return row ? it.margin[2] + it.margin[3] : it.margin[0] + it.margin[1];
  }
  float m_main_start(const Item& it) const { return row ? it.margin[0] : it.margin[2]; }
  float m_cross_start(const Item& it) const { return row ? it.margin[2] : it.margin[0]; }
};

glm::vec2 LayoutTree::compute_node(NodeId id, glm::vec2 known, glm::vec2 parent,
                                   AvailableSpace avail_w, AvailableSpace avail_h, bool perform,
                                   bool content_only, std::uint8_t indefinite) {
  if (!perform) {
    if (has(known.x) && has(known.y)) return known;
    const NodeInfo& f = info_[id];
    if (!f.pct) parent = glm::vec2(kNaN);                // the parent's size cannot matter
    if (content_only && !f.sized) content_only = false;  // nothing of its own to ignore
    if (!f.percent_children) indefinite = 0;             // no child resolves a percentage
    // A known size makes the room on that axis irrelevant.
    if (has(known.x)) avail_w = AvailableSpace::definite(known.x);
    if (has(known.y)) avail_h = AvailableSpace::definite(known.y);
    // Room only matters to content that does not fit: wrapping lines and text. Content whose
    // max-content size fits lays out the same in any larger room, so one measurement serves all
    // of them; this keeps the number of measurements per node bounded however deep the tree.
    if (!has(known.x) && avail_w.is_definite()) {
      const glm::vec2 fit = compute_node(id, known, parent, AvailableSpace::max_content(), avail_h,
                                         false, content_only, indefinite);
      if (fit.x <= avail_w.value + kFitSlack) return fit;
    }
    if (!has(known.y) && avail_h.is_definite()) {
      const glm::vec2 fit = compute_node(id, known, parent, avail_w, AvailableSpace::max_content(),
                                         false, content_only, indefinite);
      if (fit.y <= avail_h.value + kFitSlack) return fit;
    }
    const NodeCache& cache = caches_[id];
    const std::uint8_t count = f.cache_pass == pass_ ? f.cache_count : 0;
    const auto kind = [](float k, AvailableSpace a) {
      return has(k) ? CacheEntry::kKnown : static_cast<std::uint8_t>(a.kind);
    };
    const std::uint8_t w_kind = kind(known.x, avail_w), h_kind = kind(known.y, avail_h);
    for (std::uint8_t i = 0; i < count; ++i) {
      const CacheEntry& e = cache.entries[i];
      if (e.w_kind == w_kind && e.h_kind == h_kind && e.w == avail_w.value &&
          e.h == avail_h.value && same(e.parent_w, parent.x) && same(e.parent_h, parent.y) &&
          e.content_only == content_only && e.indefinite == indefinite)
        return e.size;
    }
  }
  glm::vec2 size =
      layout_node(id, known, parent, avail_w, avail_h, perform, content_only, indefinite);
  if (!perform) {
    NodeInfo& f = info_[id];
    if (f.cache_pass != pass_) {
      f.cache_pass = pass_;
      f.cache_count = 0;
      f.cache_next = 0;
    }
    caches_[id].entries[f.cache_next] =
        CacheEntry{avail_w.value,
                   avail_h.value,
                   parent.x,
                   parent.y,
                   has(known.x) ? CacheEntry::kKnown : static_cast<std::uint8_t>(avail_w.kind),
                   has(known.y) ? CacheEntry::kKnown : static_cast<std::uint8_t>(avail_h.kind),
                   content_only,
                   indefinite,
                   size};
    f.cache_next = static_cast<std::uint8_t>((f.cache_next + 1) % kCacheSize);
    f.cache_count = std::min<std::uint8_t>(kCacheSize, f.cache_count + 1);
  }
  return size;
}

glm::vec2 LayoutTree::layout_node(NodeId id, glm::vec2 known, glm::vec2 parent,
                                  AvailableSpace avail_w, AvailableSpace avail_h, bool perform,
                                  bool content_only, std::uint8_t indefinite) {
  const float sc = scale_;
  // Nodes never move in memory during a compute() call, so a reference to the style is stable.
  const Node& s = nodes_[id].style;
  Container c;  // every field is set before use; zeroing it showed in profiles
  c.id = id;
  c.s = &s;
  c.perform = perform;
  c.content_only = content_only;
  const Prepared& p = prep_[id];
  const bool pct = info_[id].pct;
  c.pad = pct ? spacing(s.padding, parent.x, sc) : as_edges(p.padding);
  c.bor = pct ? spacing(s.border, parent.x, sc) : as_edges(p.border);
  const float pbh = c.pad.h() + c.bor.h();
  const float pbv = c.pad.v() + c.bor.v();
  const float minw =
      content_only ? kNaN : (pct ? resolve(s.min_width, parent.x, sc) : p.min_size.x);
  const float maxw =
      content_only ? kNaN : (pct ? resolve(s.max_width, parent.x, sc) : p.max_size.x);
  const float minh =
      content_only ? kNaN : (pct ? resolve(s.min_height, parent.y, sc) : p.min_size.y);
  const float maxh =
      content_only ? kNaN : (pct ? resolve(s.max_height, parent.y, sc) : p.max_size.y);

  glm::vec2 size = known;
  bool def_w = has(known.x) && !(indefinite & kIndefiniteW);
  bool def_h = has(known.y) && !(indefinite & kIndefiniteH);
  if (!content_only) {
    const float w = pct ? resolve(s.width, parent.x, sc) : p.size.x;
    const float h = pct ? resolve(s.height, parent.y, sc) : p.size.y;
    if (has(w)) {
      if (!has(size.x)) size.x = std::max(clampf(w, minw, maxw), pbh);
      def_w = true;
    }
    if (has(h)) {
      if (!has(size.y)) size.y = std::max(clampf(h, minh, maxh), pbv);
      def_h = true;
    }
  }

  // Leaves with content (text, images) are measured; they have no flex items.
  if (info_[id].leaf) {
    if (!has(size.x) || !has(size.y)) {
      const MeasureFn fn = measures_[id].fn;
      const void* ctx = measures_[id].ctx;
      const auto avail_of = [](float k, AvailableSpace a, float pb) {
        return has(k) ? AvailableSpace::definite(k) : shrink_avail(a, pb);
      };
      float kw = has(size.x) ? std::max(0.0f, size.x - pbh) : kNaN;
      const float kh = has(size.y) ? std::max(0.0f, size.y - pbv) : kNaN;
      glm::vec2 content = fn(ctx, kw, kh, avail_of(kw, avail_w, pbh), avail_of(kh, avail_h, pbv));
      if (!has(size.x)) {
        size.x = std::max(clampf(content.x + pbh, minw, maxw), pbh);
        // A width held by min or max changes where the text breaks: measure the height again.
        if (!has(size.y) && size.x != content.x + pbh) {
          kw = std::max(0.0f, size.x - pbh);
          content = fn(ctx, kw, kh, AvailableSpace::definite(kw), avail_of(kh, avail_h, pbv));
        }
      }
      if (!has(size.y)) size.y = std::max(clampf(content.y + pbv, minh, maxh), pbv);
    }
    if (perform) {
      LayoutResult& r = results_[id];
      r.size = size;
      r.content_size = size;
      r.border = {c.bor.l, c.bor.r, c.bor.t, c.bor.b};
      r.padding = {c.pad.l, c.pad.r, c.pad.t, c.pad.b};
      for (NodeId ch : kids(id)) hide_subtree(ch);
    }
    return size;
  }

  c.row = s.flex_direction == FlexDirection::Row;
  c.wrap = s.flex_wrap == FlexWrap::Wrap;
  c.pb_main = c.row ? pbh : pbv;
  c.pb_cross = c.row ? pbv : pbh;
  c.pb_main_start = c.row ? c.pad.l + c.bor.l : c.pad.t + c.bor.t;
  c.pb_cross_start = c.row ? c.pad.t + c.bor.t : c.pad.l + c.bor.l;
  c.min_main = c.row ? minw : minh;
  c.max_main = c.row ? maxw : maxh;
  c.min_cross = c.row ? minh : minw;
  c.max_cross = c.row ? maxh : maxw;
  c.inner_main = has(c.M(size)) ? std::max(0.0f, c.M(size) - c.pb_main) : kNaN;
  c.inner_cross = has(c.C(size)) ? std::max(0.0f, c.C(size) - c.pb_cross) : kNaN;
  c.definite_main = c.row ? def_w : def_h;
  // Widths are settled before anything inside is laid out, so a column's items always resolve
  // percentages of the width; heights only when the height does not follow the content.
  c.definite_cross = c.row ? def_h : (def_w || (perform && has(c.inner_cross)));
  const auto inner_avail = [](float inner, AvailableSpace a, float pb) {
    return has(inner) ? AvailableSpace::definite(inner) : shrink_avail(a, pb);
  };
  c.avail_main = inner_avail(c.inner_main, c.row ? avail_w : avail_h, c.pb_main);
  c.avail_cross = inner_avail(c.inner_cross, c.row ? avail_h : avail_w, c.pb_cross);
  c.child_parent =
      c.make(c.definite_main ? c.inner_main : kNaN, c.definite_cross ? c.inner_cross : kNaN);
  c.main_gap =
      std::max(0.0f, or0(resolve(c.row ? s.column_gap : s.row_gap, c.M(c.child_parent), sc)));
  c.cross_gap =
      std::max(0.0f, or0(resolve(c.row ? s.row_gap : s.column_gap, c.C(c.child_parent), sc)));

  // A wrapping container's final pass usually follows a measurement with the same inputs but
  // for its cross size; the items sized there are taken over when that provably changes nothing.
  if (!(perform && c.wrap && reuse_items(c))) {
    const PhaseKey key = phase_key(c);
    collect_items(c, perform);
    flex_base_sizes(c);
    break_lines(c);

    // The container's main size from its content when it is not known.
    if (!has(c.inner_main)) {
      float longest = 0.0f;
      for (std::size_t l = 0; l < c.line_count; ++l) {
        const Line& ln = lines_[c.line_base + l];
        float sum = 0.0f;
        for (std::size_t i = ln.begin; i < ln.end; ++i)
          sum += items_[i].hyp_main + c.m_main(items_[i]);
        if (ln.end > ln.begin) sum += c.main_gap * static_cast<float>(ln.end - ln.begin - 1);
        longest = std::max(longest, sum);
      }
      c.inner_main =
          std::max(0.0f, clampf(longest + c.pb_main, c.min_main, c.max_main) - c.pb_main);
    }
    for (std::size_t l = 0; l < c.line_count; ++l)
      resolve_flexible_lengths(c, lines_[c.line_base + l]);
    cross_sizes(c);
    if (!perform && c.wrap && c.avail_cross.kind == AvailableSpace::Kind::MaxContent)
      save_items(c, key);
  }
  line_cross_sizes(c);

  const glm::vec2 final_size = c.make(c.inner_main + c.pb_main, c.inner_cross + c.pb_cross);
  if (perform) {
    place_items(c);
    finish_container(c);
  }
  items_.resize(c.base);
  lines_.resize(c.line_base);
  return final_size;
}

LayoutTree::PhaseKey LayoutTree::phase_key(const Container& c) {
  return PhaseKey{c.child_parent,     c.inner_main,
                  c.avail_main.value, c.main_gap,
                  c.cross_gap,        c.min_main,
                  c.max_main,         static_cast<std::uint8_t>(c.avail_main.kind),
                  c.definite_main};
}

void LayoutTree::save_items(const Container& c, const PhaseKey& key) {
  std::uint32_t& slot = saved_of_[c.id];
  if (slot == 0) {
    if (saved_used_ == saved_.size()) saved_.emplace_back();
    slot = static_cast<std::uint32_t>(++saved_used_);
  }
  SavedItems& sv = saved_[slot - 1];
  sv.key = key;
  // A later save of the same container appends anew: the pools are emptied per compute().
  sv.first_item = static_cast<std::uint32_t>(saved_items_.size());
  sv.item_count = static_cast<std::uint32_t>(c.count);
  const auto first = items_.begin() + static_cast<std::ptrdiff_t>(c.base);
  saved_items_.insert(saved_items_.end(), first, first + static_cast<std::ptrdiff_t>(c.count));
  sv.first_line = static_cast<std::uint32_t>(saved_lines_.size());
  sv.line_count = static_cast<std::uint32_t>(c.line_count);
  for (std::size_t l = 0; l < c.line_count; ++l) {
    const Line& ln = lines_[c.line_base + l];
    saved_lines_.push_back(Line{ln.begin - c.base, ln.end - c.base, 0.0f, 0.0f});
  }
}

// Outside the cross-axis room, the item sizing reads the same inputs as the saved measurement.
// Each item measurement made there with open cross-axis room now gets a definite room; the
// measurement first tries the open room and keeps that result when it fits (compute_node), so
// when every saved result fits, every measurement returns what it returned then.
bool LayoutTree::reuse_items(Container& c) {
  const std::uint32_t slot = saved_of_[c.id];
  if (slot == 0 || !has(c.inner_main) || !c.avail_cross.is_definite()) return false;
  const SavedItems& sv = saved_[slot - 1];
  const PhaseKey k = phase_key(c);
  const PhaseKey& o = sv.key;
  if (!same(k.inner_main, o.inner_main) || !same(k.avail_main, o.avail_main) ||
      !same(k.main_gap, o.main_gap) || !same(k.cross_gap, o.cross_gap) ||
      !same(k.min_main, o.min_main) || !same(k.max_main, o.max_main) ||
      k.avail_main_kind != o.avail_main_kind)
    return false;
  // The items' percentage basis reaches the items' own lengths; whether it is definite also
  // reaches their children's (the indefinite bits passed down).
  const NodeInfo& f = info_[c.id];
  if (f.percent_children &&
      (!same(k.child_parent.x, o.child_parent.x) || !same(k.child_parent.y, o.child_parent.y)))
    return false;
  if (f.percent_grandchildren &&
      (has(k.child_parent.x) != has(o.child_parent.x) ||
       has(k.child_parent.y) != has(o.child_parent.y) || k.definite_main != o.definite_main))
    return false;
  const auto saved = saved_items_.begin() + sv.first_item;
  for (auto it = saved; it != saved + sv.item_count; ++it)
    if (!(it->need <= shrink_avail(c.avail_cross, c.m_cross(*it)).value + kFitSlack)) return false;
  for (NodeId ch : kids(c.id))
    if (info_[ch].skip == 1) hide_subtree(ch);
  c.base = items_.size();
  c.count = sv.item_count;
  items_.insert(items_.end(), saved, saved + sv.item_count);
  c.line_base = lines_.size();
  c.line_count = sv.line_count;
  for (std::uint32_t l = 0; l < sv.line_count; ++l) {
    const Line& ln = saved_lines_[sv.first_line + l];
    lines_.push_back(Line{ln.begin + c.base, ln.end + c.base, 0, 0});
  }
  return true;
}

// The in-flow items of the container, pushed onto items_.
void LayoutTree::collect_items(Container& c, bool perform) {
  c.base = items_.size();
  for (NodeId ch : kids(c.id)) {
    const NodeInfo& f = info_[ch];
    if (f.skip == 1) {
      if (perform) hide_subtree(ch);
      continue;
    }
    if (f.skip == 2) continue;
    Item it{};
    it.id = ch;
    it.need = -kInf;
    // Percentage margins resolve against the width, known by layout time.
    const Edges m = f.pct ? edges(nodes_[ch].style.margin, c.child_parent.x, scale_)
                          : as_edges(prep_[ch].margin);
    it.margin[0] = m.l;
    it.margin[1] = m.r;
    it.margin[2] = m.t;
    it.margin[3] = m.b;
    items_.push_back(it);
  }
  c.count = items_.size() - c.base;
}

// Flex base sizes and hypothetical main sizes; the cross size when it is known beforehand.
void LayoutTree::flex_base_sizes(Container& c) {
  const float sc = scale_;
  for (std::size_t i = c.base; i < c.base + c.count; ++i) {
    const NodeId cid = items_[i].id;
    const Prepared& p = prep_[cid];
    Edges cpad, cbor;
    glm::vec2 size, min_size, max_size;
    bool auto_cross;
    bool min_main_set = false;  // a minimum that is not automatic, even when it resolves to none
    if (info_[cid].pct) {
      const Node& cs = nodes_[cid].style;
      const glm::vec2 basis = c.child_parent;
      cpad = spacing(cs.padding, basis.x, sc);
      cbor = spacing(cs.border, basis.x, sc);
      size = {resolve(cs.width, basis.x, sc), resolve(cs.height, basis.y, sc)};
      min_size = {resolve(cs.min_width, basis.x, sc), resolve(cs.min_height, basis.y, sc)};
      max_size = {resolve(cs.max_width, basis.x, sc), resolve(cs.max_height, basis.y, sc)};
      const Val cross_len = c.row ? cs.height : cs.width;
      auto_cross = cross_len.is_auto() || !std::isfinite(cross_len.value);
      // A percentage minimum of an indefinite size is 0, not the automatic minimum.
      const Val min_len = c.row ? cs.min_width : cs.min_height;
      min_main_set = !min_len.is_auto() && std::isfinite(min_len.value);
    } else {
      cpad = as_edges(p.padding);
      cbor = as_edges(p.border);
      size = p.size;
      min_size = p.min_size;
      max_size = p.max_size;
      auto_cross = !has(c.C(size));
    }
    const float cpb_main = c.row ? cpad.h() + cbor.h() : cpad.v() + cbor.v();
    const float cpb_cross = c.row ? cpad.v() + cbor.v() : cpad.h() + cbor.h();
    const float smain = c.M(size);
    const float scross = c.C(size);
    Item& it = items_[i];
    it.pb_main = cpb_main;
    it.grow = p.grow;
    it.shrink = p.shrink;
    it.min_main = c.M(min_size);
    it.max_main = c.M(max_size);
    it.min_cross = c.C(min_size);
    it.max_cross = c.C(max_size);
    it.min_known = has(it.min_main) || min_main_set;
    it.min_main = has(it.min_main) ? std::max(it.min_main, cpb_main) : cpb_main;
    it.min_cross = has(it.min_cross) ? std::max(it.min_cross, cpb_cross) : cpb_cross;
    const AlignItems align = resolve_align(c.s->align_items, p.align_self);
    it.align = static_cast<std::uint8_t>(align);
    // Only an automatic cross size stretches: a percentage of an indefinite size does not.
    it.stretch = align == AlignItems::Stretch && auto_cross;
    float known_cross =
        has(scross) ? std::max(clampf(scross, it.min_cross, it.max_cross), cpb_cross) : kNaN;
    if (!has(known_cross) && it.stretch && has(c.inner_cross) && !c.wrap)
      known_cross =
          clampf(std::max(0.0f, c.inner_cross - c.m_cross(it)), it.min_cross, it.max_cross);
    it.hyp_cross = known_cross;  // the cross size known before measuring, if any
    it.base_cross = kNaN;
    float base_size = smain;
    if (!has(base_size)) {
      const AvailableSpace child_am = c.avail_main.kind == AvailableSpace::Kind::MinContent
                                          ? AvailableSpace::min_content()
                                          : AvailableSpace::max_content();
      const AvailableSpace child_ac = has(known_cross) ? AvailableSpace::definite(known_cross)
                                                       : shrink_avail(c.avail_cross, c.m_cross(it));
      // The content size, without the item's own minimum and maximum.
      const glm::vec2 sz = compute_node(cid, c.make(kNaN, known_cross), c.child_parent,
                                        c.row ? child_am : child_ac, c.row ? child_ac : child_am,
                                        false, true, c.indefinite(false, has(c.C(c.child_parent))));
      base_size = c.M(sz);
      items_[i].base_cross = c.C(sz);
      if (!has(known_cross)) note_need(items_[i], c.C(sz));
    }
    Item& it2 = items_[i];
    it2.base = std::max(base_size, cpb_main);
    it2.hyp_main =
        std::max(clampf(it2.base, it2.min_known ? it2.min_main : kNaN, it2.max_main), cpb_main);
  }
}

// The automatic minimum main size: the min-content size, capped by a definite main size and the
// maximum; 0 for scroll containers (their content scrolls instead).
float LayoutTree::automatic_minimum(Container& c, std::size_t i) {
  Item& it0 = items_[i];
  if (it0.min_known) return it0.min_main;
  const NodeId cid = it0.id;
  const NodeInfo& f = info_[cid];
  float mn = it0.min_main;  // padding + border floor
  if (!f.scrolls) {
    const Node& cs = nodes_[cid].style;
    const float smain = f.pct ? resolve(c.row ? cs.width : cs.height, c.M(c.child_parent), scale_)
                              : c.M(prep_[cid].size);
    if (!c.row && !has(smain) && has(it0.hyp_cross) && !f.leaf) {
      // A column item's height does not depend on min- or max-content sizing once its width is
      // known: the base is its content height.
      mn = std::max(mn, clampf(it0.base, kNaN, it0.max_main));
    } else {
      const float known_cross = it0.hyp_cross;
      const AvailableSpace child_ac = has(known_cross)
                                          ? AvailableSpace::definite(known_cross)
                                          : shrink_avail(c.avail_cross, c.m_cross(it0));
      // A min-content height is the height of the content at its width, as browsers take it.
      const glm::vec2 sz = compute_node(cid, c.make(kNaN, known_cross), c.child_parent,
                                        c.row ? AvailableSpace::min_content() : child_ac,
                                        c.row ? child_ac : AvailableSpace::max_content(), false,
                                        true, c.indefinite(false, has(c.C(c.child_parent))));
      float content_min = c.M(sz);
      if (has(smain)) content_min = std::min(content_min, smain);
      Item& it1 = items_[i];
      if (!has(known_cross)) note_need(it1, c.C(sz));
      content_min = clampf(content_min, kNaN, it1.max_main);
      mn = std::max(mn, content_min);
    }
  }
  Item& it2 = items_[i];
  it2.min_main = mn;
  it2.min_known = true;
  return mn;
}

// Flex lines, pushed onto lines_: one for a single-line container.
void LayoutTree::break_lines(Container& c) {
  c.line_base = lines_.size();
  const std::size_t end = c.base + c.count;
  if (!c.wrap || c.count == 0) {
    lines_.push_back(Line{c.base, end, 0.0f, 0.0f});
  } else {
    float space = kInf;
    if (has(c.inner_main))
      space = c.inner_main;
    else if (c.avail_main.is_definite())
      space = c.avail_main.value;
    else if (c.avail_main.kind == AvailableSpace::Kind::MinContent)
      space = 0.0f;
    std::size_t begin = c.base;
    float sum = 0.0f;
    for (std::size_t i = c.base; i < end; ++i) {
      const float outer = items_[i].hyp_main + c.m_main(items_[i]);
      if (i > begin && sum + c.main_gap + outer > space) {
        lines_.push_back(Line{begin, i, 0.0f, 0.0f});
        begin = i;
        sum = outer;
      } else {
        sum += (i > begin ? c.main_gap : 0.0f) + outer;
      }
    }
    lines_.push_back(Line{begin, end, 0.0f, 0.0f});
  }
  c.line_count = lines_.size() - c.line_base;
}

// Grows or shrinks the items of a line from their flex base sizes; items that break their
// minimum or maximum are frozen there and the rest is shared again.
void LayoutTree::resolve_flexible_lengths(Container& c, Line ln) {
  const std::size_t n = ln.end - ln.begin;
  if (n == 0) return;
  const float gaps = c.main_gap * static_cast<float>(n - 1);
  float sum_hyp = gaps;
  for (std::size_t i = ln.begin; i < ln.end; ++i)
    sum_hyp += items_[i].hyp_main + c.m_main(items_[i]);
  if (std::fabs(c.inner_main - sum_hyp) <= kFitSlack) {
    // Nothing to share: in particular no automatic minimum to measure.
    for (std::size_t i = ln.begin; i < ln.end; ++i) items_[i].target_main = items_[i].hyp_main;
    return;
  }
  const bool growing = sum_hyp < c.inner_main;
  for (std::size_t i = ln.begin; i < ln.end; ++i) {
    Item& it = items_[i];
    const float factor = growing ? it.grow : it.shrink;
    it.target_main = it.hyp_main;
    it.frozen =
        factor == 0.0f || (growing && it.base > it.hyp_main) || (!growing && it.base < it.hyp_main);
  }
  if (!growing) {
    // Automatic minimum sizes never exceed the base size, so they only matter when shrinking.
    for (std::size_t i = ln.begin; i < ln.end; ++i)
      if (!items_[i].frozen) automatic_minimum(c, i);
  }
  const auto remaining_space = [&]() {
    float used = gaps;
    for (std::size_t i = ln.begin; i < ln.end; ++i) {
      const Item& it = items_[i];
      used += (it.frozen ? it.target_main : it.base) + c.m_main(it);
    }
    return c.inner_main - used;
  };
  const float initial_free = remaining_space();
  for (std::size_t guard = 0; guard <= n; ++guard) {
    bool any_unfrozen = false;
    float sum_factors = 0.0f, sum_scaled = 0.0f;
    for (std::size_t i = ln.begin; i < ln.end; ++i) {
      const Item& it = items_[i];
      if (it.frozen) continue;
      any_unfrozen = true;
      sum_factors += growing ? it.grow : it.shrink;
      sum_scaled += it.shrink * (it.base - it.pb_main);
    }
    if (!any_unfrozen) break;
    float free = remaining_space();
    if (sum_factors < 1.0f && std::fabs(initial_free * sum_factors) < std::fabs(free))
      free = initial_free * sum_factors;
    float total_violation = 0.0f;
    for (std::size_t i = ln.begin; i < ln.end; ++i) {
      Item& it = items_[i];
      if (it.frozen) continue;
      float target = it.base;
      if (growing) {
        if (sum_factors > 0.0f) target = it.base + free * it.grow / sum_factors;
      } else if (sum_scaled > 0.0f) {
        // Shrinking is weighted by the flex base size of the content box.
        target = it.base + free * (it.shrink * (it.base - it.pb_main)) / sum_scaled;
      }
      const float clamped = std::max(clampf(target, kNaN, it.max_main), it.min_main);
      total_violation += clamped - target;
      it.unclamped = target;
      it.target_main = clamped;
    }
    for (std::size_t i = ln.begin; i < ln.end; ++i) {
      Item& it = items_[i];
      if (it.frozen) continue;
      if (total_violation == 0.0f)
        it.frozen = true;
      else if (total_violation > 0.0f && it.target_main > it.unclamped)
        it.frozen = true;
      else if (total_violation < 0.0f && it.target_main < it.unclamped)
        it.frozen = true;
    }
    if (total_violation == 0.0f) break;
  }
}

// Hypothetical cross sizes of the items.
void LayoutTree::cross_sizes(Container& c) {
  for (std::size_t i = c.base; i < c.base + c.count; ++i) {
    Item& it0 = items_[i];
    if (has(it0.hyp_cross)) continue;
    if (has(it0.base_cross) && it0.target_main == it0.base) {
      it0.hyp_cross = std::max(clampf(it0.base_cross, it0.min_cross, it0.max_cross), it0.min_cross);
      continue;
    }
    const NodeId cid = it0.id;
    const float main = it0.target_main;
    const AvailableSpace child_ac = shrink_avail(c.avail_cross, c.m_cross(it0));
    const glm::vec2 sz = compute_node(cid, c.make(main, kNaN), c.child_parent,
                                      c.row ? AvailableSpace::definite(main) : child_ac,
                                      c.row ? child_ac : AvailableSpace::definite(main), false,
                                      false, c.indefinite(c.definite_main, false));
    Item& it = items_[i];
    note_need(it, c.C(sz));
    it.hyp_cross = clampf(c.C(sz), it.min_cross, it.max_cross);
  }
}

// The lines' cross sizes and the container's.
void LayoutTree::line_cross_sizes(Container& c) {
  Line* lines = lines_.data() + c.line_base;
  for (std::size_t l = 0; l < c.line_count; ++l) {
    float mx = 0.0f;
    for (std::size_t i = lines[l].begin; i < lines[l].end; ++i)
      mx = std::max(mx, items_[i].hyp_cross + c.m_cross(items_[i]));
    lines[l].cross = mx;
  }
  if (!c.wrap && has(c.inner_cross)) lines[0].cross = c.inner_cross;
  float total_cross = c.cross_gap * static_cast<float>(c.line_count - 1);
  for (std::size_t l = 0; l < c.line_count; ++l) total_cross += lines[l].cross;
  if (!has(c.inner_cross)) {
    c.inner_cross =
        std::max(0.0f, clampf(total_cross + c.pb_cross, c.min_cross, c.max_cross) - c.pb_cross);
    if (!c.wrap) {
      lines[0].cross = c.inner_cross;
      total_cross = c.inner_cross;
    }
  }
  // align-content: normal (stretch) shares spare cross space among the lines.
  if (c.wrap && c.inner_cross > total_cross) {
    const float extra = (c.inner_cross - total_cross) / static_cast<float>(c.line_count);
    for (std::size_t l = 0; l < c.line_count; ++l) lines[l].cross += extra;
  }
}

// Positions: main axis by justify-content, cross axis by align-items / align-self; then the
// items are laid out at their final sizes.
void LayoutTree::place_items(Container& c) {
  const Node& s = *c.s;
  const bool main_scrolls = (c.row ? s.overflow.x : s.overflow.y) == OverflowAxis::Scroll;
  float line_pos = c.pb_cross_start;
  Line* lines = lines_.data() + c.line_base;
  for (std::size_t l = 0; l < c.line_count; ++l) {
    Line& ln = lines[l];
    ln.pos = line_pos;
    line_pos += ln.cross + c.cross_gap;
    const std::size_t n = ln.end - ln.begin;
    if (n == 0) continue;
    float used = c.main_gap * static_cast<float>(n - 1);
    for (std::size_t i = ln.begin; i < ln.end; ++i)
      used += items_[i].target_main + c.m_main(items_[i]);
    const float free = c.inner_main - used;
    float offset = 0.0f, extra_gap = 0.0f;
    // Overflowing content of a scroll container stays reachable: alignment falls back to start.
    if (!(free < 0.0f && main_scrolls)) {
      switch (s.justify_content) {
        case JustifyContent::Start:
          break;
        case JustifyContent::Center:
          offset = free / 2.0f;
          break;
        case JustifyContent::End:
          offset = free;
          break;
        case JustifyContent::SpaceBetween:
          if (n > 1 && free > 0.0f) extra_gap = free / static_cast<float>(n - 1);
          break;
      }
    }
    float pos = c.pb_main_start + offset;
    for (std::size_t i = ln.begin; i < ln.end; ++i) {
      Item& it = items_[i];
      it.main_pos = pos + c.m_main_start(it);
      pos += it.target_main + c.m_main(it) + c.main_gap + extra_gap;
      it.cross = it.stretch
                     ? clampf(std::max(0.0f, ln.cross - c.m_cross(it)), it.min_cross, it.max_cross)
                     : it.hyp_cross;
      const float cfree = ln.cross - it.cross - c.m_cross(it);
      float coff = 0.0f;
      switch (static_cast<AlignItems>(it.align)) {
        case AlignItems::Start:
        case AlignItems::Stretch:
          break;
        case AlignItems::Center:
          coff = cfree / 2.0f;
          break;
        case AlignItems::End:
          coff = cfree;
          break;
      }
      it.cross_pos = ln.pos + coff + c.m_cross_start(it);
    }
  }

  const float sc = scale_;
  const glm::vec2 inner_final = c.make(c.inner_main, c.inner_cross);
  for (std::size_t i = c.base; i < c.base + c.count; ++i) {
    const Item it = items_[i];
    const glm::vec2 sz = c.make(it.target_main, it.cross);
    glm::vec2 pos = c.make(it.main_pos, it.cross_pos);
    if (info_[it.id].insets) {
      const Node& cs = nodes_[it.id].style;
      const float l = resolve(cs.left, inner_final.x, sc), r = resolve(cs.right, inner_final.x, sc);
      const float t = resolve(cs.top, inner_final.y, sc), b = resolve(cs.bottom, inner_final.y, sc);
      pos.x += has(l) ? l : (has(r) ? -r : 0.0f);
      pos.y += has(t) ? t : (has(b) ? -b : 0.0f);
    }
    // A flexed main size is definite when the container's is; a stretched cross size always is.
    // A height that follows the item's own content is not, whatever the container's height.
    compute_node(it.id, sz, c.child_parent, AvailableSpace::definite(sz.x),
                 AvailableSpace::definite(sz.y), true, false,
                 c.indefinite(c.definite_main, it.stretch || (!c.row && c.definite_cross)));
    results_[it.id].position = pos;
  }
}

// Absolutely positioned children, the scrollable extent and the node's own results.
void LayoutTree::finish_container(Container& c) {
  const Node& s = *c.s;
  const float sc = scale_;
  const glm::vec2 final_size = c.make(c.inner_main + c.pb_main, c.inner_cross + c.pb_cross);
  const glm::vec2 inner_final = c.make(c.inner_main, c.inner_cross);
  const Edges& pad = c.pad;
  const Edges& bor = c.bor;
  // The containing block of absolutely positioned children is this node's padding box.
  const glm::vec2 cb_origin(bor.l, bor.t);
  const glm::vec2 cb_size(std::max(0.0f, final_size.x - bor.h()),
                          std::max(0.0f, final_size.y - bor.v()));
  const glm::vec2 content_origin(pad.l + bor.l, pad.t + bor.t);
  for (NodeId ch : kids(c.id)) {
    if (info_[ch].skip != 2) continue;
    layout_absolute(ch, cb_origin, cb_size, s, content_origin, inner_final);
  }

  // Scrollable extent: children's margin boxes plus this node's end padding and border.
  glm::vec2 extent(pad.h() + bor.h(), pad.v() + bor.v());
  for (NodeId ch : kids(c.id)) {
    const NodeInfo& f = info_[ch];
    if (f.skip == 1) continue;
    const LayoutResult& cr = results_[ch];
    const Edges m =
        f.pct ? edges(nodes_[ch].style.margin, inner_final.x, sc) : as_edges(prep_[ch].margin);
    extent.x = std::max(extent.x, cr.position.x + cr.size.x + std::max(0.0f, m.r) + pad.r + bor.r);
    extent.y = std::max(extent.y, cr.position.y + cr.size.y + std::max(0.0f, m.b) + pad.b + bor.b);
  }
  LayoutResult& res = results_[c.id];
  res.size = final_size;
  res.content_size = extent;
  res.border = {bor.l, bor.r, bor.t, bor.b};
  res.padding = {pad.l, pad.r, pad.t, pad.b};
}

void LayoutTree::layout_absolute(NodeId child, glm::vec2 cb_origin, glm::vec2 cb_size,
                                 const Node& container, glm::vec2 content_origin,
                                 glm::vec2 content_size) {
  const float sc = scale_;
  const Node& cs = nodes_[child].style;
  const Edges m = edges(cs.margin, cb_size.x, sc);
  const float l = resolve(cs.left, cb_size.x, sc), r = resolve(cs.right, cb_size.x, sc);
  const float t = resolve(cs.top, cb_size.y, sc), b = resolve(cs.bottom, cb_size.y, sc);
  const Edges pad = spacing(cs.padding, cb_size.x, sc), bor = spacing(cs.border, cb_size.x, sc);
  const float minw = resolve(cs.min_width, cb_size.x, sc),
              maxw = resolve(cs.max_width, cb_size.x, sc);
  const float minh = resolve(cs.min_height, cb_size.y, sc),
              maxh = resolve(cs.max_height, cb_size.y, sc);

  float w = resolve(cs.width, cb_size.x, sc);
  if (!has(w) && has(l) && has(r)) w = std::max(0.0f, cb_size.x - l - r - m.h());
  if (has(w)) w = std::max(clampf(w, minw, maxw), pad.h() + bor.h());
  float h = resolve(cs.height, cb_size.y, sc);
  if (!has(h) && has(t) && has(b)) h = std::max(0.0f, cb_size.y - t - b - m.v());
  if (has(h)) h = std::max(clampf(h, minh, maxh), pad.v() + bor.v());

  glm::vec2 sz(w, h);
  if (!has(w) || !has(h)) {
    const AvailableSpace aw =
        has(w) ? AvailableSpace::definite(w)
               : AvailableSpace::definite(std::max(0.0f, cb_size.x - or0(l) - or0(r) - m.h()));
    const AvailableSpace ah =
        has(h) ? AvailableSpace::definite(h)
               : AvailableSpace::definite(std::max(0.0f, cb_size.y - or0(t) - or0(b) - m.v()));
    sz = compute_node(child, sz, cb_size, aw, ah, false);
    // Widths first, as browsers do: the height follows from the settled width (percentage
    // margins and paddings of the content resolve against it).
    if (!has(w) && !has(h))
      sz = compute_node(child, glm::vec2(sz.x, kNaN), cb_size, AvailableSpace::definite(sz.x), ah,
                        false);
  }
  // A size that follows the content is no basis for the children's percentages.
  const auto indefinite =
      static_cast<std::uint8_t>((has(w) ? 0 : kIndefiniteW) | (has(h) ? 0 : kIndefiniteH));
  compute_node(child, sz, cb_size, AvailableSpace::definite(sz.x), AvailableSpace::definite(sz.y),
               true, false, indefinite);

  // Without insets the box sits where the container's alignment would put a sole item.
  const bool row = container.flex_direction == FlexDirection::Row;
  auto align_pos = [](int mode, float origin, float space, float size, float m_start, float m_end) {
    switch (mode) {
      case 1:
        return origin + (space - size - m_start - m_end) / 2.0f + m_start;
      case 2:
        return origin + space - size - m_end;
      default:
        return origin + m_start;
    }
  };
  auto justify_mode = [](JustifyContent j) {
    return j == JustifyContent::Center ? 1 : (j == JustifyContent::End ? 2 : 0);
  };
  auto align_mode = [](AlignItems a) {
    return a == AlignItems::Center ? 1 : (a == AlignItems::End ? 2 : 0);
  };
  const int main_mode = justify_mode(container.justify_content);
  const int cross_mode = align_mode(resolve_align(container.align_items, cs.align_self));
  const int mode_x = row ? main_mode : cross_mode;
  const int mode_y = row ? cross_mode : main_mode;

  glm::vec2 pos;
  if (has(l))
    pos.x = cb_origin.x + l + m.l;
  else if (has(r))
    pos.x = cb_origin.x + cb_size.x - r - m.r - sz.x;
  else
    pos.x = align_pos(mode_x, content_origin.x, content_size.x, sz.x, m.l, m.r);
  if (has(t))
    pos.y = cb_origin.y + t + m.t;
  else if (has(b))
    pos.y = cb_origin.y + cb_size.y - b - m.b - sz.y;
  else
    pos.y = align_pos(mode_y, content_origin.y, content_size.y, sz.y, m.t, m.b);
  results_[child].position = pos;
}

}  // namespace engine
